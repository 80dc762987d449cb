// The task holders on a real database file: the list before and after the tasks arrive, the three
// filters with their counters, the persisted notifiers, the shared "now", one task by id with its
// held-back reopening, and the demo marks of a guest.
#include "providers/task_providers.h"

#include "core/local_time.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include "platform/async/clock.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "core/logic/settings/settings_rows.h"
#include "support/fixed_auth.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using testsupport::await;

namespace {

// Thursday 12 March 2026, 15:00.
const QDateTime kNow = at(2026, 3, 12, 15, 0);

// The sign-in state, fixed for a test.
using testsupport::FixedAuth;

AuthState signedIn(bool guest)
{
    AuthState s;
    s.loggedIn = true;
    s.guest = guest;
    return s;
}

// Builds an insert row with deadline standing for both of its date arguments and the same created
// and updated time in each row, so tasks differ only in what a test passes. A done task also gets
// a completion time of 10 March 09:00; for other statuses completedAt is not set.
TasksCompanion newTask(const QString &name, TaskStatus status, const QDateTime &deadline, const QString &category,
    std::optional<QString> department)
{
    TasksCompanion c = TasksCompanion::insert(name, TaskSource::oral, deadline, deadline, status, TaskPriority::mid);
    c.category = category;
    c.department = std::move(department);
    c.createdAt = at(2026, 3, 1, 9, 0);
    c.updatedAt = at(2026, 3, 1, 9, 0);
    if (status == TaskStatus::done)
        c.completedAt = std::optional<QDateTime>(at(2026, 3, 10, 9, 0));
    return c;
}

class TaskProvidersTest : public ::testing::Test
{
protected:
    // Order matters in these members: useClock holds a pointer to clock, and the containers get
    // pointers to db and prefs. A container lives inside its test body, so it is gone before these
    // are destroyed.
    async::ManualClock clock {kNow};
    async::ScopedClock useClock {&clock};
    AppDatabase db {openAppDatabaseConnection()};
    plugins::MemoryPreferencesStore prefs;

    // Each call gives a fresh container over the same database and preferences. A second container
    // therefore starts without the first one's state and has to read what that one stored, as
    // after a restart.
    std::unique_ptr<state::ProviderContainer> makeScope(AuthState auth = signedIn(false))
    {
        return std::make_unique<state::ProviderContainer>(
            std::vector<state::Override> {dbProvider.overrideWithValue(&db), prefsProvider.overrideWithValue(&prefs),
                authStateProvider.overrideWith([auth] { return std::make_unique<FixedAuth>(auth); })});
    }
    qint64 insert(const TasksCompanion &row) { return await(db.taskDao().insertTask(row)); }
    // Keeps the holder listened to and runs the loop until its value holds.
    template<class H, class P> bool waitFor(state::ProviderContainer &scope, const H &holder, P pred)
    {
        // The callback does nothing; the subscription is there to keep the holder live while the
        // predicate rereads it. It ends with this call, and the caller must check the result,
        // since a false one stops nothing here.
        auto sub = scope.listen(holder, [](const auto &) {});
        return testsupport::waitUntil([&] { return pred(scope.read(holder)); });
    }
    // Keeps a holder computed on a worker listened to until its result is final, and gives it.
    template<class H> auto settled(state::ProviderContainer &scope, const H &holder)
    {
        auto sub = scope.listen(holder, [](const auto &) {});
        EXPECT_TRUE(testsupport::waitUntil([&] { return scope.isSettled(holder); }));
        return scope.read(holder).value();
    }
    // A value still loading counts as no tasks, so a wait for a non-zero count also waits for the
    // first load.
    static int taskCount(const state::AsyncValue<QList<TimelineGroupData>> &groups)
    {
        return taskCount(groups.valueOr({}));
    }
    static int taskCount(const QList<TimelineGroupData> &groups)
    {
        int n = 0;
        for (const auto &g : groups)
            n += int(g.items.size());
        return n;
    }
};

} // namespace

