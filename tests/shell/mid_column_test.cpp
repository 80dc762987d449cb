// The middle column: the search filter of both holders, the batch menu's entries by status, the
// empty state, row taps by pointer kind, the task and batch menus with their toasts and undo, the
// filter chips and the filter panel's flag.
#include "shell_fixture.h"

#include "providers/desktop_list_providers.h"
#include "providers/task_providers.h"
#include "design_system/components/app_text.h"
#include "pages/tasks/quick_postpone_sheet.h"
#include "pages/tasks/task_card.h"
#include "design_system/theme_scope.h"
#include "providers/theme_controllers.h"

#include <QPointingDevice>

using namespace shelltest;
using testsupport::waitUntil;
using Kind = ui::ScriptedDialogService::Kind;

namespace {

// Builds a row from just the fields the search and the batch plan look at here; the rest keep
// their defaults. Leaving out the checklist gives the row an empty RowChecklist, and leaving out
// the status makes it an open one.
TaskLineItem row(qint64 id, QString title, QList<SubPart> parts = {}, std::optional<QString> checklist = std::nullopt,
    TaskStatus status = TaskStatus::progress)
{
    TaskLineItem r;
    r.id = id;
    r.title = std::move(title);
    r.subParts = std::move(parts);
    // The first argument is the same fixed label for every row made with a checklist; the text
    // that tells such rows apart is the second one, which is where the queries "SCAN" and "盖章"
    // find row 4.
    r.checklist = checklist ? RowChecklist(QStringLiteral("子任务 0/3"), *checklist, false) : RowChecklist();
    r.status = status;
    return r;
}

TEST(DesktopSearchFilter, MatchesTitlePartsAndChecklistIgnoringCaseAndOuterBlanks)
{
    // Each row keeps its searched words in another place: the title for 1, one fragment for 2, two
    // fragments for 3 and the checklist for 4. An id missing from a result therefore points at the
    // place that was not read.
    const QList<TaskLineItem> rows = {
        row(1, QStringLiteral("weekly report")),
        row(2, QStringLiteral("整理台账"), {SubPart(QStringLiteral("备注：找王科长签字"), false, std::nullopt)}),
        row(3, QStringLiteral("会议筹备"), {SubPart(QStringLiteral("综合科"), false, std::nullopt),
                                             SubPart(QStringLiteral("03-02 登记"), false, std::nullopt)}),
        row(4, QStringLiteral("材料报送"), {}, QStringLiteral("打印 盖章 Scan")),
    };
    struct Case
    {
        QString search;
        QList<qint64> ids;
    };
    // An empty or blank query keeps all four rows, while a query with words loses its outer blanks
    // before it is matched: "  Report " still finds "weekly report". The last case finds nothing
    // and must give an empty list, not the full one.
    const Case cases[] = {
        {QString(), {1, 2, 3, 4}},
        {QStringLiteral("   "), {1, 2, 3, 4}},
        {QStringLiteral("WEEKLY"), {1}},
        {QStringLiteral("  Report "), {1}},
        {QStringLiteral("王科长"), {2}},
        {QStringLiteral("综合科"), {3}},
        {QStringLiteral("03-02"), {3}},
        {QStringLiteral("SCAN"), {4}},
        {QStringLiteral("盖章"), {4}},
        {QStringLiteral("没有的"), {}},
    };
    for (const Case &c : cases) {
        QList<qint64> ids;
        for (const TaskLineItem &r : filterDesktopTodoItems(rows, c.search))
            ids.append(r.id);
        // The ids are compared as lists, so a filter that kept the right rows but changed their
        // order would fail too.
        EXPECT_EQ(ids, c.ids) << c.search.toStdString();
    }

    // "scan" stands only in row 4. The first group, with rows 1 and 2, loses both and is dropped;
    // the second keeps its title and one of its two rows.
    const QList<TimelineGroupData> groups = {
        TimelineGroupData(TimelineBucket {}, {rows[0], rows[1]}, QStringLiteral("已超期")),
        TimelineGroupData(TimelineBucket {}, {rows[2], rows[3]}, QStringLiteral("今天")),
    };
    const QList<TimelineGroupData> kept = filterDesktopTimelineGroups(groups, QStringLiteral("scan"));
    ASSERT_EQ(kept.size(), 1) << "a group left without rows goes";
    EXPECT_EQ(kept[0].title, QStringLiteral("今天"));
    ASSERT_EQ(kept[0].items.size(), 1);
    EXPECT_EQ(kept[0].items[0].id, 4);
    // A blank query must hand back the groups equal to the input, both titles and all four rows,
    // rather than drop any of them.
    EXPECT_EQ(filterDesktopTimelineGroups(groups, QStringLiteral(" ")), groups);
}

// The search reads a row's remark where its meta line shows it, behind its separator, whether the
// remark is a fragment of its own or kept apart from the fragments the row shares: the searched text
// is the same, and a query spanning two fragments finds nothing.
TEST(DesktopSearchFilter, FindsTheRemarkAsTheMetaLineShowsIt)
{
    const SubPart registered(QStringLiteral("登记 03-01"), false, std::nullopt);
    // This fragment carries its own separator at the front, so a search for "·" finds row 3
    // although that row has no remark.
    const SubPart office(QStringLiteral(" · 办公室"), false, std::nullopt);
    const QList<TaskLineItem> apart = {
        row(1, QStringLiteral("整理台账"), {}),
        row(2, QStringLiteral("会议筹备"), {}),
        row(3, QStringLiteral("材料报送"), {registered, office}),
    };
    // The first two rows get a remark kept apart from their fragments; the third keeps its plain
    // list and has the same content in both forms. The remark of row 2 is blank on purpose: "·" is
    // still expected to find that row, and neither its title nor its one fragment holds that sign,
    // so it comes from the separator before the remark.
    QList<TaskLineItem> rows = apart;
    rows[0].subParts = MetaLine({registered, office}, QStringLiteral("找王科长 Sign"), 2);
    rows[1].subParts = MetaLine({registered}, QStringLiteral("   "), 1);
    // The same rows with the remark turned into a fragment of its own by toList(). The list is a
    // copy, so changing its rows leaves those in "rows" with the remark still apart.
    QList<TaskLineItem> asFragments = rows;
    for (TaskLineItem &r : asFragments)
        r.subParts = r.subParts.toList();
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(desktopRowSearchText(rows[i]), desktopRowSearchText(asFragments[i])) << "row " << i;

    struct Case
    {
        QString search;
        QList<qint64> ids;
    };
    // "· 找王" lies wholly within the remark and its separator, so it matches. "办公室 · 找" would begin
    // in one fragment and end in the next, so it finds nothing even though the two follow each
    // other in row 1.
    const Case cases[] = {
        {QStringLiteral("王科长"), {1}},
        {QStringLiteral("SIGN"), {1}},
        {QStringLiteral("· 找王"), {1}},
        {QStringLiteral("办公室 · 找"), {}},
        {QStringLiteral("·"), {1, 2, 3}},
        {QStringLiteral("登记"), {1, 2, 3}},
    };
    for (const Case &c : cases) {
        // Every query goes through both forms of the rows and through two routes, the list filter
        // and the test of a single row with a prepared query. All four results must equal the same
        // expected ids.
        for (const QList<TaskLineItem> *list : {&rows, &asFragments}) {
            QList<qint64> ids;
            for (const TaskLineItem &r : filterDesktopTodoItems(*list, c.search))
                ids.append(r.id);
            EXPECT_EQ(ids, c.ids) << c.search.toStdString();
            QList<qint64> matched;
            for (const TaskLineItem &r : *list)
                if (desktopLineItemMatches(r, desktopSearchQuery(c.search)))
                    matched.append(r.id);
            EXPECT_EQ(matched, c.ids) << c.search.toStdString();
        }
    }
}

// The search over the texts made once per change of the rows finds the rows the plain filter finds,
// in the same order, in both holders: titles, fragments, remarks and checklists of ASCII in either
// case, Chinese, full-width letters, letters with case beyond ASCII (some of which fold to an ASCII
// letter), characters outside the basic plane, lone surrogates and the character between a row's
// texts, in the rows and in the queries.
TEST(DesktopSearchFilter, TheIndexFindsTheRowsThePlainFilterFinds)
{
    // Unlike the fragment of the same name in the test before, this one has no separator in front;
    // the "·" in this test comes with the remarks set further down.
    const SubPart office(QStringLiteral("办公室"), false, std::nullopt);
    const SubPart registered(QStringLiteral("登记 03-01"), false, std::nullopt);
    // Rows are picked so that a shortcut in the index would show. Row 2 is the full-width twin of
    // a word in row 1, row 4 holds the Kelvin sign U+212A beside plain letters, row 6 half of a
    // surrogate pair, and row 9 has U+001F inside its own title.
    QList<TaskLineItem> rows = {
        row(1, QStringLiteral("第1项 Monthly 工作：起草通知"), {office}, QStringLiteral("收集材料 审核 Review")),
        row(2, QStringLiteral("ＭＯＮＴＨＬＹ 全角报告"), {registered}),
        row(3, QStringLiteral("ΣΟΦΊΑ Straße ﬁle"), {office}, QStringLiteral("Ǆemal")),
        row(4, QStringLiteral("İstanbul KELVIN \u212A 温度"), {}),
        row(5, QStringLiteral("𠀀古籍 𐐀deseret"), {registered}, QStringLiteral("𐐨")),
        row(6, QStringLiteral("lone \xD800 surrogate"), {}),
        row(7, QStringLiteral("ſoft sigma ς"), {office}),
        row(8, QStringLiteral("整理台账"), {}),
        row(9, QStringLiteral("分隔\u001F符"), {registered}, QStringLiteral("ok")),
    };
    // Rows 1 and 8 get a remark kept apart from their fragments, so the index has to cover that
    // form as well as plain lists. This must come before the groups and indexes are made, since
    // they are built from the rows as they stand then.
    rows[0].subParts = MetaLine({registered, office}, QStringLiteral("找王科长 Sign"), 1);
    rows[7].subParts = MetaLine({office}, QStringLiteral("備註 ＡＢＣ"), 1);

    const QStringList queries {QStringLiteral("monthly"), QStringLiteral("MONTHLY"), QStringLiteral("ｍｏｎ"),
        QStringLiteral("ＭＯＮ"), QStringLiteral("工作"), QStringLiteral("审核 r"), QStringLiteral("review"),
        QStringLiteral("· 找王"), QStringLiteral("登记 03-01 · 找"), QStringLiteral("室 · 找"), QStringLiteral("·"),
        QStringLiteral("σοφία"), QStringLiteral("ΣΟΦΊΑ"), QStringLiteral("σ"), QStringLiteral("ς"),
        QStringLiteral("straße"), QStringLiteral("STRASSE"), QStringLiteral("ﬁ"), QStringLiteral("fi"),
        QStringLiteral("ǆ"), QStringLiteral("Ǆ"), QStringLiteral("dž"), QStringLiteral("i̇stanbul"),
        QStringLiteral("istanbul"), QStringLiteral("İ"), QStringLiteral("k"), QStringLiteral("kelvin k"),
        QStringLiteral("𠀀"), QStringLiteral("𐐨"), QStringLiteral("𐐀"), QStringLiteral("\xD800"),
        QStringLiteral("\xDC00"), QStringLiteral("s"), QStringLiteral("soft"), QStringLiteral("ſ"),
        QStringLiteral("abc"), QStringLiteral("ａｂｃ"), QStringLiteral("\u001F"), QStringLiteral("隔\u001F符"),
        QStringLiteral("符\u001F登"), QStringLiteral("0"), QStringLiteral("没有的"), QStringLiteral("  ")};
    const QList<TimelineGroupData> groups = {
        TimelineGroupData(TimelineBucket {}, rows.mid(0, 4), QStringLiteral("已超期")),
        TimelineGroupData(TimelineBucket {}, rows.mid(4), QStringLiteral("今天")),
    };
    // Both indexes are made once and then serve every query of the loop, so a search that altered
    // its index would spoil the results of later queries.
    const DesktopTodoSearchIndex todo = desktopTodoSearchIndex(rows);
    const DesktopTimelineSearchIndex timeline = desktopTimelineSearchIndex(groups);
    // Nothing cancels this in the test, so each indexed search is expected to give its full
    // result.
    const state::Cancellation cancel;
    for (const QString &q : queries) {
        SCOPED_TRACE(q.toStdString());
        EXPECT_EQ(filterDesktopTodoItems(todo, q, cancel), filterDesktopTodoItems(rows, q));
        EXPECT_EQ(filterDesktopTimelineGroups(timeline, q, cancel), filterDesktopTimelineGroups(groups, q));
    }
    // The loop above only proves that the two filters agree, which they would also do if both were
    // wrong. The fixed ids below pin down what a few queries must find.
    const auto ids = [&](const QString &q) {
        QList<qint64> out;
        for (const TaskLineItem &r : filterDesktopTodoItems(todo, q, cancel))
            out.append(r.id);
        return out;
    };
    EXPECT_EQ(ids(QStringLiteral("MONTHLY")), (QList<qint64> {1}));
    // Full-width letters match in either case but not their ASCII twins: "ＭＯＮ" finds row 2 and not
    // row 1, just as "MONTHLY" finds row 1 and not row 2.
    EXPECT_EQ(ids(QStringLiteral("ＭＯＮ")), (QList<qint64> {2}));
    EXPECT_EQ(ids(QStringLiteral("· 找王")), (QList<qint64> {1}));
    // The capital sigma in row 3 matches, but the final sigma "ς" in row 7 does not: the two small
    // forms count as different letters.
    EXPECT_EQ(ids(QStringLiteral("σ")), (QList<qint64> {3}));
    // Row 4 matches through "KELVIN" and the Kelvin sign, row 9 through the "ok" of its checklist.
    EXPECT_EQ(ids(QStringLiteral("k")), (QList<qint64> {4, 9}));
    EXPECT_EQ(ids(QStringLiteral("ａｂｃ")), (QList<qint64> {8}));
    // A query that holds the character between a row's texts can span two of them: the title of
    // row 9 ends in "符" and its fragment begins with "登". Its own title has U+001F too, but with
    // other characters around it.
    EXPECT_EQ(ids(QStringLiteral("符\u001F登")), (QList<qint64> {9}));
}

// The plan splits the chosen ids by the status of the visible rows and puts each count in its
// label, so a wrong split shows both in the labels and in the two id lists.
TEST(DesktopBatchMenuPlan, CountsByTheVisibleStatusAndTreatsUnseenIdsAsOpen)
{
    const QList<TaskLineItem> visible
        = {row(1, QStringLiteral("甲")), row(2, QStringLiteral("乙")),
            row(3, QStringLiteral("丙"), {}, std::nullopt, TaskStatus::done)};
    // Rows 1 and 2 are open and 3 is done, which gives 2 to complete, 1 to reopen and, as deleting
    // covers both kinds, 3 to delete.
    BatchMenuPlan plan = desktopBatchMenuPlan({3, 1, 2}, visible);
    QStringList labels;
    for (const auto &item : plan.items)
        labels << item.label;
    EXPECT_EQ(labels, (QStringList {QStringLiteral("办结 2"), QStringLiteral("撤销办结 1"), QStringLiteral("删除 3")}));
    EXPECT_EQ(plan.notDone, (QList<qint64> {1, 2}));
    EXPECT_EQ(plan.done, (QList<qint64> {3}));

    // Id 9 has no visible row and so counts as open: one to complete (9), one to reopen (3), two
    // to delete.
    plan = desktopBatchMenuPlan({3, 9}, visible);
    labels.clear();
    for (const auto &item : plan.items)
        labels << item.label;
    EXPECT_EQ(labels, (QStringList {QStringLiteral("办结 1"), QStringLiteral("撤销办结 1"), QStringLiteral("删除 2")}));
}

struct MidColumnTest : ShellFixture
{
    // Looks for the row in the timeline first and then in the to-do list, so the tests need not
    // know which form is showing. Gives nullptr while neither has the row, which the tests use
    // both to wait for a row and to see that it has gone.
    QWidget *rowWidget(qint64 id)
    {
        QWidget *row = find(QStringLiteral("tl-row-") + QString::number(id));
        return row ? row : find(QStringLiteral("todo-row-") + QString::number(id));
    }
    // Clicks the middle of a row with the given button and modifiers. It gives the row 1500 ms to
    // appear, then unfolds the done group if there is one, and waits again. A failed assertion
    // here ends only this helper, not the test that called it.
    void clickRow(qint64 id, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        // The done group of the timeline starts folded: open it to reach a done task.
        if (!waitUntil([&] { return rowWidget(id) != nullptr; }, 1500) && has(QStringLiteral("tl-head-done"))) {
            QWidget *head = find(QStringLiteral("tl-head-done"));
            QTest::mouseClick(head, Qt::LeftButton, {}, head->rect().center());
            settle();
        }
        ASSERT_TRUE(waitUntil([&] { return rowWidget(id) != nullptr; })) << id;
        // Looked up anew after the wait, because the widget may not have existed before it.
        QWidget *w = rowWidget(id);
        QTest::mouseClick(w, button, mods, w->rect().center());
        settle();
    }
    QList<qint64> selected() { return container().read(desktopTaskSelectionProvider).selectedIds; }
    // Null until the first toast. Toasts stay in the list, so after the first one a test has to
    // wait for a new message; a check for null would pass at once on the old toast.
    const AppToast::Shown *lastToast() const { return toasts.shown().isEmpty() ? nullptr : &toasts.shown().last(); }
};

// The filter treats a blank query as no query, yet the empty state quotes the search text as
// typed. Three blanks must therefore change the message from "no task fits the filter" to "no
// match" with the blanks kept inside the quotes.
TEST_F(MidColumnTest, TheEmptyStateTestsTheRawSearchText)
{
    startGuest();
    // The ring first, while the rows are made.
    ASSERT_TRUE(waitUntil([&] {
        // The ring and the message share one widget, and its accessible name tells them apart;
        // waiting for the widget alone could catch it while still loading.
        return has(QStringLiteral("mid-empty")) && find(QStringLiteral("mid-empty"))->accessibleName() != QStringLiteral("加载中");
    }));
    EXPECT_EQ(find(QStringLiteral("mid-empty"))->accessibleName(), QStringLiteral("没有符合筛选的任务"));
    auto *field = find<QLineEdit>(QStringLiteral("desktop-search-field"));
    QTest::keyClicks(field, QStringLiteral("   "));
    settle();
    EXPECT_EQ(find(QStringLiteral("mid-empty"))->accessibleName(), QStringLiteral("没有匹配「   」的任务"));
}

TEST_F(MidColumnTest, PlainClicksShowTheTaskControlClicksSelectAndARightClickOpensTheBatchMenu)
{
    const qint64 a = addTask(QStringLiteral("起草通知"));
    const qint64 b = addTask(QStringLiteral("核对名单"));
    const qint64 c = addTask(QStringLiteral("已报送材料"), TaskStatus::done);
    // Kept before the batch runs, to check afterwards that completing the selection did not stamp
    // this task a second time.
    const QDateTime doneAt = *task(c)->completedAt;
    startGuest();

    clickRow(a);
    EXPECT_EQ(container().read(desktopSelectedTaskProvider), a);
    EXPECT_TRUE(selected().isEmpty()) << "a plain click with nothing selected shows the task";
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("detail-breadcrumb")); }));
    // Open the done group before selecting: the tap on its head is a tap beside the rows.
    clickRow(c);
    // Makes the first task the shown one again after the click on the done one; the check after
    // the deletion relies on this.
    clickRow(a);

    clickRow(a, Qt::ControlModifier);
    clickRow(b, Qt::ControlModifier);
    clickRow(c, Qt::ControlModifier);
    EXPECT_EQ(selected(), (QList<qint64> {a, b, c}));
    EXPECT_TRUE(has(QStringLiteral("sel-bar")));
    snap(QStringLiteral("desktop-selection-light"));

    // The clicked row is part of the selection, so the menu is for all three tasks and its hub
    // shows their number.
    clickRow(a, {}, Qt::RightButton);
    ASSERT_TRUE(waitUntil([&] { return radialOpen(); }));
    EXPECT_EQ(radialHub(), QStringLiteral("已选 3")) << "the batch menu, not the task menu of the row";
    EXPECT_EQ(radialIds(), (QStringList {"done", "undo_done", "delete"}));
    chooseRadial(QStringLiteral("done"));
    ASSERT_TRUE(waitUntil([&] { return lastToast() != nullptr; }));
    // Three are selected but one was done already, so the toast counts only the two that changed.
    EXPECT_EQ(lastToast()->message, QStringLiteral("已办结 2 条"));
    EXPECT_EQ(lastToast()->actionLabel, QStringLiteral("撤销"));
    EXPECT_EQ(task(a)->status, TaskStatus::done);
    EXPECT_EQ(task(b)->status, TaskStatus::done);
    EXPECT_EQ(task(c)->completedAt, doneAt) << "a task done already keeps its completion time";
    EXPECT_TRUE(selected().isEmpty());

    // Calls the toast's action directly in place of a click on its button. The undo finishes
    // later, so the test waits for the toast that reports it before reading the tasks.
    lastToast()->onAction();
    ASSERT_TRUE(waitUntil([&] { return lastToast()->message == QStringLiteral("已撤销办结"); }));
    EXPECT_EQ(task(a)->status, TaskStatus::progress);
    EXPECT_EQ(task(b)->status, TaskStatus::progress);
    EXPECT_EQ(task(c)->status, TaskStatus::done) << "the undo covers only what changed";

    // Deleting two from the batch menu, then restoring them.
    clickRow(a, Qt::ControlModifier);
    clickRow(b, Qt::ControlModifier);
    // The answer is laid ready before "delete" is chosen, so that it is there when the
    // confirmation is asked for.
    dialogs->answerConfirm(true);
    // The menu of the first batch has to be gone first, or the wait for an open menu after the
    // next right click could be met by the old one.
    ASSERT_TRUE(waitUntil([&] { return !radialOpen(); }));
    clickRow(b, {}, Qt::RightButton);
    ASSERT_TRUE(waitUntil([&] { return radialOpen(); }));
    chooseRadial(QStringLiteral("delete"));
    ASSERT_TRUE(waitUntil([&] { return lastToast()->message == QStringLiteral("已移入回收站 2 条"); }));
    EXPECT_TRUE(task(a)->deletedAt.has_value());
    EXPECT_EQ(container().read(desktopSelectedTaskProvider), a) << "a binned task stays chosen";
    ASSERT_TRUE(waitUntil([&] { return rowWidget(a) == nullptr; })) << "its row leaves the list";
    lastToast()->onAction();
    ASSERT_TRUE(waitUntil([&] { return lastToast()->message == QStringLiteral("已恢复 2 条"); }));
    EXPECT_FALSE(task(b)->deletedAt.has_value());
    ASSERT_TRUE(waitUntil([&] { return rowWidget(a) != nullptr; }));
}

