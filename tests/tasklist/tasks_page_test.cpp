// The task list page over a real database: what the two forms show, the counts in their headers,
// the empty view with and without its clear, the way to a task's detail, the mode switch and the
// vanished filters.
#include "tasklist_fixture.h"

#include "design_system/components/section_header.h"
#include "core/utils/text_util.h"
#include "pages/tasks/home_today_bar.h"
#include "pages/tasks/row_parts.h"
#include "pages/tasks/task_filter_widgets.h"
#include "pages/tasks/timeline_group_head.h"
#include "pages/tasks/todo_row.h"
#include "core/logic/settings/settings_rows.h"

#include <QScreen>

using namespace tasklist;

namespace {

// Adds nothing to the fixture but a name for the suite. The tests store rows through insert(),
// build the page with open() and poll with waitFor(), because the rows do not appear within the
// call that asks for them.
struct TasksPageTest : TaskListFixture
{
};

} // namespace

TEST_F(TasksPageTest, ShowsTheTimelineGroupsWithTheirHeadsAndCounts)
{
    // One task for each group, seen from 12 March: the 9th falls in overdue, the 12th at 18:00 in
    // today and the 20th in later. The fourth goes to done by its status, although its day, the
    // 11th, has passed as well.
    const qint64 late = insert(taskRow(QStringLiteral("逾期的"), at(2026, 3, 9, 17, 0)));
    const qint64 today = insert(taskRow(QStringLiteral("今天的"), at(2026, 3, 12, 18, 0)));
    const qint64 later = insert(taskRow(QStringLiteral("后续的"), at(2026, 3, 20, 18, 0)));
    const qint64 done = insert(taskRow(QStringLiteral("办完的"), at(2026, 3, 11, 18, 0), TaskStatus::done));
    open();
    // The wait is on a single row; the checks after it read the page once, without waiting, so
    // they also require that the heads and the other rows are there by then.
    ASSERT_TRUE(waitFor([&] { return has(QStringLiteral("tl-row-") + QString::number(later)); }));
    EXPECT_TRUE(has(QStringLiteral("tl-head-overdue")));
    EXPECT_TRUE(has(QStringLiteral("tl-head-today")));
    EXPECT_TRUE(has(QStringLiteral("tl-head-later")));
    EXPECT_TRUE(has(QStringLiteral("tl-head-done")));
    EXPECT_TRUE(has(QStringLiteral("tl-axis")));
    EXPECT_TRUE(has(QStringLiteral("tl-today-line")));
    EXPECT_TRUE(has(QStringLiteral("tl-row-") + QString::number(late)));
    EXPECT_TRUE(has(QStringLiteral("tl-row-") + QString::number(today)));
    // The done group starts folded: its head, no rows.
    EXPECT_FALSE(has(QStringLiteral("tl-row-") + QString::number(done)));
    auto *header = find<SectionHeader>(QStringLiteral("tasks-section-header"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->title(), QStringLiteral("按节点分组"));
    // The folded row counts too: three rows on screen and one under the done head make 4.
    EXPECT_EQ(header->subtitle(), QStringLiteral("4 条"));
    testsupport::saveScreenshot(root.get(), QStringLiteral("tasklist-timeline-390"));
}

TEST_F(TasksPageTest, OnlyTheDoneGroupFoldsAndItsHeadTogglesItsRows)
{
    const qint64 late = insert(taskRow(QStringLiteral("逾期的"), at(2026, 3, 9, 17, 0)));
    const qint64 done = insert(taskRow(QStringLiteral("办完的"), at(2026, 3, 11, 18, 0), TaskStatus::done));
    open();
    const QString doneRow = QStringLiteral("tl-row-") + QString::number(done);
    ASSERT_TRUE(waitFor([&] { return has(QStringLiteral("tl-head-done")); }));
    auto *head = find<TimelineGroupHead>(QStringLiteral("tl-head-done"));
    // The fold word names what a tap will do, not the present state: it reads 展开 while the group
    // is folded and 收起 while it is open.
    EXPECT_EQ(head->foldWord(), QStringLiteral("展开"));
    EXPECT_EQ(head->chevronTurn(), -90);
    EXPECT_FALSE(has(doneRow));

    click(QStringLiteral("tl-head-done"));
    EXPECT_TRUE(has(doneRow));
    // The head is looked up by name again after each click, so the check does not rely on the
    // earlier pointer having outlived the change of rows.
    EXPECT_EQ(find<TimelineGroupHead>(QStringLiteral("tl-head-done"))->foldWord(), QStringLiteral("收起"));
    click(QStringLiteral("tl-head-done"));
    EXPECT_FALSE(has(doneRow));
    EXPECT_EQ(find<TimelineGroupHead>(QStringLiteral("tl-head-done"))->foldWord(), QStringLiteral("展开"));

    // The other heads do not fold, and a tap on them opens nothing.
    click(QStringLiteral("tl-head-overdue"));
    EXPECT_TRUE(has(QStringLiteral("tl-row-") + QString::number(late)));
    // An empty fold word is how a head that cannot fold reports itself; the row below it must
    // still be there after the tap.
    EXPECT_TRUE(find<TimelineGroupHead>(QStringLiteral("tl-head-overdue"))->foldWord().isEmpty());
    EXPECT_TRUE(detailArguments.isEmpty());
}

TEST_F(TasksPageTest, ARowTapOpensTheTaskDetailWithAnIntegerId)
{
    const qint64 id = insert(taskRow(QStringLiteral("看详情"), at(2026, 3, 20, 18, 0)));
    open();
    const QString key = QStringLiteral("tl-row-") + QString::number(id);
    ASSERT_TRUE(waitFor([&] { return has(key); }));
    click(key);
    ASSERT_TRUE(waitFor([&] { return !detailArguments.isEmpty(); }));
    // The id is a qint64 in the test but must travel as an int. toInt() would convert a qint64
    // without complaint, so the type held in the argument is compared on its own before the value.
    EXPECT_EQ(detailArguments.first().metaType(), QMetaType::fromType<int>());
    EXPECT_EQ(detailArguments.first().toInt(), int(id));
}

TEST_F(TasksPageTest, TheEmptyViewOffersAClearOnlyWhileAFilterIsActiveAndTheClearRestoresTheList)
{
    // Opened over an empty database with no filter set: the list is empty for want of tasks, so
    // there is nothing a clear could undo and no button may exist.
    open();
    ASSERT_TRUE(waitFor([&] { return page()->section()->showsEmpty(); }));
    EXPECT_FALSE(page()->section()->emptyView()->hasClear());
    EXPECT_EQ(find(QStringLiteral("tasks-empty-clear")), nullptr);

    // Inserted while the page is open, so the row can only show if the page follows changes in the
    // database by itself.
    const qint64 id = insert(taskRow(QStringLiteral("普通"), at(2026, 3, 20, 18, 0)));
    const QString key = QStringLiteral("tl-row-") + QString::number(id);
    ASSERT_TRUE(waitFor([&] { return has(key); }));
    // A category no task has, a status and a department: nothing matches.
    container().read(categoryFilterProvider.notifier()).set(QStringLiteral("会议"));
    container().read(taskFilterProvider.notifier()).state = TaskFilter::done;
    container().read(departmentFilterProvider.notifier()).set(QStringLiteral("办公室"));
    ASSERT_TRUE(waitFor([&] { return page()->section()->showsEmpty(); }));
    // An assertion rather than an expectation, as the click further down needs the button to
    // exist.
    ASSERT_TRUE(page()->section()->emptyView()->hasClear());
    testsupport::saveScreenshot(root.get(), QStringLiteral("tasklist-empty-filtered-390"));
    click(QStringLiteral("tasks-empty-clear"));
    // One click has to reset all three filters. The neutral value differs: the category and the
    // department go back to nullopt, the status to TaskFilter::all.
    EXPECT_EQ(container().read(categoryFilterProvider), std::nullopt);
    EXPECT_EQ(container().read(taskFilterProvider), TaskFilter::all);
    EXPECT_EQ(container().read(departmentFilterProvider), std::nullopt);
    // The category is also kept in the preferences. Were the stored value left behind, the next
    // opening would bring the filter back.
    EXPECT_EQ(prefs.getString(QString::fromLatin1(taskCategoryFilterPrefKey)), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return has(key); }));
    EXPECT_FALSE(page()->section()->showsEmpty());
}