TEST_F(TaskProvidersTest, BeforeTheTasksArriveEverythingIsEmpty)
{
    auto scope = makeScope();
    EXPECT_TRUE(settled(*scope, timelineGroupsProvider).isEmpty());
    EXPECT_TRUE(settled(*scope, todoItemsProvider).isEmpty());
    EXPECT_EQ(settled(*scope, taskStatsProvider), TaskStats {});
    for (const int count : settled(*scope, taskFilterCountsProvider))
        EXPECT_EQ(count, 0);
    EXPECT_EQ(settled(*scope, departmentFilterCountsProvider), (NamedFilterCounts {{std::nullopt, 0}}));
    EXPECT_EQ(countFor(settled(*scope, categoryFilterCountsProvider), std::nullopt), 0);
    // the seven built-ins stand in until the stored list arrives
    EXPECT_EQ(scope->read(categoryOptionsProvider), builtinCategories());
}

TEST_F(TaskProvidersTest, FiltersApplyInOrderAndEachCounterRowLeavesOutItsOwn)
{
    // Five rows follow: the padded department of 甲 must match the trimmed name, 丙 differs by
    // department, 丁 by category, and 戊 has no department at all.
    await(settingsrows::saveDepartments(db.taskDao(), {QStringLiteral("办公室"), QStringLiteral("财务处")}));
    insert(newTask(
        QStringLiteral("甲"), TaskStatus::done, at(2026, 3, 11), QStringLiteral("会议"), QStringLiteral(" 办公室 ")));
    insert(newTask(QStringLiteral("乙"), TaskStatus::progress, at(2026, 3, 12, 18, 0), QStringLiteral("会议"),
        QStringLiteral("办公室")));
    insert(newTask(
        QStringLiteral("丙"), TaskStatus::done, at(2026, 3, 9), QStringLiteral("会议"), QStringLiteral("财务处")));
    insert(newTask(
        QStringLiteral("丁"), TaskStatus::overdue, at(2026, 3, 2), QStringLiteral("公文"), QStringLiteral("办公室")));
    insert(newTask(QStringLiteral("戊"), TaskStatus::progress, at(2026, 3, 20), QStringLiteral("会议"), std::nullopt));

    auto scope = makeScope();
    ASSERT_TRUE(waitFor(*scope, timelineGroupsProvider, [](const auto &g) { return taskCount(g) == 5; }));
    // The departments arrive separately from the tasks; without them the counters below would lack
    // their named rows.
    ASSERT_TRUE(waitFor(*scope, departmentsProvider, [](const auto &v) { return v.hasValue(); }));
    // Read while no filter is set, so all five tasks count: 甲 and 丙 are done, 乙 and 戊 in progress,
    // 丁 overdue.
    EXPECT_EQ(settled(*scope, taskStatsProvider), (TaskStats {2, 1, 1, 2}));

    // Filter and rows are both compared trimmed, so this matches the padded department of 甲 and
    // the plain one of 乙.
    scope->read(departmentFilterProvider.notifier()).set(QStringLiteral(" 办公室 "));
    scope->read(categoryFilterProvider.notifier()).set(QStringLiteral("会议"));
    EXPECT_EQ(scope->read(departmentFilterProvider), QStringLiteral("办公室"));

    // done counts only the done tasks of that department and category
    const QMap<TaskFilter, int> status = settled(*scope, taskFilterCountsProvider);
    EXPECT_EQ(status.value(TaskFilter::all), 2);
    EXPECT_EQ(status.value(TaskFilter::done), 1);
    // the absent department counts the 会议 tasks whatever their department
    const NamedFilterCounts departments = settled(*scope, departmentFilterCountsProvider);
    // The category filter alone leaves 甲, 乙, 丙 and 戊, hence 4. The named rows add up to 3, because
    // 戊 has no department.
    EXPECT_EQ(departments,
        (NamedFilterCounts {{std::nullopt, 4}, {QStringLiteral("办公室"), 2}, {QStringLiteral("财务处"), 1}}));
    // Here the department filter stays on and the category filter is left out, so 丁 is the one 公文
    // task.
    EXPECT_EQ(countFor(settled(*scope, categoryFilterCountsProvider), QStringLiteral("公文")), 1);

    scope->read(taskFilterProvider.notifier()).state = TaskFilter::done;
    const auto groups = settled(*scope, timelineGroupsProvider);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].items[0].title, QStringLiteral("甲"));
    EXPECT_EQ(settled(*scope, todoItemsProvider).size(), 1);
    EXPECT_EQ(settled(*scope, taskFilterCountsProvider).value(TaskFilter::all), 2); // the status filter is left out

    // a write to the tasks comes through the watched query
    insert(newTask(
        QStringLiteral("己"), TaskStatus::done, at(2026, 3, 10), QStringLiteral(" 会议"), QStringLiteral("办公室")));
    // 己 passes all three filters once the blank before its category is trimmed, so it joins 甲.
    EXPECT_TRUE(waitFor(*scope, timelineGroupsProvider, [](const auto &g) { return taskCount(g) == 2; }));
}

