// The task holders every screen reads: the shared "now", the tasks and the recycle bin, one task by
// id, the three filters of the task list with their chip counters, the timeline and to-do rows and
// the task counters. Screens change only the filters, through the notifiers' operations; every
// change of data goes through TaskDao, whose watched queries then make these holders emit again.
#pragma once

#include "core/db/task_dao.h"
#include "core/logic/tasks/task_list_filters.h"
#include "core/logic/tasks/timeline.h"
#include "providers/core_providers.h"
#include "providers/data_providers.h"
#include "providers/monotonic_status.h"

#include "platform/async/stream.h"
#include "platform/state/state.h"

#include <QDateTime>
#include <QObject>

#include <memory>

// ---- now -----------------------------------------------------------------------------------------

// The instant the task list is computed against. It is taken at the first read and taken again at
// local midnight and whenever the application returns to the foreground; in between every reader
// sees the same instant, so the timeline, the counters and the date texts always agree.
class NowNotifier : public state::Notifier<QDateTime>
{
public:
    QDateTime build();
    // Takes the current time again (and plans the next midnight from it).
    void refresh();

private:
    void scheduleMidnight(const QDateTime &from);

    async::Subscription _midnight;
    std::unique_ptr<QObject> _context;
};

extern const state::NotifierProvider<NowNotifier> nowRefreshProvider;

extern const state::Provider<QDateTime> nowProvider;

// ---- tasks ---------------------------------------------------------------------------------------

// The tasks outside the recycle bin, earliest deadline first.
extern const state::StreamProvider<QList<Task>> tasksProvider;

// One task, none while no row has the id; a reopening is held back (monotonicStatus).
extern const state::Family<state::StreamProvider<std::optional<Task>>, qint64> taskByIdProvider;

// The recycle bin, most recently deleted first.
extern const state::StreamProvider<QList<Task>> recycleBinProvider;

// ---- the filters of the task list ----------------------------------------------------------------

inline constexpr auto taskListModePrefKey = "task_list_mode";
inline constexpr auto todoDoneCollapsedPrefKey = "todo_done_collapsed";
inline constexpr auto taskCategoryFilterPrefKey = "task_category_filter";

// The status filter; not kept across starts. Callers assign the state directly.
class TaskFilterNotifier : public state::Notifier<TaskFilter>
{
public:
    TaskFilter build() { return TaskFilter::all; }
};

// The selected department, normalised; not kept across starts.
class DepartmentFilterNotifier : public state::Notifier<std::optional<QString>>
{
public:
    std::optional<QString> build() { return std::nullopt; }
    // Trimmed; blank or none clears the filter. Returns what was stored.
    std::optional<QString> set(const std::optional<QString> &value);
};

// The selected category, trimmed, kept under "task_category_filter" (the key goes when cleared).
class CategoryFilterNotifier : public state::Notifier<std::optional<QString>>
{
public:
    std::optional<QString> build();
    void set(const std::optional<QString> &value);
};

// The layout of the task list, kept under "task_list_mode" by name.
enum class TaskListMode { timeline, todo };

template<> struct EnumInfo<TaskListMode>
{
    static constexpr std::u16string_view typeName = u"TaskListMode";
    static constexpr std::array<EnumEntry, 2> entries {{
        {u"timeline", u"时间轴"},
        {u"todo", u"ToDo"},
    }};
};

class TaskListModeNotifier : public state::Notifier<TaskListMode>
{
public:
    TaskListMode build();
    void set(TaskListMode mode);
    void toggle();
};

// Whether the done group of the to-do list is folded, kept under "todo_done_collapsed".
class TodoDoneCollapsedNotifier : public state::Notifier<bool>
{
public:
    bool build();
    void set(bool value);
};

extern const state::NotifierProvider<TaskFilterNotifier> taskFilterProvider;
extern const state::NotifierProvider<DepartmentFilterNotifier> departmentFilterProvider;
extern const state::NotifierProvider<CategoryFilterNotifier> categoryFilterProvider;
extern const state::NotifierProvider<TaskListModeNotifier> taskListModeProvider;
extern const state::NotifierProvider<TodoDoneCollapsedNotifier> todoDoneCollapsedProvider;

namespace taskproviders_detail {
inline TaskListFilters watchFilters(state::Ref &ref)
{
    return TaskListFilters {
        ref.watch(taskFilterProvider), ref.watch(departmentFilterProvider), ref.watch(categoryFilterProvider)};
}
// The tasks as they last arrived (none before the first read); a failed read is passed on, so the
// holders built from them show the error instead of an empty list.
QList<Task> watchTasks(state::Ref &ref);
} // namespace taskproviders_detail

// ---- rows and counters ---------------------------------------------------------------------------

// The rows and counters are computed on a worker from copies of the tasks, the filters and "now":
// a screen shows the last result until the next one arrives, and a failed read of the tasks shows
// its error beside the last result. Only what a screen listens to (or a holder watches) is computed.
extern const state::BackgroundProvider<QList<TimelineGroupData>> timelineGroupsProvider;

extern const state::BackgroundProvider<QList<TaskLineItem>> todoItemsProvider;

extern const state::BackgroundProvider<QMap<TaskFilter, int>> taskFilterCountsProvider;

extern const state::BackgroundProvider<NamedFilterCounts> departmentFilterCountsProvider;

extern const state::BackgroundProvider<NamedFilterCounts> categoryFilterCountsProvider;

extern const state::BackgroundProvider<TaskStats> taskStatsProvider;
