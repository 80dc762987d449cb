// The timeline and to-do views and their rows on their own: the rules of the badge, node, tint and
// tick, the meta line with and without category colours, the fold of the done groups, the check
// circle keeping its tap, and the rows built only in reach and refreshed by id.
#include "core/local_time.h"
#include "design_system/theme_scope.h"
#include "pages/tasks/task_card.h"
#include "pages/tasks/timeline_group_head.h"
#include "pages/tasks/timeline_view.h"
#include "pages/tasks/todo_list_view.h"
#include "pages/tasks/todo_row.h"
#include "design_system/components/app_text.h"

#include "support/test_env.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The present for the to-do rows. The items made below are due on 9 March at 17:00, less than
// three full days earlier, yet the row is expected to say three: the days are counted by calendar
// date, 12 - 9.
const QDateTime kNow = at(2026, 3, 12, 15, 0);

// Builds a record as the views receive it, with bucket, status and texts already decided. The due
// time is the same for every item whatever its bucket, so what a view shows for the bucket comes
// from the argument and not from the date.
TaskLineItem item(qint64 id, TimelineBucket bucket, TaskStatus status, QString when = QStringLiteral("剩 5 天"),
    QList<SubPart> parts = {}, std::optional<QString> checklist = std::nullopt)
{
    TaskLineItem it;
    it.id = id;
    it.title = QStringLiteral("任务 ") + QString::number(id);
    it.whenText = std::move(when);
    it.bucket = bucket;
    it.status = status;
    it.time = at(2026, 3, 9, 17, 0);
    it.subParts = std::move(parts);
    // Without a checklist the item gets a default RowChecklist, which together with empty
    // sub-parts makes a row without a meta line.
    it.checklist = checklist ? RowChecklist(*checklist, QString(), false) : RowChecklist();
    return it;
}

// Takes the head's label from the bucket, so two groups built from the same bucket and items
// compare equal.
TimelineGroupData group(TimelineBucket bucket, QList<TaskLineItem> items)
{
    return TimelineGroupData {bucket, std::move(items), enumLabel(bucket)};
}

// Puts a single widget on screen inside a scroll area and a theme. The content is taken into the
// widget tree under theme and goes with the Host, so the tests create their views with new and do
// not delete them.
struct Host
{
    std::unique_ptr<ThemeScope> theme = std::make_unique<ThemeScope>();
    QScrollArea *scroll = new QScrollArea;

    explicit Host(QWidget *content, QSize size = QSize(390, 600))
    {
        scroll->setWidgetResizable(true);
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        // The stretch takes up the space left below, so a short row keeps its own height instead
        // of being pulled to that of the viewport. The height checks depend on this.
        layout->addStretch(1);
        scroll->setWidget(box);
        theme->setContent(scroll);
        theme->resize(size);
        // Showing the window and letting the events run gives the widgets their real sizes before
        // a test reads a height or clicks at a position.
        theme->show();
        QCoreApplication::processEvents();
    }
    // Searches all levels below the theme by object name and type. A widget of the right name but
    // another type gives null, just as a missing one does.
    template<typename W = QWidget> W *find(const QString &key) const { return theme->findChild<W *>(key); }
};

// Gives the text of either kind of label: an AppText by its text, any other widget by its
// accessible name. For null it returns a marker, so a missing widget fails the comparison instead
// of crashing the test.
QString textOf(QWidget *w)
{
    if (auto *t = qobject_cast<AppText *>(w))
        return t->text();
    return w ? w->accessibleName() : QStringLiteral("<none>");
}

} // namespace