// Each time the empty view comes into sight.
struct EmptyViewSightings : QObject
{
    int shown = 0;
    // Installed on qApp, this sees the events of all the application's objects. Returning false
    // lets every event go on to its receiver, so counting does not change how the page behaves.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The view is recognised by its object name and not by a pointer, which allows the filter
        // to be installed before the page is built.
        if (e->type() == QEvent::Show && o->objectName() == QLatin1String("tasks-empty"))
            ++shown;
        return false;
    }
};

// While the rows of the tasks read last are being made, the page does not say that no task
// matches: not while they first come, nor while a filter's rows are made, in either form.
TEST_F(TasksPageTest, TheEmptyViewWaitsForTheRowsOfTheTasksReadLast)
{
    // Every third task is done, starting with i = 0: 100 done and 200 in progress. Each of the
    // three status filters below therefore has matches, and the empty view has no reason to show
    // under any of them.
    for (int i = 0; i < 300; ++i)
        insert(taskRow(QStringLiteral("台账 ") + QString::number(i), at(2026, 3, 13 + i % 20, 18, 0),
            i % 3 ? TaskStatus::progress : TaskStatus::done));
    EmptyViewSightings sightings;
    // In place before open(), so that even a brief showing during the first load is counted. A
    // look at the page after it has settled would miss a view that came and went.
    qApp->installEventFilter(&sightings);
    open();
    for (const TaskFilter filter : {TaskFilter::progress, TaskFilter::done, TaskFilter::all}) {
        container().read(taskFilterProvider.notifier()).state = filter;
        // Each filter's rows are allowed to finish before the next filter is set; otherwise a
        // quick change could skip the stretch in which the rows are still being made, which is the
        // one under test.
        ASSERT_TRUE(waitFor([&] { return rowsSettled(); }));
        settle();
    }
    click(QStringLiteral("tasks-mode-toggle"));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("mode-todo")) && rowsSettled(); }));
    container().read(taskFilterProvider.notifier()).state = TaskFilter::progress;
    // Only the form shown has its rows made.
    ASSERT_TRUE(waitFor([&] { return container().isSettled(todoItemsProvider); }));
    settle();
    // One check covers everything so far: the first load, three filters in the timeline, the
    // switch of form and a filter in the to-do list.
    EXPECT_EQ(sightings.shown, 0);
    EXPECT_FALSE(page()->section()->showsEmpty());

    // A filter nothing matches does show it, once its rows are made.
    container().read(categoryFilterProvider.notifier()).set(QStringLiteral("会议"));
    ASSERT_TRUE(waitFor([&] { return page()->section()->showsEmpty(); }));
    // Exactly one, counted from 0: the view comes up once and does not flicker while the rows for
    // the category are made.
    EXPECT_EQ(sightings.shown, 1);
    // The counter is a local of this test and qApp outlives it, so it is taken off while it still
    // exists.
    qApp->removeEventFilter(&sightings);
}