// With nothing selected, a right click opens the menu of the single row, and its hub reads "取消"
// instead of a count. A done task is offered neither completion nor postponing.
TEST_F(MidColumnTest, TheTaskMenuOffersByStatusAndItsCompleteCanBeUndone)
{
    const qint64 open = addTask(QStringLiteral("回复来函"));
    const qint64 done = addTask(QStringLiteral("已归档"), TaskStatus::done);
    startGuest();
    clickRow(done, {}, Qt::RightButton);
    ASSERT_TRUE(waitUntil([&] { return radialOpen(); }));
    EXPECT_EQ(radialHub(), QStringLiteral("取消"));
    EXPECT_EQ(radialIds(), (QStringList {"share", "delete"}));
    // Closed before the second right click, so that the ids read next belong to the open task's
    // menu.
    dismissRadial();
    clickRow(open, {}, Qt::RightButton);
    ASSERT_TRUE(waitUntil([&] { return radialOpen(); }));
    EXPECT_EQ(radialIds(), (QStringList {"done", "postpone", "share", "delete"}));
    chooseRadial(QStringLiteral("done"));
    ASSERT_TRUE(waitUntil([&] { return lastToast() != nullptr; }));
    EXPECT_EQ(lastToast()->message, QStringLiteral("已办结"));
    EXPECT_EQ(lastToast()->icon, QStringLiteral("check_circle"));
    EXPECT_EQ(task(open)->status, TaskStatus::done);
    lastToast()->onAction();
    ASSERT_TRUE(waitUntil([&] { return lastToast()->message == QStringLiteral("已撤销办结"); }));
    EXPECT_EQ(task(open)->status, TaskStatus::progress);
}

