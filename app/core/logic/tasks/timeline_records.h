// The display records of the task list: one group of the timeline, one task row and one fragment of
// a row's meta line. Plain values, built by the timeline grouping and drawn by the task screens.
#pragma once

#include "core/models/task_enums.h"

#include <QDateTime>
#include <QList>
#include <QRgb>
#include <QString>

#include <optional>

struct SubPart
{
    QString text;
    bool emphasis = false;
    std::optional<QRgb> color; // none: the meta line's own colour

    SubPart() = default;
    SubPart(QString text, bool emphasis, std::optional<QRgb> color)
        : text(std::move(text))
        , emphasis(emphasis)
        , color(color)
    {
    }

    bool operator==(const SubPart &) const = default;
};

struct TaskLineItem
{
    qint64 id = 0;
    QString title;
    QString whenText; // the deadline text, or in the to-do form the age of the task
    TimelineBucket bucket {};
    QDateTime time; // completion time of a done task, else the deadline
    QList<SubPart> subParts; // the meta line
    TaskStatus status {};
    std::optional<QString> checklistSummary; // "子任务 d/n"
    std::optional<QString> checklistText; // the item texts joined by one blank (desktop search)
    bool checklistComplete = false;
    bool hasAttachments = false;
    bool isDemo = false;

    TaskLineItem() = default;
    TaskLineItem(qint64 id, QString title, QString whenText, TimelineBucket bucket, QDateTime time,
        QList<SubPart> subParts, TaskStatus status, std::optional<QString> checklistSummary,
        std::optional<QString> checklistText, bool checklistComplete, bool hasAttachments, bool isDemo)
        : id(id)
        , title(std::move(title))
        , whenText(std::move(whenText))
        , bucket(bucket)
        , time(std::move(time))
        , subParts(std::move(subParts))
        , status(status)
        , checklistSummary(std::move(checklistSummary))
        , checklistText(std::move(checklistText))
        , checklistComplete(checklistComplete)
        , hasAttachments(hasAttachments)
        , isDemo(isDemo)
    {
    }

    bool operator==(const TaskLineItem &) const = default;
};

struct TimelineGroupData
{
    TimelineBucket bucket {};
    QList<TaskLineItem> items; // in display order
    QString title; // the group's head

    TimelineGroupData() = default;
    TimelineGroupData(TimelineBucket bucket, QList<TaskLineItem> items, QString title)
        : bucket(bucket)
        , items(std::move(items))
        , title(std::move(title))
    {
    }

    bool operator==(const TimelineGroupData &) const = default;
};