TEST_F(TasksPageTest, TheTimelineCountIgnoresTheStatusFilterWhileTheToDoCountFollowsIt)
{
    insert(taskRow(QStringLiteral("甲"), at(2026, 3, 20, 18, 0)));
    insert(taskRow(QStringLiteral("乙"), at(2026, 3, 21, 18, 0)));
    insert(taskRow(QStringLiteral("丙"), at(2026, 3, 11, 18, 0), TaskStatus::done));
    open();
    // Finds the header anew on each call, so waitFor() polls the current text and the lambda stays
    // valid across the switch of form.
    auto subtitle = [this] { return find<SectionHeader>(QStringLiteral("tasks-section-header"))->subtitle(); };
    ASSERT_TRUE(waitFor([&] { return subtitle() == QStringLiteral("3 条"); }));
    container().read(taskFilterProvider.notifier()).state = TaskFilter::done;
    // The count is expected not to change, and an absence of change cannot be waited for. The page
    // is left to settle first, so that a wrong update would have had time to arrive.
    settle();
    EXPECT_EQ(subtitle(), QStringLiteral("3 条"));
    click(QStringLiteral("tasks-mode-toggle"));
    // Both conditions are needed: the new form is there and the old one is gone. Only then does
    // the subtitle surely belong to the to-do list.
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("mode-todo")) && !find(QStringLiteral("mode-timeline")); }));
    // The done filter was set in the timeline and is still in force here, where it leaves one of
    // the three tasks. The to-do subtitle also states the order.
    EXPECT_EQ(subtitle(), QStringLiteral("1 条 · 最新登记在前"));
    container().read(taskFilterProvider.notifier()).state = TaskFilter::all;
    settle();
    EXPECT_EQ(subtitle(), QStringLiteral("3 条 · 最新登记在前"));
}

