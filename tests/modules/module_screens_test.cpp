// The work-module list, detail and edit sheet over a real database: counts and search, the order,
// the grid rules, the page following its row, deletion from the page and the sheet, the sheet's
// initial values, show-when, dirtiness, validation, pickers, the stored row and the trip photos.
#include "modules_fixture.h"

#include "core/logic/records/module_schemas.h"
#include "core/files/owned_folders.h"
#include "pages/modules/module_detail.h"
#include "pages/modules/module_edit_sheet.h"
#include "pages/modules/module_list.h"

#include "design_system/components/app_text.h"
#include "design_system/components/compact_top_bar.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QThreadPool>

using namespace modtest;

namespace {

// Drives the app's real module screens and checks them in two ways: by the widgets found under the
// root scope by object name, and by the rows read back through dao(). Apart from the grid test,
// which calls plain functions on records built in memory, each test calls start() first and then
// opens a list, a detail page or a sheet. Database changes and closing sheets take effect over
// later event-loop turns, so steps are joined by waitUntil, waitToast or settle. Scripted dialog
// answers are set before the click that asks for them.
struct ModuleScreens : ModulesFixture
{
    // Returns without waiting for the records to load, so a caller that has seeded rows waits on
    // total() before reading them. The result is null if the route built no list page, which the
    // first test asserts against.
    ModuleListPage *openList(WorkModule module)
    {
        push(QStringLiteral("/module"), QVariant::fromValue(module));
        return scope->findChild<ModuleListPage *>();
    }
    // Reads the text on screen rather than the view's own number, so the wording is tested as
    // well. A missing label gives an empty string, which fails the comparison instead of crashing
    // on a null pointer.
    QString count() const
    {
        auto *t = find<AppText>(QStringLiteral("module-count"));
        return t ? t->text() : QString();
    }
    // Takes the ids from matches(), so they come in the view's order and leave out whatever the
    // search has filtered away.
    QList<qint64> rowIds(ModuleListView *view) const
    {
        QList<qint64> ids;
        for (const ModuleItem &i : view->matches())
            ids << i.id;
        return ids;
    }
    // Without an existing record the sheet creates one; with it the sheet edits that record. The
    // preset map offers starting values by field key. A sheet that never appears fails the
    // expectation here but does not stop the test, and the caller then gets null.
    ModuleEditSheet *openEdit(WorkModule module, std::optional<ModuleItem> existing = std::nullopt,
        QMap<QString, QString> preset = {})
    {
        // Has to come before the show call: this is what lets the named sheet really open while
        // other dialogs go on being answered by the script.
        dialogs->openForReal(ModuleEditSheet::sheetName, nav);
        showModuleEditSheet(nav, module, existing, preset);
        EXPECT_TRUE(testsupport::waitUntil([this] { return scope->findChild<ModuleEditSheet *>() != nullptr; }));
        settle();
        return scope->findChild<ModuleEditSheet *>();
    }
    // Looks the sheet up afresh on each call, so it turns null once the sheet is gone. Checks made
    // after a close use this and not the pointer from openEdit, which may by then point at a
    // deleted widget.
    ModuleEditSheet *sheet() const { return scope->findChild<ModuleEditSheet *>(); }
};

// Text that is not a JSON object gives an empty object, so a key read from it comes back as an
// empty string and the comparison fails plainly.
QJsonObject detailJson(const ModuleItem &item)
{
    return QJsonDocument::fromJson(item.detail.toUtf8()).object();
}

} // namespace