TEST(TaskCard, BadgeNodeAndTintFollowTheirRulesInOrder)
{
    struct Case
    {
        const char *name;
        TaskLineItem item;
        bool selectionMode;
        bool selected;
        QString badge;
        QString node;
    };
    // The badge and the node follow different fields. A task still in progress in the overdue
    // bucket has the badge 逾3天, shortened from 超期 3 天, while its node still says 进行中. For a done
    // task the badge ignores the default 剩 5 天 and says 已办结.
    const Case cases[] = {
        {"done", item(1, TimelineBucket::done, TaskStatus::done), false, false, QStringLiteral("已办结"),
            QStringLiteral("已完成")},
        {"progress past its day", item(2, TimelineBucket::overdue, TaskStatus::progress, QStringLiteral("超期 3 天")),
            false, false, QStringLiteral("逾3天"), QStringLiteral("进行中")},
        {"overdue and selected", item(3, TimelineBucket::overdue, TaskStatus::overdue, QStringLiteral("超期 12 天")),
            true, true, QStringLiteral("逾12天"), QStringLiteral("已超期")},
        {"today", item(4, TimelineBucket::today, TaskStatus::progress, QStringLiteral("今天 18:00")), false, false,
            QStringLiteral("今天"), QStringLiteral("进行中")},
        {"later", item(5, TimelineBucket::later, TaskStatus::progress), true, false, QStringLiteral("剩 5 天"),
            QStringLiteral("进行中")},
    };
    for (const Case &c : cases) {
        // The card becomes a child of the Host's widgets, so it is deleted with them at the end of
        // each round and the next case starts with a new one.
        auto *card = new TaskCard(c.item, std::make_shared<TaskRowGestures>(), true, c.selectionMode, c.selected);
        Host host(card);
        const QString id = QString::number(c.item.id);
        EXPECT_EQ(textOf(host.find(QStringLiteral("tl-due-") + id)), c.badge) << c.name;
        EXPECT_EQ(host.find(QStringLiteral("tl-node-") + id)->accessibleName(), c.node) << c.name;
        // The tick exists in either mode and is only hidden. isHidden() asks about the widget's
        // own flag and does not depend on whether the window around it is visible.
        EXPECT_EQ(host.find(QStringLiteral("tl-sel-") + id)->isHidden(), !c.selectionMode) << c.name;
        EXPECT_EQ(card->effectivelySelected(), c.selectionMode && c.selected) << c.name;
        // The rail shows the due date, 9 March, with two digits for each part. It is the same in
        // all the cases, since neither bucket nor status has a say in it.
        EXPECT_EQ(textOf(host.find(QStringLiteral("tl-rail-month-") + id)), QStringLiteral("03")) << c.name;
        EXPECT_EQ(textOf(host.find(QStringLiteral("tl-rail-day-") + id)), QStringLiteral("09")) << c.name;
        // No sub-parts and no checklist: no meta line.
        EXPECT_EQ(card->height(), TaskCard::heightFor(c.item));
        EXPECT_FALSE(TaskCard::hasMetaLine(c.item));
    }
    // Selected without selection mode: no tick and no selection tint.
    TaskCard plain(item(6, TimelineBucket::later, TaskStatus::progress), {}, false, false, true);
    EXPECT_FALSE(plain.effectivelySelected());
}