TEST_F(TasksPageTest, SwitchingTheFormKeepsTheSelectionTheFiltersAndPersistsTheForm)
{
    const qint64 a = insert(taskRow(QStringLiteral("甲"), at(2026, 3, 20, 18, 0)));
    const qint64 b = insert(taskRow(QStringLiteral("乙"), at(2026, 3, 21, 18, 0)));
    open();
    ASSERT_TRUE(waitFor([&] { return has(QStringLiteral("tl-row-") + QString::number(b)); }));
    // Entering selection mode through a row selects that row at once, which is why the set holds
    // just a after the switch.
    page()->enterSelectMode(a);
    container().read(taskFilterProvider.notifier()).state = TaskFilter::progress;
    // The tip tells where a click leads, not which form is shown, so it has to change together
    // with the form.
    EXPECT_EQ(find<TaskModeToggle>(QStringLiteral("tasks-mode-toggle"))->toolTip(),
        QStringLiteral("切到 ToDo 模式（最新登记在前）"));
    click(QStringLiteral("tasks-mode-toggle"));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("mode-todo")) && !find(QStringLiteral("mode-timeline")); }));
    EXPECT_EQ(find<TaskModeToggle>(QStringLiteral("tasks-mode-toggle"))->toolTip(), QStringLiteral("切回时间轴模式"));
    EXPECT_TRUE(page()->selectionMode());
    EXPECT_EQ(page()->selectedIds(), TaskIdSet {a});
    EXPECT_EQ(container().read(taskFilterProvider), TaskFilter::progress);
    // The form is written to the preferences by the switch itself; the page does not have to be
    // closed for it to be kept.
    EXPECT_EQ(prefs.getString(QString::fromLatin1(taskListModePrefKey)), QStringLiteral("todo"));
    EXPECT_TRUE(has(QStringLiteral("todo-row-") + QString::number(a)));
    // The to-do row is a different widget from the timeline row that was selected, so the page has
    // to hand its selection on to the form it builds.
    EXPECT_TRUE(find<TodoRow>(QStringLiteral("todo-row-") + QString::number(a))->effectivelySelected());
    EXPECT_TRUE(has(QStringLiteral("sel-bar")));
}

TEST_F(TasksPageTest, AVanishedDepartmentOrCategoryClearsItsFilterButALoadingListDoesNot)
{
    // No task is inserted in this test: whether a department or category exists is decided by the
    // saved lists, not by the tasks that use it.
    testsupport::await(settingsrows::saveDepartments(db->taskDao(), {QStringLiteral("办公室"), QStringLiteral("综合科")}));
    testsupport::await(settingsrows::saveCustomCategories(db->taskDao(), {QStringLiteral("专项")}));
    // The kept category is read at the first build, before its list has arrived.
    testsupport::await(prefs.setString(QString::fromLatin1(taskCategoryFilterPrefKey), QStringLiteral("专项")));
    open();
    // Until the categories have arrived, the page cannot tell a vanished category from one not yet
    // loaded. Clearing the filter in that stretch would lose the kept choice at every start, so it
    // must still be set once the list is there.
    ASSERT_TRUE(waitFor([&] { return container().read(allCategoriesProvider).hasValue(); }));
    settle();
    EXPECT_EQ(container().read(categoryFilterProvider), QStringLiteral("专项"));
    container().read(departmentFilterProvider.notifier()).set(QStringLiteral("综合科"));

    // Saving replaces the whole list, so leaving 综合科 out removes it. Only the department filter
    // may react; the category filter depends on the other list, which has not changed yet.
    testsupport::await(settingsrows::saveDepartments(db->taskDao(), {QStringLiteral("办公室")}));
    ASSERT_TRUE(waitFor([&] { return container().read(departmentFilterProvider) == std::nullopt; }));
    EXPECT_EQ(container().read(categoryFilterProvider), QStringLiteral("专项"));
    testsupport::await(settingsrows::saveCustomCategories(db->taskDao(), {}));
    ASSERT_TRUE(waitFor([&] { return container().read(categoryFilterProvider) == std::nullopt; }));
    // A vanished category has to leave the preferences as well, or it would be read again at the
    // next start.
    EXPECT_EQ(prefs.getString(QString::fromLatin1(taskCategoryFilterPrefKey)), std::nullopt);
}

