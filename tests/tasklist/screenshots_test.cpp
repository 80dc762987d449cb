// Pictures of the task list for review: both forms, the open panel, selection mode and the empty
// view, at the phone size and at the 420 edge, and the timeline in the dark theme.
#include "tasklist_fixture.h"

#include "design_system/app_theme.h"
#include "core/logic/settings/settings_rows.h"

using namespace tasklist;

namespace {

// Fills the database with a varied week of tasks and saves a picture of the page in one state
// after another. The tests drive the page through its own methods, clicks and filter providers,
// and wait for each state to be reached before the picture is taken. The states follow one another
// on the same page, so each step undoes the last, such as closing the panel or leaving selection
// mode, before the next begins. Apart from those waits nothing is asserted about how the pictures
// look.
struct ScreenshotsTest : TaskListFixture
{
    // The deadlines lie around the fixture's 12 March: one overdue, two today (one of them a whole
    // day, written as 23:59:59), two later and two done. The later pair is what the waits for
    // tl-head-later depend on.
    void seed()
    {
        testsupport::await(settingsrows::saveDepartments(db->taskDao(), {QStringLiteral("办公室"), QStringLiteral("综合科")}));
        insert(taskRow(QStringLiteral("季度督查材料报送"), at(2026, 3, 9, 17, 0), TaskStatus::overdue,
            QStringLiteral("公文"), QStringLiteral("办公室")));
        insert(taskRow(QStringLiteral("周例会纪要整理"), at(2026, 3, 12, 18, 0), TaskStatus::progress,
            QStringLiteral("会议"), QStringLiteral("综合科")));
        insert(taskRow(QStringLiteral("机要文件签收"), at(2026, 3, 12, 23, 59, 59)));
        insert(taskRow(QStringLiteral("下周出差行程与住宿安排确认，并同步给随行同事"), at(2026, 3, 18, 9, 0),
            TaskStatus::progress, QStringLiteral("外出")));
        insert(taskRow(QStringLiteral("办公用品申领"), at(2026, 3, 25, 18, 0), TaskStatus::progress,
            QStringLiteral("物资")));
        insert(taskRow(QStringLiteral("印章使用登记"), at(2026, 3, 10, 18, 0), TaskStatus::done, QStringLiteral("用章")));
        insert(taskRow(QStringLiteral("年度预算初稿"), at(2026, 3, 6, 18, 0), TaskStatus::done));
    }
};

} // namespace

TEST_F(ScreenshotsTest, BothFormsPanelSelectionAndEmptyAtBothSizes)
{
    seed();
    // The database outlives the window, so one seed serves both sizes and only the page is
    // rebuilt.
    for (const QSize size : {QSize(390, 844), QSize(420, 900)}) {
        const QString w = QString::number(size.width());
        open(size);
        ASSERT_TRUE(waitFor([&] { return has(QStringLiteral("tl-head-later")); }));
        testsupport::saveScreenshot(root.get(), QStringLiteral("tasklist-timeline-") + w);
        page()->setFilterPanelOpen(true);
        settle();
        testsupport::saveScreenshot(root.get(), QStringLiteral("tasklist-panel-") + w);
        page()->setFilterPanelOpen(false);
        click(QStringLiteral("tasks-mode-toggle"));
        // Both forms can be present for a moment during the switch, so the wait asks for the new
        // one and for the absence of the old.
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("mode-todo")) && !find(QStringLiteral("mode-timeline")); }));
        // Unfolds the done group so that the done tasks are in the picture too.
        container().read(todoDoneCollapsedProvider.notifier()).set(false);
        // Real time passes here while events run, whereas settle() only drains what is already
        // queued.
        QTest::qWait(300);
        testsupport::saveScreenshot(root.get(), QStringLiteral("tasklist-todo-") + w);
        page()->enterSelectMode(page()->visibleOrder().first());
        settle();
        testsupport::saveScreenshot(root.get(), QStringLiteral("tasklist-todo-selection-") + w);
        page()->exitSelectMode();
        click(QStringLiteral("tasks-mode-toggle"));
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("mode-timeline")) && !find(QStringLiteral("mode-todo")); }));
        // The second visible row is taken, so at least two rows must be showing.
        page()->enterSelectMode(page()->visibleOrder().at(1));
        settle();
        testsupport::saveScreenshot(root.get(), QStringLiteral("tasklist-selection-") + w);
        page()->exitSelectMode();
        // No seeded task has this category, so the filter leaves nothing and the empty view
        // appears although the database is full.
        container().read(categoryFilterProvider.notifier()).set(QStringLiteral("日程"));
        ASSERT_TRUE(waitFor([&] { return page()->section()->showsEmpty(); }));
        settle();
        testsupport::saveScreenshot(root.get(), QStringLiteral("tasklist-empty-") + w);
        container().read(categoryFilterProvider.notifier()).set(std::nullopt);
        root.reset();
        settle();
    }
}

TEST_F(ScreenshotsTest, TheTimelineInTheDarkTheme)
{
    seed();
    open();
    // The theme scope exists only once open() has built it, so the dark theme is set afterwards
    // and the page changes over while live.
    theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), AppThemeMode::dark);
    ASSERT_TRUE(waitFor([&] { return has(QStringLiteral("tl-head-later")); }));
    settle();
    testsupport::saveScreenshot(root.get(), QStringLiteral("tasklist-timeline-390-dark"));
}