// The page is opened before any record exists, so the same page instance has to go from the empty
// state to twelve rows on its own.
TEST_F(ModuleScreens, ListCountsSearchAndEmptyStates)
{
    start();
    auto *page = openList(WorkModule::supply);
    ASSERT_NE(page, nullptr);
    // Nothing yet (and while loading): zero counts and the invitation with its button.
    EXPECT_EQ(count(), QStringLiteral("共 0 条"));
    EXPECT_TRUE(shown(QStringLiteral("module-empty-create")));
    EXPECT_EQ(find<AppText>(QStringLiteral("module-empty-title"))->text(), QStringLiteral("还没有记录"));

    // Titles run from 口罩 0 to 口罩 11 over four days: i = 5 falls on day 1 + 5 % 4 = 2 at 09:05.
    // Only i = 3 has a spec, the one place where n95 occurs, so finding it proves that the search
    // reads the detail and not just the title.
    for (int i = 0; i < 12; ++i)
        addRecord(WorkModule::supply, QStringLiteral("口罩 %1").arg(i), at(2026, 3, 1 + i % 4, 9, i),
            i == 3 ? QStringLiteral(R"({"title":"x","spec":"n95 型"})") : QStringLiteral("{}"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->view()->total() == 12; }));
    EXPECT_EQ(count(), QStringLiteral("共 12 条"));
    EXPECT_TRUE(find<CompactTopBar>(QStringLiteral("module-list-bar")) != nullptr);

    // Blanks alone match all twelve yet still show the match line, since the box is not empty. "
    // N95 " finds "n95 型" once trimmed and compared without regard to case. "口罩 1" is a substring
    // match: it takes 口罩 1, 口罩 10 and 口罩 11, hence 3. An empty box brings the plain total back.
    struct Case
    {
        QString query;
        QString line;
        int matches;
    } cases[] = {
        {QStringLiteral("   "), QStringLiteral("匹配 12 / 12 条"), 12},
        {QStringLiteral(" N95 "), QStringLiteral("匹配 1 / 12 条"), 1},
        {QStringLiteral("口罩 1"), QStringLiteral("匹配 3 / 12 条"), 3},
        {QStringLiteral("不存在"), QStringLiteral("匹配 0 / 12 条"), 0},
        {QString(), QStringLiteral("共 12 条"), 12},
    };
    for (const Case &c : cases) {
        page->view()->searchField()->setText(c.query);
        settle();
        EXPECT_EQ(count(), c.line) << c.query.toStdString();
        EXPECT_EQ(page->view()->matchCount(), c.matches) << c.query.toStdString();
    }
    // With records present but none matching, the empty state speaks of the search and hides the
    // create button, unlike the state of a module with no records.
    page->view()->searchField()->setText(QStringLiteral("不存在"));
    settle();
    EXPECT_EQ(find<AppText>(QStringLiteral("module-empty-title"))->text(), QStringLiteral("没有匹配的记录"));
    EXPECT_EQ(find<AppText>(QStringLiteral("module-empty-line"))->text(), QStringLiteral("换个关键词试试"));
    EXPECT_FALSE(shown(QStringLiteral("module-empty-create")));
    page->view()->searchField()->clear();
    settle();
    EXPECT_TRUE(shown(QStringLiteral("module-list-rows")));
}

// Order is by date, newest first, and of two records at the same moment the one added later comes
// first: 同时二 stands above 同时一.
TEST_F(ModuleScreens, ListOrderDemoBadgeAndLazyRows)
{
    start();
    const qint64 older = addRecord(WorkModule::meeting, QStringLiteral("旧会"), at(2026, 3, 1));
    const qint64 same1 = addRecord(WorkModule::meeting, QStringLiteral("同时一"), at(2026, 3, 4));
    const qint64 same2 = addRecord(WorkModule::meeting, QStringLiteral("同时二"), at(2026, 3, 4));
    const qint64 newest = addRecord(WorkModule::meeting, QStringLiteral("新会"), at(2026, 3, 6),
        QStringLiteral(R"({"title":"新会","place":"三楼"})"));
    auto *page = openList(WorkModule::meeting);
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->view()->total() == 4; }));
    EXPECT_EQ(rowIds(page->view()), (QList<qint64> {newest, same2, same1, older}));
    // Rows carry the record id in their object name, so a test can pick one without knowing its
    // position.
    auto *top = find<ModuleRow>(QStringLiteral("module-row-") + QString::number(newest));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->subtitle(), QStringLiteral("三楼"));
    // This record was added without a detail argument, so there is nothing to show under the title
    // and the subtitle stays empty.
    EXPECT_EQ(find<ModuleRow>(QStringLiteral("module-row-") + QString::number(older))->subtitle(), QString());

    // Each row looked at here owns a badge widget, shown or hidden by whether its id is in the
    // demo set. That is why the unmarked row is checked for visibility and not for a missing
    // child.
    page->view()->setDemoIds({same1});
    settle();
    auto *demoRow = find<ModuleRow>(QStringLiteral("module-row-") + QString::number(same1));
    EXPECT_TRUE(demoRow->demo());
    EXPECT_TRUE(demoRow->findChild<QWidget *>(QStringLiteral("module-demo-badge"))->isVisible());
    EXPECT_FALSE(top->findChild<QWidget *>(QStringLiteral("module-demo-badge"))->isVisible());

    // Thousands of records: only the rows in view and a margin exist; a change keeps the others.
    QList<ModuleItem> many;
    // These records go straight into the view and not through the database, which keeps 3000 of
    // them cheap. Ids start at 1, so many[5] is the record with id 6.
    for (int i = 0; i < 3000; ++i)
        many << ModuleItem {i + 1, WorkModule::meeting, QStringLiteral("会 %1").arg(i), at(2026, 3, 5), TaskStatus::progress,
            QStringLiteral("{}"), at(2026, 3, 5), at(2026, 3, 5)};
    page->view()->setRecords(many);
    settle();
    auto *rows = find<ModuleRowList>(QStringLiteral("module-list-rows"));
    EXPECT_LT(rows->liveRows().size(), 30);
    // The widget pointer is kept to compare after the second setRecords: the same pointer means
    // the untouched row was reused and not rebuilt. Rows are looked up by record id, so the new
    // title of many[5] is read under 6.
    ModuleRow *first = rows->liveRows().value(1);
    many[5].title = QStringLiteral("改过");
    page->view()->setRecords(many);
    settle();
    EXPECT_EQ(rows->liveRows().value(1), first);
    EXPECT_EQ(rows->liveRows().value(6)->item().title, QStringLiteral("改过"));
}

