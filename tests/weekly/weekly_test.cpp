// The weekly-report writer on a real database, at Wednesday 16 December 2026, 15:30: its state, the
// model settings, the input stage, the editor with its Word export, the template dialog and the
// polish flow against the loopback chat endpoint.
#include "design_system/app_theme.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"
#include "pages/weekly/llm_config_dialog.h"
#include "pages/weekly/weekly_polish.h"
#include "pages/weekly/weekly_view.h"
#include "providers/host_providers.h"
#include "providers/llm_providers.h"
#include "providers/weekly_providers.h"

#include "core/local_time.h"
#include "support/await_task.h"
#include "support/loopback_server.h"
#include "support/test_env.h"
#include "support/test_files.h"

#include "core/utils/json_util.h"
#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/channels/binary_messenger.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/plugins/testing/memory_secure_store.h"
#include "platform/plugins/testing/scripted_file_dialogs.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"
#include "platform/ui/scripted_dialog_service.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>


using testsupport::await;

namespace {

// The moment the manual clock starts at. The default week follows from it: Monday the 14th to
// Friday the 18th.
const QDateTime kNow = at(2026, 12, 16, 15, 30);

// Builds a task that counts as material of the day it was assigned. Creation and update times are
// set to that day as well, so no time in the row depends on when the test runs; the due date lies
// three days later.
TasksCompanion task(const QString &name, const QString &category, const QDateTime &assigned)
{
    TasksCompanion c = TasksCompanion::insert(name, TaskSource::oral, assigned, assigned.addDays(3), TaskStatus::progress,
        TaskPriority::mid);
    c.category = category;
    c.createdAt = assigned;
    c.updatedAt = assigned;
    return c;
}

// Opens the weekly page over a real database with scripted file and dialog answers. The provider
// scope holds pointers to the database, stores, messenger and registry, so it is declared after
// them and is destroyed before them.
struct WeeklyFixture : ::testing::Test
{
    async::ManualClock clock {kNow};
    async::ScopedClock useClock {&clock};
    AppDatabase db {openAppDatabaseConnection()};
    plugins::MemoryPreferencesStore prefs;
    plugins::MemorySecureStore secure;
    testsupport::LoopbackServer server;
    channels::BinaryMessenger messenger;
    plugins::PluginRegistry registry;
    // Shared, because the registry and the navigator hold these objects while the test goes on
    // queueing answers and reading the recorded requests.
    std::shared_ptr<plugins::ScriptedFilePicker> files = std::make_shared<plugins::ScriptedFilePicker>();
    std::shared_ptr<ui::ScriptedDialogService> dialogs = std::make_shared<ui::ScriptedDialogService>();
    std::unique_ptr<state::ProviderScope> scope;
    // Set by open(). Tests that only build a provider container do not have a navigator.
    ui::Navigator *nav = nullptr;
    AppToast::TestSink toasts;

    // Each call points at the same database and stores, so a second container made from it sees
    // what the first one saved, while its provider state starts fresh.
    std::vector<state::Override> overrides()
    {
        return {dbProvider.overrideWithValue(&db), prefsProvider.overrideWithValue(&prefs),
            secureStoreProvider.overrideWithValue(static_cast<plugins::SecureStore *>(&secure)),
            engineContextProvider.overrideWithValue(ui::EngineContext {&messenger, &registry, nullptr})};
    }
    // Builds the widget tree from the outside in: provider scope, theme, navigator, pages. It
    // returns once the generate button exists, so a test can tap right away.
    WeeklyView *open(QSize size = QSize(1280, 800), bool dark = false)
    {
        // The picker is registered before the scope and the page exist, so the export finds it.
        registry.add<plugins::FilePicker>(files);
        scope = std::make_unique<state::ProviderScope>(overrides());
        // The key is loaded before the first widget is built, so the model settings are complete
        // when the page reads them.
        await(scope->container().read(llmKeyStoreProvider)->load());
        auto *theme = new ThemeScope;
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue),
            dark ? AppThemeMode::dark : AppThemeMode::light);
        nav = new ui::Navigator;
        nav->setDialogService(dialogs);
        // The dialogs named here open as real widgets in the navigator. Others, such as the
        // unsaved-changes question, are answered by the script.
        for (const char *name : {"weekly-template-dialog", "polish-scope-sheet", "polish-result-sheet", "llm-config-dialog",
                 "polish-guide-dialog"})
            dialogs->openForReal(QString::fromLatin1(name), nav);
        theme->setContent(nav);
        scope->setContent(theme);
        // An empty page lies below the weekly one, so leaving the route has somewhere to go.
        auto *page = new WeeklyPage;
        (void)nav->push(new QWidget, {QStringLiteral("/"), {}});
        (void)nav->push(page, {QStringLiteral("/weekly"), {}});
        // The size comes before showing, so the first layout is already the one for a phone or a
        // desktop.
        scope->resize(size);
        scope->show();
        // The result is not checked here; without the button the first tap() on it fails and names
        // the key.
        testsupport::waitUntil([&] { return find(QStringLiteral("weekly-generate-btn")) != nullptr; });
        return page->view();
    }
    state::ProviderContainer &c() { return scope->container(); }
    // Searches the tree by object name and also finds hidden widgets, so a test about visibility
    // has to ask isVisible() as well. Null means that no such widget of this type exists.
    template<class W = QWidget> W *find(const QString &key) const { return scope->findChild<W *>(key); }
    QString textOf(const QString &key) const
    {
        auto *t = find<AppText>(key);
        return t ? t->text() : QStringLiteral("<none>");
    }
    // Clicks the centre and then runs the event loop for 5 ms, so queued work can start. A failed
    // assertion leaves only this helper; the test itself continues.
    void tap(const QString &key)
    {
        auto *w = find(key);
        ASSERT_NE(w, nullptr) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QTest::qWait(5);
    }
    // Points the model settings at the loopback server. The key stays empty, since an address and
    // a model name are enough to make a request.
    void configureModel()
    {
        c().read(llmConfigProvider.notifier()).save({server.baseUrl().toString() + QStringLiteral("/v1"), {}, QStringLiteral("m")});
    }
};

} // namespace

// ---- state --------------------------------------------------------------------------------------

TEST_F(WeeklyFixture, RangeCategoriesAndTemplateState)
{
    // State tests need no window: a bare container over the same overrides is enough.
    state::ProviderContainer s(overrides());
    // Nothing was chosen yet, so the range is the working week around Wednesday the 16th.
    EXPECT_EQ(s.read(weeklyRangeProvider), WeeklyRange(at(2026, 12, 14), at(2026, 12, 18)));
    // The ends come in the wrong order and with times. They are swapped and cut to whole days,
    // giving the 14th to the 15th.
    s.read(weeklyRangeProvider.notifier()).set(at(2026, 12, 15, 9, 30), at(2026, 12, 14, 18, 0));
    EXPECT_EQ(s.read(weeklyRangeProvider), WeeklyRange(at(2026, 12, 14), at(2026, 12, 15)));

    const QStringList options {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("公文")};
    // An empty choice stands for all categories. A choice naming only categories that no longer
    // exist gives an empty list and does not fall back to all of them.
    EXPECT_EQ(effectiveWeeklyCats(options, {QStringLiteral("会议")}), QStringList {QStringLiteral("会议")});
    EXPECT_EQ(effectiveWeeklyCats(options, {}), options);
    EXPECT_TRUE(effectiveWeeklyCats(options, {QStringLiteral("旧类目")}).isEmpty());

    (void)prefs.setString(QString::fromLatin1(weeklyTemplatePrefKey), QStringLiteral("{}"));
    // A new container reads the stored text afresh. "{}" is valid JSON but not a usable template,
    // so the default is shown and the stored text is not overwritten.
    state::ProviderContainer stored(overrides());
    EXPECT_EQ(stored.read(weeklyTemplateProvider), defaultWeeklyTemplate());
    EXPECT_EQ(prefs.getString(QString::fromLatin1(weeklyTemplatePrefKey)), QStringLiteral("{}")) << "left alone";
    // The refusal comes back as the message the user sees; a template needs at least one section.
    EXPECT_EQ(stored.read(weeklyTemplateProvider.notifier()).importFromText(QStringLiteral(R"({"name":"x","sections":[]})")),
        QStringLiteral("sections 不能为空"));
    // Restoring writes the default out in full, in place of the unusable text, and does not remove
    // the entry.
    stored.read(weeklyTemplateProvider.notifier()).restoreDefault();
    EXPECT_EQ(prefs.getString(QString::fromLatin1(weeklyTemplatePrefKey)), defaultWeeklyTemplate().toJsonText());
    EXPECT_TRUE(defaultWeeklyTemplate().toJsonText().contains(QStringLiteral("\n  \"name\": \"默认周报模板\"")));
}