TEST_F(MidColumnTest, ATouchTapNeverSelectsAndAlwaysShowsTheTask)
{
    const qint64 a = addTask(QStringLiteral("起草通知"));
    const qint64 b = addTask(QStringLiteral("核对名单"));
    startGuest();
    // One task is selected beforehand: if touch acted like a mouse click with a modifier or
    // cleared the selection, the list of ids would change.
    clickRow(a, Qt::ControlModifier);
    ASSERT_EQ(selected(), QList<qint64> {a});
    QWidget *w = rowWidget(b);
    ASSERT_NE(w, nullptr);
    QPointingDevice *touch = QTest::createTouchDevice();
    // The touch is sent to the window, so the middle of the row has to be given in window
    // coordinates.
    const QPoint p = w->mapTo(w->window(), w->rect().center());
    // Press and release are separate statements because each temporary sequence sends its event
    // when it is destroyed at the end of its statement.
    QTest::touchEvent(w->window(), touch).press(0, p);
    QTest::touchEvent(w->window(), touch).release(0, p);
    settle();
    EXPECT_EQ(selected(), QList<qint64> {a}) << "touch leaves the selection as it is";
    EXPECT_EQ(container().read(desktopSelectedTaskProvider), b);
}

// Sets two filters and checks their chips, then opens the filter panel twice and ends it in two
// different ways, dismissed and answered. The flag must drop both times; at the end each chip's
// cross clears its own filter.
TEST_F(MidColumnTest, ChipsFollowTheFiltersAndTheFilterPanelFlagClosesHoweverTheDialogEnds)
{
    startGuest();
    EXPECT_TRUE(has(QStringLiteral("desktop-active-chips")));
    EXPECT_FALSE(has(QStringLiteral("desktop-active-chip-category")));
    container().read(categoryFilterProvider.notifier()).set(QStringLiteral("会议"));
    container().read(taskFilterProvider.notifier()).state = TaskFilter::overdue;
    settle();
    ASSERT_TRUE(has(QStringLiteral("desktop-active-chip-category")));
    EXPECT_EQ(find(QStringLiteral("desktop-active-chip-category"))->accessibleName(), QStringLiteral("会议"));
    EXPECT_EQ(find(QStringLiteral("desktop-active-chip-status"))->accessibleName(), QStringLiteral("已超期"));

    dialogs->answerDismiss();
    QWidget *label = find(QStringLiteral("desktop-active-chip-status-label"));
    ASSERT_NE(label, nullptr);
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    // Checked right after the click with no settling between: the flag has to be up before the
    // scripted dismissal ends the dialog and takes it down again.
    EXPECT_TRUE(container().read(desktopFilterPanelOpenProvider)) << "a chip label opens the panel as the funnel";
    ASSERT_TRUE(waitUntil([&] { return !container().read(desktopFilterPanelOpenProvider); }));
    ASSERT_EQ(requestsOf(Kind::Dialog).size(), 1);
    EXPECT_EQ(requestsOf(Kind::Dialog)[0].name, QStringLiteral("desktop-filter-dialog"));

    // This time the dialog ends with an answer, an empty value, and not by being dismissed; the
    // flag has to fall all the same.
    dialogs->answerDialog(QStringLiteral("desktop-filter-dialog"), QVariant());
    clickKey(QStringLiteral("desktop-filter-funnel"));
    ASSERT_TRUE(waitUntil([&] { return !container().read(desktopFilterPanelOpenProvider); }));
    // Requests add up over the whole test: one from the chip label and one from the funnel.
    EXPECT_EQ(requestsOf(Kind::Dialog).size(), 2);

    clickKey(QStringLiteral("desktop-active-chip-category-x"));
    EXPECT_EQ(container().read(categoryFilterProvider), std::nullopt);
    // Clearing the category must also remove its stored preference, not just the value held in
    // memory.
    EXPECT_FALSE(prefs.containsKey(QString::fromLatin1(taskCategoryFilterPrefKey)));
    clickKey(QStringLiteral("desktop-active-chip-status-x"));
    EXPECT_EQ(container().read(taskFilterProvider), TaskFilter::all);
    EXPECT_FALSE(has(QStringLiteral("desktop-active-chip-status")));
}