// Needs no page or database: the grid and the time line are computed from the schema and the
// record alone, so start() is not called.
TEST_F(ModuleScreens, DetailGridRules)
{
    // The detail leaves out summary and remark on purpose. Both must still get a cell, with an
    // empty value.
    ModuleItem trip {1, WorkModule::trip, QStringLiteral("调研"), at(2026, 3, 5), TaskStatus::progress,
        QStringLiteral(R"({"title":"调研","type":"外出调研","place":"东镇","members":"甲、乙","useCar":"是"})"),
        at(2026, 3, 1), at(2026, 3, 4, 16)};
    // The result is a list of rows, each a list of cells. Keeping the nesting in keys tests the
    // layout too: type and place share a row, while members, summary, useCar and remark have one
    // each.
    const auto rows = moduleDetailGrid(kModuleSchemas().at(WorkModule::trip), trip);
    QList<QStringList> keys;
    for (const auto &r : rows) {
        QStringList k;
        for (const auto &c : r)
            k << c.key;
        keys << k;
    }
    EXPECT_EQ(keys, (QList<QStringList> {{"type", "place"}, {"members"}, {"summary"}, {"useCar"}, {"remark"}}));
    EXPECT_EQ(rows[2][0].value, QString()); // shown as "—"
    // Joins the record's own date and time with the day of the last update. The update's hour, 16,
    // is not shown, nor is the creation day, 1 March.
    EXPECT_EQ(moduleDetailTimeLine(trip), QStringLiteral("03-05 周四 09:00 · 更新于 03-04"));

    // Both sendScope and receipt are filled in for each case, so the one left out is hidden
    // because of the direction and not because it is empty.
    struct Case
    {
        QString direction;
        QString shownKey;
        QString hiddenKey;
    } cases[] = {
        {QStringLiteral("收文"), QStringLiteral("receipt"), QStringLiteral("sendScope")},
        {QStringLiteral("发文"), QStringLiteral("sendScope"), QStringLiteral("receipt")},
    };
    for (const Case &c : cases) {
        ModuleItem doc = trip;
        doc.module = WorkModule::document;
        doc.detail = QStringLiteral(R"({"title":"文","direction":"%1","sendScope":"全镇","receipt":"待回执"})").arg(c.direction);
        QStringList all;
        for (const auto &r : moduleDetailGrid(kModuleSchemas().at(WorkModule::document), doc))
            for (const auto &cell : r)
                all << cell.key;
        EXPECT_TRUE(all.contains(c.shownKey)) << c.direction.toStdString();
        EXPECT_FALSE(all.contains(c.hiddenKey)) << c.direction.toStdString();
        // The title is filled in the detail and the record has a date, yet neither may turn up as
        // a grid cell in either direction.
        EXPECT_FALSE(all.contains(QStringLiteral("date")));
        EXPECT_FALSE(all.contains(QStringLiteral("title")));
    }
    ModuleItem meeting = trip;
    meeting.module = WorkModule::meeting;
    // The stored ISO text has to come out as a short day and time: 2026-03-04T15:30:00.000 becomes
    // 03-04 15:30.
    meeting.detail = QStringLiteral(R"({"title":"会","notifyAt":"2026-03-04T15:30:00.000"})");
    const auto mrows = moduleDetailGrid(kModuleSchemas().at(WorkModule::meeting), meeting);
    // Without this flag the loops would pass silently if the grid had no notifyAt cell at all.
    bool found = false;
    for (const auto &r : mrows)
        for (const auto &cell : r)
            if (cell.key == QLatin1String("notifyAt")) {
                EXPECT_EQ(cell.value, QStringLiteral("03-04 15:30"));
                found = true;
            }
    EXPECT_TRUE(found);
}