// A key found inside the plain settings is moved to the secure store and the settings are written
// back without it. The inner block ends the first container, so the second one below starts from
// the stored text alone.
TEST_F(WeeklyFixture, ModelSettingsMoveALegacyKeyAndReadNumbersAsEmpty)
{
    (void)prefs.setString(QStringLiteral("llm_config_v1"), QStringLiteral(R"({"base":"https://x.example/v1","key":"k-1","model":"m"})"));
    {
        state::ProviderContainer s(overrides());
        // The key store has to be loaded before the settings are read, since the two together make
        // up the configuration.
        await(s.read(llmKeyStoreProvider)->load());
        const LlmConfig config = s.read(llmConfigProvider);
        EXPECT_EQ(config.key, QStringLiteral("k-1"));
        EXPECT_TRUE(config.isReady());
        // The move is written in the background, so the event loop runs briefly before the stores
        // are inspected.
        QTest::qWait(5);
        EXPECT_EQ(prefs.getString(QStringLiteral("llm_config_v1")), QStringLiteral(R"({"base":"https://x.example/v1","model":"m"})"));
        EXPECT_EQ(await(secure.read(QStringLiteral("llm_api_key_v1"))), QStringLiteral("k-1"));
        s.read(llmConfigProvider.notifier()).save({QStringLiteral("https://x.example/v1"), {}, QStringLiteral("m")});
        QTest::qWait(5);
        EXPECT_EQ(await(secure.read(QStringLiteral("llm_api_key_v1"))), std::nullopt) << "an empty key removes the entry";
    }
    (void)prefs.setString(QStringLiteral("llm_config_v1"), QStringLiteral(R"({"base":"https://x.example/v1","model":5})"));
    // The model is the number 5 and not a string. It is read as empty, and a configuration without
    // a model is not ready.
    state::ProviderContainer s(overrides());
    EXPECT_FALSE(s.read(llmConfigProvider).isReady());
}

// ---- input and editor ---------------------------------------------------------------------------

TEST_F(WeeklyFixture, ChipsBadgeAndTotalFollowTheChoice)
{
    // Three tasks in three categories, all assigned between Monday and Wednesday, so the default
    // range covers each of them.
    await(db.taskDao().insertTask(task(QStringLiteral("周例会"), QStringLiteral("会议"), at(2026, 12, 15, 9))));
    await(db.taskDao().insertTask(task(QStringLiteral("材料"), QStringLiteral("任务"), at(2026, 12, 14, 9))));
    await(db.taskDao().insertTask(task(QStringLiteral("调研"), QStringLiteral("调研"), at(2026, 12, 16, 9))));
    open();
    // The material is counted asynchronously after the page opens, so the total has to be awaited
    // before anything is compared.
    ASSERT_TRUE(testsupport::waitUntil([&] { return textOf(QStringLiteral("weekly-cat-total")) == QStringLiteral("圈内素材 3 条"); }));
    EXPECT_EQ(textOf(QStringLiteral("weekly-cat-badge")), QStringLiteral("7/7"));
    // A category used by a task must not lead to a second chip with the same name.
    EXPECT_EQ(scope->findChildren<QWidget *>(QStringLiteral("weekly-chip-会议")).size(), 1);
    // One tap takes the category out: the badge goes from 7 to 6 and the total loses the single
    // meeting task, 3 to 2.
    tap(QStringLiteral("weekly-chip-会议"));
    EXPECT_EQ(textOf(QStringLiteral("weekly-cat-badge")), QStringLiteral("6/7"));
    EXPECT_EQ(textOf(QStringLiteral("weekly-cat-total")), QStringLiteral("圈内素材 2 条"));
    EXPECT_FALSE(c().read(weeklyCatFilterProvider).contains(QStringLiteral("会议")));
    // Selecting all brings back the full badge from a partial choice.
    tap(QStringLiteral("weekly-cat-all"));
    EXPECT_EQ(textOf(QStringLiteral("weekly-cat-badge")), QStringLiteral("7/7"));
    // Gives the widgets time to repaint before the picture is taken.
    QTest::qWait(20);
    testsupport::saveScreenshot(scope.get(), QStringLiteral("weekly_input_1280x800_light"));
}

TEST_F(WeeklyFixture, ADraftWithoutMaterialThenEditingExportAndBack)
{
    WeeklyView *view = open(QSize(390, 844));
    // No task was inserted, so there is nothing to preview, yet a draft can still be generated
    // from the template.
    EXPECT_EQ(find(QStringLiteral("weekly-preview-card")), nullptr);
    tap(QStringLiteral("weekly-generate-btn"));
    ASSERT_EQ(view->stage(), WeeklyView::Stage::editor);
    EXPECT_EQ(view->blockTexts().size(), 12);
    EXPECT_FALSE(view->isDirty());
    // The date line in block 1 cannot be removed, while the first heading in block 2 can.
    EXPECT_EQ(find(QStringLiteral("weekly-block-remove-1")), nullptr);
    ASSERT_NE(find(QStringLiteral("weekly-block-remove-2")), nullptr);
    QTest::qWait(20);
    testsupport::saveScreenshot(scope.get(), QStringLiteral("weekly_editor_390x844_light"));

    auto *title = find<QTextEdit>(QStringLiteral("weekly-block-0"));
    // Dirty means that the texts differ from the saved ones, not that a key was pressed, so adding
    // and removing the same letter leads back to clean.
    title->setPlainText(title->toPlainText() + QStringLiteral("x"));
    EXPECT_TRUE(view->isDirty());
    title->setPlainText(title->toPlainText().chopped(1));
    EXPECT_FALSE(view->isDirty()) << "typed and deleted again";
    view->addBodyBlock();
    EXPECT_TRUE(view->isDirty());
    // A new paragraph is not empty: it starts with the two ideographic spaces of a body indent.
    EXPECT_EQ(view->blockTexts().last(), QStringLiteral("\u3000\u3000"));

    // A cancelled export keeps the changes; a saved one makes the draft clean.
    files->answers.enqueue({});
    tap(QStringLiteral("weekly-export-btn"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return toasts.messages().contains(QStringLiteral("已取消导出")); }));
    EXPECT_TRUE(view->isDirty());
    // The title is blanked before the second export. The export still goes through, and the
    // document checked below still contains the summary text.
    find<QTextEdit>(QStringLiteral("weekly-block-0"))->setPlainText(QStringLiteral("  "));
    const QString path = testsupport::testDir() + QStringLiteral("/w.docx");
    files->answers.enqueue({path});
    tap(QStringLiteral("weekly-export-btn"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return toasts.messages().contains(QStringLiteral("已导出：") + path); }));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("check"));
    // The suggested name comes from the chosen range, with the year only in the first date.
    EXPECT_EQ(files->saveRequests.last().fileName, QStringLiteral("周报_2026-12-14_12-18.docx"));
    // A .docx file is a zip archive, and its main text is in word/document.xml, so the entry is
    // read without a word processor.
    EXPECT_TRUE(QString::fromUtf8(testsupport::zipEntry(path, "word/document.xml")).contains(QStringLiteral("工作梳理汇总")));
    EXPECT_FALSE(view->isDirty());
    tap(QStringLiteral("weekly-back-input"));
    EXPECT_EQ(view->stage(), WeeklyView::Stage::input) << "a clean draft goes back without asking";
}

TEST_F(WeeklyFixture, GoingBackWithChangesAsksFirst)
{
    WeeklyView *view = open();
    tap(QStringLiteral("weekly-generate-btn"));
    view->addBodyBlock();
    // Both kinds of question are answered with no, so the test holds whichever of them the page
    // uses.
    dialogs->answerDialog(QStringLiteral("unsaved-form-dialog"), false);
    dialogs->answerConfirm(false);
    const int before = static_cast<int>(dialogs->requests().size());
    tap(QStringLiteral("weekly-back-input"));
    QTest::qWait(10);
    // The count was taken before the tap because opening the page may already have recorded
    // requests.
    EXPECT_GT(dialogs->requests().size(), before) << "the unsaved-changes dialog was asked";
    // The refusal leaves the stage unchanged, so the added block is still there.
    EXPECT_EQ(view->stage(), WeeklyView::Stage::editor);
}

TEST_F(WeeklyFixture, TheTemplateDialogSavesRefusesAndCopies)
{
    open();
    tap(QStringLiteral("weekly-template-btn"));
    auto *field = find<QPlainTextEdit>(QStringLiteral("weekly-template-field"));
    ASSERT_NE(field, nullptr);
    QTest::qWait(20);
    testsupport::saveScreenshot(scope.get(), QStringLiteral("weekly_template_dialog_1280x800_light"));
    field->setPlainText(QStringLiteral(R"({"name":"x","sections":[]})"));
    // Copying takes the field as it stands, even when the text would be refused on saving.
    tap(QStringLiteral("weekly-template-copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral(R"({"name":"x","sections":[]})"));
    tap(QStringLiteral("weekly-template-save"));
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("sections 不能为空"));
    // A refused save keeps the dialog and its text, so the user can correct it.
    EXPECT_TRUE(nav->hasModal());
    // A valid text closes the dialog, replaces the template in the provider and updates the
    // section count on the page.
    field->setPlainText(QStringLiteral(R"({"name":"简版","sections":[{"heading":"一、概述","source":"summary","prompt":""}]})"));
    tap(QStringLiteral("weekly-template-save"));
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("模板已保存并生效"));
    EXPECT_FALSE(nav->hasModal());
    EXPECT_EQ(c().read(weeklyTemplateProvider).name, QStringLiteral("简版"));
    EXPECT_EQ(textOf(QStringLiteral("weekly-template-sections")), QStringLiteral("1 节 · JSON 可编辑"));
}

// ---- polish and model dialog ---------------------------------------------------------------------

TEST_F(WeeklyFixture, WithoutAModelThePolishOpensTheGuide)
{
    open();
    tap(QStringLiteral("weekly-generate-btn"));
    tap(QStringLiteral("weekly-polish-btn"));
    // With no model configured the guide opens in place of the scope choice, and its button leads
    // straight to the model dialog.
    EXPECT_NE(find(QStringLiteral("polish-guide-config-btn")), nullptr);
    EXPECT_EQ(find(QStringLiteral("polish-scope-whole")), nullptr);
    tap(QStringLiteral("polish-guide-config-btn"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("llm-config-url-field")) != nullptr; }));
    tap(QStringLiteral("llm-config-test-btn"));
    // Empty fields are caught before sending, which the server confirms by having received
    // nothing.
    EXPECT_EQ(textOf(QStringLiteral("llm-config-test-result")), QStringLiteral("✗ 请先填写 API 地址和模型名"));
    EXPECT_FALSE(server.lastRequest(QStringLiteral("/v1")).has_value());
    // The test uses the text in the fields, not the saved settings: it succeeds before anything
    // was stored.
    find<QLineEdit>(QStringLiteral("llm-config-url-field"))->setText(server.baseUrl().toString() + QStringLiteral("/v1"));
    find<QLineEdit>(QStringLiteral("llm-config-model-field"))->setText(QStringLiteral("  m1  "));
    tap(QStringLiteral("llm-config-test-btn"));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return textOf(QStringLiteral("llm-config-test-result")) == QStringLiteral("✓ 连接成功，模型正常回复"); }));
    QTest::qWait(10);
    testsupport::saveScreenshot(scope.get(), QStringLiteral("llm_config_dialog_1280x800_light"));
    tap(QStringLiteral("llm-config-save-btn"));
    // The blanks around the name are removed on saving.
    EXPECT_EQ(c().read(llmConfigProvider).model, QStringLiteral("m1"));
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("模型配置已保存（仅存本机）"));
}