TEST_F(TasksPageTest, TheCategoryFilterSurvivesARestart)
{
    // The category is put in the saved list first, since the page drops a filter whose category
    // has vanished from that list.
    testsupport::await(settingsrows::saveCustomCategories(db->taskDao(), {QStringLiteral("专项")}));
    const qint64 special = insert(taskRow(QStringLiteral("专项任务"), at(2026, 3, 20, 18, 0), TaskStatus::progress,
        QStringLiteral("专项")));
    const qint64 plain = insert(taskRow(QStringLiteral("普通任务"), at(2026, 3, 20, 18, 0)));
    open();
    container().read(categoryFilterProvider.notifier()).set(QStringLiteral("专项"));
    // Shows that the filter has taken effect before the restart; without this, the check at the
    // end could pass or fail for another reason.
    ASSERT_TRUE(waitFor([&] { return !has(QStringLiteral("tl-row-") + QString::number(plain)); }));
    // Stands in for closing the program: the widgets go, while the database and the preferences
    // stay as they are and open() builds the page again over them.
    root.reset();
    settle();
    open();
    ASSERT_TRUE(waitFor([&] { return has(QStringLiteral("tl-row-") + QString::number(special)); }));
    // The plain row must stay away, so the page gets time to add it wrongly before its absence is
    // checked.
    settle();
    EXPECT_EQ(container().read(categoryFilterProvider), QStringLiteral("专项"));
    EXPECT_FALSE(has(QStringLiteral("tl-row-") + QString::number(plain)));
    EXPECT_TRUE(has(QStringLiteral("tasks-active-chip-category")));
}

TEST_F(TasksPageTest, APullOfFortyPixelsAtTheTopRunsTheOverdueScan)
{
    // Stored as in progress although its day has passed: the scan marks it overdue.
    const qint64 id = insert(taskRow(QStringLiteral("过期未标"), at(2026, 3, 10, 18, 0)));
    open();
    // The gesture is sent to the scroll area's viewport, the widget that receives mouse input over
    // the list.
    QWidget *vp = page()->scrollArea()->viewport();
    struct Case
    {
        int pull;
        bool runs;
    };
    // The short pull has to come first. A scan changes the stored status for good, so after the
    // pull of 40 the task would be overdue and the other case could no longer show that nothing
    // ran.
    for (const Case c : {Case {30, false}, Case {40, true}}) {
        QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(200, 300));
        // The drag arrives in two moves, as from a real pointer: for 40 the pointer goes from 300
        // to 320 and then to 340, for 30 to 315 and 330.
        QTest::mouseMove(vp, QPoint(200, 300 + c.pull / 2));
        QTest::mouseMove(vp, QPoint(200, 300 + c.pull));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(200, 300 + c.pull));
        if (c.runs)
            ASSERT_TRUE(waitFor([&] { return task(id)->status == TaskStatus::overdue; }));
        else {
            settle();
            EXPECT_EQ(task(id)->status, TaskStatus::progress) << c.pull;
        }
    }
}

TEST_F(TasksPageTest, ARowOfATenMegabyteNameMeasuresAndShowsOnlyWhatALineCanHold)
{
    // The phrase has ten characters and is repeated 349,525 times: 3,495,250 characters, or about
    // 9.8 million bytes as UTF-8.
    const QString huge = QString(QStringLiteral("关于年度考核的通知 ")).repeated(10 * 1024 * 1024 / 30);
    const qint64 id = insert(taskRow(huge, at(2026, 3, 20, 18, 0)));
    const qint64 plain = insert(taskRow(QStringLiteral("平常的"), at(2026, 3, 21, 18, 0)));
    open();
    ASSERT_TRUE(waitFor([&] { return has(QStringLiteral("tl-row-") + QString::number(plain)); }));
    QWidget *row = find(QStringLiteral("tl-row-") + QString::number(id));
    ASSERT_NE(row, nullptr);
    // Guards the loop: if the row had no RowTitle, none of the checks inside would run and the
    // test would pass without having looked at anything.
    bool seen = false;
    for (RowTitle *title : row->findChildren<RowTitle *>()) {
        seen = true;
        // One character beyond the limit is let through for a closing mark. The next check takes
        // the last character off and wants the rest to be the beginning of the full name.
        EXPECT_LE(title->text().size(), textutil::kLineTextLimit + 1);
        EXPECT_TRUE(huge.startsWith(title->text().chopped(1)));
        // The accessible name is bounded in the same way, so the full text does not get out of the
        // row by that path either.
        EXPECT_LE(title->accessibleName().size(), textutil::kLineTextLimit + 1);
        EXPECT_LE(title->width(), row->width());
    }
    EXPECT_TRUE(seen);
    // The counterpart: a name that fits is shown whole, with no closing mark added.
    for (RowTitle *title : find(QStringLiteral("tl-row-") + QString::number(plain))->findChildren<RowTitle *>())
        EXPECT_EQ(title->text(), QStringLiteral("平常的"));
}