TEST_F(MidColumnTest, TheModeToggleSwitchesTheListAndShiftSelectsARange)
{
    // Deadlines one, two and three days ahead put the tasks in a known order in the timeline, so
    // the second lies between the two that are clicked.
    const qint64 a = addTask(QStringLiteral("一"), TaskStatus::progress, QDateTime::currentDateTime().addDays(1));
    const qint64 b = addTask(QStringLiteral("二"), TaskStatus::progress, QDateTime::currentDateTime().addDays(2));
    const qint64 c = addTask(QStringLiteral("三"), TaskStatus::progress, QDateTime::currentDateTime().addDays(3));
    startGuest();
    // The rows are computed on a worker; the list shows once they arrive.
    ASSERT_TRUE(testsupport::waitUntil([&] { return has(QStringLiteral("timeline-view")); }));
    clickRow(a, Qt::ControlModifier);
    clickRow(c, Qt::ShiftModifier);
    const QList<qint64> range = selected();
    // Two clicks give three ids: the shift click takes in the row between. Compared as sets, since
    // the order within a range is not what is tested.
    EXPECT_EQ(QSet<qint64>(range.begin(), range.end()), (QSet<qint64> {a, b, c}));
    clickKey(QStringLiteral("desktop-mode-toggle"));
    EXPECT_EQ(container().read(taskListModeProvider), TaskListMode::todo);
    EXPECT_TRUE(testsupport::waitUntil([&] { return has(QStringLiteral("todo-list")); }));
    EXPECT_FALSE(has(QStringLiteral("timeline-view")));
}