TEST_F(WeeklyFixture, PolishingABlockComparesAndAdoptsWithOneIndent)
{
    WeeklyView *view = open();
    configureModel();
    tap(QStringLiteral("weekly-generate-btn"));
    // The first paragraph is looked up by kind. The title and the date line come before it, so its
    // index is at least 2.
    const int body = static_cast<int>(view->blockKinds().indexOf(GovBlockKind::body));
    ASSERT_GE(body, 2);
    // The reply starts with four ideographic spaces, twice the normal indent, so the adopted text
    // below shows that surplus indents are dropped and exactly one is put back.
    server.setChatContent(QStringLiteral("\u3000\u3000\u3000\u3000规范后的段落。"));
    tap(QStringLiteral("weekly-polish-btn"));
    ASSERT_NE(find(QStringLiteral("polish-scope-whole")), nullptr);
    EXPECT_EQ(find(QStringLiteral("polish-scope-selection")), nullptr) << "no focused selection";
    QTest::qWait(10);
    testsupport::saveScreenshot(scope.get(), QStringLiteral("weekly_polish_scope_1280x800_light"));
    // The tile's key ends in the block's index, the same number that the editor field uses.
    tap(QStringLiteral("polish-scope-block-%1").arg(body));
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("polish-adopt-btn")) != nullptr; }));
    const auto sent = server.lastRequest(QStringLiteral("/v1"));
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(QString::fromUtf8(sent->body).contains(QStringLiteral("你是机关公文写作助手")));
    QTest::qWait(10);
    testsupport::saveScreenshot(scope.get(), QStringLiteral("weekly_polish_compare_1280x800_light"));
    tap(QStringLiteral("polish-adopt-btn"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->blockTexts().value(body) == QStringLiteral("\u3000\u3000规范后的段落。"); }));
    EXPECT_TRUE(view->isDirty());
    EXPECT_TRUE(toasts.messages().contains(QStringLiteral("润色稿已落稿")));
}

