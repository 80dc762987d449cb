// The document template sheets over a real navigator: the edit sheet's category, red note, checks,
// result and dirty guard; the generate sheet's fields, defaults, preview, dirty guard and the Word
// export written for real (its document.xml read back), cancelled, and failing with its log line.
#include "recycle_fixture.h"

#include "core/logic/documents/docx_error_log.h"
#include "design_system/components/app_text.h"
#include "pages/doc_templates/doc_template_sheets.h"
#include "pages/widgets/task_edit/task_edit_widgets.h"

#include "platform/async/spawn.h"
#include "platform/paths/standard_paths.h"
#include "support/test_files.h"

#include <QPlainTextEdit>


using namespace recycletest;

namespace {

// Opens the real template sheets on a navigator, works them through their keyed widgets, and
// checks the returned template, the toasts, the questions asked and the files written. The edit
// sheet runs in a spawned coroutine that stores its result in a member when it closes, so a test
// clicks first and then waits for that member. Answers to the unsaved-form question and to the
// save dialog are queued before the click that needs them. The fixture's clock stands at
// 2026-03-05 10:00, which is where the dates in default values, file names and log lines come
// from.
DocTemplate tpl(QString name, QString cat, QString body, QString id = QStringLiteral("dt-1"))
{
    return DocTemplate {std::move(id), std::move(name), std::move(cat), std::move(body)};
}

struct TemplateSheets : RecycleFixture
{
    // Two levels are needed: the outer one is empty while the sheet is open, the inner one when it
    // closed without a template. A value left from an earlier sheet would end the next wait at
    // once, so it is reset before reopening.
    std::optional<std::optional<DocTemplate>> edited; // set when the edit sheet has closed

