// The three filters of the task list and the counters of their chips. The filters apply in a fixed
// order, each only when active: status, then department, then category. Each chip row's counters
// leave out their own filter and apply the other two, so a chip tells how many tasks choosing it
// would show.
#pragma once

#include "core/db/tasks.h"
#include "core/logic/tasks/timeline.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

struct TaskListFilters
{
    TaskFilter status = TaskFilter::all;
    std::optional<QString> department; // normalised: trimmed, none for no filter
    std::optional<QString> category; // trimmed, none for no filter

    bool operator==(const TaskListFilters &) const = default;
};

// The counters of one chip row: first the absent key (no filter) with every task, then one entry per
// listed name, in list order, a name listed twice counted once.
using NamedFilterCounts = QList<std::pair<std::optional<QString>, int>>;

// The count under a key; 0 for a key the row does not have.
int countFor(const NamedFilterCounts &counts, const std::optional<QString> &key);

// The task's department, normalised, equals the selected one.
bool matchDepartment(const Task &task, const QString &department);
// The task's category, trimmed, equals the selected one.
bool matchCategory(const Task &task, const QString &category);

// The tasks every active filter keeps, in their order.
QList<Task> applyTaskFilters(const QList<Task> &tasks, const TaskListFilters &filters);

// all, progress, overdue, done over the tasks the department and category filters keep.
QMap<TaskFilter, int> taskFilterCounts(const QList<Task> &tasks, const TaskListFilters &filters);
// Over the tasks the status and category filters keep.
NamedFilterCounts departmentFilterCounts(
    const QList<Task> &tasks, const TaskListFilters &filters, const QStringList &departments);
// Over the tasks the status and department filters keep.
NamedFilterCounts categoryFilterCounts(
    const QList<Task> &tasks, const TaskListFilters &filters, const QStringList &categories);
