/*
 * Feeds the task screens: database streams and filter notifiers go in, and background jobs turn
 * them into rows and counters. Each job copies its inputs through ref.watch while it is being
 * created, so a change of task, filter or "now" that it watches starts a new computation, and the
 * worker never touches the Ref. The notifiers further down own the shared "now" and the filter and
 * layout choices; those that are stored set their state first and write the preference afterwards,
 * without waiting for it.
 */
#include "providers/task_providers.h"

#include "core/logic/tasks/departments.h"
#include "core/utils/date_util.h"
#include "core/utils/text_util.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/plugins/preferences_store.h"

#include <QGuiApplication>

const state::NotifierProvider<NowNotifier> nowRefreshProvider = state::NotifierProvider<NowNotifier>();

const state::Provider<QDateTime> nowProvider = state::Provider<QDateTime>([](state::Ref &ref) { return ref.watch(nowRefreshProvider); });

const state::StreamProvider<QList<Task>> tasksProvider = state::StreamProvider<QList<Task>>([](state::Ref &ref) { return ref.watch(dbProvider)->taskDao().watchAll(); });

const state::Family<state::StreamProvider<std::optional<Task>>, qint64> taskByIdProvider = state::StreamProvider<std::optional<Task>>::family<qint64>(
    [](state::Ref &ref, qint64 id) { return monotonicStatus(ref.watch(dbProvider)->taskDao().watchById(id)); });

const state::StreamProvider<QList<Task>> recycleBinProvider = state::StreamProvider<QList<Task>>(
    [](state::Ref &ref) { return ref.watch(dbProvider)->taskDao().watchDeleted(); });

const state::NotifierProvider<TaskFilterNotifier> taskFilterProvider = state::NotifierProvider<TaskFilterNotifier>();

const state::NotifierProvider<DepartmentFilterNotifier> departmentFilterProvider = state::NotifierProvider<DepartmentFilterNotifier>();

const state::NotifierProvider<CategoryFilterNotifier> categoryFilterProvider = state::NotifierProvider<CategoryFilterNotifier>();

const state::NotifierProvider<TaskListModeNotifier> taskListModeProvider = state::NotifierProvider<TaskListModeNotifier>();

const state::NotifierProvider<TodoDoneCollapsedNotifier> todoDoneCollapsedProvider = state::NotifierProvider<TodoDoneCollapsedNotifier>();

// Tests for the error before the value, because a failed read may still carry the last list, and
// valueOr alone would hide the failure. While nothing has arrived the result is an empty list.
QList<Task> taskproviders_detail::watchTasks(state::Ref &ref)
{
    const state::AsyncValue<QList<Task>> tasks = ref.watch(tasksProvider);
    if (tasks.hasError())
        std::rethrow_exception(tasks.error());
    return tasks.valueOr({});
}

using taskproviders_detail::watchFilters;
using taskproviders_detail::watchTasks;

const state::BackgroundProvider<QList<TimelineGroupData>> timelineGroupsProvider
    = state::BackgroundProvider<QList<TimelineGroupData>>([](state::Ref &ref) {
          // The captures are evaluated here, in the provider body, which is what registers the
          // dependencies; the job body works only on those copies. Filtering comes before
          // grouping, so groups are built from matching tasks alone.
          return state::Job<QList<TimelineGroupData>>([tasks = watchTasks(ref), filters = watchFilters(ref),
                                                          now = ref.watch(nowProvider),
                                                          attachments = ref.watch(taskAttachmentIdsProvider),
                                                          demo = ref.watch(guestDemoTaskIdsProvider)](
                                                          const state::Cancellation &) {
              return buildTimelineGroups(applyTaskFilters(tasks, filters), now, attachments, demo);
          });
      });

const state::BackgroundProvider<QList<TaskLineItem>> todoItemsProvider
    = state::BackgroundProvider<QList<TaskLineItem>>([](state::Ref &ref) {
          return state::Job<QList<TaskLineItem>>([tasks = watchTasks(ref), filters = watchFilters(ref),
                                                     now = ref.watch(nowProvider),
                                                     attachments = ref.watch(taskAttachmentIdsProvider),
                                                     demo = ref.watch(guestDemoTaskIdsProvider)](
                                                     const state::Cancellation &) {
              return buildTodoItems(applyTaskFilters(tasks, filters), now, attachments, demo);
          });
      });

const state::BackgroundProvider<QMap<TaskFilter, int>> taskFilterCountsProvider
    = state::BackgroundProvider<QMap<TaskFilter, int>>([](state::Ref &ref) {
          // Gets the unfiltered tasks together with the filters, leaving it to taskFilterCounts to
          // decide which filter applies to which count. "Now" isn't watched, so midnight alone
          // doesn't recount.
          return state::Job<QMap<TaskFilter, int>>(
              [tasks = watchTasks(ref), filters = watchFilters(ref)](
                  const state::Cancellation &) { return taskFilterCounts(tasks, filters); });
      });

const state::BackgroundProvider<NamedFilterCounts> departmentFilterCountsProvider
    = state::BackgroundProvider<NamedFilterCounts>([](state::Ref &ref) {
          // Until the departments are read the list is empty, and the counts are computed again
          // once it arrives.
          return state::Job<NamedFilterCounts>([tasks = watchTasks(ref), filters = watchFilters(ref),
                                                   departments = ref.watch(departmentsProvider).valueOr({})](
                                                   const state::Cancellation &) {
              return departmentFilterCounts(tasks, filters, departments);
          });
      });

