/*
 * Checks the keyword filters for tasks and cabinet files on plain values, then the search sheet
 * that shows their results over a real database. The sheet tests start the fixture, let the named
 * sheet open for real, and read totals, headings and rows back by object name. Database results
 * reach the sheet asynchronously, so a test waits for the expected hits before it looks at rows.
 * Rows are stored through the DAO, both before the sheet opens and while it is open.
 */
#include "search_fixture.h"

#include "core/logic/cabinet/cabinet_file_filter.h"
#include "core/logic/tasks/task_search.h"
#include "design_system/components/app_text.h"
#include "pages/search/task_search_sheet.h"
#include "pages/tasks/lazy_column.h"
#include "providers/task_providers.h"

#include <QLineEdit>

using namespace searchtest;

namespace {

// An in-memory task that never touches the database. The fixed category 任务 is searchable too, so a
// keyword meant to miss must not occur in it.
Task task(qint64 id, const QString &name, const QDateTime &deadline)
{
    Task t;
    t.id = id;
    t.name = name;
    t.deadline = deadline;
    t.category = QStringLiteral("任务");
    return t;
}

// Goes through the model's own serializer, so the checklist text has the form the filter parses.
// Each item gets a fresh id.
QString itemsJson(const QStringList &texts)
{
    QList<ChecklistItem> items;
    for (const QString &text : texts) {
        ChecklistItem item;
        item.id = ChecklistItem::newId();
        item.text = text;
        items.append(item);
    }
    return ChecklistItem::listToJson(items);
}

// Keeps the order of the list, so one comparison checks both which tasks matched and how they were
// sorted.
QList<qint64> ids(const QList<Task> &tasks)
{
    QList<qint64> out;
    for (const Task &t : tasks)
        out.append(t.id);
    return out;
}

// The tasks are added out of deadline order on purpose. By days from base they are 6 (-1), 3 (0),
// 2 (+1), 4 (+2), 1 (+3) and 5 (+5), which is the order a blank query must return.
TEST(FilterTasksByKeyword, MatchesNameRemarkCodeCategoryAndItemsOnlyInDeadlineOrder)
{
    const QDateTime base = at(2026, 10, 5, 9);
    QList<Task> tasks;
    Task code = task(1, QStringLiteral("报表"), base.addDays(3));
    code.code = QStringLiteral("abc-1");
    Task item = task(2, QStringLiteral("采购"), base.addDays(1));
    item.checklist = itemsJson({QStringLiteral("打印"), QStringLiteral("Abc 材料")});
    // Carries the keyword in partners, assigner and work summary alone. Its absence from the " ABC
    // " result shows that these fields are not searched.
    Task partner = task(3, QStringLiteral("会商"), base);
    partner.partners = QStringLiteral("[{\"name\":\"ABC 公司\"}]");
    partner.assigner = QStringLiteral("abc");
    partner.workSummary = QStringLiteral("abc 总结");
    // A checklist that does not parse must neither break the filter nor be searched as raw text,
    // which is why the query "not json" expects no hit.
    Task bad = task(4, QStringLiteral("坏清单"), base.addDays(2));
    bad.checklist = QStringLiteral("{not json");
    Task remark = task(5, QStringLiteral("备注"), base.addDays(5));
    remark.remark = QStringLiteral("含 aBc");
    Task category = task(6, QStringLiteral("类目"), base.addDays(-1));
    category.category = QStringLiteral("ABC类");
    tasks << code << item << partner << bad << remark << category;

    struct Case
    {
        const char *query;
        // " ABC " is trimmed and compared without case: 6 matches by category, 2 by a checklist
        // item, 1 by code and 5 by remark. A query of spaces counts as no query and keeps all six
        // tasks.
        QList<qint64> expected;
    } cases[] = {
        {" ABC ", {6, 2, 1, 5}},
        {"", {6, 3, 2, 4, 1, 5}},
        {"   ", {6, 3, 2, 4, 1, 5}},
        {"材料", {2}},
        {"not json", {}},
        {"总结", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(filterTasksByKeyword(tasks, QString::fromUtf8(c.query))), c.expected) << c.query;
}

// The keyword finds the first file by its tag "ABC" and the second by its name. The tag filter 财务
// then leaves the first alone, as the second has an empty tag list.
TEST(FilterCabinetFiles, KeepsFilesOfNoTaskByNameOrTagAndReadsTags)
{
    Attachment a;
    a.id = 1;
    a.name = QStringLiteral("通知.docx");
    a.tags = QStringLiteral("[\"ABC\",\"财务\"]");
    Attachment b = a;
    b.id = 2;
    b.name = QStringLiteral("abc 清单.pdf");
    b.tags = QStringLiteral("[]");
    // A copy of the first file, so its tags would match both calls; the task id is what keeps it
    // out.
    Attachment owned = a;
    owned.id = 3;
    owned.taskId = 9;
    EXPECT_EQ(filterCabinetFiles({a, b, owned}, QStringLiteral(" abc ")).size(), 2);
    EXPECT_EQ(filterCabinetFiles({a, b, owned}, QString(), QStringLiteral("财务")).size(), 1);
    // Valid JSON that is not an array gives an empty list rather than an error.
    EXPECT_EQ(parseAttachmentTags(QStringLiteral("{\"a\":1}")), QStringList());
    EXPECT_EQ(parseAttachmentTags(QStringLiteral("[\"x\",\"y\"]")), (QStringList {QStringLiteral("x"), QStringLiteral("y")}));
}

struct SearchSheetTest : SearchFixture
{
    // The sheet must be registered with openForReal before it is shown, or the scripted service
    // would handle the request itself. The wait gives the first hits up to two seconds, yet a
    // sheet without hits still passes; a missing sheet fails the check and comes back as null.
    TaskSearchSheet *open()
    {
        dialogs->openForReal(QStringLiteral("global-search-sheet"), nav);
        async::spawn(showTaskSearchSheet(page), QStringLiteral("[test]"));
        settle();
        auto *sheet = find<TaskSearchSheet>(QStringLiteral("global-search-body"));
        EXPECT_TRUE(waitUntil([&] { return sheet && !sheet->taskHits().isEmpty(); }, 2000) || sheet);
        return sheet;
    }
    // Inserting over the selection replaces the old text, so each call sets the whole keyword.
    void type(const QString &text)
    {
        auto *field = find<QLineEdit>(QStringLiteral("global-search-field"));
        ASSERT_NE(field, nullptr);
        field->selectAll();
        field->insert(text);
        settle();
    }
    // A missing label reads as an empty string, so comparing with a non-empty text also proves
    // that the label exists.
    QString text(const QString &key) { return find<AppText>(key) ? find<AppText>(key)->text() : QString(); }
};

TEST_F(SearchSheetTest, HeadingsTotalsEmptyTextsAndDoneRows)
{
    start();
    const QDateTime base = at(2026, 10, 5, 9);
    TasksCompanion done = taskRow(QStringLiteral("已办 ABC"), base.addDays(-2), TaskStatus::done);
    const qint64 doneId = addTask(done);
    TasksCompanion code = taskRow(QStringLiteral("季度报表"), base.addDays(2));
    code.code = QStringLiteral("abc-1");
    code.remark = QStringLiteral("周三前");
    addTask(code);
    // The file is given no task, which makes it a cabinet file and lets it appear under the second
    // heading.
    AttachmentsCompanion file = AttachmentsCompanion::insert(QStringLiteral("ABC 通知.pdf"), QString());
    file.tags = QStringLiteral("[\"财务\",\"年度\"]");
    const qint64 fileId = testsupport::await(db->taskDao().insertAttachment(file));

    TaskSearchSheet *sheet = open();
    ASSERT_NE(sheet, nullptr);
    // open() may return as soon as one hit is there, so the test waits for both tasks before it
    // reads the total.
    ASSERT_TRUE(waitUntil([&] { return sheet->taskHits().size() == 2; }));
    EXPECT_EQ(text(QStringLiteral("global-search-total")), QStringLiteral("2 项")) << "a blank key counts tasks alone";
    EXPECT_EQ(find(QStringLiteral("global-search-section-tasks")), nullptr) << "no heading without a key";
    auto *doneRow = find<SearchTaskTile>(QStringLiteral("global-search-task-") + QString::number(doneId));
    ASSERT_NE(doneRow, nullptr);
    EXPECT_EQ(doneRow->subtitle(), QStringLiteral("办结 —"));
    EXPECT_EQ(doneRow->pillText(), QStringLiteral("已办结"));
    testsupport::saveScreenshot(root.get(), QStringLiteral("search_all_390"));

    // One task matches by name and the other by its code "abc-1"; with the file that makes 3.
    type(QStringLiteral(" abc "));
    EXPECT_EQ(text(QStringLiteral("global-search-total")), QStringLiteral("3 项"));
    EXPECT_NE(find(QStringLiteral("global-search-section-tasks")), nullptr);
    EXPECT_NE(find(QStringLiteral("global-search-section-cabinet")), nullptr);
    auto *fileRow = find<SearchFileTile>(QStringLiteral("global-search-file-") + QString::number(fileId));
    ASSERT_NE(fileRow, nullptr);
    EXPECT_TRUE(fileRow->subtitle().endsWith(QStringLiteral(" · 财务 / 年度"))) << fileRow->subtitle().toStdString();
    testsupport::saveScreenshot(root.get(), QStringLiteral("search_headings_390"));

    type(QStringLiteral("通知"));
    EXPECT_EQ(find(QStringLiteral("global-search-section-tasks")), nullptr) << "files only: no task heading";
    EXPECT_NE(find(QStringLiteral("global-search-section-cabinet")), nullptr);

    // The message quotes the trimmed key. The hint widget still exists at this point, so its
    // visibility is checked rather than its absence.
    type(QStringLiteral(" 没有 "));
    EXPECT_EQ(text(QStringLiteral("global-search-empty")), QStringLiteral("没有匹配「没有」的内容"));
    EXPECT_FALSE(find(QStringLiteral("global-search-hint"))->isVisibleTo(sheet));
    testsupport::saveScreenshot(root.get(), QStringLiteral("search_nomatch_390"));
}

// Opens the sheet by hand because open() would spend its whole two seconds waiting for hits that
// an empty database cannot give.
TEST_F(SearchSheetTest, NoTasksShowsTheEmptyTextAndASavedTaskAppearsWhileOpen)
{
    start();
    dialogs->openForReal(QStringLiteral("global-search-sheet"), nav);
    async::spawn(showTaskSearchSheet(page), QStringLiteral("[test]"));
    settle();
    auto *sheet = find<TaskSearchSheet>(QStringLiteral("global-search-body"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return text(QStringLiteral("global-search-empty")) == QStringLiteral("还没有任务，去任务页新建一个吧"); }));
    auto *field = find<QLineEdit>(QStringLiteral("global-search-field"));
    field->insert(QStringLiteral("新"));
    // The keyword is typed before the task is stored, so the hit can only come from the sheet
    // following the database, with no further typing.
    const qint64 id = addTask(taskRow(QStringLiteral("新任务"), at(2026, 10, 6, 9)));
    ASSERT_TRUE(waitUntil([&] { return sheet->taskHits().size() == 1; }));
    EXPECT_EQ(field->text(), QStringLiteral("新")) << "the field keeps its text";
    EXPECT_TRUE(field->hasFocus());
    click(QStringLiteral("global-search-task-") + QString::number(id));
    ASSERT_TRUE(waitUntil([&] { return nav->currentRouteName() == QStringLiteral("/task-detail"); }));
    EXPECT_EQ(find(QStringLiteral("global-search-body")), nullptr) << "the tap closed the sheet first";
}

// The filter is run on 10000 tasks in memory, while the sheet gets 200 stored rows, enough to
// overflow the 844 pixel high window without 10000 inserts.
TEST_F(SearchSheetTest, TenThousandTasksBuildOnlyTheRowsInView)
{
    start();
    QList<Task> many;
    for (int i = 0; i < 10000; ++i)
        many.append(task(i + 1, QStringLiteral("任务 %1").arg(i), at(2026, 10, 5).addSecs(i * 60)));
    const QList<Task> all = filterTasksByKeyword(many, QString());
    EXPECT_EQ(all.size(), 10000);
    for (int i = 0; i < 200; ++i)
        addTask(taskRow(QStringLiteral("行 %1").arg(i), at(2026, 10, 6).addSecs(i * 60)));
    TaskSearchSheet *sheet = open();
    ASSERT_TRUE(waitUntil([&] { return sheet->taskHits().size() == 200; }));
    settle();
    // The bound leaves room for rows kept just outside the view, yet lies far below the 200 that
    // building every row would give.
    EXPECT_LT(sheet->column()->liveCount(), 60) << "rows are built lazily";
}

} // namespace
