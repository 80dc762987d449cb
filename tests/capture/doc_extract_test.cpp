// Document to tasks: the picker, the reading of real txt and Word files, the loopback server as the
// model, choosing and editing the proposals, and the tasks that reach the database.
#include "capture_fixture.h"

#include "core/db/app_database.h"
#include "pages/widgets/task_edit/task_edit_sheet.h"

#include "support/package_zip.h"

#include "platform/async/app_error.h"

#include <QElapsedTimer>
#include <QLineEdit>

using namespace capturetest;

namespace {

// Seven lines, of which the heading and the closing line give no task and the numbered ones give
// tasks 0 to 4 in order. Tasks 0, 1 and 4 carry a date, tasks 2 and 3 do not, and only task 3
// contains 值班. The tests below rely on those positions, so a line moved or reworded here changes
// what they expect.
const QByteArray kFiveLines = QStringLiteral(
    "第四季度重点工作安排\n"
    "一、各科室须于10月15日前报送三季度工作总结\n"
    "二、请于10月20日前完成固定资产盘点\n"
    "三、组织开展冬季消防安全演练\n"
    "四、做好国庆后值班表的汇总\n"
    "五、10月30日前提交下年度预算草案\n"
    "特此通知。\n")
                                  .toUtf8();

// Builds a Word package from two entries, the content types and the document part, with one
// paragraph and one run for each string. The text goes into the XML unescaped, so the strings must
// not contain & or <.
QByteArray docxWith(const QStringList &paragraphs)
{
    QByteArray body;
    for (const QString &p : paragraphs)
        body += "<w:p><w:r><w:t>" + p.toUtf8() + "</w:t></w:r></w:p>";
    const QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                "<w:body>"
        + body + "</w:body></w:document>";
    const QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                             "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                             "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    return testsupport::writePackageZip({{QStringLiteral("[Content_Types].xml"), types},
        {QStringLiteral("word/document.xml"), document}});
}

struct DocExtract : CaptureFixture
{
    // Searches the widget tree again on each call, so it turns null once a closed sheet has left
    // the tree. Before start() there is no nav and the answer is null as well.
    DocTaskExtractSheet *sheet() const { return nav ? nav->findChild<DocTaskExtractSheet *>() : nullptr; }