TEST_F(WeeklyFixture, AnEmptySelectionFailsWithoutARequest)
{
    WeeklyView *view = open();
    configureModel();
    tap(QStringLiteral("weekly-generate-btn"));
    const int body = static_cast<int>(view->blockKinds().indexOf(GovBlockKind::body));
    auto *field = find<QTextEdit>(QStringLiteral("weekly-block-%1").arg(body));
    // Two ideographic spaces, three ordinary blanks, then the text. Positions 2 to 5 cover only
    // the blanks: a selection for the editor, but nothing once trimmed.
    field->setPlainText(QStringLiteral("\u3000\u3000   正文"));
    // Only a selection in the focused field is offered as a scope, so the focus has to be set.
    field->setFocus();
    QTextCursor cursor = field->textCursor();
    // The first call places both ends of the selection, the second moves only the caret and leaves
    // the anchor at 2.
    cursor.setPosition(2);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    field->setTextCursor(cursor);
    QTest::qWait(5);
    tap(QStringLiteral("weekly-polish-btn"));
    tap(QStringLiteral("polish-scope-selection"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("polish-error")) != nullptr; }));
    EXPECT_EQ(textOf(QStringLiteral("polish-error")), QStringLiteral("选中内容为空，请重新选择"));
    // The empty passage is refused on the client, so the model is not asked.
    EXPECT_FALSE(server.lastRequest(QStringLiteral("/v1")).has_value());
}

TEST(WeeklyPolish, PreviewsAndKindLabels)
{
    // Line breaks and runs of blanks shrink to one blank, and the ends are trimmed. Longer text
    // keeps 24 characters before the ellipsis, as the 30 letters in the next check show.
    EXPECT_EQ(polishPreviewOf(QStringLiteral("  a \n b  ")), QStringLiteral("「a b」"));
    EXPECT_EQ(polishPreviewOf(QString(30, QLatin1Char('x'))), QStringLiteral("「") + QString(24, QLatin1Char('x')) + QStringLiteral("…」"));
    EXPECT_EQ(polishKindLabel(QStringLiteral("dateLine")), QStringLiteral("日期行"));
    // An unknown kind is not an error; it gets the general word for a paragraph.
    EXPECT_EQ(polishKindLabel(QStringLiteral("?")), QStringLiteral("段落"));
}

// ---- polish, one table per scope ------------------------------------------------------------------

namespace {

// The whole instruction is written out again here, so any change to the wording the client sends
// fails these tests until this copy changes too.
const QString kPassagePrompt = QStringLiteral(
    "你是机关公文写作助手。用户给你一段工作周报文字，请润色：保持原意与全部事实不变，不改动数字、日期、人名、单位名、事项顺序；"
    "把口语化、松散的表达改写为准确、凝练、规范的公文书面语；保持原有段落结构，不新增、不删减、不合并段落。"
    "只输出润色后的文字本身，不要任何解释、说明或前后缀。");
// The document form is the passage form plus the rule about marker lines. Those markers are what
// lets the reply be split back into blocks.
const QString kDocumentPrompt = kPassagePrompt
    + QStringLiteral("文本中形如「<<<BLOCK 类型>>>」的行是结构标记，必须原样保留在原位置（一个不多、一个不少、一字不改），"
                     "你只润色两个标记行之间的内容。");
const QString kIndent2 = QStringLiteral("\u3000\u3000");
// Follows each structure error, because polishing one block needs no markers and cannot fail that
// way.
const QString kBlockHint = QStringLiteral("\n建议改用「润色此段」逐段处理。");

// Starts every test in the editor with a configured model and an unedited draft made without
// material.
struct PolishFixture : WeeklyFixture
{
    WeeklyView *view = nullptr;

    void SetUp() override
    {
        view = open();
        configureModel();
        tap(QStringLiteral("weekly-generate-btn"));
        // The block numbers used below rely on this layout: 2 is the first heading, 3 and 5 are
        // paragraphs.
        ASSERT_EQ(view->blockTexts().size(), 12);
    }
    // Looks the field up each time, so a test does not hold on to an editor that may have been
    // rebuilt. It can be null for a block without one.
    QTextEdit *field(int i) const { return find<QTextEdit>(QStringLiteral("weekly-block-%1").arg(i)); }
    // A fresh draft for the next case, as "重选" and generating again would give.
    void freshDraft()
    {
        // Generating directly skips the way back through the input stage. Requests and toasts are
        // cleared as well, so counts and messages belong to the current case alone.
        view->generateDraft();
        server.clearRequests();
        toasts.clear();
        QTest::qWait(5);
    }
    // Gives a null Json when no request was made. The two readers below expect a string in it, so
    // call them only after a run has reached the server.
    Json sentMessages() const
    {
        const auto sent = server.lastRequest(QStringLiteral("/v1"));
        return sent ? sent->json()["messages"] : Json();
    }
    // The first message carries the instructions, the second the text to polish.
    QString sentSystem() const { return jsonutil::toQ(sentMessages()[0]["content"].get<std::string>()); }
    QString sentUser() const { return jsonutil::toQ(sentMessages()[1]["content"].get<std::string>()); }
    // Runs the flow with the scope tile's key and waits for the comparison or the error.
    void polish(const QString &scopeKey)
    {
        // The sheet offers only scopes that fit the draft and the selection, so a selection has to
        // be made before this call.
        tap(QStringLiteral("weekly-polish-btn"));
        ASSERT_NE(find(scopeKey), nullptr) << scopeKey.toStdString();
        tap(scopeKey);
        // Either widget ends the loading state. Waiting for both kinds lets the caller report a
        // wrong outcome instead of running into the time limit.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return find(QStringLiteral("polish-adopt-btn")) != nullptr || find(QStringLiteral("polish-error")) != nullptr; }));
    }
    // The text is set first, because replacing it resets the cursor and would lose the selection.
    // The positions count characters, with the end exclusive.
    void select(int block, const QString &text, int start, int end)
    {
        QTextEdit *f = field(block);
        ASSERT_NE(f, nullptr);
        f->setPlainText(text);
        f->setFocus();
        QTextCursor cursor = f->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        f->setTextCursor(cursor);
        QTest::qWait(5);
    }
};

} // namespace

TEST_F(PolishFixture, ASelectionSendsThePassageAndAdoptsItWithTheCaretAfterIt)
{
    struct Case
    {
        const char *name;
        QString text;
        int start;
        int end;
        QString reply;
        QString user; // what the model receives
        QString after; // the reply as the client hands it over (trimmed)
        QString adopted; // the block's text afterwards
        int caret;
    };
    // The caret ends up at the start of the insertion plus its length. In the first case this is
    // the 2 indent characters plus 11, so 13; in the second 4 + 3 = 7; in the third one indent
    // character stays in front, and 1 + 2 = 3.
    const Case cases[] = {
        {"from the first character, indent included: one indent back", kIndent2 + QStringLiteral("本周完成材料报送。"), 0, 11,
            QStringLiteral("\u3000\u3000\u3000\u3000本周按期完成材料报送。"), QStringLiteral("本周完成材料报送。"),
            QStringLiteral("本周按期完成材料报送。"), kIndent2 + QStringLiteral("本周按期完成材料报送。"), 13},
        {"a passage in the middle: only it is replaced", kIndent2 + QStringLiteral("甲乙丙丁戊"), 4, 6, QStringLiteral("丙丁改"),
            QStringLiteral("丙丁"), QStringLiteral("丙丁改"), kIndent2 + QStringLiteral("甲乙丙丁改戊"), 7},
        {"not from the start: no indent is put back", kIndent2 + QStringLiteral("正文"), 1, 4, kIndent2 + QStringLiteral("新文"),
            QStringLiteral("正文"), QStringLiteral("新文"), QStringLiteral("\u3000新文"), 3},
    };
    const int body = 3;
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        // The fresh draft comes before the reply and the selection, since generating replaces the
        // texts of all blocks.
        freshDraft();
        server.setChatContent(t.reply);
        select(body, t.text, t.start, t.end);
        polish(QStringLiteral("polish-scope-selection"));
        // The count starts from zero in each case, so a second hidden request would show here.
        EXPECT_EQ(server.requestCount(QStringLiteral("/v1")), 1) << "one request per run";
        EXPECT_EQ(sentSystem(), kPassagePrompt);
        EXPECT_EQ(sentUser(), t.user);
        EXPECT_EQ(textOf(QStringLiteral("polish-result-title")), QStringLiteral("选中片段 · 前后对照"));
        // The left pane shows exactly what was sent, without the indent, and not the raw
        // selection.
        EXPECT_EQ(textOf(QStringLiteral("polish-compare-0-before")), t.user);
        EXPECT_EQ(textOf(QStringLiteral("polish-compare-0-after")), t.after);
        EXPECT_EQ(view->blockTexts().value(body), t.text) << "nothing changes before adopting";
        tap(QStringLiteral("polish-adopt-btn"));
        // The sheet closes only after the text has been taken over, so the editor is checked after
        // that.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !nav->hasModal(); }));
        EXPECT_EQ(view->blockTexts().value(body), t.adopted);
        ASSERT_NE(field(body), nullptr);
        // The view's own list and the visible field are checked separately, as they could drift
        // apart.
        EXPECT_EQ(field(body)->toPlainText(), t.adopted);
        EXPECT_EQ(field(body)->textCursor().position(), t.caret);
        // The caret stands behind the new passage and nothing is selected, so the next key press
        // does not replace it.
        EXPECT_FALSE(field(body)->textCursor().hasSelection());
        EXPECT_TRUE(view->isDirty());
        ASSERT_FALSE(toasts.shown().isEmpty());
        EXPECT_EQ(toasts.shown().last().message, QStringLiteral("润色稿已落稿"));
        EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("check"));
    }
}