TEST(TaskCard, TheMetaLineKeepsCategoryColoursTheToDoRowDoesNot)
{
    // One part with a colour of its own and one without. The card and the to-do row get the same
    // parts, so a difference in colour can only come from the kind of row.
    const QList<SubPart> parts {SubPart(QStringLiteral("会议"), true, 0xFFAA3300u), SubPart(QStringLiteral(" · 办公室"), false, std::nullopt)};
    auto *card = new TaskCard(item(7, TimelineBucket::later, TaskStatus::progress, QStringLiteral("剩 5 天"), parts,
                                  QStringLiteral("子任务 1/3")),
        {}, false, false, false);
    Host host(card);
    auto *meta = card->findChild<AppText *>(QString(), Qt::FindDirectChildrenOnly);
    Q_UNUSED(meta);
    EXPECT_TRUE(TaskCard::hasMetaLine(card->item()));
    EXPECT_EQ(host.find(QStringLiteral("tl-ck-7"))->accessibleName(), QStringLiteral("子任务 1/3"));
    // These two widgets exist although the item has nothing for them, and stay hidden; a null from
    // find() would not mean the same.
    EXPECT_TRUE(host.find(QStringLiteral("tl-demo-7"))->isHidden());
    EXPECT_TRUE(host.find(QStringLiteral("tl-att-7"))->isHidden());

    auto *row = new TodoRow(item(8, TimelineBucket::later, TaskStatus::progress, QStringLiteral("3 天前"), parts,
                                QStringLiteral("子任务 1/3")),
        kNow, {}, false, false, false);
    Host todoHost(row);
    auto *ck = todoHost.find<AppText>(QStringLiteral("todo-ck-8"));
    ASSERT_NE(ck, nullptr);
    EXPECT_EQ(ck->text(), QStringLiteral("子任务 1/3"));
    bool sawCategoryColour = false;
    // A span's colour is a function of the palette and may be unset, so it is tested before being
    // called with the light palette. All labels of the row are searched, wherever the meta text
    // sits.
    for (AppText *t : row->findChildren<AppText *>())
        for (const TextSpan &s : t->spans())
            if (s.text == QStringLiteral("会议") && s.color && s.color(AppPalette::light()) == argb(0xFFAA3300u))
                sawCategoryColour = true;
    EXPECT_FALSE(sawCategoryColour);
    // The same search over the timeline card has to succeed. This also shows that the search can
    // find the colour at all, without which the negative result above would prove little.
    bool timelineColour = false;
    for (AppText *t : card->findChildren<AppText *>())
        for (const TextSpan &s : t->spans())
            if (s.text == QStringLiteral("会议") && s.color && s.color(AppPalette::light()) == argb(0xFFAA3300u))
                timelineColour = true;
    EXPECT_TRUE(timelineColour);
}

TEST(TodoRow, TheCircleKeepsItsTapAndOverdueDaysShowOnlyForOpenTasks)
{
    int taps = 0;
    int toggles = 0;
    auto gestures = std::make_shared<TaskRowGestures>();
    // Each callback has its own counter, so a click that reached both the circle and the row would
    // show up as two events and not as one.
    gestures->onTap = [&](const TaskLineItem &) { ++taps; };
    gestures->onToggleDone = [&](const TaskLineItem &) { ++toggles; };
    auto *open = new TodoRow(item(1, TimelineBucket::overdue, TaskStatus::overdue), kNow, gestures, true, false, false);
    Host host(open);
    EXPECT_TRUE(open->isOverdue());
    EXPECT_EQ(textOf(host.find(QStringLiteral("todo-overdue-1"))), QStringLiteral("逾3天"));
    QWidget *check = host.find(QStringLiteral("todo-check-1"));
    // Qt passes a mouse event that a child ignores on to its parent, so the circle has to accept
    // the click. Otherwise, marking a task done would open it as well.
    QTest::mouseClick(check, Qt::LeftButton, {}, check->rect().center());
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(taps, 0);
    // Aimed 60 pixels from the right edge at half height, away from the circle, so this click
    // belongs to the row.
    QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(open->width() - 60, open->height() / 2));
    EXPECT_EQ(taps, 1);

    // The same due day, 9 March, with the status done: lateness needs an open task as well as a
    // passed day. The label still exists but is hidden.
    auto *done = new TodoRow(item(2, TimelineBucket::done, TaskStatus::done), kNow, gestures, false, false, false);
    Host doneHost(done);
    EXPECT_FALSE(done->isOverdue());
    EXPECT_TRUE(doneHost.find(QStringLiteral("todo-overdue-2"))->isHidden());
}