    // Picks the file and waits for the sheet to finish reading it.
    DocTaskExtractSheet *openWith(const QString &path)
    {
        // A test that needs a certain window size or a configured model calls start() itself
        // beforehand; this only covers the tests that do not care.
        if (!root)
            start();
        // The answer has to be queued before the flow runs, because an empty queue counts as a
        // cancelled picker and no sheet would come.
        files->answers.enqueue({path});
        async::spawn(showDocTaskExtractFlow(page), QStringLiteral("[test]"));
        // ASSERT_TRUE returns void and cannot be used in a function with a result, so a timeout is
        // only recorded here. That is why callers check the returned pointer before they use it.
        EXPECT_TRUE(testsupport::waitUntil([this] { return sheet() && !sheet()->loading(); }, 15000))
            << "sheet " << (sheet() != nullptr) << " toasts " << toasts.messages().join('|').toStdString()
            << " answers left " << files->answers.size() << " requests " << dialogs->requests().size();
        settle();
        return sheet();
    }
    QLineEdit *title(int i) const { return find<QLineEdit>(QStringLiteral("doc-extract-title-") + QString::number(i)); }
    QString engine() const
    {
        // The badge is read through its accessible name. The fallback text turns an absent badge
        // into a failed comparison that can be read, instead of a crash.
        auto *badge = find(QStringLiteral("doc-extract-engine"));
        return badge ? badge->accessibleName() : QStringLiteral("<none>");
    }
    // Dereferences the button directly, so it may be called only while proposals are listed: the
    // error view and the empty view have no such button.
    bool generateEnabled() const { return find(QStringLiteral("doc-extract-generate"))->isEnabled(); }
};

TEST_F(DocExtract, APickerCancelledOrFailingEndsWithoutASheet)
{
    start();
    // Cancelled: nothing at all.
    async::spawn(showDocTaskExtractFlow(page), QStringLiteral("[test]"));
    // Nothing was queued in the picker, which stands for the user cancelling. There is no result
    // to wait for, so the events are simply given time to run before the absence of toast and
    // sheet is checked.
    settle(20);
    EXPECT_EQ(files->pickRequests.size(), 1);
    const plugins::PickFilesOptions asked = files->pickRequests.first();
    EXPECT_EQ(asked.allowedExtensions,
        QStringList({QStringLiteral("txt"), QStringLiteral("md"), QStringLiteral("markdown"), QStringLiteral("docx"),
            QStringLiteral("pdf")}));
    EXPECT_FALSE(asked.allowMultiple);
    EXPECT_TRUE(toasts.shown().isEmpty());
    EXPECT_EQ(sheet(), nullptr);

    // A file that cannot be read: the read failure toast, no sheet.
    files->answers.enqueue({testsupport::testDir() + QStringLiteral("/nowhere/gone.txt")});
    async::spawn(showDocTaskExtractFlow(page), QStringLiteral("[test]"));
    // Reading ends at some later turn of the event loop, so the toast is waited for; checking that
    // no sheet exists any earlier would prove nothing.
    ASSERT_TRUE(testsupport::waitUntil([this] { return !toasts.shown().isEmpty(); }));
    EXPECT_TRUE(toasts.shown().first().message.startsWith(QStringLiteral("文件读取失败：")))
        << toasts.shown().first().message.toStdString();
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(dialogs->requests().isEmpty());
}

// A picker whose dialog fails to open.
class FailingPicker final : public plugins::FilePicker
{
public:
    QCoro::Task<QStringList> pickFiles(plugins::PickFilesOptions) override
    {
        // The co_return after the throw is never reached, but it is what makes this function a
        // coroutine. The exception is then kept in the task and comes out where the flow awaits
        // it; without it the throw would leave the plain call itself.
        throw AppError(QStringLiteral("无法打开文件选择器"));
        co_return {};
    }
    QCoro::Task<std::optional<QString>> saveFile(plugins::SaveFileOptions) override { co_return std::nullopt; }
};

TEST_F(DocExtract, APickerThatFailsSaysSo)
{
    otherPicker = std::make_shared<FailingPicker>();
    start();
    async::spawn(showDocTaskExtractFlow(page), QStringLiteral("[test]"));
    // The toast joins the flow's own prefix with the message of the AppError thrown above, so both
    // halves are checked at once.
    ASSERT_TRUE(waitToast(QStringLiteral("文件选择失败：无法打开文件选择器")));
    EXPECT_EQ(toastOf(QStringLiteral("文件选择失败：无法打开文件选择器"))->icon, QStringLiteral("error_outline"));
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(DocExtract, DocumentsWithoutUsableTextShowTheReadersMessage)
{
    // The first file has a text extension but begins with the ZIP signature, so the bytes and not
    // the name must decide. The second holds only spaces, tabs and line breaks, which count as no
    // content.
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"伪装.txt", QByteArray("PK\x03\x04 not text at all"), QStringLiteral("不是文本文件：请选择 txt / md / docx / pdf")},
        {"空白.txt", QByteArray(" \n\t\n  "), QStringLiteral("文档内容为空")},
    };
    start(QSize(1440, 900));
    for (const auto &c : cases) {
        // Unlike a file that cannot be opened, which ends in a toast, these files do open the
        // sheet, and the reader's message is shown inside it.
        DocTaskExtractSheet *s = openWith(writeFile(QString::fromUtf8(c.name), c.bytes));
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->errorText(), std::optional<QString>(c.error)) << c.name;
        EXPECT_TRUE(find(QStringLiteral("doc-extract-error"))->isVisible());
        EXPECT_EQ(textOf(QStringLiteral("doc-extract-error-text")), c.error);
        EXPECT_EQ(find(QStringLiteral("doc-extract-generate")), nullptr);
        if (QString::fromUtf8(c.name).startsWith(QStringLiteral("伪装")))
            shot(QStringLiteral("doc_extract_error_1440x900_light"));
        // The old sheet must be gone before the next round. Otherwise openWith() would find it,
        // already loaded, and return at once with the previous file's result.
        nav->pop();
        ASSERT_TRUE(testsupport::waitUntil([this] { return sheet() == nullptr; }));
    }
}