TEST_F(ModuleScreens, DetailPageFollowsEditAndDeletion)
{
    start();
    // An id with no row behind it must lead to the missing state, without the bar that belongs to
    // a real record.
    push(QStringLiteral("/module-detail"), QVariant::fromValue<qint64>(999));
    ASSERT_TRUE(testsupport::waitUntil([this] { return shown(QStringLiteral("module-detail-missing")); }));
    EXPECT_FALSE(shown(QStringLiteral("module-detail-bar")));
    // The missing page has to leave the stack, or closing the next detail page after its deletion
    // would uncover it instead of /base, which the end of this test expects.
    nav->pop();
    settle();

    const qint64 id = addRecord(WorkModule::seal, QStringLiteral("党建材料用章"), at(2026, 3, 5, 9),
        QStringLiteral(R"({"title":"党建材料用章","user":"王","approver":"李"})"));
    push(QStringLiteral("/module-detail"), QVariant::fromValue<qint64>(id));
    ASSERT_TRUE(testsupport::waitUntil([this] { return shown(QStringLiteral("module-detail-heading")); }));
    EXPECT_EQ(find<AppText>(QStringLiteral("module-detail-heading"))->text(), QStringLiteral("用章详情"));
    // The grid keeps an empty string for an absent field; the dash appears only in the widget.
    EXPECT_EQ(find<AppText>(QStringLiteral("module-detail-value-remark"))->text(), QStringLiteral("—"));

    // The change is written through the DAO, behind the page's back, so the new title can only
    // appear if the page follows its row in the database.
    ModuleItem item = *testsupport::await(dao().getModuleItem(id));
    item.title = QStringLiteral("改名用章");
    testsupport::await(dao().updateModuleItem(item));
    ASSERT_TRUE(testsupport::waitUntil(
        [this] { return find<AppText>(QStringLiteral("module-detail-title"))->text() == QStringLiteral("改名用章"); }));

    // Cancelling asks and leaves everything; confirming deletes, says so and closes the page.
    dialogs->answerConfirm(false);
    click(QStringLiteral("module-detail-delete"));
    settle();
    ASSERT_EQ(dialogs->requests().last().title, QStringLiteral("删除用章记录"));
    EXPECT_EQ(dialogs->requests().last().message, QStringLiteral("删除后不可恢复，确定删除这项记录？"));
    EXPECT_EQ(records(WorkModule::seal).size(), 1);
    dialogs->answerConfirm(true);
    click(QStringLiteral("module-detail-delete"));
    ASSERT_TRUE(waitToast(QStringLiteral("记录已删除")));
    EXPECT_TRUE(records(WorkModule::seal).isEmpty());
    EXPECT_TRUE(testsupport::waitUntil([this] { return nav->currentRouteName() == QStringLiteral("/base"); }));
}

// The list stays open beneath the detail sheet, so one deletion has to show in both: the sheet
// goes away and the list drops to zero without being reopened.
TEST_F(ModuleScreens, SheetDeletionClosesTheSheetAndTheListLosesTheRow)
{
    // A wide window in place of the fixture's default of 390 by 844.
    start(QSize(1280, 800));
    const qint64 id = addRecord(WorkModule::duty, QStringLiteral("带班"), at(2026, 3, 5));
    auto *page = openList(WorkModule::duty);
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->view()->total() == 1; }));
    // Only the detail sheet is opened for real. The delete question it raises is still answered by
    // the script.
    dialogs->openForReal(QStringLiteral("module-detail-sheet"), nav);
    showModuleDetailSheet(nav, *testsupport::await(dao().getModuleItem(id)));
    ASSERT_TRUE(testsupport::waitUntil([this] { return shown(QStringLiteral("module-detail-body")); }));
    dialogs->answerConfirm(true);
    click(QStringLiteral("module-detail-delete"));
    ASSERT_TRUE(waitToast(QStringLiteral("记录已删除")));
    EXPECT_TRUE(testsupport::waitUntil([this] { return !shown(QStringLiteral("module-detail-body")); }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return page->view()->total() == 0; }));
    EXPECT_EQ(count(), QStringLiteral("共 0 条"));
}