TEST(TimelineView, TheDoneGroupStartsFoldedAndKeepsItsFlagWhileGroupsComeAndGo)
{
    auto *view = new TimelineView(QStringLiteral("提示"), {});
    Host host(view);
    const auto done = group(TimelineBucket::done, {item(9, TimelineBucket::done, TaskStatus::done)});
    const auto overdue = group(TimelineBucket::overdue, {item(1, TimelineBucket::overdue, TaskStatus::overdue)});
    view->setGroups({overdue, done});
    EXPECT_FALSE(view->isGroupExpanded(TimelineBucket::done));
    // A folded group has no row widgets at all; its rows are absent rather than hidden.
    EXPECT_EQ(host.find(QStringLiteral("tl-row-9")), nullptr);
    // toggleGroup() takes any bucket but acts on the done one alone, so the overdue group stays
    // expanded after the call.
    view->toggleGroup(TimelineBucket::overdue);
    EXPECT_TRUE(view->isGroupExpanded(TimelineBucket::overdue));

    // Unfolded, then a later group appears above it and the overdue one goes: it stays unfolded.
    view->toggleGroup(TimelineBucket::done);
    ASSERT_NE(host.find(QStringLiteral("tl-row-9")), nullptr);
    const auto later = group(TimelineBucket::later, {item(5, TimelineBucket::later, TaskStatus::progress)});
    // The done group moves from second place to third and then back to second. Its flag must hold
    // through this, so it has to belong to the bucket and not to the position in the list.
    view->setGroups({overdue, later, done});
    EXPECT_TRUE(view->isGroupExpanded(TimelineBucket::done));
    EXPECT_TRUE(view->isGroupExpanded(TimelineBucket::later));
    view->setGroups({later, done});
    EXPECT_TRUE(view->isGroupExpanded(TimelineBucket::done));
    // Folded again it stays folded through the same changes.
    view->toggleGroup(TimelineBucket::done);
    view->setGroups({overdue, later, done});
    EXPECT_FALSE(view->isGroupExpanded(TimelineBucket::done));
    // Gone and back: folded again.
    view->toggleGroup(TimelineBucket::done);
    // The group was unfolded just before, so finding it folded on its return shows that its flag
    // was dropped when a list without it was set.
    view->setGroups({later});
    view->setGroups({later, done});
    EXPECT_FALSE(view->isGroupExpanded(TimelineBucket::done));

    // The last row of each group has no hairline; a count of 120 shows in its pill.
    QList<TaskLineItem> many;
    for (int i = 0; i < 120; ++i)
        many << item(100 + i, TimelineBucket::overdue, TaskStatus::overdue);
    view->setGroups({group(TimelineBucket::overdue, many), later});
    EXPECT_EQ(host.find(QStringLiteral("tl-count-overdue"))->accessibleName(), QStringLiteral("120"));
    // Row 101 was in the middle of the 120 and is now the last of its group. Its record is the
    // same, yet its hairline has to go: a row depends on its place as well as on its item.
    view->setGroups({group(TimelineBucket::overdue, {many[0], many[1]}), later});
    ASSERT_NE(host.find<TaskCard>(QStringLiteral("tl-row-101")), nullptr);
    EXPECT_TRUE(host.find<TaskCard>(QStringLiteral("tl-row-100"))->showHairline());
    EXPECT_FALSE(host.find<TaskCard>(QStringLiteral("tl-row-101"))->showHairline());
    EXPECT_FALSE(host.find<TaskCard>(QStringLiteral("tl-row-5"))->showHairline());
    // Selection mode without selected ids: every row shows an empty tick.
    view->setSelection(true, std::nullopt);
    // With no set of ids the tick is shown but not filled, as being effectively selected takes
    // both the mode and the selection.
    auto *card = host.find<TaskCard>(QStringLiteral("tl-row-100"));
    EXPECT_FALSE(host.find(QStringLiteral("tl-sel-100"))->isHidden());
    EXPECT_FALSE(card->effectivelySelected());
}

TEST(TimelineView, AnEmptyListDrawsOnlyTheAxisAndTheFooter)
{
    auto *view = new TimelineView(QStringLiteral("页脚提示"), {});
    Host host(view);
    view->setGroups({});
    EXPECT_NE(host.find(QStringLiteral("tl-axis")), nullptr);
    EXPECT_EQ(textOf(host.find(QStringLiteral("tl-footer"))), QStringLiteral("页脚提示"));
    // The footer is the one entry counted as live. The axis is found by name but is not an entry
    // of the column.
    EXPECT_EQ(view->liveCount(), 1);
}