TEST_F(TasksPageTest, ARowLeavingOrJoiningTheListLeavesTheScreenAsAFreshDrawingOfIt)
{
    // The list's height changes with a row folded away or back: only what moved is drawn again, and
    // what stays on screen must be what a full drawing of the window shows.
    const qint64 first = insert(taskRow(QStringLiteral("逾期一"), at(2026, 3, 9, 17, 0)));
    // With a second overdue task and one task done from the start, both groups exist before and
    // after each change. In the timeline, the status change thus moves a row without making or
    // removing a group head.
    insert(taskRow(QStringLiteral("逾期二"), at(2026, 3, 10, 17, 0)));
    insert(taskRow(QStringLiteral("今天的"), at(2026, 3, 12, 18, 0)));
    insert(taskRow(QStringLiteral("后续一"), at(2026, 3, 20, 18, 0)));
    insert(taskRow(QStringLiteral("后续二"), at(2026, 3, 21, 18, 0)));
    insert(taskRow(QStringLiteral("办完的"), at(2026, 3, 11, 18, 0), TaskStatus::done));
    open();
    ASSERT_TRUE(waitFor([&] { return has(QStringLiteral("tl-row-") + QString::number(first)); }));
    // The pixels that differ between what is on screen and a fresh drawing by more than the last
    // bit a gradient's rounding may give.
    auto stale = [&] {
        settle();
        // The first image is read from the screen, including whatever an incomplete repaint left
        // there; the second has the widgets draw themselves anew. Both are brought to RGB32, so
        // that a scan line can be read as an array of QRgb.
        const QImage screen = root->screen()->grabWindow(root->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = root->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Images of different size cannot be compared pixel by pixel. The -1 fails the comparison
        // with 0 and can be told apart from a count.
        if (screen.size() != fresh.size())
            return -1;
        int n = 0;
        for (int y = 0; y < screen.height(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(fresh.constScanLine(y));
            // Each comparison gives 0 or 1, so n counts pixels, not channels: a red of 100 against
            // 101 passes, 100 against 102 counts once, however many channels differ.
            for (int x = 0; x < screen.width(); ++x)
                n += std::abs(qRed(a[x]) - qRed(b[x])) > 1 || std::abs(qGreen(a[x]) - qGreen(b[x])) > 1
                    || std::abs(qBlue(a[x]) - qBlue(b[x])) > 1;
        }
        return n;
    };
    // The page has to match before anything moves; otherwise a difference found later could not be
    // put down to the row's move.
    ASSERT_EQ(stale(), 0);
    for (const TaskListMode mode : {TaskListMode::timeline, TaskListMode::todo}) {
        if (mode == TaskListMode::todo) {
            click(QStringLiteral("tasks-mode-toggle"));
            ASSERT_TRUE(waitFor([&] { return !find(QStringLiteral("mode-timeline")) && todo() && todo()->liveCount() > 0; }));
        }
        // Done first, then back in progress: the row leaves and rejoins, and the task is again as
        // it was when the second form takes its turn.
        for (const TaskStatus status : {TaskStatus::done, TaskStatus::progress}) {
            // Written straight to the database, so the list changes as it would for an update from
            // elsewhere, without a click that would cause repaints of its own.
            testsupport::await(db->taskDao().updateStatus(first, status));
            // In the timeline the row folds away with the done group; in the to-do list it moves
            // into the done part, which may be folded.
            const bool done = status == TaskStatus::done;
            ASSERT_TRUE(waitFor([&] {
                if (mode == TaskListMode::timeline)
                    return rowsSettled() && has(QStringLiteral("tl-row-") + QString::number(first)) != done;
                // A folded done part has no widget for the row, so a missing row is accepted only
                // while waiting for done. If the row exists, its own record must already carry the
                // new status.
                auto *r = find<TodoRow>(QStringLiteral("todo-row-") + QString::number(first));
                return container().isSettled(todoItemsProvider) && (r ? (r->item().status == TaskStatus::done) == done : done);
            })) << int(mode) << ' ' << int(status);
            EXPECT_EQ(stale(), 0) << int(mode) << ' ' << int(status);
        }
    }
}