    void openEdit(std::optional<DocTemplate> t, QList<DocTemplate> all)
    {
        dialogs->openForReal(doctemplates::editSheetName, nav);
        // The lambda captures nothing on purpose. Parameters are copied into the coroutine's
        // frame, whereas captures would stay in the lambda object, which is gone once openEdit
        // returns while the sheet is still open.
        auto run = [](TemplateSheets *self, QWidget *ctx, std::optional<DocTemplate> t, QList<DocTemplate> all) -> QCoro::Task<> {
            auto opening = showDocTemplateEditSheet(ctx, std::move(t), std::move(all));
            auto result = co_await std::move(opening);
            self->edited = result;
        };
        // self and the navigator travel as plain pointers, so both have to outlive the open sheet.
        async::spawn(run(this, nav, std::move(t), std::move(all)), QStringLiteral("[test]"));
        ASSERT_TRUE(testsupport::waitUntil([this] { return scope->findChild<DocTemplateEditSheet *>() != nullptr; }));
        settle();
    }
    DocTemplateGenerateSheet *openGenerate(DocTemplate t)
    {
        dialogs->openForReal(doctemplates::generateSheetName, nav);
        async::spawn(showDocTemplateGenerateSheet(nav, std::move(t)), QStringLiteral("[test]"));
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns one. If the sheet does not appear the result is null, which the caller has
        // to check.
        EXPECT_TRUE(testsupport::waitUntil([this] { return scope->findChild<DocTemplateGenerateSheet *>() != nullptr; }));
        settle();
        return scope->findChild<DocTemplateGenerateSheet *>();
    }
    DocTemplateEditSheet *editSheet() const { return scope->findChild<DocTemplateEditSheet *>(); }
    DocTemplateGenerateSheet *generateSheet() const { return scope->findChild<DocTemplateGenerateSheet *>(); }
    // The key belongs to a host widget, and the editor is looked up inside it. The new text
    // replaces the old one completely.
    void typeBody(const QString &key, const QString &text)
    {
        QWidget *host = find(key);
        ASSERT_NE(host, nullptr) << key.toStdString();
        auto *edit = host->findChild<QPlainTextEdit *>();
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->setPlainText(text);
        settle();
    }
    // Counts the questions since the test began, so a test that closes several sheets compares
    // against a running total.
    int guardQuestions() const
    {
        int n = 0;
        for (const auto &r : dialogs->requests())
            n += r.name == QStringLiteral("unsaved-form-dialog");
        return n;
    }
    QString lastToast() const { return toasts.messages().isEmpty() ? QString() : toasts.messages().last(); }
    QString text(const QString &key) const
    {
        auto *t = find<AppText>(key);
        return t ? t->text() : QStringLiteral("<missing>");
    }
    // A log that does not exist reads as an empty string, which is what a test without a failure
    // expects.
    QString errorLog() const
    {
        QFile f(QDir(paths::temporaryDirectory()).filePath(QStringLiteral("docx_err.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

// These are the templates whose names count as taken. The first has the id dt-a, which the editing
// test reuses to show that a template does not clash with itself.
const QList<DocTemplate> kExisting = {
    tpl(QStringLiteral("会议通知"), QStringLiteral("会议"), QStringLiteral("{{标题}}"), QStringLiteral("dt-a")),
    tpl(QStringLiteral("工作要点"), QStringLiteral("要点"), QStringLiteral("{{要点}}"), QStringLiteral("dt-b")),
};

} // namespace

TEST_F(TemplateSheets, ANewTemplateStartsInNoticeAndIsCheckedBeforeItIsHandedBack)
{
    start(QSize(1280, 800));
    openEdit(std::nullopt, kExisting);
    DocTemplateEditSheet *sheet = editSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(text(QStringLiteral("dtedit-title")), QStringLiteral("新建模板"));
    EXPECT_EQ(sheet->category(), QStringLiteral("通知"));
    EXPECT_FALSE(shown(QStringLiteral("dtedit-redhead-note")));
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("dtedit-save"))->text(), QStringLiteral("创建模板"));
    // The card has a maximum width and must not stretch with the 1280 window.
    EXPECT_LE(find(QStringLiteral("dtedit-sheet-card"))->width(), 520);
    EXPECT_FALSE(sheet->isDirty());
    click(QStringLiteral("dtedit-cat-红头文件"));
    settle();
    EXPECT_EQ(sheet->category(), QStringLiteral("红头文件"));
    EXPECT_TRUE(shown(QStringLiteral("dtedit-redhead-note")));
    EXPECT_TRUE(sheet->isDirty()) << "the category is part of the form";
    shot(QStringLiteral("dtedit-new-desktop"));
    scope->resize(390, 844);
    shot(QStringLiteral("dtedit-new-phone"));

    // Each case breaks one rule and satisfies the others, so the toast shows which check answered.
    // 17 characters is one over the limit, the padded 会议通知 clashes only after trimming, and a body
    // of spaces and a line break counts as empty.
    struct Case
    {
        QString name;
        QString body;
        QString message;
    } cases[] = {
        {QStringLiteral("   "), QStringLiteral("{{标题}}"), QStringLiteral("模板名称不能为空")},
        {QString(17, QChar(0x6587)), QStringLiteral("{{标题}}"), QStringLiteral("模板名称限 16 字以内")},
        {QStringLiteral(" 会议通知 "), QStringLiteral("{{标题}}"), QStringLiteral("「会议通知」已存在")},
        {QStringLiteral("例会通知"), QStringLiteral(" \n "), QStringLiteral("正文骨架不能为空（用 {{占位符}} 标注待填处）")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // The same sheet stays open through the loop, so both fields are written each time to
        // clear what the previous case left.
        type(QStringLiteral("dtedit-name"), c.name);
        typeBody(QStringLiteral("dtedit-body"), c.body);
        click(QStringLiteral("dtedit-save"));
        EXPECT_EQ(lastToast(), c.message);
        EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("error_outline"));
        EXPECT_NE(editSheet(), nullptr) << "the sheet stays open";
        EXPECT_FALSE(edited.has_value());
    }

    // 16 characters is the longest name allowed, so this one must pass.
    type(QStringLiteral("dtedit-name"), QString(16, QChar(0x6587)));
    typeBody(QStringLiteral("dtedit-body"), QStringLiteral("{{标题}}\n{{编号}}  "));
    click(QStringLiteral("dtedit-save"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return edited.has_value(); }));
    // The outer value only says that the sheet has closed; the inner one must be there before it
    // is dereferenced.
    ASSERT_TRUE(edited->has_value());
    const DocTemplate &saved = **edited;
    // A new template gets a generated id, so only its prefix can be checked.
    EXPECT_TRUE(saved.id.startsWith(QStringLiteral("dt")));
    EXPECT_EQ(saved.name, QString(16, QChar(0x6587)));
    EXPECT_EQ(saved.cat, QStringLiteral("红头文件"));
    // Trimming serves only to test the body for emptiness; the two trailing spaces are still there
    // in the result.
    EXPECT_EQ(saved.body, QStringLiteral("{{标题}}\n{{编号}}  ")) << "the body as typed";
}

// Saving without a change must return an equal template. The list already holds this name under
// the same id, so the duplicate check has to skip the template being edited, and 公文 must survive
// although no pill offers it.
TEST_F(TemplateSheets, EditingKeepsItsIdItsOwnNameAndAForeignCategory)
{
    start(QSize(390, 844));
    const DocTemplate mine = tpl(QStringLiteral("会议通知"), QStringLiteral("公文"), QStringLiteral("{{标题}}"), QStringLiteral("dt-a"));
    openEdit(mine, kExisting);
    EXPECT_EQ(text(QStringLiteral("dtedit-title")), QStringLiteral("编辑模板"));
    EXPECT_EQ(editSheet()->category(), QStringLiteral("公文")) << "stays chosen while no pill shows it";
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("dtedit-save"))->text(), QStringLiteral("保存修改"));
    shot(QStringLiteral("dtedit-edit-phone"));
    scope->resize(1280, 800);
    shot(QStringLiteral("dtedit-edit-desktop"));
    click(QStringLiteral("dtedit-save"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return edited.has_value(); }));
    ASSERT_TRUE(edited->has_value());
    EXPECT_EQ(**edited, mine);
}

