// What a task row reports to the owner of the list: a tap, the four phases of a long press and a
// secondary (right) click, each with the row's record and, where a position matters, the global
// position of the pointer. An empty callback means no reaction.
#pragma once

#include "core/logic/tasks/timeline_records.h"

#include <QPoint>

#include <functional>

struct TaskRowGestures
{
    std::function<void(const TaskLineItem &)> onTap;
    std::function<void(const TaskLineItem &, QPoint globalPos)> onLongPressStart;
    std::function<void(const TaskLineItem &, QPoint globalPos)> onLongPressMove;
    std::function<void(const TaskLineItem &)> onLongPressEnd;
    std::function<void(const TaskLineItem &)> onLongPressCancel;
    std::function<void(const TaskLineItem &, QPoint globalPos)> onSecondaryTapDown;
    // The to-do rows' leading circle.
    std::function<void(const TaskLineItem &)> onToggleDone;

    bool hasLongPress() const
    {
        return onLongPressStart || onLongPressMove || onLongPressEnd || onLongPressCancel;
    }
};
