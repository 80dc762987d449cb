// The mouse selection rule and the range, the desktop selection holder, and the page's selection:
// mouse clicks with Control and Shift, touch taps in selection mode, blank taps by mouse and touch,
// select all over folded groups, and the menu of a long press or right click.
#include "tasklist_fixture.h"

#include "pages/tasks/desktop_pointing.h"
#include "pages/tasks/task_selection_bar.h"
#include "pages/tasks/todo_row.h"
#include "providers/task_selection_providers.h"

#include "support/gestures.h"

#include <QPointingDevice>

using namespace tasklist;

namespace {

// Tests selection from the inside out: the pure tap rule and range function, then the provider
// that keeps their state, then the page driven by real mouse and touch events. This list is the
// visible order given to the first two layers; on the page the order comes from the deadlines of
// the seeded rows. A state is a set of ids plus an anchor, the row from which a Shift click
// ranges. The same gesture can end differently by device: a mouse that empties the selection
// leaves selection mode, a finger doesn't.
const QList<qint64> kOrder {1, 2, 3, 4, 5};

} // namespace

TEST(TaskRowTapForSelection, FollowsControlThenShiftThenAnActiveSelection)
{
    struct Case
    {
        const char *name;
        TaskSelectionState before;
        qint64 id;
        bool ctrl;
        bool shift;
        TaskSelectionState after;
        // False leaves the state as it was and the tap to the caller.
        bool handled;
    };
    // Control wins over Shift, and a toggle moves the anchor to the tapped row even when it
    // removes it: {2, 4} with Control on 2 gives {4} anchored at 2. A Shift range replaces the
    // selection and keeps its anchor: {5, 2} anchored at 2 with Shift on 4 gives {2, 3, 4}, and 5
    // is dropped. If either end is missing from the order no range exists, so the tapped row is
    // added to what is there and becomes the anchor.
    const Case cases[] = {
        {"plain click, nothing selected: not handled", {}, 3, false, false, {}, false},
        {"plain click while active toggles on", {{1}, 1}, 3, false, false, {{1, 3}, 3}, true},
        {"plain click on the last selected empties", {{3}, 3}, 3, false, false, {{}, 3}, true},
        {"control adds and anchors", {}, 2, true, false, {{2}, 2}, true},
        {"control removes", {{2, 4}, 4}, 2, true, false, {{4}, 2}, true},
        {"control with shift toggles", {{1}, 1}, 4, true, true, {{1, 4}, 4}, true},
        {"shift without anchor selects the row alone", {}, 3, false, true, {{3}, 3}, true},
        {"shift ranges from the anchor, dropping others", {{5, 2}, 2}, 4, false, true, {{2, 3, 4}, 2}, true},
        {"shift ranges backwards in visible order", {{4}, 4}, 1, false, true, {{1, 2, 3, 4}, 4}, true},
        {"shift with a hidden anchor adds and re-anchors", {{9}, 9}, 2, false, true, {{9, 2}, 2}, true},
        {"shift on a hidden row adds it", {{1}, 1}, 7, false, true, {{1, 7}, 7}, true},
    };
    for (const Case &c : cases) {
        const TaskRowTapResult r = taskRowTapForSelection(c.before, c.id, c.ctrl, c.shift, kOrder);
        EXPECT_EQ(r.state.selectedIds, c.after.selectedIds) << c.name;
        EXPECT_EQ(r.state.anchorId, c.after.anchorId) << c.name;
        EXPECT_EQ(r.handled, c.handled) << c.name;
    }
}

TEST(RangeIdsBetween, IsTheVisibleRunBetweenBothEndsOrNothing)
{
    // Both directions give the same set, ends included; an end that isn't in the order gives the
    // empty set, never a partial run.
    EXPECT_EQ(rangeIdsBetween(2, 4, kOrder), (TaskIdSet {2, 3, 4}));
    EXPECT_EQ(rangeIdsBetween(4, 2, kOrder), (TaskIdSet {2, 3, 4}));
    EXPECT_EQ(rangeIdsBetween(3, 3, kOrder), (TaskIdSet {3}));
    EXPECT_TRUE(rangeIdsBetween(3, 8, kOrder).isEmpty());
    EXPECT_TRUE(rangeIdsBetween(8, 3, kOrder).isEmpty());
}