TEST_F(TaskProvidersTest, PersistedNotifiersReadAndWriteTheirKeys)
{
    prefs.setString(QStringLiteral("task_list_mode"), QStringLiteral("TODO"));
    {
        auto scope = makeScope();
        EXPECT_EQ(scope->read(taskListModeProvider), TaskListMode::timeline); // only exactly "todo" is todo
        EXPECT_TRUE(scope->read(todoDoneCollapsedProvider));
        EXPECT_EQ(scope->read(categoryFilterProvider), std::nullopt);
        EXPECT_EQ(scope->read(taskFilterProvider), TaskFilter::all);

        auto &category = scope->read(categoryFilterProvider.notifier());
        category.set(QStringLiteral("  会议 "));
        EXPECT_EQ(prefs.getString(QStringLiteral("task_category_filter")), QStringLiteral("会议"));
        // The new value is compared after trimming with the one held. The counter is needed to see
        // this, since a second write would leave the same text in the store.
        const int writes = prefs.writeCount;
        category.set(QStringLiteral("会议"));
        EXPECT_EQ(prefs.writeCount, writes); // the same filter again writes nothing

        scope->read(taskListModeProvider.notifier()).toggle();
        scope->read(todoDoneCollapsedProvider.notifier()).set(false);
        EXPECT_EQ(prefs.getString(QStringLiteral("task_list_mode")), QStringLiteral("todo"));
        EXPECT_EQ(prefs.getBool(QStringLiteral("todo_done_collapsed")), false);
    }
    {
        auto scope = makeScope();
        EXPECT_EQ(scope->read(categoryFilterProvider), QStringLiteral("会议"));
        EXPECT_EQ(scope->read(taskListModeProvider), TaskListMode::todo);
        EXPECT_FALSE(scope->read(todoDoneCollapsedProvider));
        // A filter of blanks alone means no filter, and its key is removed instead of holding an
        // empty text.
        scope->read(categoryFilterProvider.notifier()).set(QStringLiteral("   "));
        EXPECT_EQ(scope->read(categoryFilterProvider), std::nullopt);
        EXPECT_FALSE(prefs.containsKey(QStringLiteral("task_category_filter")));
    }
    prefs.setString(QStringLiteral("task_category_filter"), QStringLiteral("  "));
    EXPECT_EQ(makeScope()->read(categoryFilterProvider), std::nullopt);
}