TEST_F(MidColumnTest, WithFewTasksEitherFormStartsAtTheTopOfTheListArea)
{
    addTask(QStringLiteral("起草季度工作总结"), TaskStatus::overdue, QDateTime::currentDateTime().addDays(-2));
    addTask(QStringLiteral("核对参会人员名单"), TaskStatus::progress, QDateTime::currentDateTime().addDays(2));
    startGuest();
    // The order of the keys matters: the window starts in the timeline, and the toggle at the end
    // of each pass brings up the form the next pass waits for.
    for (const QString &key : {QStringLiteral("timeline-view"), QStringLiteral("todo-list")}) {
        ASSERT_TRUE(waitUntil([&] { return has(key); })) << key.toStdString();
        QWidget *area = find(QStringLiteral("mid-list"));
        QWidget *view = find(key);
        // A precondition for the next check: a view as tall as its area would sit at 0 wherever
        // short content is placed, and the test would prove nothing.
        ASSERT_LT(view->height(), area->height()) << "the rows fill only part of the area";
        EXPECT_EQ(view->mapTo(area, QPoint()).y(), 0) << key.toStdString() << ": no blank band above the rows";
        clickKey(QStringLiteral("desktop-mode-toggle"));
    }
}

} // namespace

TEST_F(MidColumnTest, TheRowMenusPostponeOpensTheChooserAndStoresThePickedDeadline)
{
    const QDateTime deadline = QDateTime::currentDateTime().addDays(2);
    const qint64 id = addTask(QStringLiteral("报送月报"), TaskStatus::progress, deadline);
    startGuest();
    // Lets this one dialog really open in the window rather than be answered by the script, so
    // that its "postpone-3" button exists to be clicked.
    dialogs->openForReal(QuickPostponeSheet::dialogName, nav());
    clickRow(id, {}, Qt::RightButton);
    ASSERT_TRUE(waitUntil([&] { return radialOpen(); }));
    chooseRadial(QStringLiteral("postpone"));
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("postpone-3")); }));
    EXPECT_TRUE(has(QStringLiteral("quick-postpone-sheet")));
    // Worked out from the task's old deadline and the app's own clock before the click, because
    // afterwards the stored deadline is already the new one.
    const QDateTime expected = *quickPostponeDeadline(QStringLiteral("3"), deadline, container().read(nowProvider));
    clickKey(QStringLiteral("postpone-3"));
    ASSERT_TRUE(waitUntil([&] { return task(id)->deadline == expected; }));
    // Waited for separately from the stored deadline, with a null check as it is the first toast
    // of the test. Only the start of the message is compared, as the rest depends on the day the
    // test runs.
    ASSERT_TRUE(waitUntil([&] { return lastToast() && lastToast()->message.startsWith(QStringLiteral("已延期至 ")); }));
    EXPECT_EQ(lastToast()->icon, QStringLiteral("event_repeat"));
}