TEST(TodoListView, TheOwnersFlagWinsElseTheViewFoldsOnItsOwn)
{
    QList<TaskLineItem> onlyDone {item(1, TimelineBucket::done, TaskStatus::done),
        item(2, TimelineBucket::done, TaskStatus::done), item(3, TimelineBucket::done, TaskStatus::done)};
    // No flag is set on this view, so it keeps one itself, which starts as folded and follows
    // toggleDoneCollapsed().
    auto *own = new TodoListView(QStringLiteral("提示"), {});
    Host host(own);
    own->setItems(onlyDone, kNow);
    EXPECT_TRUE(own->doneCollapsed());
    // The count comes from the items handed over, since none of the three rows has a widget while
    // the part is folded.
    EXPECT_EQ(textOf(host.find(QStringLiteral("todo-done-count"))), QStringLiteral("已完成 3 项"));
    EXPECT_EQ(host.find(QStringLiteral("todo-row-1")), nullptr);
    own->toggleDoneCollapsed();
    EXPECT_NE(host.find(QStringLiteral("todo-row-1")), nullptr);
    // The hairline separates a row from what follows it: row 2 has row 3 below, while row 3 ends
    // the list.
    EXPECT_FALSE(host.find<TodoRow>(QStringLiteral("todo-row-3"))->showHairline());
    EXPECT_TRUE(host.find<TodoRow>(QStringLiteral("todo-row-2"))->showHairline());

    // An owner that keeps the flag at folded and ignores the change: nothing moves.
    auto *owned = new TodoListView(QStringLiteral("提示"), {});
    Host ownedHost(owned);
    bool told = false;
    owned->setDoneCollapsed(true);
    // The callback receives the state asked for. A click on the folded header asks for false, so
    // told becomes true only if the view was called with the right value.
    owned->setOnDoneCollapsedChanged([&](bool v) { told = !v; });
    owned->setItems(onlyDone, kNow);
    QWidget *header = ownedHost.find(QStringLiteral("todo-done-group"));
    QTest::mouseClick(header, Qt::LeftButton, {}, header->rect().center());
    EXPECT_TRUE(told);
    // With an owner, a click only reports the wish. The view must not change by itself, or it
    // would show another state than the one its owner holds.
    EXPECT_TRUE(owned->doneCollapsed());
    EXPECT_EQ(ownedHost.find(QStringLiteral("todo-row-1")), nullptr);

    // No done rows: no header, and the last open row has no hairline.
    auto *openOnly = new TodoListView(QStringLiteral("提示"), {});
    Host openHost(openOnly);
    openOnly->setItems({item(4, TimelineBucket::later, TaskStatus::progress), item(5, TimelineBucket::later, TaskStatus::progress)}, kNow);
    EXPECT_EQ(openHost.find(QStringLiteral("todo-done-group")), nullptr);
    EXPECT_FALSE(openHost.find<TodoRow>(QStringLiteral("todo-row-5"))->showHairline());
    openOnly->setItems({item(4, TimelineBucket::later, TaskStatus::progress), item(5, TimelineBucket::later, TaskStatus::progress),
                           item(6, TimelineBucket::done, TaskStatus::done)},
        kNow);
    // Row 5 is still the last open row, but the done header now follows it, so it gets a hairline
    // even though the part below is folded.
    EXPECT_TRUE(openHost.find<TodoRow>(QStringLiteral("todo-row-5"))->showHairline());
}