TEST_F(PolishFixture, ABlockIsSentWithoutItsIndentAndGetsExactlyOneBack)
{
    struct Case
    {
        const char *name;
        int block;
        QString reply;
        QString user;
        QString after; // the comparison's polished pane
        QString adopted;
    };
    // The indent depends on the block's kind, not on the reply: with none or with two in the reply
    // a paragraph ends up with one, and a heading ends up with none.
    const Case cases[] = {
        {"a body reply without indent", 3, QStringLiteral("本期无相关工作记录。"), QStringLiteral("（本期无相关记录）"),
            QStringLiteral("本期无相关工作记录。"), kIndent2 + QStringLiteral("本期无相关工作记录。")},
        {"a body reply with two indents", 5, QStringLiteral("\u3000\u3000\u3000\u3000按期推进。"), QStringLiteral("（本期无相关记录）"),
            QStringLiteral("按期推进。"), kIndent2 + QStringLiteral("按期推进。")},
        {"a heading gets no indent", 2, QStringLiteral("\u3000\u3000一、本周工作综述"), QStringLiteral("一、本周工作概述"),
            QStringLiteral("一、本周工作综述"), QStringLiteral("一、本周工作综述")},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        freshDraft();
        server.setChatContent(t.reply);
        polish(QStringLiteral("polish-scope-block-%1").arg(t.block));
        EXPECT_EQ(server.requestCount(QStringLiteral("/v1")), 1);
        EXPECT_EQ(sentSystem(), kPassagePrompt);
        // The paragraph in the editor starts with an indent, but the model receives only the
        // words.
        EXPECT_EQ(sentUser(), t.user);
        EXPECT_EQ(textOf(QStringLiteral("polish-result-title")), QStringLiteral("润色此段 · 前后对照"));
        EXPECT_EQ(textOf(QStringLiteral("polish-compare-0-before")), t.user);
        EXPECT_EQ(textOf(QStringLiteral("polish-compare-0-after")), t.after);
        tap(QStringLiteral("polish-adopt-btn"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !nav->hasModal(); }));
        EXPECT_EQ(view->blockTexts().value(t.block), t.adopted);
        ASSERT_NE(field(t.block), nullptr);
        EXPECT_EQ(field(t.block)->toPlainText(), t.adopted);
        EXPECT_FALSE(field(t.block)->textCursor().hasSelection());
    }
}

TEST_F(PolishFixture, TheWholeDocumentTravelsWithMarkersAndAFormatErrorSuggestsBlocks)
{
    // The draft without material: title, date line, five headings each with one paragraph.
    const QStringList headings {QStringLiteral("一、本周工作概述"), QStringLiteral("二、重点工作进展"),
        QStringLiteral("三、会议与协调"), QStringLiteral("四、文件流转"), QStringLiteral("五、下周工作计划")};
    const QStringList bodies {QStringLiteral("（本期无相关记录）"), QStringLiteral("（本期无相关记录）"),
        QStringLiteral("（本期无相关记录）"), QStringLiteral("（本期无相关记录）"), QStringLiteral("（待补充）")};
    // Builds the marked text as the client sends it, one marker line and one text per block. Even
    // numbers are headings and odd ones paragraphs, both taken at i / 2, so i = 3 is the second
    // paragraph. A count of 9 ends before the last paragraph.
    auto marked = [](const QStringList &h, const QStringList &b, int count) {
        QStringList parts;
        for (int i = 0; i < count; ++i) {
            const QList<std::pair<QString, QString>> pair {{QStringLiteral("h1"), h.value(i / 2)}, {QStringLiteral("body"), b.value(i / 2)}};
            const auto &[kind, text] = pair[i % 2];
            parts << QStringLiteral("<<<BLOCK ") + kind + QStringLiteral(">>>\n") + text;
        }
        return parts.join(QLatin1Char('\n'));
    };
    // The polished paragraphs come back with two indents each, so that adopting has something to
    // reduce.
    QStringList newHeadings, newBodies;
    for (int i = 0; i < 5; ++i) {
        newHeadings << headings[i] + QStringLiteral("（改）");
        newBodies << QStringLiteral("\u3000\u3000\u3000\u3000新正文%1").arg(i);
    }
    struct Case
    {
        const char *name;
        QString reply;
        QString error; // empty: the comparison
    };
    // The last case renames every heading marker. There are still ten blocks, so the count check
    // passes and only the order of kinds gives the error away.
    const Case cases[] = {
        {"the structure kept", marked(newHeadings, newBodies, 10), {}},
        {"one marker dropped", marked(newHeadings, newBodies, 9), QStringLiteral("模型改变了段落结构（9 段 ≠ 原 10 段）") + kBlockHint},
        {"no markers at all", QStringLiteral("润色后的全文"), QStringLiteral("模型未按结构返回（缺少块标记）") + kBlockHint},
        {"a marker renamed", marked(newHeadings, newBodies, 10).replace(QStringLiteral("BLOCK h1"), QStringLiteral("BLOCK x")),
            QStringLiteral("模型改变了段落结构（块顺序错乱）") + kBlockHint},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        freshDraft();
        // Kept as the reference for both endings: unchanged after giving up, and unchanged title
        // and date line after adopting.
        const QStringList before = view->blockTexts();
        server.setChatContent(t.reply);
        // The steps are written out instead of calling polish(), because the tile's accessible
        // name has to be read before the tap closes the choice.
        tap(QStringLiteral("weekly-polish-btn"));
        auto *whole = find<QPushButton>(QStringLiteral("polish-scope-whole"));
        ASSERT_NE(whole, nullptr);
        EXPECT_TRUE(whole->accessibleName().endsWith(QStringLiteral("全部 12 段一起送模型，逐段对照")));
        tap(QStringLiteral("polish-scope-whole"));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return find(QStringLiteral("polish-adopt-btn")) != nullptr || find(QStringLiteral("polish-error")) != nullptr; }));
        EXPECT_EQ(server.requestCount(QStringLiteral("/v1")), 1);
        EXPECT_EQ(sentSystem(), kDocumentPrompt);
        EXPECT_EQ(sentUser(), marked(headings, bodies, 10)) << "title and date line are not sent";
        if (!t.error.isEmpty()) {
            EXPECT_EQ(textOf(QStringLiteral("polish-error")), t.error);
            // A retry is one more request; giving up leaves the editor as it was.
            tap(QStringLiteral("polish-retry-btn"));
            ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount(QStringLiteral("/v1")) == 2; }));
            // The retry gets the same reply from the server, so the error returns, and with it the
            // button for giving up.
            ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("polish-drop-btn")) != nullptr; }));
            tap(QStringLiteral("polish-drop-btn"));
            ASSERT_TRUE(testsupport::waitUntil([&] { return !nav->hasModal(); }));
            EXPECT_EQ(view->blockTexts(), before);
            EXPECT_FALSE(view->isDirty());
            // A failed reply has nothing to adopt, so the rest applies only to the kept structure.
            continue;
        }
        // There is one pair of panes for each block sent, numbered from 0. They leave out the
        // title and date line, so pane 1 belongs to block 3.
        for (int i = 0; i < 10; ++i)
            EXPECT_NE(find(QStringLiteral("polish-compare-%1").arg(i)), nullptr) << i;
        EXPECT_EQ(find(QStringLiteral("polish-compare-10")), nullptr);
        EXPECT_EQ(textOf(QStringLiteral("polish-compare-1-before")), QStringLiteral("（本期无相关记录）"));
        EXPECT_EQ(textOf(QStringLiteral("polish-compare-1-after")), QStringLiteral("新正文0"));
        tap(QStringLiteral("polish-adopt-btn"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !nav->hasModal(); }));
        const QStringList after = view->blockTexts();
        EXPECT_EQ(after.value(0), before.value(0));
        EXPECT_EQ(after.value(1), before.value(1));
        // Headings are at 2, 4 and so on up to 10, each with its paragraph right after it: i = 4
        // gives blocks 10 and 11.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(after.value(2 + 2 * i), newHeadings[i]);
            EXPECT_EQ(after.value(3 + 2 * i), kIndent2 + QStringLiteral("新正文%1").arg(i)) << "exactly one indent";
        }
        for (int i = 0; i < 12; ++i) {
            // Not every block has to have a text field, so the absent ones are passed over.
            if (QTextEdit *f = field(i)) {
                EXPECT_FALSE(f->textCursor().hasSelection()) << i;
            }
        }
        EXPECT_TRUE(view->isDirty());
    }
}