TEST(DesktopTaskSelection, RowTapSelectAllAndAQuietClear)
{
    // A bare container is enough, as the holder needs neither a page nor a database.
    state::ProviderContainer scope;
    auto &sel = scope.read(desktopTaskSelectionProvider.notifier());
    int notified = 0;
    // The subscription is kept in a named local so that it goes on counting until the test ends.
    auto sub = scope.listen(desktopTaskSelectionProvider, [&](const TaskSelectionState &) { ++notified; }, false);
    // The three taps build on each other: the plain one is refused and changes nothing, Control
    // selects and anchors 2, and Shift on 4 then ranges from that anchor.
    EXPECT_FALSE(sel.rowTap(2, false, false, kOrder));
    EXPECT_TRUE(sel.rowTap(2, true, false, kOrder));
    EXPECT_TRUE(sel.rowTap(4, false, true, kOrder));
    EXPECT_EQ(scope.read(desktopTaskSelectionProvider).selectedIds, (TaskIdSet {2, 3, 4}));
    // The repeated 5 collapses in the set, and the anchor left at 2 by the earlier taps is
    // dropped.
    sel.selectAll({5, 1, 5});
    EXPECT_EQ(scope.read(desktopTaskSelectionProvider), (TaskSelectionState {{5, 1}, std::nullopt}));
    sel.clear();
    // Counted after the first clear, so only a notification from clearing an already empty
    // selection would fail the check.
    const int afterClear = notified;
    sel.clear();
    EXPECT_EQ(notified, afterClear);
    EXPECT_FALSE(scope.read(desktopTaskSelectionProvider).active());
}

namespace {

struct PageSelectionTest : TaskListFixture
{
    // Zero until seed() stores the ids the database gave; a second seed() overwrites them.
    qint64 a = 0, b = 0, c = 0, d = 0;
    QPointingDevice *touch = QTest::createTouchDevice();

    // The rising deadlines fix the visible order as a, b, c, which the range tests rely on. The
    // done task d goes into the done group, which starts folded.
    void seed()
    {
        a = insert(taskRow(QStringLiteral("甲"), at(2026, 3, 20, 18, 0)));
        b = insert(taskRow(QStringLiteral("乙"), at(2026, 3, 21, 18, 0)));
        c = insert(taskRow(QStringLiteral("丙"), at(2026, 3, 22, 18, 0)));
        d = insert(taskRow(QStringLiteral("丁"), at(2026, 3, 11, 18, 0), TaskStatus::done));
    }
    QString row(qint64 id) const { return QStringLiteral("tl-row-") + QString::number(id); }
    // The rows are stored before the page opens so that they belong to its first load. A failed
    // ASSERT in a helper like this one returns from the helper only; the calling test runs on.
    void openSeeded(QSize size = QSize(390, 844))
    {
        seed();
        open(size);
        ASSERT_TRUE(waitFor([&] { return has(row(c)); }));
    }
    // A finger tap: touch events, which the row sees as mouse events made from touch.
    void touchTap(QWidget *w, QPoint local)
    {
        // Each touchEvent sequence is sent when its temporary is destroyed at the end of the
        // statement, so press and release arrive as two events. They go to the window, hence the
        // mapping of the local point.
        QTest::touchEvent(w->window(), touch).press(0, w->mapTo(w->window(), local));
        QTest::touchEvent(w->window(), touch).release(0, w->mapTo(w->window(), local));
        settle();
    }
    void touchTap(const QString &key)
    {
        QWidget *w = find(key);
        ASSERT_NE(w, nullptr);
        touchTap(w, w->rect().center());
    }
    // A spot of the list that no widget takes: below the footer.
    void clickBlank(bool byTouch)
    {
        // The spot is 8 pixels above the lower edge of the viewport, so the seeded list must stay
        // short enough not to reach it.
        QWidget *vp = page()->scrollArea()->viewport();
        const QPoint spot(vp->width() / 2, vp->height() - 8);
        if (byTouch)
            touchTap(vp, spot);
        else
            QTest::mouseClick(vp, Qt::LeftButton, {}, spot);
        settle();
    }
};

} // namespace