TEST_F(ModuleScreens, EditInitialValuesPresetAndShowWhen)
{
    start();
    // Expected starting texts of new records. Fields with a default show it, such as 否 for useCar,
    // and the others read as an empty string. Only the keys listed are compared.
    struct Case
    {
        WorkModule module;
        QMap<QString, QString> expected;
    } cases[] = {
        {WorkModule::trip, {{"type", "外出调研"}, {"useCar", "否"}, {"title", ""}}},
        {WorkModule::supply, {{"kind", "入库"}, {"qty", ""}}},
        {WorkModule::meeting, {{"title", ""}, {"notifyAt", ""}, {"meetingAt", ""}, {"place", ""}}},
        {WorkModule::document, {{"direction", "收文"}}},
    };
    for (const Case &c : cases) {
        ModuleEditSheet *s = openEdit(c.module);
        ASSERT_NE(s, nullptr);
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_EQ(s->text(it.key()), it.value()) << it.key().toStdString();
        // Defaults belong to the starting state, so a form that holds nothing else counts as
        // untouched.
        EXPECT_FALSE(s->isDirty());
        click(QStringLiteral("module-edit-close")); // clean: closes without asking
        // The sheet must be gone before the next round, because openEdit takes whichever sheet it
        // finds first and could hand back this one.
        EXPECT_TRUE(testsupport::waitUntil([this] { return sheet() == nullptr; }));
    }
    // The document swaps 回执状态 and 发送范围 as 收发类型 changes.
    openEdit(WorkModule::document);
    EXPECT_TRUE(shown(QStringLiteral("module-row-receipt")));
    EXPECT_FALSE(shown(QStringLiteral("module-row-sendScope")));
    // Option widgets are named by field key and option text. The swap is checked right after the
    // click, with no wait, so the rows must follow at once.
    click(QStringLiteral("module-field-direction-发文"));
    EXPECT_FALSE(shown(QStringLiteral("module-row-receipt")));
    EXPECT_TRUE(shown(QStringLiteral("module-row-sendScope")));
    EXPECT_TRUE(sheet()->isDirty());
    // Dirty: the close asks; staying keeps the sheet, discarding closes it.
    dialogs->answerDialog(QStringLiteral("unsaved-form-dialog"), false);
    click(QStringLiteral("module-edit-close"));
    EXPECT_NE(sheet(), nullptr);
    dialogs->answerDialog(QStringLiteral("unsaved-form-dialog"), true);
    click(QStringLiteral("module-edit-close"));
    EXPECT_TRUE(testsupport::waitUntil([this] { return sheet() == nullptr; }));

    // The calendar's preset day shows in the 日期 box; untouched, it is not dirty and saves 09:00.
    ModuleEditSheet *s = openEdit(WorkModule::schedule, std::nullopt, {{"date", "2026-03-05"}, {"place", "忽略"}});
    EXPECT_EQ(find<ModulePickerBox>(QStringLiteral("module-field-date"))->shown(), QStringLiteral("03-05 周四"));
    EXPECT_EQ(s->text(QStringLiteral("place")), QString());
    EXPECT_FALSE(s->isDirty());
    type(QStringLiteral("module-field-title"), QStringLiteral("列席例会"));
    click(QStringLiteral("module-edit-save"));
    ASSERT_TRUE(waitToast(QStringLiteral("日程记录已创建")));
    const QList<ModuleItem> saved = records(WorkModule::schedule);
    ASSERT_EQ(saved.size(), 1);
    // The preset holds a day without a time and no start was entered, so the record is stored at
    // 09:00 local time. The stored date is turned to local time before comparing.
    EXPECT_EQ(saved[0].date.toLocalTime(), at(2026, 3, 5, 9, 0));
}