const state::BackgroundProvider<NamedFilterCounts> categoryFilterCountsProvider
    = state::BackgroundProvider<NamedFilterCounts>([](state::Ref &ref) {
          return state::Job<NamedFilterCounts>([tasks = watchTasks(ref), filters = watchFilters(ref),
                                                   categories = ref.watch(categoryOptionsProvider)](
                                                   const state::Cancellation &) {
              return categoryFilterCounts(tasks, filters, categories);
          });
      });

// Leaves the filters out, so these totals cover the whole task list whatever the user has
// selected.
const state::BackgroundProvider<TaskStats> taskStatsProvider = state::BackgroundProvider<TaskStats>([](state::Ref &ref) {
    return state::Job<TaskStats>([tasks = watchTasks(ref), now = ref.watch(nowProvider)](
                                     const state::Cancellation &) { return computeStats(tasks, now); });
});

// ---- now -----------------------------------------------------------------------------------------

QDateTime NowNotifier::build()
{
    // Owns the application connection and is the timer's context. A repeated build replaces it,
    // which drops the earlier connection instead of adding a second one.
    _context = std::make_unique<QObject>();
    if (qGuiApp) {
        QObject::connect(
            qGuiApp, &QGuiApplication::applicationStateChanged, _context.get(), [this](Qt::ApplicationState s) {
                // Only the return to the foreground counts; a timer may not have run on time while
                // the device slept.
                if (s == Qt::ApplicationActive)
                    refresh();
            });
    }
    // One reading serves both the plan and the returned value, so the planned midnight always
    // belongs to the instant that readers see.
    const QDateTime now = async::Clock::current().now();
    scheduleMidnight(now);
    return now;
}

void NowNotifier::refresh()
{
    // Plans before assigning, so the next midnight is already set when listeners react to the new
    // instant.
    const QDateTime now = async::Clock::current().now();
    scheduleMidnight(now);
    state = now;
}

void NowNotifier::scheduleMidnight(const QDateTime &from)
{
    // The start of the next local day: from 23:59:30 the wait is 30,000 ms. msecsTo measures
    // elapsed time, so a day with a clock change gets its real length of, say, 23 or 25 hours.
    const QDateTime midnight(localDate(from).addDays(1), QTime(0, 0), Qt::LocalTime);
    _midnight = async::Clock::current().schedule(from.msecsTo(midnight), _context.get(), [this, midnight] {
        // A timer may wake a little early: wait out the rest rather than take a time before midnight.
        const QDateTime now = async::Clock::current().now();
        // Waking at 23:59:59.990 plans another 10 ms; refreshing there would publish the old date
        // once more.
        if (now < midnight)
            scheduleMidnight(now);
        else
            refresh();
    });
}

// ---- the filters of the task list ----------------------------------------------------------------

namespace {

// Reads without watching, so the notifiers aren't rebuilt when the provider changes. The store
// must already exist, as the pointer is dereferenced unchecked.
plugins::PreferencesStore &prefs(state::Ref &ref)
{
    return *ref.read(prefsProvider);
}

} // namespace

std::optional<QString> DepartmentFilterNotifier::set(const std::optional<QString> &value)
{
    // The normalised value is both stored and returned, so a caller can show exactly what the
    // filter now holds.
    const std::optional<QString> normalized = normalizeDepartment(value);
    state = normalized;
    return normalized;
}

std::optional<QString> CategoryFilterNotifier::build()
{
    const std::optional<QString> stored = prefs(ref()).getString(QString::fromLatin1(taskCategoryFilterPrefKey));
    // A blank stored text counts as no filter; otherwise the list would be narrowed to a category
    // without a name.
    if (!stored || textutil::isBlank(*stored))
        return std::nullopt;
    return stored;
}

void CategoryFilterNotifier::set(const std::optional<QString> &value)
{
    std::optional<QString> next;
    // "  Work " becomes "Work"; blank text leaves next empty, the same as passing none.
    if (value && !textutil::isBlank(*value))
        next = textutil::trimmed(*value);
    // Compared after trimming, so "Work " over a stored "Work" neither notifies nor writes.
    if (next == state.get())
        return;
    state = next;
    const QString key = QString::fromLatin1(taskCategoryFilterPrefKey);
    // Clearing removes the key instead of storing an empty text, so the next start finds nothing
    // to restore.
    if (next)
        async::spawn(prefs(ref()).setString(key, *next), QStringLiteral("[prefs]"));
    else
        async::spawn(prefs(ref()).remove(key), QStringLiteral("[prefs]"));
}

TaskListMode TaskListModeNotifier::build()
{
    const std::optional<QString> stored = prefs(ref()).getString(QString::fromLatin1(taskListModePrefKey));
    return stored == QStringLiteral("todo") ? TaskListMode::todo : TaskListMode::timeline;
}

void TaskListModeNotifier::set(TaskListMode mode)
{
    if (mode == state.get())
        return;
    state = mode;
    async::spawn(
        prefs(ref()).setString(QString::fromLatin1(taskListModePrefKey), enumName(mode)), QStringLiteral("[prefs]"));
}

void TaskListModeNotifier::toggle()
{
    set(state.get() == TaskListMode::timeline ? TaskListMode::todo : TaskListMode::timeline);
}

bool TodoDoneCollapsedNotifier::build()
{
    // Folded until the user has chosen otherwise.
    return prefs(ref()).getBool(QString::fromLatin1(todoDoneCollapsedPrefKey)).value_or(true);
}

void TodoDoneCollapsedNotifier::set(bool value)
{
    if (value == state.get())
        return;
    // The screen follows at once; the write runs on its own, and its outcome doesn't change the
    // state.
    state = value;
    async::spawn(prefs(ref()).setBool(QString::fromLatin1(todoDoneCollapsedPrefKey), value), QStringLiteral("[prefs]"));
}