TEST_F(TaskProvidersTest, NowStaysTheSameUntilMidnightOrTheReturnToTheForeground)
{
    // One minute before midnight: two steps of 30 seconds are needed to reach it, and the first
    // must change nothing.
    clock.setNow(at(2026, 3, 12, 23, 59, 0));
    auto scope = makeScope();
    auto sub = scope->listen(timelineGroupsProvider, [](const auto &) {});
    const QDateTime first = scope->read(nowProvider);
    EXPECT_EQ(first, at(2026, 3, 12, 23, 59, 0));
    clock.advance(30 * 1000);
    EXPECT_EQ(scope->read(nowProvider), first); // every reader sees the same instant

    clock.advance(30 * 1000); // local midnight
    EXPECT_EQ(scope->read(nowProvider), at(2026, 3, 13, 0, 0, 0));

    // Five hours pass on the clock, yet neither midnight nor a return to the foreground has come,
    // so the instant stays at 00:00.
    clock.advance(5 * 3600 * 1000);
    EXPECT_EQ(scope->read(nowProvider), at(2026, 3, 13, 0, 0, 0));
    // Emits the application's signal by name. Direct invocation emits it before the call returns,
    // so the next read would already show an effect; becoming inactive has none.
    QMetaObject::invokeMethod(
        qGuiApp, "applicationStateChanged", Qt::DirectConnection, Q_ARG(Qt::ApplicationState, Qt::ApplicationInactive));
    EXPECT_EQ(scope->read(nowProvider), at(2026, 3, 13, 0, 0, 0));
    QMetaObject::invokeMethod(
        qGuiApp, "applicationStateChanged", Qt::DirectConnection, Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
    EXPECT_EQ(scope->read(nowProvider), at(2026, 3, 13, 5, 0, 0));

    // the next midnight is planned from the new instant
    clock.advance(19 * 3600 * 1000);
    // 05:00 plus 19 hours is exactly the midnight that begins the 14th.
    EXPECT_EQ(scope->read(nowProvider), at(2026, 3, 14, 0, 0, 0));
}

TEST_F(TaskProvidersTest, ATaskReopenedByTheUserShowsNotDoneAfterTheHold)
{
    const qint64 id = insert(
        newTask(QStringLiteral("甲"), TaskStatus::done, at(2026, 3, 20), QStringLiteral("任务"), std::nullopt));
    auto scope = makeScope();
    // Two levels can be empty: the outer one while the query has no result yet, the inner one when
    // no row has the id. Both give nullopt here.
    auto statusOf = [&] {
        const auto v = scope->read(taskByIdProvider(id)).optionalValue();
        return v && *v ? std::optional<TaskStatus>((*v)->status) : std::nullopt;
    };
    auto sub = scope->listen(taskByIdProvider(id), [](const auto &) {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return statusOf() == TaskStatus::done; }));

    await(db.taskDao().updateStatus(id, TaskStatus::progress));
    await(db.run([](sql::Connection &) { return 0; })); // the re-run of the query is delivered
    QCoreApplication::processEvents();
    // The database already says progress, but the hold runs on the manual clock, which has not
    // moved; 700 ms later it is over.
    EXPECT_EQ(statusOf(), TaskStatus::done);
    clock.advance(700);
    EXPECT_EQ(statusOf(), TaskStatus::progress);

    // an id without a row gives no task
    ASSERT_TRUE(waitFor(*scope, taskByIdProvider(id + 100), [](const auto &v) { return v.hasValue(); }));
    // The wait was for a loaded value, so nullopt here means that the row is absent, not that the
    // query is still running.
    EXPECT_EQ(scope->read(taskByIdProvider(id + 100)).value(), std::nullopt);
}

TEST_F(TaskProvidersTest, DemoRowsAreMarkedForAGuestOnly)
{
    const qint64 id = insert(
        newTask(QStringLiteral("示例"), TaskStatus::progress, at(2026, 3, 20), QStringLiteral("任务"), std::nullopt));
    // The marker lists the ids of demo rows as JSON, and arg() puts the new task's id in. Module 7
    // needs no row, as just its id is read.
    await(db.taskDao().putSetting(
        QStringLiteral("seed_rows_v1"), QStringLiteral(R"({"tasks":[%1],"logs":[],"modules":[7]})").arg(id)));

    auto guest = makeScope(signedIn(true));
    ASSERT_TRUE(waitFor(*guest, timelineGroupsProvider, [](const auto &g) { return taskCount(g) == 1; }));
    ASSERT_TRUE(waitFor(*guest, guestDemoModuleIdsProvider, [](const auto &s) { return !s.isEmpty(); }));
    EXPECT_TRUE(settled(*guest, timelineGroupsProvider)[0].items[0].isDemo);
    EXPECT_EQ(guest->read(guestDemoModuleIdsProvider), QSet<qint64> {7});

    // Same database, ordinary user. The marker must have loaded before the check, otherwise an
    // unmarked task could just mean that the ids had not come yet.
    auto user = makeScope(signedIn(false));
    ASSERT_TRUE(waitFor(*user, timelineGroupsProvider, [](const auto &g) { return taskCount(g) == 1; }));
    ASSERT_TRUE(waitFor(*user, demoSeedIdsProvider, [](const auto &v) { return v.hasValue(); }));
    EXPECT_FALSE(settled(*user, timelineGroupsProvider)[0].items[0].isDemo);

    // a marker that is not a JSON object marks nothing
    await(db.taskDao().putSetting(QStringLiteral("seed_rows_v1"), QStringLiteral("[1,2]")));
    // The guest container is still alive and follows the setting, so the earlier ids disappear.
    // The new text is valid JSON, but an array.
    EXPECT_TRUE(waitFor(*guest, guestDemoTaskIdsProvider, [](const auto &s) { return s.isEmpty(); }));
    EXPECT_EQ(guest->read(demoSeedIdsProvider).value(), std::nullopt);
}