// The same schedule sheet goes through a missing title, an end before its start and then a good
// save. The table is checked after both refusals, since a failed validation must write nothing.
TEST_F(ModuleScreens, EditValidationPickersAndStoredRow)
{
    start();
    ModuleEditSheet *s = openEdit(WorkModule::schedule);
    click(QStringLiteral("module-edit-save"));
    EXPECT_EQ(s->errors().value(QStringLiteral("title")), QStringLiteral("请填写事项标题"));
    EXPECT_TRUE(shown(QStringLiteral("module-error-title")));
    EXPECT_TRUE(records(WorkModule::schedule).isEmpty());
    // Typing into a field clears its own error at once. Picker fields behave differently, as the
    // end time shows below.
    type(QStringLiteral("module-field-title"), QStringLiteral("例会"));
    EXPECT_FALSE(s->errors().contains(QStringLiteral("title")));

    // Pickers: the time picker writes HH:mm, the date picker yyyy-MM-dd.
    dialogs->answerDialog(CalendarCardPicker::dialogName, QVariant::fromValue(CalendarCardPick {at(2026, 3, 5, 10, 0), true}));
    click(QStringLiteral("module-field-start"));
    dialogs->answerDialog(CalendarCardPicker::dialogName, QVariant::fromValue(CalendarCardPick {at(2026, 3, 5, 9, 30), true}));
    click(QStringLiteral("module-field-end"));
    dialogs->answerDialog(CalendarCardPicker::dialogName, QVariant::fromValue(CalendarCardPick {at(2026, 3, 9, 23, 59), false}));
    click(QStringLiteral("module-field-date"));
    EXPECT_EQ(s->text(QStringLiteral("start")), QStringLiteral("10:00"));
    EXPECT_EQ(s->text(QStringLiteral("end")), QStringLiteral("09:30"));
    EXPECT_EQ(s->text(QStringLiteral("date")), QStringLiteral("2026-03-09"));
    // Start is 10:00 and end is 09:30, so the save is refused with the message on the end field.
    click(QStringLiteral("module-edit-save"));
    EXPECT_EQ(s->errors().value(QStringLiteral("end")), QStringLiteral("结束时间需晚于开始时间"));
    EXPECT_TRUE(records(WorkModule::schedule).isEmpty());
    // A picker result leaves the message until the next save.
    dialogs->answerDialog(CalendarCardPicker::dialogName, QVariant::fromValue(CalendarCardPick {at(2026, 3, 5, 11, 0), true}));
    click(QStringLiteral("module-field-end"));
    EXPECT_TRUE(s->errors().contains(QStringLiteral("end")));
    // The blanks around the place are there to be trimmed: the stored detail below holds 会议室
    // without them.
    type(QStringLiteral("module-field-place"), QStringLiteral(" 会议室 "));
    click(QStringLiteral("module-edit-save"));
    ASSERT_TRUE(waitToast(QStringLiteral("日程记录已创建")));
    const ModuleItem saved = records(WorkModule::schedule).value(0);
    EXPECT_EQ(saved.title, QStringLiteral("例会"));
    // The record's date is the picked day at 09:00, not at the 10:00 start, which is kept only in
    // the detail.
    EXPECT_EQ(saved.date.toLocalTime(), at(2026, 3, 9, 9, 0));
    // Compared as raw text, so the order of the keys counts as well. The date is absent because it
    // lives in the record's own column.
    EXPECT_EQ(saved.detail, QStringLiteral(R"({"title":"例会","start":"10:00","end":"11:00","place":"会议室"})"));
    EXPECT_EQ(saved.status, TaskStatus::progress);

    // A meeting without 会议时间 takes now; 通知时间 from a day without time is 09:00 in the detail.
    openEdit(WorkModule::meeting);
    type(QStringLiteral("module-field-title"), QStringLiteral("主任办公会"));
    // A day without a time again, but this field stores a full moment: 23:59 is replaced by 09:00
    // both in the box and in the saved detail.
    dialogs->answerDialog(CalendarCardPicker::dialogName, QVariant::fromValue(CalendarCardPick {at(2026, 3, 6, 23, 59), false}));
    click(QStringLiteral("module-field-notifyAt"));
    EXPECT_EQ(find<ModulePickerBox>(QStringLiteral("module-field-notifyAt"))->shown(), QStringLiteral("03-06 09:00"));
    click(QStringLiteral("module-edit-save"));
    ASSERT_TRUE(waitToast(QStringLiteral("会议记录已创建")));
    const ModuleItem meeting = records(WorkModule::meeting).value(0);
    // No meeting time was entered, so the date is the fixture's manual clock, 10:00 on 5 March.
    // With the real clock this could not be compared exactly.
    EXPECT_EQ(meeting.date.toLocalTime(), at(2026, 3, 5, 10, 0));
    EXPECT_EQ(detailJson(meeting).value(QStringLiteral("notifyAt")).toString(), QStringLiteral("2026-03-06T09:00:00.000"));

    // Supply quantity must be a positive integer.
    openEdit(WorkModule::supply);
    type(QStringLiteral("module-field-title"), QStringLiteral("口罩"));
    type(QStringLiteral("module-field-qty"), QStringLiteral("0"));
    click(QStringLiteral("module-edit-save"));
    EXPECT_EQ(sheet()->errors().value(QStringLiteral("qty")), QStringLiteral("请输入正整数"));
}