TEST(LazyRows, OnlyRowsInReachExistAndAChangeRefreshesOnlyItsRow)
{
    // The ids 1 to 3000 and 10000 to 11999 do not overlap, so a row name says which group it came
    // from.
    QList<TaskLineItem> later;
    for (int i = 0; i < 3000; ++i)
        later << item(i + 1, TimelineBucket::later, TaskStatus::progress);
    QList<TaskLineItem> done;
    for (int i = 0; i < 2000; ++i)
        done << item(10'000 + i, TimelineBucket::done, TaskStatus::done);
    auto *view = new TimelineView(QStringLiteral("提示"), {});
    Host host(view, QSize(390, 700));
    view->setGroups({group(TimelineBucket::later, later), group(TimelineBucket::done, done)});
    QCoreApplication::processEvents();
    // Some twenty rows in view and the margin, not three thousand; the folded group builds none.
    EXPECT_LT(view->liveCount(), 40);
    // The lower bound matters as much as the upper one: a view that built nothing would otherwise
    // pass as a thrifty one.
    EXPECT_GT(view->liveCount(), 5);
    EXPECT_EQ(host.find(QStringLiteral("tl-row-10000")), nullptr);
    EXPECT_EQ(host.find(QStringLiteral("tl-row-2000")), nullptr);

    // The pointers serve as the widgets' identity. After the change the same two must be found,
    // with the second showing the new title: a changed record is written into its row, and the row
    // is not replaced.
    QWidget *first = host.find(QStringLiteral("tl-row-1"));
    QWidget *second = host.find(QStringLiteral("tl-row-2"));
    ASSERT_NE(first, nullptr);
    // Index 1 holds id 2, as the ids start at 1.
    later[1].title = QStringLiteral("改过的标题");
    view->setGroups({group(TimelineBucket::later, later), group(TimelineBucket::done, done)});
    EXPECT_EQ(host.find(QStringLiteral("tl-row-1")), first);
    EXPECT_EQ(host.find(QStringLiteral("tl-row-2")), second);
    EXPECT_EQ(host.find<TaskCard>(QStringLiteral("tl-row-2"))->item().title, QStringLiteral("改过的标题"));

    // Scrolling far down builds the rows there and drops those at the top.
    QCoreApplication::processEvents();
    // The row's key leads to its entry and the entry to its offset, although row 2500 has no
    // widget yet. The offset serves as the scroll value because the view sits at the top of the
    // scrolled box, with no margins above it.
    host.scroll->verticalScrollBar()->setValue(view->offsetOf(view->indexOf(TimelineView::rowKey(2500))));
    QCoreApplication::processEvents();
    EXPECT_NE(host.find(QStringLiteral("tl-row-2500")), nullptr);
    EXPECT_EQ(host.find(QStringLiteral("tl-row-1")), nullptr);
    // The bound is that of the first screen, so rows do not pile up along the scrolled distance.
    EXPECT_LT(view->liveCount(), 40);
}

TEST(LazyRows, AHundredThousandRowsShowTheirFirstScreenfulAtOnceAndTheMarginInLaterTurns)
{
    QList<TaskLineItem> later;
    later.reserve(100'000);
    for (int i = 0; i < 100'000; ++i)
        later << item(i + 1, TimelineBucket::later, TaskStatus::progress);
    auto *view = new TimelineView(QStringLiteral("提示"), {});
    Host host(view, QSize(390, 700));
    // The Host is already shown, so the viewport has its height when the groups arrive. No events
    // are processed after this call, and what exists now was built within it.
    view->setGroups({group(TimelineBucket::later, later)});

    // Before the event loop turns: the rows in view are there, the margin below is still to come.
    const int viewport = host.scroll->viewport()->height();
    // Kept for comparison with the count once the margin has been added.
    const int inView = view->liveCount();
    EXPECT_GT(inView, 3);
    EXPECT_TRUE(view->hasEntriesToBuild());
    EXPECT_NE(host.find(QStringLiteral("tl-row-1")), nullptr);
    // Walks down from the top and stops at the first row that starts at or below the lower edge. A
    // row cut off by the edge still counts as in view and must exist.
    for (int id = 1; id <= 100'000; ++id) {
        const int index = view->indexOf(TimelineView::rowKey(id));
        if (view->offsetOf(index) >= viewport)
            break;
        EXPECT_NE(host.find(QStringLiteral("tl-row-%1").arg(id)), nullptr) << id;
    }
    // Finds the first row that starts at least 200 pixels below the visible part. It is missing
    // now and present after the wait, so the margin reaches that far and is left for later turns.
    int firstBelow = 1;
    while (view->offsetOf(view->indexOf(TimelineView::rowKey(firstBelow))) < viewport + 200)
        ++firstBelow;
    EXPECT_EQ(host.find(QStringLiteral("tl-row-%1").arg(firstBelow)), nullptr);

    // A few turns later the margin is built too, and no more than the margin.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view->hasEntriesToBuild(); }, 5000));
    // More rows than the screenful but still under 40: the margin is bounded and does not go on
    // towards the 100,000.
    EXPECT_GT(view->liveCount(), inView);
    EXPECT_LT(view->liveCount(), 40);
    EXPECT_NE(host.find(QStringLiteral("tl-row-%1").arg(firstBelow)), nullptr);
}

// The margin is built while other timers keep their turns (a timer due in the meantime runs before
// the margin is complete), and once complete every row from the top stands in list order, each
// named and reported by its own record.
TEST(LazyRows, TheMarginComesBetweenOtherTimersAndKeepsTheListOrder)
{
    QList<TaskLineItem> later;
    for (int i = 0; i < 5000; ++i)
        later << item(i + 1, TimelineBucket::later, TaskStatus::progress);
    auto *view = new TimelineView(QStringLiteral("提示"), {});
    Host host(view, QSize(390, 700));
    int ticksWhileBuilding = 0;
    QTimer other;
    // An interval of 0 makes the timer due on each turn of the event loop, so it competes with the
    // building of rows as closely as a timer can.
    other.setInterval(0);
    // A tick counts only while entries are still waiting. If the margin were built in one go, the
    // first tick would come too late and the count would stay at 0.
    QObject::connect(&other, &QTimer::timeout, [&] { ticksWhileBuilding += view->hasEntriesToBuild() ? 1 : 0; });
    other.start();
    view->setGroups({group(TimelineBucket::later, later)});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view->hasEntriesToBuild(); }, 5000));
    other.stop();
    EXPECT_GE(ticksWhileBuilding, 1);

    QList<TaskCard *> cards = view->findChildren<TaskCard *>();
    // findChildren() returns the cards in the order of the child list, not by their place on
    // screen, so they are sorted from top to bottom before the comparison.
    std::sort(cards.begin(), cards.end(), [](TaskCard *a, TaskCard *b) { return a->y() < b->y(); });
    ASSERT_GT(cards.size(), 10);
    // The card at position i must carry id i + 1: the topmost is 1, the next 2. A gap, a swap or a
    // card left over among them would shift the numbers and fail.
    for (qsizetype i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(cards[i]->item().id, i + 1);
        EXPECT_EQ(cards[i]->objectName(), QStringLiteral("tl-row-%1").arg(i + 1));
        EXPECT_EQ(cards[i]->accessibleName(), later[i].title);
    }
}

