// The rows and counters computed on a worker give exactly what the plain routines give over the same
// tasks (same rows, same order), for every combination of filters and searches of a table, on a
// real database file; and a newer search's result is never replaced by an older one's.
#include "providers/desktop_list_providers.h"
#include "providers/task_providers.h"

#include "core/local_time.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include "core/logic/settings/settings_rows.h"
#include "platform/async/clock.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "support/fixed_auth.h"

#include <gtest/gtest.h>

using testsupport::await;

namespace {

const QDateTime kNow = at(2026, 3, 12, 15, 0);

AuthState signedIn()
{
    AuthState s;
    s.loggedIn = true;
    return s;
}

class DerivedListsTest : public ::testing::Test
{
protected:
    async::ManualClock clock {kNow};
    async::ScopedClock useClock {&clock};
    AppDatabase db {openAppDatabaseConnection()};
    plugins::MemoryPreferencesStore prefs;
    state::ProviderContainer scope {{dbProvider.overrideWithValue(&db), prefsProvider.overrideWithValue(&prefs),
        authStateProvider.overrideWith([] { return std::make_unique<testsupport::FixedAuth>(signedIn()); })}};

    // Rows of every kind: each status, deadlines before, on and after today, equal creation times,
    // departments with stray blanks, checklists, mixed-case names.
    void fill()
    {
        await(settingsrows::saveDepartments(db.taskDao(), {QStringLiteral("办公室"), QStringLiteral("财务处")}));
        const QStringList categories {QStringLiteral("会议"), QStringLiteral("公文"), QStringLiteral(" 会议")};
        const QList<std::optional<QString>> departments {
            QStringLiteral("办公室"), QStringLiteral(" 财务处 "), std::nullopt};
        const TaskStatus statuses[] = {TaskStatus::progress, TaskStatus::done, TaskStatus::overdue};
        for (int i = 0; i < 60; ++i) {
            const QDateTime deadline = kNow.addSecs(qint64(i % 9 - 4) * 86400 + (i % 3) * 3600);
            const TaskStatus status = statuses[i % 3];
            TasksCompanion c = TasksCompanion::insert(
                (i % 2 ? QStringLiteral("Monthly 报告 %1") : QStringLiteral("关于 MONTHLY 会议的通知 %1")).arg(i),
                TaskSource::oral, deadline, deadline, status, TaskPriority::mid);
            c.category = categories[i % categories.size()];
            c.department = departments[i % departments.size()];
            c.createdAt = at(2026, 3, 1, 9, 0).addSecs(qint64(i / 2) * 600); // pairs share a time
            c.updatedAt = c.createdAt.value();
            c.remark = QStringLiteral("备注 %1").arg(i % 7);
            if (status == TaskStatus::done)
                c.completedAt = std::optional<QDateTime>(kNow.addSecs(-qint64(i) * 3600));
            if (i % 4 == 0)
                c.checklist = std::optional<QString>(
                    QStringLiteral(R"([{"id":"a","text":"审核 Review","done":%1,"doneAt":""}])")
                        .arg(i % 8 == 0 ? QStringLiteral("true") : QStringLiteral("false")));
            await(db.taskDao().insertTask(c));
        }
    }

    // Keeps the holder listened to until its value, and what it watches, is final.
    template<class H> auto settled(const H &holder)
    {
        auto sub = scope.listen(holder, [](const auto &) {});
        EXPECT_TRUE(testsupport::waitUntil([&] { return scope.isSettled(holder); }));
        return scope.read(holder).value();
    }
};

} // namespace