TEST_F(PolishFixture, ClosingTheSheetWhileLoadingDropsTheLateReply)
{
    // The 400 ms delay keeps the reply on its way long enough to close the sheet first.
    testsupport::ServerFault slow;
    slow.delayMs = 400;
    server.addFault(QStringLiteral("/v1"), slow);
    server.setChatContent(QStringLiteral("迟到的回复"));
    const QStringList before = view->blockTexts();
    // polish() would wait for the result, and this test has to act while there is none.
    tap(QStringLiteral("weekly-polish-btn"));
    tap(QStringLiteral("polish-scope-block-3"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("polish-loading")) != nullptr; }));
    EXPECT_EQ(find(QStringLiteral("polish-retry-btn")), nullptr) << "only the close button while loading";
    tap(QStringLiteral("polish-close-btn"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !nav->hasModal(); }));
    // Proves that the request really went out; otherwise the unchanged editor below would show
    // nothing about late replies.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount(QStringLiteral("/v1")) == 1; }));
    // Longer than the server's delay, so the reply has had time to arrive and be dropped.
    QTest::qWait(700);
    EXPECT_EQ(view->blockTexts(), before);
    EXPECT_FALSE(view->isDirty());
    EXPECT_FALSE(toasts.messages().contains(QStringLiteral("润色稿已落稿")));
    EXPECT_FALSE(nav->hasModal());
    EXPECT_EQ(server.requestCount(QStringLiteral("/v1")), 1);
}

// ---- template dialog: clipboard and guard --------------------------------------------------------

TEST_F(WeeklyFixture, TheTemplateDialogPastesAndGuardsThePastedText)
{
    open();
    // The text the dialog opens with. Nothing is stored yet, so it is the default template.
    const QString opening = c().read(weeklyTemplateProvider).toJsonText();
    struct Case
    {
        const char *name;
        QString clipboard;
        QString toast;
        bool replaces;
    };
    // The replacing case has to stay last: the ones before it compare the field with the opening
    // text, which no longer holds after a successful paste.
    const Case cases[] = {
        {"an empty clipboard", QString(), QStringLiteral("剪贴板为空"), false},
        {"a blank clipboard", QStringLiteral("  \n "), QStringLiteral("剪贴板为空"), false},
        {"a template on the clipboard", QStringLiteral(R"({"name":"贴入","sections":[{"heading":"一","source":"manual"}]})"),
            QStringLiteral("已读入剪贴板 JSON，请检查后点「保存生效」"), true},
    };
    tap(QStringLiteral("weekly-template-btn"));
    auto *field = find<QPlainTextEdit>(QStringLiteral("weekly-template-field"));
    ASSERT_NE(field, nullptr);
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        QGuiApplication::clipboard()->setText(t.clipboard);
        tap(QStringLiteral("weekly-template-paste"));
        ASSERT_FALSE(toasts.shown().isEmpty());
        EXPECT_EQ(toasts.shown().last().message, t.toast);
        EXPECT_TRUE(toasts.shown().last().icon.isEmpty()) << "the page's toasts carry no icon";
        EXPECT_EQ(field->toPlainText(), t.replaces ? t.clipboard : opening);
    }
    EXPECT_EQ(prefs.getString(QString::fromLatin1(weeklyTemplatePrefKey)), std::nullopt) << "pasting saves nothing";

    // Pasted but not saved: closing asks; staying keeps the dialog, leaving closes it.
    dialogs->answerDialog(QStringLiteral("unsaved-form-dialog"), false);
    tap(QStringLiteral("weekly-template-close"));
    QTest::qWait(20);
    // The last recorded request is the question itself, which shows that the close button did not
    // leave directly.
    EXPECT_EQ(dialogs->requests().last().name, QStringLiteral("unsaved-form-dialog"));
    EXPECT_TRUE(nav->hasModal());
    EXPECT_NE(find(QStringLiteral("weekly-template-field")), nullptr);
    // The same question is now answered with yes, which discards the pasted text.
    dialogs->answerDialog(QStringLiteral("unsaved-form-dialog"), true);
    tap(QStringLiteral("weekly-template-close"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !nav->hasModal(); }));
    // The provider still has the default, so neither pasting nor leaving applied the template.
    EXPECT_EQ(c().read(weeklyTemplateProvider).name, QStringLiteral("默认周报模板"));

    // Unchanged, it closes at once; "恢复默认" closes with its toast.
    const int asked = static_cast<int>(dialogs->requests().size());
    tap(QStringLiteral("weekly-template-btn"));
    tap(QStringLiteral("weekly-template-close"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !nav->hasModal(); }));
    EXPECT_EQ(dialogs->requests().size(), asked + 1) << "only the template dialog itself";
    tap(QStringLiteral("weekly-template-btn"));
    tap(QStringLiteral("weekly-template-reset"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !nav->hasModal(); }));
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("已恢复默认模板"));
    // Restoring stores the default text, although the entry did not exist before. It equals the
    // opening text because that was the default too.
    EXPECT_EQ(prefs.getString(QString::fromLatin1(weeklyTemplatePrefKey)), opening);
}

// ---- model dialog --------------------------------------------------------------------------------

