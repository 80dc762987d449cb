// The mouse selection of task rows, shared by the phone task list and the desktop middle column:
// Control toggles one row, Shift selects a range in the order shown from an anchor, and while a
// selection is active a plain click toggles too. Pure routines; the state lives with its owner.
#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

// Task ids without repeats, in the order they were added.
using TaskIdSet = QList<qint64>;

struct TaskSelectionState
{
    TaskIdSet selectedIds;
    std::optional<qint64> anchorId;

    bool active() const { return !selectedIds.isEmpty(); }
    bool operator==(const TaskSelectionState &) const = default;
};

struct TaskRowTapResult
{
    TaskSelectionState state;
    bool handled = false; // the click was a selection click; the caller does nothing else

    bool operator==(const TaskRowTapResult &) const = default;
};

// ctrlOrMeta: a Control key was held at the press (Command does not count); shift: a Shift key.
// visibleOrder: the ids of the rows in the order shown.
TaskRowTapResult taskRowTapForSelection(
    const TaskSelectionState &state, qint64 id, bool ctrlOrMeta, bool shift, const QList<qint64> &visibleOrder);

// The ids shown from a to b, both included, in the order shown; empty when either is not shown.
TaskIdSet rangeIdsBetween(qint64 a, qint64 b, const QList<qint64> &order);

// The set with id removed when present, else added at the end.
TaskIdSet toggledId(TaskIdSet ids, qint64 id);
// The ids without repeats, first occurrence kept.
TaskIdSet uniqueIds(const QList<qint64> &ids);