TEST_F(TemplateSheets, LeavingAChangedEditFormAsksFirst)
{
    start(QSize(390, 844));
    openEdit(std::nullopt, kExisting);
    // Untouched: the close icon leaves at once.
    click(QStringLiteral("dtedit-close"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return edited.has_value(); }));
    EXPECT_FALSE(edited->has_value());
    EXPECT_EQ(guardQuestions(), 0);

    edited.reset();
    openEdit(std::nullopt, kExisting);
    type(QStringLiteral("dtedit-name"), QStringLiteral("例会"));
    // The answer false means keep editing. It is queued first, because the question comes up as
    // soon as the close icon is clicked.
    dialogs->answerDialog(QStringLiteral("unsaved-form-dialog"), false);
    click(QStringLiteral("dtedit-close"));
    // That a sheet stays open is not an event to wait for, so the test lets pending work run for a
    // while and then looks.
    settle(20);
    EXPECT_NE(editSheet(), nullptr) << "继续编辑 keeps the sheet";
    // Typed back to what it opened with: clean again.
    type(QStringLiteral("dtedit-name"), QString());
    // Dirty is a comparison with the opening values, not a record of typing, so an emptied name
    // makes the form clean again.
    EXPECT_FALSE(editSheet()->isDirty());
    type(QStringLiteral("dtedit-name"), QStringLiteral("例会"));
    dialogs->answerDialog(QStringLiteral("unsaved-form-dialog"), true);
    click(QStringLiteral("dtedit-close"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return edited.has_value(); }));
    EXPECT_FALSE(edited->has_value()) << "discarding hands nothing back";
    // One question was answered with staying and one with leaving; the untouched close at the
    // start added none.
    EXPECT_EQ(guardQuestions(), 2);
}