// Made ready before a list arrives, the fonts' sample rows leave nothing behind in their owner.
TEST(LazyRows, RowsMadeReadyAheadLeaveNothingBehind)
{
    QWidget owner;
    owner.resize(390, 700);
    owner.show();
    TimelineView::warmUpSoon(&owner);
    // The preparation runs on timers kept under the owner; it has ended when none of them is left.
    ASSERT_TRUE(testsupport::waitUntil([&] { return owner.findChildren<QTimer *>().isEmpty(); }, 5000));
    // Objects given to deleteLater() live on until their DeferredDelete event is handled. It is
    // sent here for all receivers, so that only what is truly left behind is counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(owner.findChildren<TaskCard *>().isEmpty());
    EXPECT_TRUE(owner.findChildren<TimelineGroupHead *>().isEmpty());
    // The two checks before name the kinds of sample row; this one covers any other widget, such
    // as a container made for them.
    EXPECT_TRUE(owner.findChildren<QWidget *>().isEmpty());
}

// The page hands the same rows again on every search, selection or counter change; they must not
// be laid out anew (over 100,000 rows a frame each), also when the list of groups was copied on
// the way, and a real change of one group still is.
TEST(LazyRows, TheSameRowsHandedAgainKeepTheirLayout)
{
    QList<TaskLineItem> later;
    for (int i = 0; i < 500; ++i)
        later << item(i + 1, TimelineBucket::later, TaskStatus::progress);
    const QList<TimelineGroupData> groups {group(TimelineBucket::later, later),
        group(TimelineBucket::done, {item(900, TimelineBucket::done, TaskStatus::done)})};
    auto *view = new TimelineView(QStringLiteral("提示"), {});
    Host host(view, QSize(390, 700));
    view->setGroups(groups);
    // The address of the entries' buffer stands for the layout: as long as it is the same, no new
    // list of entries has been put in its place.
    const LazyColumn::Entry *laidOut = view->entries().constData();

    view->setGroups(groups);
    EXPECT_EQ(view->entries().constData(), laidOut);
    QList<TimelineGroupData> copied = groups;
    // detach() gives the outer list memory of its own, so the view cannot recognise it by its
    // address. The item lists inside the groups still share their data with the originals.
    copied.detach();
    view->setGroups(copied);
    EXPECT_EQ(view->entries().constData(), laidOut);

    QList<TimelineGroupData> changed = groups;
    // The added row belongs to the folded done group and would not be on screen, yet it has to
    // count as a change.
    changed[1].items.append(item(901, TimelineBucket::done, TaskStatus::done));
    view->setGroups(changed);
    EXPECT_NE(view->entries().constData(), laidOut);
    EXPECT_EQ(view->groups(), changed);
}