TEST_F(DocExtract, FiveObligationsByRulesAndTheSelectionSteps)
{
    DocTaskExtractSheet *s = openWith(writeFile(QStringLiteral("四季度通知.txt"), kFiveLines));
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->outcome().has_value());
    EXPECT_EQ(s->outcome()->items.size(), 5);
    EXPECT_EQ(textOf(QStringLiteral("doc-extract-title")), QStringLiteral("推荐任务（5 条）"));
    // No model is configured in this test, so the rules alone produce the proposals.
    EXPECT_EQ(engine(), QStringLiteral("规则抽取"));
    EXPECT_EQ(find(QStringLiteral("doc-extract-message")), nullptr) << "rules that found tasks say nothing more";
    // A row shows its source line when it says more than the title, and its date chip.
    EXPECT_NE(find(QStringLiteral("doc-extract-detail-0")), nullptr);
    EXPECT_EQ(textOf(QStringLiteral("doc-extract-date-0")), QStringLiteral("2026-10-15"));
    EXPECT_EQ(textOf(QStringLiteral("doc-extract-date-2")), QStringLiteral("不限时"));
    // The clear button exists on each of these rows and is only hidden where there is no date,
    // hence the check of visibility and not of presence.
    EXPECT_FALSE(find(QStringLiteral("doc-extract-clear-date-2"))->isVisible());
    EXPECT_TRUE(find(QStringLiteral("doc-extract-clear-date-0"))->isVisible());
    shot(QStringLiteral("doc_extract_suggestions_1440x900_light"));

    // Each step starts from the state the previous one left: 5 selected, 4 after row 1 is
    // unticked, 5 when the toggle fills the gap, 0 when it is tapped again, 1 after row 3 is
    // ticked.
    const struct
    {
        const char *tap; // what is tapped, or "" for the state at the start
        int k;
        // The label names what the next tap will do. It offers to clear only when all five are
        // selected; with 4, 1 or 0 selected it offers to select all.
        const char *toggle;
        bool enabled;
    } steps[] = {
        {"", 5, "全不选", true},
        {"doc-extract-check-1", 4, "全选", true},
        {"doc-extract-toggle-all", 5, "全不选", true},
        {"doc-extract-toggle-all", 0, "全选", false},
        {"doc-extract-check-3", 1, "全选", true},
    };
    for (const auto &step : steps) {
        // The empty string in the first step means no tap, so the state straight after loading is
        // checked too.
        if (*step.tap)
            click(QString::fromLatin1(step.tap));
        EXPECT_EQ(s->selectedCount(), step.k) << step.tap;
        EXPECT_EQ(textOf(QStringLiteral("doc-extract-selected")), QStringLiteral("已选 ") + QString::number(step.k));
        EXPECT_EQ(textOf(QStringLiteral("doc-extract-toggle-all")), QString::fromUtf8(step.toggle)) << step.tap;
        EXPECT_EQ(textOf(QStringLiteral("doc-extract-generate")),
            QStringLiteral("生成 ") + QString::number(step.k) + QStringLiteral(" 个任务"));
        EXPECT_EQ(generateEnabled(), step.enabled) << step.tap;
    }
    // A disabled button starts nothing.
    click(QStringLiteral("doc-extract-check-3"));
    click(QStringLiteral("doc-extract-generate"));
    EXPECT_TRUE(tasks().isEmpty());
}