// Covers what an edit keeps, what it drops and what happens when the row disappears while the
// sheet is open.
TEST_F(ModuleScreens, EditOfARecordAndItsVanishing)
{
    start();
    // The detail is untidy by design: 旧类目 is not among the usual categories, sendScope is hidden
    // while the direction is 收文, and extra is a key the form does not know.
    const qint64 id = addRecord(WorkModule::document, QStringLiteral("通报"), at(2026, 3, 2),
        QStringLiteral(R"({"title":"通报","direction":"收文","category":"旧类目","sendScope":"留存","extra":"x"})"));
    const ModuleItem item = *testsupport::await(dao().getModuleItem(id));
    ModuleEditSheet *s = openEdit(WorkModule::document, item);
    // The detail has no date key, so this text comes from the record's own date.
    EXPECT_EQ(s->text(QStringLiteral("date")), QStringLiteral("2026-03-02"));
    EXPECT_TRUE(shown(QStringLiteral("doc-cat-chip-旧类目")));
    // A category outside the offered ones still gets a chip, marked by this property, so that
    // opening an old record does not lose its value or make the form dirty.
    EXPECT_TRUE(find(QStringLiteral("doc-cat-chip-旧类目"))->property("extra").toBool());
    EXPECT_FALSE(s->isDirty());
    click(QStringLiteral("doc-cat-chip-会议"));
    EXPECT_EQ(s->text(QStringLiteral("category")), QStringLiteral("会议"));
    click(QStringLiteral("module-edit-save"));
    ASSERT_TRUE(waitToast(QStringLiteral("文件收发记录已更新")));
    const ModuleItem saved = *testsupport::await(dao().getModuleItem(id));
    // Saving writes the detail anew from the fields in force: the new category replaces the old
    // one, while the hidden sendScope and the unknown extra are gone.
    EXPECT_EQ(saved.detail, QStringLiteral(R"({"title":"通报","direction":"收文","category":"会议"})"));
    EXPECT_EQ(saved.createdAt, item.createdAt);

    // An edit of a record deleted meanwhile is no success.
    s = openEdit(WorkModule::document, saved);
    testsupport::await(dao().deleteModuleItem(saved));
    type(QStringLiteral("module-field-no"), QStringLiteral("45号"));
    click(QStringLiteral("module-edit-save"));
    ASSERT_TRUE(waitToast(QStringLiteral("记录已不存在，未能保存")));
    // The first save in this test already left this message once, so what must not appear is a
    // second one.
    EXPECT_FALSE(toasts.messages().contains(QStringLiteral("文件收发记录已更新")) && toasts.messages().count(QStringLiteral("文件收发记录已更新")) > 1);
    // After the failed save the sheet stays open with what was typed, and the saving state is
    // over, so the form can be used again.
    EXPECT_NE(sheet(), nullptr);
    EXPECT_FALSE(sheet()->isSaving());
}