// A new list of other rows (a search keystroke) takes the rows dropped by the one before: each
// shows, names and reports its new record, and none of the old names stays findable.
TEST(LazyRows, DroppedRowsServeTheNextListAsItsOwnRows)
{
    // Makes a run of consecutive ids. The three lists start at 1, 1000 and 2000 with 200 rows
    // each, so they have no id in common and an id tells which list a row belongs to.
    auto rows = [](int first, int count) {
        QList<TaskLineItem> out;
        for (int i = 0; i < count; ++i)
            out << item(first + i, TimelineBucket::later, TaskStatus::progress);
        return out;
    };
    qint64 tapped = 0;
    TaskRowGestures gestures;
    gestures.onTap = [&](const TaskLineItem &row) { tapped = row.id; };
    auto *view = new TimelineView(QStringLiteral("提示"), gestures);
    Host host(view, QSize(390, 700));
    view->setGroups({group(TimelineBucket::later, rows(1, 200))});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view->hasEntriesToBuild(); }, 5000));
    // Holds the first list's widgets as bare addresses, to be compared later and not used, since a
    // row may have been deleted by then.
    QSet<QWidget *> firstRows;
    for (TaskCard *card : view->findChildren<TaskCard *>())
        firstRows.insert(card);

    // The list in between gets only one round of events before the next replaces it, as when
    // typing goes on while rows are still being built.
    view->setGroups({group(TimelineBucket::later, rows(1000, 200))});
    QCoreApplication::processEvents();
    view->setGroups({group(TimelineBucket::later, rows(2000, 200))});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view->hasEntriesToBuild(); }, 5000));

    const QList<TaskCard *> cards = view->findChildren<TaskCard *>();
    int reused = 0;
    for (TaskCard *card : cards) {
        reused += firstRows.contains(card) ? 1 : 0;
        // No card under the view may still carry a record of the two earlier lists, not even a
        // hidden one, because findChildren() would return that too.
        EXPECT_GE(card->item().id, 2000);
        EXPECT_EQ(card->objectName(), QStringLiteral("tl-row-%1").arg(card->item().id));
        EXPECT_EQ(card->accessibleName(), card->item().title);
    }
    // At least one widget of the first list serves in the third. Without this the checks above
    // would also pass if every row had been made anew.
    EXPECT_GT(reused, 0);
    EXPECT_EQ(host.find(QStringLiteral("tl-row-1")), nullptr);
    EXPECT_EQ(host.find(QStringLiteral("tl-row-1000")), nullptr);

    auto *first = host.find<TaskCard>(QStringLiteral("tl-row-2000"));
    ASSERT_NE(first, nullptr);
    // The tap must report the record the row shows now. A row that kept the one it was made with
    // would answer with an id from an earlier list.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() / 2, first->height() / 2));
    EXPECT_EQ(tapped, 2000);
}