TEST_F(MidColumnTest, TheListHintsNameTheShortcutOfThisKeyboard)
{
    addTask(QStringLiteral("起草通知"));
    startGuest();
    // The hints hold Chinese text in plain char strings and are read with fromUtf8; the footer
    // names are ASCII, so fromLatin1 is enough for them.
    const struct
    {
        TaskListMode mode;
        const char *footer;
        const char *hint;
    } cases[] = {
        {TaskListMode::timeline, "tl-footer", "点击任务行在右侧查看详情 · 右键行弹快捷圆盘 · Ctrl+K 搜索"},
        {TaskListMode::todo, "todo-footer", "最新登记在前 · 点行首圈快速办结/撤销 · Ctrl+K 搜索"},
    };
    for (const auto &c : cases) {
        container().read(taskListModeProvider.notifier()).set(c.mode);
        ASSERT_TRUE(waitUntil([&] { return has(QString::fromLatin1(c.footer)); })) << c.footer;
        auto *footer = find<AppText>(QString::fromLatin1(c.footer));
        EXPECT_EQ(footer->text(), QString::fromUtf8(c.hint));
        EXPECT_EQ(footer->accessibleName(), QString::fromUtf8(c.hint));
    }
}

TEST_F(MidColumnTest, TheColumnWaitsOutOfSightWhileAnotherSectionShowsAndComesBackCurrent)
{
    const qint64 a = addTask(QStringLiteral("起草通知"));
    startGuest();
    ASSERT_TRUE(waitUntil([&] { return rowWidget(a) != nullptr; }));
    // Kept to compare with the column after the return: the same pointer must come back, both from
    // the calendar and after collapsing the pane.
    DesktopMidColumn *column = desktop()->midColumn();
    ASSERT_NE(column, nullptr);
    auto &section = container().read(desktopSectionProvider.notifier());

    section.set(DesktopSection::calendar);
    settle();
    EXPECT_FALSE(has(QStringLiteral("mid-column"))) << "out of the window while the calendar shows";
    EXPECT_EQ(desktop()->midColumn(), nullptr);
    EXPECT_FALSE(desktop()->searchFocus()->requestFocus()) << "a hidden field takes no keys";

    // Meanwhile: a rename, a new task, a deletion, a filter chip and the dark theme.
    Task renamed = *task(a);
    renamed.name = QStringLiteral("起草会议通知");
    ASSERT_TRUE(testsupport::await(dao().updateTask(renamed)));
    const qint64 b = addTask(QStringLiteral("核对名单"));
    const qint64 c = addTask(QStringLiteral("作废的登记"));
    testsupport::await(dao().softDeleteTask(c));
    // Both remaining tasks are in progress and pass this filter, so their rows must still be there
    // afterwards along with the new chip.
    container().read(taskFilterProvider.notifier()).state = TaskFilter::progress;
    container().read(themeControllerProvider.notifier()).setMode(AppThemeMode::dark);
    settle();

    section.set(DesktopSection::workbench);
    settle();
    EXPECT_EQ(desktop()->midColumn(), column) << "the same column is shown again, not built anew";
    ASSERT_TRUE(waitUntil([&] { return rowWidget(b) != nullptr; }));
    // Checks the title the card holds, so a row kept from before the rename would fail here even
    // though its id is right.
    auto *card = qobject_cast<TaskCard *>(rowWidget(a));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->item().title, QStringLiteral("起草会议通知"));
    EXPECT_EQ(rowWidget(c), nullptr);
    EXPECT_TRUE(has(QStringLiteral("desktop-active-chip-status")));
    auto *field = find<QLineEdit>(QStringLiteral("desktop-search-field"));
    EXPECT_EQ(field->palette().color(QPalette::Text), PaletteContextExt::palette(field).textPrimary)
        << "the theme changed while it was away reaches it";
    EXPECT_TRUE(PaletteContextExt::palette(field).isDark());
    EXPECT_TRUE(desktop()->searchFocus()->requestFocus());
    snap(QStringLiteral("desktop-back-from-calendar-dark"));

    // Collapsed by hand and reopened: still the one column.
    clickKey(QStringLiteral("header-panel-toggle"));
    EXPECT_FALSE(has(QStringLiteral("mid-column")));
    clickKey(QStringLiteral("pane-restore-mid"));
    EXPECT_EQ(desktop()->midColumn(), column);
    EXPECT_EQ(find(QStringLiteral("mid-column"))->width(), int(layout().midWidth));
}