TEST_F(TemplateSheets, TheGenerateSheetAsksEachPlaceholderOnceWithDefaultsAndAPreviewThatFollowsTyping)
{
    start(QSize(1280, 800));
    signIn();
    // The default for 单位 comes from the profile, so it must be saved before the sheet opens. The
    // spaces around the name are there to show that the default is trimmed.
    testsupport::await(auth().updateFullProfile(
        QStringLiteral("王五"), QStringLiteral(" 县政府办公室 "), QStringLiteral("科员"), ProfileResume {}));
    // 21 characters is too long to be accepted as a placeholder, so it gets no field and the
    // preview shows it with its braces unchanged.
    const QString longName = QString(21, QChar(0x5B57));
    auto *sheet = openGenerate(tpl(QStringLiteral("会议通知"), QStringLiteral("会议"),
        QStringLiteral("{{标题}}\n{{编号}}\n{{标题}}\n  {{签到表}}  \n落款：{{ 单位 }} {{日期}}\n{{内容}}\n{{") + longName
            + QStringLiteral("}}")));
    ASSERT_NE(sheet, nullptr);
    // Fields follow first appearance: 标题 occurs twice but is asked once, and the spaces inside the
    // braces of 单位 are dropped. 签到表 is left out because it stands for a table, not for a value.
    EXPECT_EQ(sheet->placeholders(),
        (QStringList {QStringLiteral("标题"), QStringLiteral("编号"), QStringLiteral("单位"), QStringLiteral("日期"),
            QStringLiteral("内容")}));
    EXPECT_EQ(text(QStringLiteral("dtgen-title")), QStringLiteral("生成 · 会议通知"));
    EXPECT_EQ(text(QStringLiteral("dtgen-lead")), QStringLiteral("按模板版式导出 Word · 填空后点「导出 Word」"));
    EXPECT_EQ(find(QStringLiteral("dtgen-field-签到表")), nullptr);
    EXPECT_NE(find(QStringLiteral("dtgen-input-内容"))->findChild<QPlainTextEdit *>(), nullptr) << "内容 takes lines";
    EXPECT_NE(find(QStringLiteral("dtgen-input-编号"))->findChild<QLineEdit *>(), nullptr);
    const QMap<QString, QString> values = sheet->values();
    EXPECT_EQ(values.value(QStringLiteral("单位")), QStringLiteral("县政府办公室"));
    EXPECT_EQ(values.value(QStringLiteral("日期")), QStringLiteral("2026年03月05日"));
    EXPECT_EQ(values.value(QStringLiteral("标题")), QString());
    // Prefilled values belong to the starting state, so the defaults for 单位 and 日期 do not make the
    // form dirty.
    EXPECT_FALSE(sheet->isDirty());
    EXPECT_EQ(find(QStringLiteral("dtgen-input-编号"))->findChild<QLineEdit *>()->placeholderText(),
        QStringLiteral("发文字号（如：×政办发〔2026〕12号）"));

    type(QStringLiteral("dtgen-input-标题"), QStringLiteral("关于春季防火的通知"));
    EXPECT_TRUE(sheet->isDirty());
    const QString preview = text(QStringLiteral("dtgen-preview-text"));
    // One input fills both 标题 lines. 编号 and 内容 are still empty and leave blank lines, and the
    // sign-in table appears as a one-line note about its columns and rows.
    EXPECT_EQ(preview, QStringLiteral("关于春季防火的通知\n\n关于春季防火的通知\n── 签到表：序号 / 姓名 / 单位 / 备注 × 15 行（导出 Word "
                                      "生成表格）──\n落款：县政府办公室 2026年03月05日\n\n{{")
            + longName + QStringLiteral("}}"))
        << preview.toStdString();
    shot(QStringLiteral("dtgen-desktop"));
    scope->resize(390, 844);
    shot(QStringLiteral("dtgen-phone"));
    setDark(true);
    shot(QStringLiteral("dtgen-phone-dark"));
    setDark(false);

    // Closing a changed sheet asks; typed back to its start it is clean and closes without asking.
    dialogs->answerDialog(QStringLiteral("unsaved-form-dialog"), false);
    click(QStringLiteral("dtgen-close"));
    settle(20);
    ASSERT_NE(generateSheet(), nullptr);
    type(QStringLiteral("dtgen-input-标题"), QString());
    EXPECT_FALSE(sheet->isDirty());
    click(QStringLiteral("dtgen-close"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return generateSheet() == nullptr; }));
    // Only the first close asked; by the second the title was back to empty and the form was
    // clean.
    EXPECT_EQ(guardQuestions(), 1);
}

TEST_F(TemplateSheets, ExportWritesARealWordFileWithTheFilledValuesAndCloses)
{
    start(QSize(1280, 800));
    auto *sheet = openGenerate(tpl(QStringLiteral("红头/文件"), QStringLiteral("红头文件"),
        QStringLiteral("{{标题}}\n{{编号}}\n{{内容}}\n{{单位}}")));
    EXPECT_EQ(text(QStringLiteral("dtgen-lead")), QStringLiteral("红头版式：文头 / 发文字号 / 红线自动排版，导出 Word 即用"));
    type(QStringLiteral("dtgen-input-标题"), QStringLiteral("关于做好防汛工作的通知"));
    type(QStringLiteral("dtgen-input-编号"), QStringLiteral("县政办发〔2026〕7号"));
    typeBody(QStringLiteral("dtgen-input-内容"), QStringLiteral("第一段。\n第二段。"));
    const QString target = QDir(testsupport::testDir()).filePath(QStringLiteral("out.docx"));
    // The queued path is what the save dialog will return, and the export writes a real file
    // there.
    files->answers.enqueue({target});
    click(QStringLiteral("dtgen-export"));
    ASSERT_TRUE(waitToast(QStringLiteral("已导出：") + target));
    ASSERT_EQ(files->saveRequests.size(), 1);
    // The slash in the template name cannot stand in a file name and becomes an underscore; the
    // day is added after it.
    EXPECT_EQ(files->saveRequests.first().fileName, QStringLiteral("红头_文件_2026-03-05.docx"));
    // A docx file is a zip archive, and the text of the document is in this entry.
    const QString xml = QString::fromUtf8(testsupport::zipEntry(target, "word/document.xml"));
    // The two lines typed into 内容 are looked up one by one, so the check does not depend on how
    // the export separates them.
    for (const char *value : {"关于做好防汛工作的通知", "县政办发〔2026〕7号", "第一段。", "第二段。"})
        EXPECT_TRUE(xml.contains(QString::fromUtf8(value))) << value;
    // 单位 is not typed in this test, yet its braces must be gone as well: an unfilled placeholder
    // is replaced by whatever value it has, even an empty one.
    EXPECT_FALSE(xml.contains(QStringLiteral("{{"))) << "no placeholder is left";
    ASSERT_TRUE(testsupport::waitUntil([this] { return generateSheet() == nullptr; })) << "closed, unasked";
    EXPECT_EQ(guardQuestions(), 0);
    Q_UNUSED(sheet);
    EXPECT_TRUE(errorLog().isEmpty());
}

