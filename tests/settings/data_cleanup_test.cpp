// The bulk clean-up over a real task table: the exact 24-hour cutoffs, the live count, the typed
// word, going back and forth, the move into the recycle bin and a store that refuses the move.
#include "settings_fixture.h"

#include "pages/settings/data_cleanup_section.h"

using namespace settingstest;
using testsupport::waitUntil;

namespace {

// The cutoff lies a fixed number of hours before now, and a deadline on or before it counts. A
// month is 720 hours: a deadline exactly 720 hours back is counted, one a second later is not. A
// year is 365 such days, and the scope without a limit takes in even a deadline 400 days ahead.
TEST(CleanupCutoff, ReachesBackExactDaysOfTwentyFourHours)
{
    const QDateTime now = at(2026, 3, 10, 12, 0);
    struct Case
    {
        CleanupTimeScope scope;
        QDateTime deadline;
        bool counted;
    } cases[] = {
        {CleanupTimeScope::overMonth, now.addDays(-31), true},
        {CleanupTimeScope::overMonth, now.addDays(-29), false},
        {CleanupTimeScope::overMonth, now.addSecs(-720 * 3600), true},
        {CleanupTimeScope::overMonth, now.addSecs(-720 * 3600 + 1), false},
        {CleanupTimeScope::overWeek, now.addDays(-8), true},
        {CleanupTimeScope::overWeek, now.addDays(-6), false},
        {CleanupTimeScope::overYear, now.addSecs(-365LL * 24 * 3600), true},
        {CleanupTimeScope::overYear, now.addDays(-300), false},
        {CleanupTimeScope::all, now.addDays(400), true},
    };
    // Each case has a single task of the chosen category, so the count can only be 0 or 1 and
    // depends on the deadline alone.
    for (const Case &c : cases) {
        Task t;
        t.category = QStringLiteral("会议");
        t.deadline = c.deadline;
        const int n = countCleanupMatches({t}, {QStringLiteral("会议")}, cleanupCutoffFrom(c.scope, now));
        EXPECT_EQ(n, c.counted ? 1 : 0) << cleanupScopeName(c.scope).toStdString() << " " << c.deadline.toString(Qt::ISODate).toStdString();
    }
    // An empty category set means none, not all, even when no cutoff limits the time.
    EXPECT_EQ(countCleanupMatches({Task {}}, {}, std::nullopt), 0) << "no category chosen";
}

struct DataCleanupTest : SettingsFixture
{
    // Takes the text from the label inside the named box; "<missing>" covers both a missing box
    // and a box without a label.
    QString countText() const
    {
        QWidget *box = find(QStringLiteral("data-cleanup-count"));
        auto *t = box ? box->findChild<AppText *>() : nullptr;
        return t ? t->text() : QStringLiteral("<missing>");
    }
    // Goes through the settings group as a user would. The final settle() lets the count come to
    // rest before a test reads it.
    void openDialog()
    {
        openSettings();
        tap(QStringLiteral("settings-group-data"));
        ASSERT_TRUE(waitFor(QStringLiteral("data-cleanup-entry")));
        tap(QStringLiteral("data-cleanup-entry"));
        ASSERT_TRUE(waitFor(QStringLiteral("data-cleanup-count")));
        settle();
    }
};

TEST_F(DataCleanupTest, CountsTheChosenRangeAndArmsOnlyForTheWordThenMovesIntoTheRecycleBin)
{
    const QDateTime now = clock.now();
    addTask(QStringLiteral("旧会议"), QStringLiteral("会议"), now.addDays(-31));
    addTask(QStringLiteral("近会议"), QStringLiteral("会议"), now.addDays(-29));
    addTask(QStringLiteral("旧公文"), QStringLiteral("公文"), now.addDays(-40));
    // Of the five tasks two stay out of the first count: this one, whose category is not among the
    // options, and the one already in the bin. That leaves 3, the 29-day-old meeting included, so
    // the range is not yet limited to a month.
    addTask(QStringLiteral("外类"), QStringLiteral("科研"), now.addDays(-60));
    const qint64 binned = addTask(QStringLiteral("已在回收站"), QStringLiteral("会议"), now.addDays(-90));
    testsupport::await(db->taskDao().softDeleteTask(binned));
    openDialog();
    EXPECT_EQ(countText(), QStringLiteral("将清空 3 项任务（软删进回收站，30 天内可恢复）"))
        << "only tasks of the category options outside the recycle bin";
    shot(QStringLiteral("settings-cleanup-step1"));

    // The categories start out chosen, so one tap on each clears them all.
    for (const char *cat : {"任务", "会议", "公文", "外出", "用章", "物资", "日程"})
        tap(QStringLiteral("data-cleanup-cat-") + QString::fromUtf8(cat));
    EXPECT_EQ(countText(), QStringLiteral("当前范围内没有可清空的任务"));
    EXPECT_FALSE(enabled(QStringLiteral("data-cleanup-next")));
    // With only meetings older than a month chosen, the task of 31 days counts and the one of 29
    // days does not.
    tap(QStringLiteral("data-cleanup-cat-会议"));
    tap(QStringLiteral("data-cleanup-scope-overMonth"));
    EXPECT_EQ(countText(), QStringLiteral("将清空 1 项任务（软删进回收站，30 天内可恢复）"));
    tap(QStringLiteral("data-cleanup-next"));
    ASSERT_TRUE(waitFor(QStringLiteral("data-cleanup-confirm-input")));
    EXPECT_FALSE(enabled(QStringLiteral("data-cleanup-execute")));
    // Spaces around the word are trimmed, one inside it is not, so this text must not arm the
    // button.
    type(QStringLiteral("data-cleanup-confirm-input"), QStringLiteral("清 空"));
    EXPECT_FALSE(enabled(QStringLiteral("data-cleanup-execute")));
    type(QStringLiteral("data-cleanup-confirm-input"), QStringLiteral("  清空 "));
    EXPECT_TRUE(enabled(QStringLiteral("data-cleanup-execute")));
    shot(QStringLiteral("settings-cleanup-step2"));
    tap(QStringLiteral("data-cleanup-back"));
    ASSERT_TRUE(waitFor(QStringLiteral("data-cleanup-scope-overMonth")));
    EXPECT_EQ(countText(), QStringLiteral("将清空 1 项任务（软删进回收站，30 天内可恢复）")) << "choices kept";
    tap(QStringLiteral("data-cleanup-next"));
    EXPECT_TRUE(enabled(QStringLiteral("data-cleanup-execute"))) << "the typed word is kept";
    tap(QStringLiteral("data-cleanup-execute"));
    ASSERT_TRUE(waitToast(QStringLiteral("已将 1 项任务移入回收站，30 天内可在回收站恢复")));
    EXPECT_TRUE(waitGone(QStringLiteral("data-cleanup-count")));
    // This query returns binned tasks too, so the ones in the bin are picked out by deletedAt.
    // Sorting makes the comparison independent of the row order: 已 has a lower code than 旧 and
    // comes first.
    const QList<Task> bin = testsupport::await(db->taskDao().getAllTasks());
    QStringList deleted;
    for (const Task &t : bin)
        if (t.deletedAt)
            deleted << t.name;
    deleted.sort();
    EXPECT_EQ(deleted, (QStringList {QStringLiteral("已在回收站"), QStringLiteral("旧会议")}));
}

// The dialog must survive a failed move: still open, its button enabled again and the task
// untouched.
TEST_F(DataCleanupTest, AStoreThatRefusesTheMoveLeavesTheDialogUsableWithAToast)
{
    addTask(QStringLiteral("旧会议"), QStringLiteral("会议"), clock.now().addDays(-31));
    openDialog();
    // The soft delete is an UPDATE on the task row, so the trigger makes it fail inside the
    // database. The task is added beforehand and the trigger stays for the rest of the test.
    testsupport::await(db->run([](sql::Connection &c) {
        c.executeScript(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE UPDATE ON tasks BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"));
    }));
    // The initial choices already cover the one task, so the first step needs no taps of its own.
    tap(QStringLiteral("data-cleanup-next"));
    type(QStringLiteral("data-cleanup-confirm-input"), QStringLiteral("清空"));
    tap(QStringLiteral("data-cleanup-execute"));
    ASSERT_TRUE(waitUntil([&] {
        return !toasts.messages().isEmpty() && toasts.messages().last().startsWith(QStringLiteral("操作失败："));
    }));
    EXPECT_TRUE(enabled(QStringLiteral("data-cleanup-execute"))) << "busy is cleared";
    EXPECT_FALSE(allTasks().first().deletedAt.has_value());
}

} // namespace