// Each time the empty state is drawn saying that no task matches.
struct NoMatchSightings : QObject
{
    // Has to stay 0 in the test below; a single paint of the message is enough to fail it, even if
    // the rows replace it at once.
    int drawn = 0;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Installed on the application, the filter sees the events of every object, so type and
        // name are tested before the cast to a widget. The accessible name then leaves out paints
        // of the loading ring.
        if (e->type() == QEvent::Paint && o->objectName() == QLatin1String("mid-empty")
            && static_cast<QWidget *>(o)->accessibleName() == QStringLiteral("没有符合筛选的任务"))
            ++drawn;
        // The event is passed on, so watching does not change what is drawn.
        return false;
    }
};

// Until the rows of the tasks read last are made, the column does not say that no task matches:
// the rows it holds meanwhile are those made while the tasks were still loading.
TEST_F(MidColumnTest, TheEmptyStateWaitsForTheRowsOfTheTasksReadLast)
{
    for (int i = 0; i < 300; ++i)
        addTask(QStringLiteral("台账 ") + QString::number(i));
    NoMatchSightings sightings;
    // Installed before the window starts, so that its very first paints are counted too.
    qApp->installEventFilter(&sightings);
    startGuest();
    ASSERT_TRUE(waitUntil([&] {
        // Both are needed: the groups have arrived, with a value still missing counted as empty,
        // and the empty state has left the window.
        return !container().read(desktopTimelineGroupsProvider).valueOr({}).isEmpty() && !has(QStringLiteral("mid-empty"));
    }));
    settle();
    EXPECT_EQ(sightings.drawn, 0);
    qApp->removeEventFilter(&sightings);
}