namespace {

// Opens the model dialog straight over the page instead of going through the settings or the
// polish guide.
struct LlmDialogFixture : WeeklyFixture
{
    void SetUp() override
    {
        open();
        reopen();
    }
    void reopen()
    {
        // The dialog's task is started without being awaited, so the test can go on to work with
        // the open dialog; the wait below is for its first field.
        async::spawn(showLlmConfigDialog(find(QStringLiteral("weekly-view"))), QStringLiteral("[test]"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("llm-config-url-field")) != nullptr; }));
    }
    // Replaces all three fields, so nothing from an earlier case is left in the draft.
    void fill(const QString &url, const QString &key, const QString &model)
    {
        find<QLineEdit>(QStringLiteral("llm-config-url-field"))->setText(url);
        find<QLineEdit>(QStringLiteral("llm-config-key-field"))->setText(key);
        find<QLineEdit>(QStringLiteral("llm-config-model-field"))->setText(model);
    }
    QPushButton *buttonOf(const char *key) const { return find<QPushButton>(QString::fromLatin1(key)); }
};

// Gives a port with no listener. The system picks a free one for the probe, and the number has to
// be read before closing, since a closed server reports 0.
QString unusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QString::number(port);
}

} // namespace

TEST_F(LlmDialogFixture, SavingTrimsTheDraftAndRefusesMissingFields)
{
    struct Case
    {
        const char *name;
        QString url;
        QString model;
        QString toast;
    };
    // Blanks and tabs count as empty. Each case leaves out one required field and fills the
    // others, so the toast must name exactly that one.
    const Case refusals[] = {
        {"no address", QStringLiteral("   "), QStringLiteral("m"), QStringLiteral("API 地址不能为空")},
        {"no model", QStringLiteral("https://x.example/v1"), QStringLiteral(" \t "), QStringLiteral("模型名不能为空")},
    };
    for (const Case &t : refusals) {
        SCOPED_TRACE(t.name);
        fill(t.url, QStringLiteral("k"), t.model);
        tap(QStringLiteral("llm-config-save-btn"));
        ASSERT_FALSE(toasts.shown().isEmpty());
        EXPECT_EQ(toasts.shown().last().message, t.toast);
        EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("error_outline"));
        EXPECT_NE(find(QStringLiteral("llm-config-url-field")), nullptr) << "the dialog stays";
        // A refused save must not store the half that was filled in correctly.
        EXPECT_FALSE(c().read(llmConfigProvider).isReady());
    }
    fill(QStringLiteral("  https://x.example/v1 "), QStringLiteral("  k-1\t"), QStringLiteral(" m1 "));
    tap(QStringLiteral("llm-config-save-btn"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !nav->hasModal(); }));
    const LlmConfig saved = c().read(llmConfigProvider);
    EXPECT_EQ(saved.base, QStringLiteral("https://x.example/v1"));
    EXPECT_EQ(saved.key, QStringLiteral("k-1"));
    EXPECT_EQ(saved.model, QStringLiteral("m1"));
    // The key is written to the secure store in the background, so the loop runs briefly before it
    // is read.
    QTest::qWait(5);
    // The plain settings hold the address and the model but not the key, which goes to the secure
    // store alone.
    EXPECT_EQ(prefs.getString(QStringLiteral("llm_config_v1")), QStringLiteral(R"({"base":"https://x.example/v1","model":"m1"})"));
    EXPECT_EQ(await(secure.read(QStringLiteral("llm_api_key_v1"))), QStringLiteral("k-1"));
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("模型配置已保存（仅存本机）"));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("check"));
}

TEST_F(LlmDialogFixture, AFailedTestShowsTheReasonInline)
{
    // Only the first case reaches this server; the other two use an address that leads elsewhere.
    server.failWith(QStringLiteral("/v1"), 401);
    struct Case
    {
        const char *name;
        QString url;
        QString result;
    };
    // Three different causes: the server answers with a refusal, no connection comes about, and
    // the address has the wrong scheme. Each has its own text, shown in the dialog and not as a
    // toast.
    const Case cases[] = {
        {"a rejected key", server.baseUrl().toString() + QStringLiteral("/v1"), QStringLiteral("✗ API Key 无效或无权限（401/403）")},
        {"nobody listening", QStringLiteral("http://127.0.0.1:") + unusedPort() + QStringLiteral("/v1"),
            QStringLiteral("✗ 连不上模型服务，请检查 API 地址与网络")},
        {"not an http address", QStringLiteral("ftp://x.example/v1"), QStringLiteral("✗ API 地址无效：需以 http(s):// 开头")},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        fill(t.url, QStringLiteral("k"), QStringLiteral("m"));
        tap(QStringLiteral("llm-config-test-btn"));
        // The button is disabled during a test, so its return to enabled marks the end for success
        // and failure alike.
        ASSERT_TRUE(testsupport::waitUntil([&] { return buttonOf("llm-config-test-btn")->isEnabled(); }));
        EXPECT_EQ(textOf(QStringLiteral("llm-config-test-result")), t.result);
        EXPECT_TRUE(find(QStringLiteral("llm-config-test-result"))->isVisible());
        EXPECT_TRUE(nav->hasModal()) << "the dialog stays open";
    }
    EXPECT_FALSE(c().read(llmConfigProvider).isReady()) << "testing saves nothing";
}

TEST_F(LlmDialogFixture, WhileATestRunsOnlyCancelWorksAndALateResultChangesNothing)
{
    // The delay leaves time to look at the dialog while the test is still running.
    testsupport::ServerFault slow;
    slow.delayMs = 400;
    server.addFault(QStringLiteral("/v1"), slow);
    fill(server.baseUrl().toString() + QStringLiteral("/v1"), {}, QStringLiteral("m"));
    tap(QStringLiteral("llm-config-test-btn"));
    // The tap waits only 5 ms, far less than the server's 400, so the running state is still on
    // screen.
    EXPECT_EQ(buttonOf("llm-config-test-btn")->text(), QStringLiteral("测试中…"));
    EXPECT_FALSE(buttonOf("llm-config-test-btn")->isEnabled());
    EXPECT_FALSE(buttonOf("llm-config-save-btn")->isEnabled());
    EXPECT_TRUE(buttonOf("llm-config-cancel-btn")->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("llm-config-test-result"))->isVisible());
    // Qt does not pass clicks to a disabled button, so neither a save nor a refusal may show up.
    tap(QStringLiteral("llm-config-save-btn"));
    EXPECT_TRUE(toasts.shown().isEmpty()) << "a disabled save ignores the tap";
    QTest::qWait(20);
    testsupport::saveScreenshot(scope.get(), QStringLiteral("llm_config_dialog_testing_1280x800_light"));
    tap(QStringLiteral("llm-config-cancel-btn"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !nav->hasModal(); }));
    // The request did reach the server, so the wait after it really covers a late answer: 600 ms
    // against a delay of 400.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount(QStringLiteral("/v1")) == 1; }));
    QTest::qWait(600);
    EXPECT_FALSE(nav->hasModal());
    EXPECT_FALSE(c().read(llmConfigProvider).isReady());
    // A result that arrives after cancelling must not appear in the next dialog either, which also
    // starts with its normal button text.
    reopen();
    EXPECT_FALSE(find(QStringLiteral("llm-config-test-result"))->isVisible()) << "a new dialog shows no result";
    EXPECT_EQ(buttonOf("llm-config-test-btn")->text(), QStringLiteral("测试连接"));
}

// ---- export failure ------------------------------------------------------------------------------