TEST_F(DocExtract, GeneratingSkipsABlankedTitleAndTheToastOpensTheTaskTab)
{
    DocTaskExtractSheet *s = openWith(writeFile(QStringLiteral("四季度通知.txt"), kFiveLines));
    ASSERT_NE(s, nullptr);
    // Another tab is chosen first, so that the move to tab 0 by the toast's action at the end can
    // be told from a tab that never changed.
    c().read(tabIndexProvider.notifier()).set(2);
    title(0)->setText(QStringLiteral("  报送三季度总结（改）  "));
    // The row stays ticked but its title is only spaces, so generating has to leave it out: five
    // selected rows make four tasks.
    title(4)->setText(QStringLiteral("   "));
    // A picked day with a time is due at the end of that day; a cleared deadline falls back to the
    // default of the rule (the day after tomorrow).
    dialogs->answerDialog(CalendarCardPicker::dialogName,
        QVariant::fromValue(CalendarCardPick {at(2026, 11, 3, 15, 30), true}));
    click(QStringLiteral("doc-extract-date-2"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->deadlineOf(2).has_value(); }));
    EXPECT_EQ(s->deadlineOf(2), std::optional<QDateTime>(at(2026, 11, 3, 23, 59, 59)));
    EXPECT_EQ(textOf(QStringLiteral("doc-extract-date-2")), QStringLiteral("2026-11-03"));
    click(QStringLiteral("doc-extract-clear-date-1"));
    EXPECT_EQ(textOf(QStringLiteral("doc-extract-date-1")), QStringLiteral("不限时"));
    // A dismissed picker changes nothing.
    dialogs->answerDismiss();
    click(QStringLiteral("doc-extract-date-0"));
    settle(20);
    // Row 0 still has the date read from the document, so a dismissed picker is not mistaken for a
    // cleared deadline.
    EXPECT_EQ(s->deadlineOf(0), std::optional<QDateTime>(at(2026, 10, 15, 23, 59, 59)));

    click(QStringLiteral("doc-extract-generate"));
    ASSERT_TRUE(waitToast(QStringLiteral("已生成 4 个任务"))) << toasts.messages().join('|').toStdString();
    EXPECT_EQ(sheet(), nullptr);
    const QList<Task> made = tasks();
    ASSERT_EQ(made.size(), 4);
    QList<QDateTime> deadlines;
    bool renamed = false;
    for (const Task &t : made) {
        deadlines.append(t.deadline);
        EXPECT_EQ(t.source, TaskSource::document);
        if (t.name == QStringLiteral("报送三季度总结（改）")) {
            renamed = true;
            EXPECT_EQ(t.deadline, at(2026, 10, 15, 23, 59, 59));
        }
    }
    EXPECT_TRUE(renamed) << "the edited title is trimmed and used";
    // Sorting makes the comparison independent of the order in which the tasks are read back.
    std::sort(deadlines.begin(), deadlines.end());
    // Row 1 was cleared and row 3 never had a date, so both get 9 October; row 0 keeps 15 October
    // and row 2 has the picked 3 November. Row 4, due 30 October, is missing because its title was
    // blanked.
    EXPECT_EQ(deadlines,
        QList<QDateTime>({at(2026, 10, 9, 23, 59, 59), at(2026, 10, 9, 23, 59, 59), at(2026, 10, 15, 23, 59, 59),
            at(2026, 11, 3, 23, 59, 59)}))
        << "a cleared or absent deadline is the day after tomorrow";

    const AppToast::Shown *done = toastOf(QStringLiteral("已生成 4 个任务"));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->actionLabel, QStringLiteral("去查看"));
    // The action is checked before it is called, since calling an empty std::function throws.
    ASSERT_TRUE(done->onAction);
    done->onAction();
    EXPECT_EQ(c().read(tabIndexProvider), 0);
}