// A task the filter leaves out makes the rows again, and they come out as they were: the ring
// shown while they are made gives way to "no task matches" again, in either form.
TEST_F(MidColumnTest, TheNoMatchStateComesBackWhenANewTaskLeavesTheRowsAsTheyWere)
{
    addTask(QStringLiteral("起草通知"));
    startGuest();
    container().read(taskFilterProvider.notifier()).state = TaskFilter::done;
    const auto saysNoMatch = [&] {
        // Demands the message itself on a visible widget; the ring uses the same widget under
        // another name and does not count.
        QWidget *empty = find(QStringLiteral("mid-empty"));
        return empty && empty->isVisible() && empty->accessibleName() == QStringLiteral("没有符合筛选的任务");
    };
    // The number of tasks in the database, starting with the one added above. It tells the wait
    // below how many the provider must have read: 2 in the first pass, 3 in the second.
    int stored = 1;
    for (const bool todo : {false, true}) {
        SCOPED_TRACE(todo ? "to-do" : "timeline");
        if (todo)
            clickKey(QStringLiteral("desktop-mode-toggle"));
        ASSERT_TRUE(waitUntil(saysNoMatch));
        addTask(QStringLiteral("核对名单 ") + QString::number(stored));
        ++stored;
        // Without this wait the last check could pass on the message still standing from before
        // the new task was read.
        ASSERT_TRUE(waitUntil([&] { return container().read(tasksProvider).valueOr({}).size() == stored; }));
        EXPECT_TRUE(waitUntil(saysNoMatch));
    }
}