TEST_F(WeeklyFixture, AFailedExportSaysWhyAndKeepsTheDraftUnsaved)
{
    WeeklyView *view = open();
    tap(QStringLiteral("weekly-generate-btn"));
    view->addBodyBlock();
    ASSERT_TRUE(view->isDirty());
    // A folder that does not exist: the write fails after the dialog chose the place.
    files->answers.enqueue({testsupport::testDir() + QStringLiteral("/missing/folder/w.docx")});
    tap(QStringLiteral("weekly-export-btn"));
    // Waits for the prefix only. The reason behind it can differ between systems, so the next
    // check asks just that there is one.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return !toasts.shown().isEmpty() && toasts.shown().last().message.startsWith(QStringLiteral("导出失败："));
    }));
    EXPECT_GT(toasts.shown().last().message.size(), QStringLiteral("导出失败：").size()) << "with the reason";
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("error_outline"));
    EXPECT_TRUE(view->isDirty()) << "the saved texts stay as they were";
    // The next export works again.
    const QString path = testsupport::testDir() + QStringLiteral("/again.docx");
    files->answers.enqueue({path});
    tap(QStringLiteral("weekly-export-btn"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return toasts.messages().contains(QStringLiteral("已导出：") + path); }));
    // Only the successful export makes the draft clean, and the failure before it did not block
    // the button.
    EXPECT_FALSE(view->isDirty());
}

// ---- screens -------------------------------------------------------------------------------------

namespace {

// One window size and colour mode. The suffix goes into the picture names and the test names, for
// example "1280x800_light".
struct ScreenCase
{
    QSize size;
    bool dark;
    QString suffix() const
    {
        return QStringLiteral("%1x%2_%3").arg(size.width()).arg(size.height()).arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    }
};

// Runs one walk through the pages for each size and mode, and saves a picture at each stop.
struct WeeklyScreens : WeeklyFixture, ::testing::WithParamInterface<ScreenCase>
{
    void shot(const QString &what)
    {
        // Gives layout and painting a moment to finish, so that the picture shows the settled
        // page.
        QTest::qWait(30);
        testsupport::saveScreenshot(scope.get(), QStringLiteral("weekly_") + what + QStringLiteral("_") + GetParam().suffix());
    }
    // Fills the week with four tasks and two module items, one meeting and one document. It has to
    // run before open(), which needs only the database and not the window.
    void material()
    {
        const QStringList names {QStringLiteral("起草年度考核工作通知"), QStringLiteral("整理第四季度督办台账"),
            QStringLiteral("筹备全体干部大会并印发会议材料，协调各科室报送汇报提纲"), QStringLiteral("走访基层站所调研")};
        const QStringList cats {QStringLiteral("任务"), QStringLiteral("督办"), QStringLiteral("会议"), QStringLiteral("调研")};
        // One task for each day from Monday the 14th to Thursday the 17th, so all of them lie
        // inside the default range.
        for (int i = 0; i < names.size(); ++i)
            await(db.taskDao().insertTask(task(names[i], cats[i], at(2026, 12, 14 + i, 9))));
        ModuleItemsCompanion meeting = ModuleItemsCompanion::insert(WorkModule::meeting, QStringLiteral("周例会"),
            at(2026, 12, 15, 14, 30), TaskStatus::done);
        // The extra fields of a module item are stored as JSON text in one column, and each kind
        // of item has its own names in it.
        meeting.detail = QStringLiteral(R"({"place":"三楼会议室","receiver":"各科室负责人"})");
        await(db.taskDao().insertModuleItem(meeting));
        ModuleItemsCompanion doc = ModuleItemsCompanion::insert(WorkModule::document, QStringLiteral("关于做好年终总结的通知"),
            at(2026, 12, 16, 10), TaskStatus::done);
        doc.detail = QStringLiteral(R"({"no":"办〔2026〕18号","direction":"收文"})");
        await(db.taskDao().insertModuleItem(doc));
    }
};

} // namespace

TEST_P(WeeklyScreens, EveryStageAndDialog)
{
    const ScreenCase sc = GetParam();
    material();
    WeeklyView *view = open(sc.size, sc.dark);
    // The preview card exists only when there is material, so its arrival shows that the inserted
    // rows were loaded.
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("weekly-preview-card")) != nullptr; }));
    shot(QStringLiteral("input"));
    // The dark run covers only the input and editor stages; the dialogs are pictured in the light
    // runs.
    if (!sc.dark) {
        tap(QStringLiteral("weekly-template-btn"));
        ASSERT_NE(find(QStringLiteral("weekly-template-field")), nullptr);
        shot(QStringLiteral("template_dialog"));
        tap(QStringLiteral("weekly-template-close"));
        // The dialog has to be gone before the next tap, or it would still lie over the page in
        // the next picture.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !nav->hasModal(); }));
    }
    tap(QStringLiteral("weekly-generate-btn"));
    ASSERT_EQ(view->stage(), WeeklyView::Stage::editor);
    shot(QStringLiteral("editor"));
    if (sc.dark)
        return;
    configureModel();
    server.setChatContent(QStringLiteral("本周共办理各类事项 6 项，其中已办结 2 项，其余事项均按计划有序推进。"));
    auto *body = find<QTextEdit>(QStringLiteral("weekly-block-3"));
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTextCursor cursor = body->textCursor();
    // Selects six characters after the indent of the first paragraph, so the scope sheet has a
    // selection to offer in the picture.
    cursor.setPosition(2);
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    body->setTextCursor(cursor);
    tap(QStringLiteral("weekly-polish-btn"));
    ASSERT_NE(find(QStringLiteral("polish-scope-whole")), nullptr);
    shot(QStringLiteral("polish_scope"));
    tap(QStringLiteral("polish-scope-block-3"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("polish-adopt-btn")) != nullptr; }));
    shot(QStringLiteral("polish_compare"));
    // Closes without adopting, so the draft stays as generated.
    tap(QStringLiteral("polish-close-btn"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !nav->hasModal(); }));
    // Started in the background, as the dialog has to stay open for the picture.
    async::spawn(showLlmConfigDialog(view), QStringLiteral("[test]"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("llm-config-url-field")) != nullptr; }));
    shot(QStringLiteral("llm_dialog"));
}

// Two light sizes and one dark one. The test name swaps the "x" for an underscore, giving
// "1280_800_light"; the names have to differ from case to case.
INSTANTIATE_TEST_SUITE_P(Sizes, WeeklyScreens,
    ::testing::Values(ScreenCase {QSize(1280, 800), false}, ScreenCase {QSize(390, 844), false},
        ScreenCase {QSize(1280, 800), true}),
    [](const ::testing::TestParamInfo<ScreenCase> &info) { return info.param.suffix().replace(QLatin1Char('x'), QLatin1Char('_')).toStdString(); });

TEST_F(WeeklyFixture, OnThePhonePageLeavingTheRouteWithChangesAsksFirst)
{
    WeeklyView *view = open(QSize(390, 844));
    tap(QStringLiteral("weekly-generate-btn"));
    view->addBodyBlock();
    // The answer is queued before the route is asked to close, because the question comes up
    // during that step.
    dialogs->answerDialog(QStringLiteral("unsaved-form-dialog"), false);
    (void)nav->maybePop();
    // Gives the page time to ask and to act on the answer; staying produces no change that could
    // be awaited.
    QTest::qWait(20);
    ASSERT_FALSE(dialogs->requests().isEmpty());
    EXPECT_EQ(dialogs->requests().last().name, QStringLiteral("unsaved-form-dialog"));
    EXPECT_NE(qobject_cast<WeeklyPage *>(nav->currentPage()), nullptr) << "继续编辑 keeps the page";
    dialogs->answerDialog(QStringLiteral("unsaved-form-dialog"), true);
    (void)nav->maybePop();
    // Now the answer is yes. The page leaves asynchronously, so the test waits until another page
    // is on top.
    ASSERT_TRUE(testsupport::waitUntil([&] { return qobject_cast<WeeklyPage *>(nav->currentPage()) == nullptr; }));
}