TEST_F(DocExtract, AFailingInsertLeavesNoTaskAndKeepsEveryChoice)
{
    DocTaskExtractSheet *s = openWith(writeFile(QStringLiteral("四季度通知.txt"), kFiveLines));
    ASSERT_NE(s, nullptr);
    // The fourth row is refused by the database, after three rows of the same call went in.
    testsupport::await(db->run([](sql::Connection &c) {
        c.executeScript(QStringLiteral("CREATE TRIGGER refuse_fourth BEFORE INSERT ON tasks WHEN NEW.name LIKE '%值班%' "
               "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    }));
    // Unticking row 0 leaves four rows for the call; in list order, rows 1 and 2 stand ahead of
    // row 3, the one the trigger refuses. The unticked row and the new title are also the choices
    // that must survive the failure.
    click(QStringLiteral("doc-extract-check-0"));
    title(1)->setText(QStringLiteral("盘点固定资产"));
    click(QStringLiteral("doc-extract-generate"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return !toasts.shown().isEmpty(); }));
    EXPECT_TRUE(toasts.shown().first().message.startsWith(QStringLiteral("生成失败："))) << toasts.shown().first().message.toStdString();
    EXPECT_TRUE(tasks().isEmpty()) << "the rows before the failure are rolled back";
    // The comparison is with the pointer from before, so a sheet closed and opened anew would fail
    // here. It also confirms that s may still be used in the checks that follow.
    ASSERT_EQ(sheet(), s);
    EXPECT_FALSE(s->generating());
    EXPECT_EQ(s->selectedCount(), 4);
    EXPECT_EQ(title(1)->text(), QStringLiteral("盘点固定资产"));
    EXPECT_TRUE(generateEnabled());

    // The retry with the same choices creates each task once.
    testsupport::await(db->run([](sql::Connection &c) { c.executeScript(QStringLiteral("DROP TRIGGER refuse_fourth")); }));
    click(QStringLiteral("doc-extract-generate"));
    ASSERT_TRUE(waitToast(QStringLiteral("已生成 4 个任务")));
    // Exactly four: rows left behind by the failed attempt would be counted here on top of those
    // from the retry.
    EXPECT_EQ(tasks().size(), 4);
}

TEST_F(DocExtract, TheModelsAnswerNothingOrAnError)
{
    start();
    configureModel();
    const QString path = writeFile(QStringLiteral("会议纪要.docx"),
        docxWith({QStringLiteral("会议纪要"), QStringLiteral("一、请于11月5日前上报年度考核材料"),
            QStringLiteral("二、组织召开党风廉政建设专题会议")}));

    // A JSON answer: the model's suggestions, the AI badge and its message.
    server.setChatContent(QStringLiteral(
        R"([{"title":"上报年度考核材料","deadline":"2026-11-05","detail":"请于11月5日前上报","category":"公文"},)"
        R"({"title":"召开专题会议","category":"会议"},{"title":"整理会议纪要","detail":"整理会议纪要"}])"));
    DocTaskExtractSheet *s = openWith(path);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(engine(), QStringLiteral("AI 增强"));
    EXPECT_EQ(textOf(QStringLiteral("doc-extract-message")), QStringLiteral("AI 增强识别，请逐条核对"));
    EXPECT_EQ(s->outcome()->items.size(), 3);
    EXPECT_EQ(textOf(QStringLiteral("doc-extract-category-1")), QStringLiteral("类目 会议"));
    EXPECT_EQ(find(QStringLiteral("doc-extract-detail-2")), nullptr) << "a detail equal to the title is not shown";
    EXPECT_EQ(server.requestCount(QStringLiteral("/v1/chat/completions")), 1);
    shot(QStringLiteral("doc_extract_ai_1440x900_light"));
    nav->pop();
    ASSERT_TRUE(testsupport::waitUntil([this] { return sheet() == nullptr; }));

    // An empty answer and a failed call both fall back to the rules, with the rule badge and two
    // items. Only the message tells the user which of the two happened.
    const struct
    {
        const char *what;
        std::function<void()> arrange;
        QString message;
    } cases[] = {
        {"nothing", [&] { server.setChatContent(QStringLiteral("[]")); },
            QStringLiteral("AI 未识别到任务，以下为规则抽取结果")},
        {"an error", [&] { server.failWith(QStringLiteral("/v1/chat"), 500); },
            QStringLiteral("AI 调用失败，已用规则抽取结果")},
    };
    for (const auto &c : cases) {
        // The server is set up just before its own round, as both cases act on the same server and
        // the answer must be in place when the sheet asks.
        c.arrange();
        s = openWith(path);
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(engine(), QStringLiteral("规则抽取")) << c.what;
        EXPECT_EQ(textOf(QStringLiteral("doc-extract-message")), c.message) << c.what;
        EXPECT_EQ(s->outcome()->items.size(), 2) << c.what;
        nav->pop();
        ASSERT_TRUE(testsupport::waitUntil([this] { return sheet() == nullptr; }));
    }
}

TEST_F(DocExtract, ADocumentWithoutTasksHasNoBottomRow)
{
    DocTaskExtractSheet *s = openWith(writeFile(QStringLiteral("随笔.md"), "# 秋日\n\n今天天气很好，银杏叶黄了。\n"));
    ASSERT_NE(s, nullptr);
    // The file was read without error and merely holds nothing to do, so the sheet shows its empty
    // view with the badge and message, not the error view.
    EXPECT_TRUE(find(QStringLiteral("doc-extract-empty"))->isVisible());
    EXPECT_EQ(textOf(QStringLiteral("doc-extract-message")), QStringLiteral("未识别到任务"));
    EXPECT_EQ(engine(), QStringLiteral("规则抽取"));
    EXPECT_EQ(find(QStringLiteral("doc-extract-toggle-all")), nullptr);
    EXPECT_EQ(find(QStringLiteral("doc-extract-generate")), nullptr);
}

TEST_F(DocExtract, ASheetClosedWhileTheModelThinksDropsTheOutcome)
{
    start();
    configureModel();
    testsupport::ServerFault slow;
    // The delay leaves a window of 600 ms between the arrival of the request and its answer, in
    // which the sheet can be seen loading and then be closed.
    slow.delayMs = 600;
    server.addFault(QStringLiteral("/v1/chat"), slow);
    // openWith() cannot be used here, because it returns only once loading is over and this test
    // needs the sheet while it still loads.
    files->answers.enqueue({writeFile(QStringLiteral("四季度通知.txt"), kFiveLines)});
    async::spawn(showDocTaskExtractFlow(page), QStringLiteral("[test]"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return sheet() != nullptr; }));
    EXPECT_TRUE(find(QStringLiteral("doc-extract-loading"))->isVisible());
    EXPECT_EQ(textOf(QStringLiteral("doc-extract-loading-text")), QStringLiteral("正在解析《四季度通知.txt》…"));
    shot(QStringLiteral("doc_extract_loading_1440x900_light"));
    // Closed once the model has the request and before it answers.
    ASSERT_TRUE(testsupport::waitUntil([this] { return server.requestCount(QStringLiteral("/v1/chat")) == 1; }));
    nav->pop();
    // 800 ms outlasts the 600 ms delay, so the answer has had time to arrive before the checks
    // that no sheet and no toast came of it.
    QTest::qWait(800);
    settle();
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(toasts.shown().isEmpty());
}

TEST_F(DocExtract, TheLoadingViewRepaintsWhileALargePdfIsRead)
{
    // 20 MB of PDF objects: the reader walks all of it off the UI thread.
    QByteArray pdf = "%PDF-1.4\n";
    const QByteArray object = "1 0 obj << /Length 64 >> stream\n"
                              "BT /F1 12 Tf 72 712 Td (filler text that is not a task) Tj ET\n"
                              "endstream endobj\n";
    // Appends whole objects until the size reaches 20971520 bytes, overshooting by less than one
    // object. The bulk matters: reading must last long enough for several waits of 10 ms to fit
    // in.
    while (pdf.size() < 20 * 1024 * 1024)
        pdf += object;
    pdf += "%%EOF\n";
    start();
    files->answers.enqueue({writeFile(QStringLiteral("大文件.pdf"), pdf)});
    async::spawn(showDocTaskExtractFlow(page), QStringLiteral("[test]"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return sheet() != nullptr; }, 10000));
    // While the sheet reads, the event loop keeps turning: timers of 10 ms keep arriving.
    int turns = 0;
    QElapsedTimer wall;
    wall.start();
    // The sheet is looked up again on each pass, as it could vanish while events run. The limit of
    // 30 seconds keeps a reader that never ends from hanging the test; the check of loading()
    // afterwards then fails.
    while (sheet() && sheet()->loading() && wall.elapsed() < 30000) {
        QTest::qWait(10);
        ++turns;
    }
    ASSERT_NE(sheet(), nullptr);
    EXPECT_FALSE(sheet()->loading());
    // Each pass needs the event loop to return from its wait. Had the file been read on the UI
    // thread, one wait would have swallowed the whole reading and the count would stay below 3.
    EXPECT_GE(turns, 3) << "the window froze while the file was read (" << wall.elapsed() << " ms)";
}

TEST_F(DocExtract, TheTaskEditSheetsDocumentEntryCreatesTasks)
{
    start();
    // The fixture otherwise answers dialogs itself, so the edit sheet has to be registered for a
    // real opening before show() asks for it.
    dialogs->openForReal(TaskEditSheet::sheetName, nav);
    async::spawn(TaskEditSheet::show(page, std::nullopt, std::nullopt, true), QStringLiteral("[test]"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("p92-more-toggle")) != nullptr; }));
    click(QStringLiteral("p92-more-toggle"));
    // The entry is reached through the toggle tapped above, so the test waits until it is visible
    // as well as present; a tap on a hidden widget would start nothing.
    ASSERT_TRUE(testsupport::waitUntil([this] {
        QWidget *entry = find(QStringLiteral("p123-doc-extract-entry"));
        return entry && entry->isVisible();
    }));
    files->answers.enqueue({writeFile(QStringLiteral("四季度通知.txt"), kFiveLines)});
    click(QStringLiteral("p123-doc-extract-entry"));
    // The entry starts the flow here, not openWith(), so the wait for a loaded sheet is repeated
    // by hand.
    ASSERT_TRUE(testsupport::waitUntil([this] { return sheet() && !sheet()->loading(); }));
    settle();
    click(QStringLiteral("doc-extract-generate"));
    ASSERT_TRUE(waitToast(QStringLiteral("已生成 5 个任务")));
    EXPECT_EQ(tasks().size(), 5);
    EXPECT_NE(nav->findChild<TaskEditSheet *>(), nullptr) << "the edit sheet stays under the flow";
}