TEST_F(PageSelectionTest, MouseControlClickStartsASelectionAndControlClickingTheOnlyRowLeavesIt)
{
    openSeeded();
    click(row(b), Qt::ControlModifier);
    EXPECT_TRUE(page()->selectionMode());
    EXPECT_EQ(page()->selectedIds(), TaskIdSet {b});
    EXPECT_TRUE(has(QStringLiteral("sel-bar")));
    EXPECT_TRUE(has(QStringLiteral("tl-sel-") + QString::number(b)));
    // Control on the one selected row empties the selection, and by mouse that also ends the mode
    // and removes the bar.
    click(row(b), Qt::ControlModifier);
    EXPECT_FALSE(page()->selectionMode());
    EXPECT_TRUE(page()->selectedIds().isEmpty());
    EXPECT_FALSE(has(QStringLiteral("sel-bar")));
    // The detail route records its arguments here, so an empty list shows that neither click
    // opened the task.
    EXPECT_TRUE(detailArguments.isEmpty());
}

TEST_F(PageSelectionTest, ShiftClicksRangeInVisibleOrderFromTheFirstAnchor)
{
    openSeeded();
    // With no anchor yet, Shift selects just this row and makes it the anchor for the clicks that
    // follow.
    click(row(a), Qt::ShiftModifier);
    EXPECT_EQ(page()->selectedIds(), TaskIdSet {a});
    click(row(c), Qt::ShiftModifier);
    EXPECT_EQ(page()->selectedIds(), (TaskIdSet {a, b, c}));
    // The range is measured again from a, not from the last click, so c falls out and {a, b}
    // remains.
    click(row(b), Qt::ShiftModifier);
    EXPECT_EQ(page()->selectedIds(), (TaskIdSet {a, b}));
    EXPECT_EQ(page()->anchorId(), a);
    // A plain click while a selection is active toggles instead of opening.
    click(row(c));
    EXPECT_EQ(page()->selectedIds(), (TaskIdSet {a, b, c}));
    EXPECT_TRUE(detailArguments.isEmpty());
}