TEST_F(TemplateSheets, ACancelledSaveKeepsTheSheetAndAFailureIsLoggedAndCut)
{
    start(QSize(390, 844));
    auto *sheet = openGenerate(tpl(QStringLiteral("签到"), QStringLiteral("会议"), QStringLiteral("{{标题}}")));
    // An empty answer is what the picker returns when the user cancels.
    files->answers.enqueue({});
    click(QStringLiteral("dtgen-export"));
    ASSERT_TRUE(waitToast(QStringLiteral("已取消导出")));
    EXPECT_EQ(generateSheet(), sheet);
    // The busy flag has to be cleared on this path too, or the next export click would be ignored.
    EXPECT_FALSE(sheet->busy());

    // A folder that does not exist: the dialog's write fails.
    files->answers.enqueue({QDir(testsupport::testDir()).filePath(QStringLiteral("no/such/dir/out.docx"))});
    click(QStringLiteral("dtgen-export"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return lastToast().startsWith(QStringLiteral("导出失败：")); }));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("error_outline"));
    // The prefix 导出失败： is 5 characters long, and the error text after it is cut at 120.
    EXPECT_LE(lastToast().size(), 5 + 120);
    EXPECT_EQ(generateSheet(), sheet) << "the sheet stays";
    EXPECT_FALSE(sheet->busy());
    const QString log = errorLog();
    ASSERT_FALSE(log.isEmpty());
    // The line opens with the fixture clock's time down to the millisecond, followed by a space.
    EXPECT_TRUE(log.startsWith(QStringLiteral("2026-03-05 10:00:00.000 "))) << log.toStdString();
    EXPECT_TRUE(log.endsWith(QLatin1Char('\n')));
    // One line break means one entry: the cancelled export before it wrote nothing to the log.
    EXPECT_EQ(log.count(QLatin1Char('\n')), 1);
    // Skips the 5 characters of the prefix and takes the next 20, well within the part the toast
    // keeps.
    EXPECT_TRUE(log.contains(lastToast().mid(5, 20))) << "the logged text is the error's";
}

// A save dialog that answers only when the test says.
class HeldSave final : public plugins::FilePicker
{
public:
    // Empty until saveFile is called, so a test can wait for it to learn that the dialog is open.
    std::optional<ui::Completer<std::optional<QString>>> pending;
    int opened = 0;
    QCoro::Task<QStringList> pickFiles(plugins::PickFilesOptions) override { co_return {}; }
    QCoro::Task<std::optional<QString>> saveFile(plugins::SaveFileOptions) override
    {
        ++opened;
        pending.emplace();
        // The coroutine awaits its own copy, which lives in its frame and does not depend on the
        // member staying in place. Completing the member still wakes it, because copies of a
        // completer share one state.
        ui::Completer<std::optional<QString>> waiting = *pending;
        co_return co_await waiting;
    }
};

TEST_F(TemplateSheets, ASecondExportWhileOneRunsDoesNothing)
{
    auto save = std::make_shared<HeldSave>();
    // The held picker is set before start(), so that it is already in place when the app is built.
    customPicker = save;
    start(QSize(390, 844));
    auto *sheet = openGenerate(tpl(QStringLiteral("要点"), QStringLiteral("要点"), QStringLiteral("{{要点}}")));
    click(QStringLiteral("dtgen-export"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return save->pending.has_value(); }));
    // The first export is now suspended inside saveFile, and both the sheet and its button must
    // report that.
    EXPECT_TRUE(sheet->busy());
    EXPECT_TRUE(find<taskedit::SubmitButton>(QStringLiteral("dtgen-export"))->busy());
    shot(QStringLiteral("dtgen-busy-phone"));
    click(QStringLiteral("dtgen-export"));
    // The counter rises on entry to saveFile, so staying at 1 shows that the second click never
    // reached the picker.
    EXPECT_EQ(save->opened, 1) << "no second save dialog";
    // Completing with nothing acts as a cancel. It also lets the suspended export finish, so no
    // coroutine is left waiting when the test ends.
    save->pending->complete(std::nullopt);
    ASSERT_TRUE(waitToast(QStringLiteral("已取消导出")));
    EXPECT_FALSE(sheet->busy());
}