TEST_F(DocExtract, Screens)
{
    start(QSize(390, 844));
    for (const bool dark : {false, true}) {
        for (const QSize size : {QSize(390, 844), QSize(1440, 900)}) {
            // Adds the theme to the failure messages of this round; the window size is not part of
            // it.
            SCOPED_TRACE(dark);
            theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue),
                dark ? AppThemeMode::dark : AppThemeMode::light);
            root->resize(size);
            settle();
            DocTaskExtractSheet *s = openWith(writeFile(QStringLiteral("四季度通知.txt"), kFiveLines));
            ASSERT_NE(s, nullptr);
            const QString suffix = QStringLiteral("%1x%2_%3")
                                       .arg(size.width())
                                       .arg(size.height())
                                       .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            shot(QStringLiteral("doc_extract_suggestions_") + suffix);
            QWidget *panel = find(QStringLiteral("doc-extract-sheet"));
            ASSERT_NE(panel, nullptr);
            // The product is cut to a whole number, and one more pixel is allowed so that rounding
            // in the layout does not fail the limit.
            EXPECT_LE(panel->height(), int(size.height() * DocTaskExtractSheet::kMaxHeightFactor) + 1);
            nav->pop();
            ASSERT_TRUE(testsupport::waitUntil([this] { return sheet() == nullptr; }));
            // The error view is taken in the same theme and size, with the sheet opened anew from
            // a file that has a ZIP signature under a text name.
            s = openWith(writeFile(QStringLiteral("伪装.txt"), "PK\x03\x04zip"));
            shot(QStringLiteral("doc_extract_error_") + suffix);
            nav->pop();
            ASSERT_TRUE(testsupport::waitUntil([this] { return sheet() == nullptr; }));
        }
    }
}

} // namespace