TEST_F(PageSelectionTest, TouchTapsToggleInSelectionModeAndAnEmptySelectionKeepsTheMode)
{
    openSeeded();
    // Entering the mode selects the given row, so the tap that follows takes it out and brings the
    // count to zero.
    page()->enterSelectMode(b);
    touchTap(row(b));
    EXPECT_TRUE(page()->selectionMode());
    EXPECT_TRUE(page()->selectedIds().isEmpty());
    auto *bar = find<TaskSelectionBar>(QStringLiteral("sel-bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(find<QWidget>(QStringLiteral("sel-bar-count"))->accessibleName(), QStringLiteral("已选 0 项"));
    // isHidden reads the widget's own flag, so it tells what the bar decided. At the default width
    // of 390 it hides share and keeps the other buttons.
    EXPECT_TRUE(find(QStringLiteral("sel-bar-share"))->isHidden());
    EXPECT_FALSE(find(QStringLiteral("sel-bar-all"))->isHidden());
    EXPECT_FALSE(find(QStringLiteral("sel-bar-done"))->isHidden());
    EXPECT_FALSE(find(QStringLiteral("sel-bar-delete"))->isHidden());
    // Both batch buttons answer an empty selection with a hint and change nothing.
    for (const char *key : {"sel-bar-done", "sel-bar-delete"}) {
        // Cleared for each button, so the toast found afterwards can't be the previous button's.
        toasts.clear();
        click(QString::fromLatin1(key));
        ASSERT_NE(lastToast(), nullptr) << key;
        EXPECT_EQ(lastToast()->message, QStringLiteral("先勾选任务"));
        EXPECT_EQ(lastToast()->icon, QStringLiteral("info"));
    }
    // An empty selection is turned away before a dialog is asked for, for delete as well.
    EXPECT_TRUE(dialogs->requests().isEmpty());
    touchTap(row(a));
    EXPECT_EQ(page()->selectedIds(), TaskIdSet {a});
    EXPECT_EQ(page()->anchorId(), a);
}

TEST_F(PageSelectionTest, AMouseClickOnBlankSpaceLeavesSelectionModeATouchDoesNot)
{
    openSeeded();
    page()->enterSelectMode(a);
    // The touch comes first because the mouse click ends the mode and would leave the touch
    // nothing to prove.
    clickBlank(true);
    EXPECT_TRUE(page()->selectionMode());
    clickBlank(false);
    EXPECT_FALSE(page()->selectionMode());
    EXPECT_TRUE(page()->selectedIds().isEmpty());
}

TEST_F(PageSelectionTest, SelectAllTakesEveryRowOfTheFormFoldedGroupsIncluded)
{
    openSeeded();
    // A precondition: were the group open, finding d selected would say nothing about folded rows.
    ASSERT_FALSE(timeline()->isGroupExpanded(TimelineBucket::done));
    page()->enterSelectMode(b);
    click(QStringLiteral("sel-bar-all"));
    EXPECT_EQ(page()->selectedIds(), (TaskIdSet {a, b, c, d}));
    // Selecting all names no single row, so no anchor is left for a later range.
    EXPECT_EQ(page()->anchorId(), std::nullopt);
    EXPECT_TRUE(page()->selectionMode());
    EXPECT_EQ(find<QWidget>(QStringLiteral("sel-bar-count"))->accessibleName(), QStringLiteral("已选 4 项"));
    testsupport::saveScreenshot(root.get(), QStringLiteral("tasklist-selection-390"));
    click(QStringLiteral("sel-bar-exit"));
    EXPECT_FALSE(page()->selectionMode());
    EXPECT_TRUE(page()->selectedIds().isEmpty());
}

TEST_F(PageSelectionTest, TheBarHintAndShareFollowTheFourHundredTwentyEdge)
{
    struct Case
    {
        int width;
        bool wide;
    };
    // Each pass seeds four rows of its own and opens a fresh window of its width.
    for (const Case cs : {Case {419, false}, Case {420, true}}) {
        openSeeded(QSize(cs.width, 900));
        page()->enterSelectMode(a);
        auto *bar = find<TaskSelectionBar>(QStringLiteral("sel-bar"));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(page()->isWideWindow(), cs.wide) << cs.width;
        EXPECT_EQ(bar->hint(),
            cs.wide ? QStringLiteral("Ctrl/Shift 点选 · 右键弹批量圆盘") : QStringLiteral("点选任务 · 长按弹批量圆盘"))
            << cs.width;
        // Share is on the bar only in a wide window, so its presence must equal the wide flag on
        // both sides of the edge.
        EXPECT_EQ(!find(QStringLiteral("sel-bar-share"))->isHidden(), cs.wide) << cs.width;
        if (cs.wide)
            testsupport::saveScreenshot(root.get(), QStringLiteral("tasklist-selection-420"));
        // The page goes first, then the rows. The deletes must run before the next seed(), which
        // overwrites the four ids and would leave these rows in the second pass's list.
        root.reset();
        settle();
        testsupport::await(db->taskDao().softDeleteTask(a));
        testsupport::await(db->taskDao().softDeleteTask(b));
        testsupport::await(db->taskDao().softDeleteTask(c));
        testsupport::await(db->taskDao().softDeleteTask(d));
    }
}

TEST_F(PageSelectionTest, ALongPressOrRightClickOpensTheMenuAndATapMeanwhileDoesNothing)
{
    openSeeded();
    QWidget *w = find(row(a));
    ASSERT_NE(w, nullptr);
    // Lists the actions in the fixed order asked here, not as they lie on screen. For an open task
    // undo_done must be missing, since done is offered in its place.
    const auto labelsOf = [this] {
        QStringList ids;
        for (const char *id : {"done", "undo_done", "postpone", "select", "share", "delete"})
            if (find(QStringLiteral("radial-item-") + QString::fromLatin1(id)))
                ids << QString::fromLatin1(id);
        return ids;
    };
    // Pressed and held: the release comes only after the hold time, otherwise this would be a
    // click.
    QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
    // The hold is measured on the fixture's manual clock, so advancing it fires the long press
    // without real waiting.
    clock.advance(ui::LongPressRecognizer::kHoldMs);
    ASSERT_TRUE(page()->menuOpen());
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
    EXPECT_EQ(labelsOf(),
        (QStringList {QStringLiteral("done"), QStringLiteral("postpone"), QStringLiteral("select"),
            QStringLiteral("share"), QStringLiteral("delete")}));
    // Let go beside every sector on a narrow window: the drag session dwells and takes the next tap;
    // the row beneath is not opened.
    QWidget *barrier = find(QStringLiteral("radial-dwell-barrier"));
    ASSERT_NE(barrier, nullptr);
    QWidget *select = find(QStringLiteral("radial-item-select"));
    // The barrier lies over the page and receives the events, so the item's centre is carried
    // through global coordinates into the barrier's own.
    QTest::mouseMove(barrier, barrier->mapFromGlobal(select->mapToGlobal(select->rect().center())));
    QTest::mouseClick(barrier, Qt::LeftButton, {}, barrier->mapFromGlobal(select->mapToGlobal(select->rect().center())));
    ASSERT_TRUE(waitFor([&] { return page()->selectionMode(); }));
    // The manual clock stands still by itself, so time has to be moved on before the menu can be
    // expected to be gone.
    clock.advance(200);
    settle();
    EXPECT_TRUE(detailArguments.isEmpty());
    EXPECT_EQ(page()->selectedIds(), TaskIdSet {a});
    EXPECT_FALSE(page()->menuOpen());

    // In selection mode a right click adds the row first and offers the batch actions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The deferred deletes flushed just above take the first menu's widgets out of the tree, so
    // the radial keys looked up from here on belong to the new menu. Plain event processing may
    // leave such deletes waiting.
    rightClick(row(c));
    ASSERT_TRUE(page()->menuOpen());
    EXPECT_EQ(page()->selectedIds(), (TaskIdSet {a, c}));
    EXPECT_EQ(labelsOf(), (QStringList {QStringLiteral("done"), QStringLiteral("delete")}));
    // The count of 2 shows that c was added before the menu was built, so a batch action covers it
    // too.
    EXPECT_EQ(find(QStringLiteral("radial-hub"))->accessibleName(), QStringLiteral("已选 2"));
    // A menu opened by right click has this mouse barrier instead of the dwell barrier left by the
    // long press.
    barrier = find(QStringLiteral("radial-mouse-barrier"));
    ASSERT_NE(barrier, nullptr);
    // A right click in the corner, away from the items, closes the menu and leaves the selection
    // as it was.
    QTest::mouseClick(barrier, Qt::RightButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitFor([&] { return !page()->menuOpen(); }));
    EXPECT_EQ(page()->selectedIds(), (TaskIdSet {a, c}));
    clock.advance(200);
    settle();
}

TEST_F(PageSelectionTest, ADragFromTheLongPressOntoASectorRunsItAtTheReleaseOnANarrowWindow)
{
    openSeeded();
    QWidget *w = find(row(a));
    ASSERT_NE(w, nullptr);
    QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
    clock.advance(ui::LongPressRecognizer::kHoldMs);
    ASSERT_TRUE(page()->menuOpen());
    // Looked up while the button is still down, since the session is decided at the press.
    EXPECT_EQ(find(QStringLiteral("radial-mouse-barrier")), nullptr) << "a drag session, not tap mode";
    QWidget *done = find(QStringLiteral("radial-item-done"));
    ASSERT_NE(done, nullptr);
    // The row took the press, so it goes on receiving the move and the release; the sector's
    // centre is therefore given in the row's coordinates and may lie outside its rectangle.
    const QPoint over = w->mapFromGlobal(done->mapToGlobal(done->rect().center()));
    QTest::mouseMove(w, over);
    QTest::mouseRelease(w, Qt::LeftButton, {}, over);
    // Reads the task from the database, so it passes only once the action's write has landed.
    ASSERT_TRUE(waitFor([&] { return task(a)->status == TaskStatus::done; }));
    clock.advance(200);
    settle();
    EXPECT_FALSE(page()->menuOpen());
    EXPECT_TRUE(detailArguments.isEmpty()) << "the release over a sector opens no row";
}