// Follows staged photos to both ends: saving binds them to the new record, removing or discarding
// deletes their files.
TEST_F(ModuleScreens, TripPhotosSavedDiscardedAndLate)
{
    start();
    // Two photos saved: two rows bound to the new record, two upload notices, the long toast.
    ModuleEditSheet *s = openEdit(WorkModule::trip);
    // The file picker takes its answers from a queue, so each answer is put in before the click
    // that uses it.
    files->answers.enqueue({imageFile(QStringLiteral("site1.png"))});
    click(QStringLiteral("outdoor-photo-btn"));
    files->answers.enqueue({imageFile(QStringLiteral("site2.png"))});
    // Waiting for the staged count alone is not enough: the button is disabled while a pick is
    // running, and a second click made too early would be lost.
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->stagedPhotos().size() == 1 && !s->isPicking(); }));
    click(QStringLiteral("outdoor-photo-btn"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->stagedPhotos().size() == 2 && !s->isPicking(); }));
    // No field has been touched yet, so the photos alone must make the form dirty.
    EXPECT_TRUE(s->isDirty());
    type(QStringLiteral("module-field-title"), QStringLiteral("社工站调研"));
    click(QStringLiteral("module-edit-save"));
    ASSERT_TRUE(waitToast(QStringLiteral("外出记录已创建 · 2 张现场照片 · 已存文件柜 · 已归集知识库")));
    const qint64 id = records(WorkModule::trip).value(0).id;
    const QList<Attachment> rows = testsupport::await(dao().getAllAttachments());
    ASSERT_EQ(rows.size(), 2);
    for (const Attachment &a : rows) {
        EXPECT_EQ(a.moduleItemId, std::optional<qint64>(id));
        EXPECT_TRUE(QFile::exists(a.path));
    }
    // The fixture's upload hook, set in start(), collects each attachment handed on for upload:
    // one for each saved photo.
    EXPECT_EQ(uploads.size(), 2);

    // Two staged, removed one, then discarded: every staged file goes and no row is written.
    s = openEdit(WorkModule::trip);
    files->answers.enqueue({imageFile(QStringLiteral("site3.png"))});
    click(QStringLiteral("outdoor-photo-btn"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->stagedPhotos().size() == 1 && !s->isPicking(); }));
    files->answers.enqueue({imageFile(QStringLiteral("site4.png"))});
    click(QStringLiteral("outdoor-photo-btn"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->stagedPhotos().size() == 2 && !s->isPicking(); }));
    // Both paths are read before the removal, because the staged list shrinks and the second photo
    // then moves to index 0.
    const QString p1 = s->stagedPhotos()[0].path.value();
    const QString p2 = s->stagedPhotos()[1].path.value();
    click(QStringLiteral("outdoor-staged-remove-0"));
    // Removing a staged photo deletes its file straight away, without waiting for the sheet to
    // close.
    EXPECT_FALSE(QFile::exists(p1));
    EXPECT_EQ(s->stagedPhotos().size(), 1);
    dialogs->answerDialog(QStringLiteral("unsaved-form-dialog"), true);
    click(QStringLiteral("module-edit-close"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return sheet() == nullptr; }));
    settle();
    EXPECT_FALSE(QFile::exists(p2));
    // The two rows are those saved in the first half, so the discarded sheet has added none.
    EXPECT_EQ(testsupport::await(dao().getAllAttachments()).size(), 2);
}

// The sheet closes while a pick is still running, and its result then arrives with no form left to
// take it.
TEST_F(ModuleScreens, APhotoPickedAfterTheSheetClosedIsDeleted)
{
    // This picker gives no result until answer() is called, which holds the pick open for as long
    // as the test needs.
    held = std::make_shared<HeldFilePicker>();
    start();
    ModuleEditSheet *s = openEdit(WorkModule::trip);
    click(QStringLiteral("outdoor-photo-btn"));
    ASSERT_TRUE(s->isPicking());
    EXPECT_FALSE(find(QStringLiteral("outdoor-photo-btn"))->isEnabled()); // one pick at a time
    click(QStringLiteral("module-edit-close")); // nothing staged yet: closes at once
    ASSERT_TRUE(testsupport::waitUntil([this] { return sheet() == nullptr; }));
    // The stored files are counted after the sheet has closed and before the answer, so a file
    // left over from the late pick would show as one more.
    const QDir store(ownedfs::attachmentsDir());
    const int before = int(store.entryList(QDir::Files).size());
    held->answer({imageFile(QStringLiteral("late.png"))});
    // The late file is copied in on the pool and then deleted here: let both happen, however busy
    // the machine is (a number of event-loop turns alone was sometimes too few).
    for (int i = 0; i < 3; ++i) {
        // Waiting for the pool covers only the copying; the deletion runs in event-loop turns,
        // which settle provides. Repeating the pair gives work queued by one round its chance in
        // the next.
        QThreadPool::globalInstance()->waitForDone(5000);
        settle(20);
    }
    EXPECT_EQ(int(store.entryList(QDir::Files).size()), before);
    EXPECT_TRUE(testsupport::await(dao().getAllAttachments()).isEmpty());
}
