// The task rows as the task screens show them: the four timeline buckets, the grouped timeline, the
// flat to-do list, the status filter of the list and the four counters of the statistics card. Pure
// routines over task rows; the present is always passed in, nothing here reads a clock.
#pragma once

#include "core/db/tasks.h"
#include "core/logic/tasks/timeline_records.h"
#include "core/models/task_enums.h"

#include <QDateTime>
#include <QList>
#include <QSet>

#include <optional>

// The status filter of the task list; the labels are those of the status chips.
enum class TaskFilter { all, progress, overdue, done };

template<> struct EnumInfo<TaskFilter>
{
    static constexpr std::u16string_view typeName = u"TaskFilter";
    static constexpr std::array<EnumEntry, 4> entries {{
        {u"all", u"全部"},
        {u"progress", u"进行中"},
        {u"overdue", u"已超期"},
        {u"done", u"办结"},
    }};
};

// all keeps every task; another value the tasks whose status has its name.
bool taskFilterKeeps(TaskFilter filter, TaskStatus status);

struct TaskStats
{
    int inProgress = 0;
    int dueToday = 0; // in progress or overdue, due on today's date
    int overdue = 0;
    int doneThisWeek = 0; // completed at or after 00:00 of this week's Monday

    bool operator==(const TaskStats &) const = default;
};

// done, then overdue by status, then overdue by a deadline before today's date, then today by the
// deadline's date; later otherwise. Only dates count: a deadline earlier today is still today.
TimelineBucket taskBucketOf(const Task &task, const QDateTime &now);

// The groups overdue, today, later, done (empty ones left out), each holding its tasks in the order
// given. The today group's title carries the date.
QList<TimelineGroupData> buildTimelineGroups(const QList<Task> &tasks, const QDateTime &now,
    const QSet<qint64> &attachmentTaskIds, const std::optional<QSet<qint64>> &demoTaskIds = std::nullopt);

// Every task as one row, newest registration first (equal times: larger id first), each telling its
// age instead of its deadline. Done tasks stay in the list.
QList<TaskLineItem> buildTodoItems(const QList<Task> &tasks, const QDateTime &now,
    const QSet<qint64> &attachmentTaskIds, const std::optional<QSet<qint64>> &demoTaskIds = std::nullopt);

// The callers pass tasks outside the recycle bin; deletedAt is not looked at.
TaskStats computeStats(const QList<Task> &tasks, const QDateTime &now);