TEST_F(DerivedListsTest, EveryDerivedListEqualsThePlainBuildOverTheSameTasks)
{
    fill();
    const QList<Task> tasks = await(db.taskDao().getActiveTasks());
    ASSERT_EQ(tasks.size(), 60);
    const QStringList departments = {QStringLiteral("办公室"), QStringLiteral("财务处")};

    struct Case
    {
        TaskFilter status;
        std::optional<QString> department;
        std::optional<QString> category;
        QString search;
    };
    const Case cases[] = {
        {TaskFilter::all, std::nullopt, std::nullopt, QString()},
        {TaskFilter::progress, std::nullopt, std::nullopt, QStringLiteral("monthly")},
        {TaskFilter::done, QStringLiteral("办公室"), std::nullopt, QStringLiteral("  MONTHLY 会 ")},
        {TaskFilter::overdue, std::nullopt, QStringLiteral("会议"), QStringLiteral("审核")},
        {TaskFilter::all, QStringLiteral("财务处"), QStringLiteral("公文"), QStringLiteral("report")},
        {TaskFilter::all, std::nullopt, std::nullopt, QStringLiteral("没有这样的任务")},
        {TaskFilter::all, std::nullopt, std::nullopt, QStringLiteral("备注 3")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        scope.read(taskFilterProvider.notifier()).state = c.status;
        scope.read(departmentFilterProvider.notifier()).set(c.department);
        scope.read(categoryFilterProvider.notifier()).set(c.category);
        scope.read(desktopSearchProvider.notifier()).set(c.search);
        const TaskListFilters filters {c.status, scope.read(departmentFilterProvider), scope.read(categoryFilterProvider)};
        const QList<Task> kept = applyTaskFilters(tasks, filters);
        const QList<TimelineGroupData> groups = buildTimelineGroups(kept, kNow, {}, QSet<qint64>());
        const QList<TaskLineItem> todo = buildTodoItems(kept, kNow, {}, QSet<qint64>());

        EXPECT_EQ(settled(timelineGroupsProvider), groups);
        EXPECT_EQ(settled(todoItemsProvider), todo);
        EXPECT_EQ(settled(taskFilterCountsProvider), taskFilterCounts(tasks, filters));
        EXPECT_EQ(settled(departmentFilterCountsProvider), departmentFilterCounts(tasks, filters, departments));
        EXPECT_EQ(settled(categoryFilterCountsProvider),
            categoryFilterCounts(tasks, filters, scope.read(categoryOptionsProvider)));
        EXPECT_EQ(settled(taskStatsProvider), computeStats(tasks, kNow));
        EXPECT_EQ(settled(desktopTimelineGroupsProvider), filterDesktopTimelineGroups(groups, c.search));
        EXPECT_EQ(settled(desktopTodoItemsProvider), filterDesktopTodoItems(todo, c.search));
    }
}

TEST_F(DerivedListsTest, ANewerSearchIsNeverReplacedByAnOlderOnesResult)
{
    fill();
    std::vector<QList<TimelineGroupData>> seen;
    auto sub = scope.listen(desktopTimelineGroupsProvider, [&](const state::AsyncValue<QList<TimelineGroupData>> &v) {
        if (v.hasValue())
            seen.push_back(v.value());
    });
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return scope.isSettled(desktopTimelineGroupsProvider) && !seen.empty() && !seen.back().isEmpty();
    }));
    const QList<TimelineGroupData> all = seen.back();
    auto &search = scope.read(desktopSearchProvider.notifier());
    // Two quick keys, again and again: the first one's job is under way when the second arrives.
    for (int round = 0; round < 20; ++round) {
        seen.clear();
        search.set(QStringLiteral("report"));
        search.set(round % 2 ? QStringLiteral("审核") : QString());
        ASSERT_TRUE(testsupport::waitUntil([&] { return scope.isSettled(desktopTimelineGroupsProvider); }));
        const QList<TimelineGroupData> newest
            = round % 2 ? filterDesktopTimelineGroups(all, QStringLiteral("审核")) : all;
        EXPECT_EQ(scope.read(desktopTimelineGroupsProvider).value(), newest);
        // Whatever was shown meanwhile, the last thing shown is the newest search's rows.
        if (!seen.empty()) {
            EXPECT_EQ(seen.back(), newest);
        }
    }
}

// A search that every row of a group matches (the first letters of a name typed) hands on that
// group's rows themselves, shared with the list shown without a search, not copies of them; a
// search that keeps some rows still gives just those.
TEST_F(DerivedListsTest, ASearchKeepingEveryRowSharesTheRowsInsteadOfCopyingThem)
{
    fill();
    const QList<TimelineGroupData> all = settled(desktopTimelineGroupsProvider);
    const QList<TaskLineItem> todo = settled(desktopTodoItemsProvider);
    ASSERT_FALSE(all.isEmpty());
    ASSERT_FALSE(todo.isEmpty());
    auto &search = scope.read(desktopSearchProvider.notifier());

    search.set(QStringLiteral("  MONTH")); // in every name
    const QList<TimelineGroupData> everyRow = settled(desktopTimelineGroupsProvider);
    ASSERT_EQ(everyRow.size(), all.size());
    for (qsizetype g = 0; g < all.size(); ++g)
        EXPECT_EQ(everyRow[g].items.constData(), all[g].items.constData()) << "group " << g;
    EXPECT_EQ(settled(desktopTodoItemsProvider).constData(), todo.constData());

    search.set(QStringLiteral("报告")); // in every other name
    const QList<TimelineGroupData> some = settled(desktopTimelineGroupsProvider);
    EXPECT_EQ(some, filterDesktopTimelineGroups(all, QStringLiteral("报告")));
    qsizetype kept = 0;
    qsizetype total = 0;
    for (const TimelineGroupData &g : some)
        kept += g.items.size();
    for (const TimelineGroupData &g : all)
        total += g.items.size();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, total);
}
