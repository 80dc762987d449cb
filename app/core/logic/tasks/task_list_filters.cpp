/*
 * Filters the task list by status, department and category, and counts what each choice would
 * show. The list applies all three filters, while each count leaves out the filter of its own
 * kind, so the numbers tell what switching that filter would give with the other two kept. All
 * paths go through keeps, so the list and the counts follow the same matching rules.
 */
#include "core/logic/tasks/task_list_filters.h"

#include "core/logic/tasks/departments.h"
#include "core/utils/text_util.h"

#include <QSet>

namespace {

// The three flags say which filters take part; a department or category filter that is not set
// lets every task through.
bool keeps(const Task &task, const TaskListFilters &filters, bool status, bool department, bool category)
{
    if (status && !taskFilterKeeps(filters.status, task.status))
        return false;
    if (department && filters.department && !matchDepartment(task, *filters.department))
        return false;
    if (category && filters.category && !matchCategory(task, *filters.category))
        return false;
    return true;
}

// One entry per distinct name, in list order, after the absent key with the total.
template<class KeyOf>
NamedFilterCounts namedCounts(const QList<const Task *> &tasks, const QStringList &names, KeyOf keyOf)
{
    // For tasks in A, A, B and none, with the names A, C, A, the result is total 4, A 2, C 0. B
    // and the task without a key count in the total alone.
    QHash<QString, int> byName;
    for (const Task *task : tasks) {
        if (const std::optional<QString> key = keyOf(*task))
            ++byName[*key];
    }
    NamedFilterCounts out;
    out.append({std::nullopt, int(tasks.size())});
    QSet<QString> listed;
    for (const QString &name : names) {
        if (listed.contains(name))
            continue;
        listed.insert(name);
        out.append({name, byName.value(name)});
    }
    return out;
}

// The pointers refer to elements of the caller's list, so they hold only while that list exists
// unchanged; the count functions use them up before returning.
QList<const Task *> kept(
    const QList<Task> &tasks, const TaskListFilters &filters, bool status, bool department, bool category)
{
    QList<const Task *> out;
    out.reserve(tasks.size());
    for (const Task &task : tasks) {
        if (keeps(task, filters, status, department, category))
            out.append(&task);
    }
    return out;
}

} // namespace

// An absent key asks for the total; a name that is not listed gives 0.
int countFor(const NamedFilterCounts &counts, const std::optional<QString> &key)
{
    for (const auto &[name, count] : counts) {
        if (name == key)
            return count;
    }
    return 0;
}

bool matchDepartment(const Task &task, const QString &department)
{
    // A task without a department normalizes to none, which equals no text, so it matches no
    // chosen department. The department passed in is not trimmed and must be already.
    return normalizeDepartment(task.department) == department;
}

bool matchCategory(const Task &task, const QString &category)
{
    return textutil::trimmed(task.category) == category;
}

QList<Task> applyTaskFilters(const QList<Task> &tasks, const TaskListFilters &filters)
{
    // With nothing to filter, the list itself is returned; QList shares its data, so no task is
    // copied.
    if (filters.status == TaskFilter::all && !filters.department && !filters.category)
        return tasks;
    QList<Task> out;
    for (const Task &task : tasks) {
        if (keeps(task, filters, true, true, true))
            out.append(task);
    }
    return out;
}

QMap<TaskFilter, int> taskFilterCounts(const QList<Task> &tasks, const TaskListFilters &filters)
{
    const QList<TaskFilter> all = enumValues<TaskFilter>();
    QMap<TaskFilter, int> counts;
    // Each filter starts at 0, so the result has an entry for every one even when no task is kept.
    for (const TaskFilter f : all)
        counts.insert(f, 0);
    for (const Task *task : kept(tasks, filters, false, true, true)) {
        // A task counts under every filter that keeps its status, so the counts can add up to more
        // than the number of tasks.
        for (const TaskFilter f : all) {
            if (taskFilterKeeps(f, task->status))
                ++counts[f];
        }
    }
    return counts;
}

NamedFilterCounts departmentFilterCounts(
    const QList<Task> &tasks, const TaskListFilters &filters, const QStringList &departments)
{
    return namedCounts(kept(tasks, filters, true, false, true), departments,
        [](const Task &task) { return normalizeDepartment(task.department); });
}

NamedFilterCounts categoryFilterCounts(
    const QList<Task> &tasks, const TaskListFilters &filters, const QStringList &categories)
{
    // A category always yields a key, even an empty one; a blank category is therefore counted by
    // name only if the list contains the empty name.
    return namedCounts(kept(tasks, filters, true, true, false), categories,
        [](const Task &task) { return std::optional<QString>(textutil::trimmed(task.category)); });
}
