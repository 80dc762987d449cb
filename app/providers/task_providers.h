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

inline const auto nowRefreshProvider = state::NotifierProvider<NowNotifier>();

inline const auto nowProvider
    = state::Provider<QDateTime>([](state::Ref &ref) { return ref.watch(nowRefreshProvider); });

// ---- tasks ---------------------------------------------------------------------------------------

// The tasks outside the recycle bin, earliest deadline first.
inline const auto tasksProvider
    = state::StreamProvider<QList<Task>>([](state::Ref &ref) { return ref.watch(dbProvider)->taskDao().watchAll(); });

// One task, none while no row has the id; a reopening is held back (monotonicStatus).
inline const auto taskByIdProvider = state::StreamProvider<std::optional<Task>>::family<qint64>(
    [](state::Ref &ref, qint64 id) { return monotonicStatus(ref.watch(dbProvider)->taskDao().watchById(id)); });

// The recycle bin, most recently deleted first.
inline const auto recycleBinProvider = state::StreamProvider<QList<Task>>(
    [](state::Ref &ref) { return ref.watch(dbProvider)->taskDao().watchDeleted(); });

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

inline const auto taskFilterProvider = state::NotifierProvider<TaskFilterNotifier>();
inline const auto departmentFilterProvider = state::NotifierProvider<DepartmentFilterNotifier>();
inline const auto categoryFilterProvider = state::NotifierProvider<CategoryFilterNotifier>();
inline const auto taskListModeProvider = state::NotifierProvider<TaskListModeNotifier>();
inline const auto todoDoneCollapsedProvider = state::NotifierProvider<TodoDoneCollapsedNotifier>();

namespace taskproviders_detail {
inline TaskListFilters watchFilters(state::Ref &ref)
{
    return TaskListFilters {
        ref.watch(taskFilterProvider), ref.watch(departmentFilterProvider), ref.watch(categoryFilterProvider)};
}
} // namespace taskproviders_detail

// ---- rows and counters ---------------------------------------------------------------------------

inline const auto timelineGroupsProvider = state::Provider<QList<TimelineGroupData>>([](state::Ref &ref) {
    const QList<Task> tasks
        = applyTaskFilters(ref.watch(tasksProvider).valueOr({}), taskproviders_detail::watchFilters(ref));
    return buildTimelineGroups(
        tasks, ref.watch(nowProvider), ref.watch(taskAttachmentIdsProvider), ref.watch(guestDemoTaskIdsProvider));
});

inline const auto todoItemsProvider = state::Provider<QList<TaskLineItem>>([](state::Ref &ref) {
    const QList<Task> tasks
        = applyTaskFilters(ref.watch(tasksProvider).valueOr({}), taskproviders_detail::watchFilters(ref));
    return buildTodoItems(
        tasks, ref.watch(nowProvider), ref.watch(taskAttachmentIdsProvider), ref.watch(guestDemoTaskIdsProvider));
});

inline const auto taskFilterCountsProvider = state::Provider<QMap<TaskFilter, int>>([](state::Ref &ref) {
    return taskFilterCounts(ref.watch(tasksProvider).valueOr({}), taskproviders_detail::watchFilters(ref));
});

inline const auto departmentFilterCountsProvider = state::Provider<NamedFilterCounts>([](state::Ref &ref) {
    return departmentFilterCounts(ref.watch(tasksProvider).valueOr({}), taskproviders_detail::watchFilters(ref),
        ref.watch(departmentsProvider).valueOr({}));
});

inline const auto categoryFilterCountsProvider = state::Provider<NamedFilterCounts>([](state::Ref &ref) {
    return categoryFilterCounts(ref.watch(tasksProvider).valueOr({}), taskproviders_detail::watchFilters(ref),
        ref.watch(categoryOptionsProvider));
});

inline const auto taskStatsProvider = state::Provider<TaskStats>(
    [](state::Ref &ref) { return computeStats(ref.watch(tasksProvider).valueOr({}), ref.watch(nowProvider)); });
