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

#include "platform/async/clock.h"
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
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <zip.h>

using testsupport::await;

namespace {

const QDateTime kNow = at(2026, 12, 16, 15, 30);

QByteArray zipEntry(const QString &path, const char *entry)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!z)
        return {};
    QByteArray out;
    if (zip_file_t *f = zip_fopen(z, entry, 0)) {
        char buf[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<qsizetype>(n));
        zip_fclose(f);
    }
    zip_close(z);
    return out;
}

TasksCompanion task(const QString &name, const QString &category, const QDateTime &assigned)
{
    TasksCompanion c = TasksCompanion::insert(name, TaskSource::oral, assigned, assigned.addDays(3), TaskStatus::progress,
        TaskPriority::mid);
    c.category = category;
    c.createdAt = assigned;
    c.updatedAt = assigned;
    return c;
}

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
    std::shared_ptr<plugins::ScriptedFilePicker> files = std::make_shared<plugins::ScriptedFilePicker>();
    std::shared_ptr<ui::ScriptedDialogService> dialogs = std::make_shared<ui::ScriptedDialogService>();
    std::unique_ptr<state::ProviderScope> scope;
    ui::Navigator *nav = nullptr;
    AppToast::TestSink toasts;

    std::vector<state::Override> overrides()
    {
        return {dbProvider.overrideWithValue(&db), prefsProvider.overrideWithValue(&prefs),
            secureStoreProvider.overrideWithValue(static_cast<plugins::SecureStore *>(&secure)),
            engineContextProvider.overrideWithValue(ui::EngineContext {&messenger, &registry, nullptr})};
    }
    WeeklyView *open(QSize size = QSize(1280, 800), bool dark = false)
    {
        registry.add<plugins::FilePicker>(files);
        scope = std::make_unique<state::ProviderScope>(overrides());
        await(scope->container().read(llmKeyStoreProvider)->load());
        auto *theme = new ThemeScope;
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue),
            dark ? AppThemeMode::dark : AppThemeMode::light);
        nav = new ui::Navigator;
        nav->setDialogService(dialogs);
        for (const char *name : {"weekly-template-dialog", "polish-scope-sheet", "polish-result-sheet", "llm-config-dialog",
                 "polish-guide-dialog"})
            dialogs->openForReal(QString::fromLatin1(name), nav);
        theme->setContent(nav);
        scope->setContent(theme);
        auto *page = new WeeklyPage;
        (void)nav->push(new QWidget, {QStringLiteral("/"), {}});
        (void)nav->push(page, {QStringLiteral("/weekly"), {}});
        scope->resize(size);
        scope->show();
        testsupport::waitUntil([&] { return find(QStringLiteral("weekly-generate-btn")) != nullptr; });
        return page->view();
    }
    state::ProviderContainer &c() { return scope->container(); }
    template<class W = QWidget> W *find(const QString &key) const { return scope->findChild<W *>(key); }
    QString textOf(const QString &key) const
    {
        auto *t = find<AppText>(key);
        return t ? t->text() : QStringLiteral("<none>");
    }
    void tap(const QString &key)
    {
        auto *w = find(key);
        ASSERT_NE(w, nullptr) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QTest::qWait(5);
    }
    void configureModel()
    {
        c().read(llmConfigProvider.notifier()).save({server.baseUrl().toString() + QStringLiteral("/v1"), {}, QStringLiteral("m")});
    }
};

} // namespace

// ---- state --------------------------------------------------------------------------------------

TEST_F(WeeklyFixture, RangeCategoriesAndTemplateState)
{
    state::ProviderContainer s(overrides());
    EXPECT_EQ(s.read(weeklyRangeProvider), WeeklyRange(at(2026, 12, 14), at(2026, 12, 18)));
    s.read(weeklyRangeProvider.notifier()).set(at(2026, 12, 15, 9, 30), at(2026, 12, 14, 18, 0));
    EXPECT_EQ(s.read(weeklyRangeProvider), WeeklyRange(at(2026, 12, 14), at(2026, 12, 15)));

    const QStringList options {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("公文")};
    EXPECT_EQ(effectiveWeeklyCats(options, {QStringLiteral("会议")}), QStringList {QStringLiteral("会议")});
    EXPECT_EQ(effectiveWeeklyCats(options, {}), options);
    EXPECT_TRUE(effectiveWeeklyCats(options, {QStringLiteral("旧类目")}).isEmpty());

    (void)prefs.setString(QString::fromLatin1(weeklyTemplatePrefKey), QStringLiteral("{}"));
    state::ProviderContainer stored(overrides());
    EXPECT_EQ(stored.read(weeklyTemplateProvider), defaultWeeklyTemplate());
    EXPECT_EQ(prefs.getString(QString::fromLatin1(weeklyTemplatePrefKey)), QStringLiteral("{}")) << "left alone";
    EXPECT_EQ(stored.read(weeklyTemplateProvider.notifier()).importFromText(QStringLiteral(R"({"name":"x","sections":[]})")),
        QStringLiteral("sections 不能为空"));
    stored.read(weeklyTemplateProvider.notifier()).restoreDefault();
    EXPECT_EQ(prefs.getString(QString::fromLatin1(weeklyTemplatePrefKey)), defaultWeeklyTemplate().toJsonText());
    EXPECT_TRUE(defaultWeeklyTemplate().toJsonText().contains(QStringLiteral("\n  \"name\": \"默认周报模板\"")));
}

TEST_F(WeeklyFixture, ModelSettingsMoveALegacyKeyAndReadNumbersAsEmpty)
{
    (void)prefs.setString(QStringLiteral("llm_config_v1"), QStringLiteral(R"({"base":"https://x.example/v1","key":"k-1","model":"m"})"));
    {
        state::ProviderContainer s(overrides());
        await(s.read(llmKeyStoreProvider)->load());
        const LlmConfig config = s.read(llmConfigProvider);
        EXPECT_EQ(config.key, QStringLiteral("k-1"));
        EXPECT_TRUE(config.isReady());
        QTest::qWait(5);
        EXPECT_EQ(prefs.getString(QStringLiteral("llm_config_v1")), QStringLiteral(R"({"base":"https://x.example/v1","model":"m"})"));
        EXPECT_EQ(await(secure.read(QStringLiteral("llm_api_key_v1"))), QStringLiteral("k-1"));
        s.read(llmConfigProvider.notifier()).save({QStringLiteral("https://x.example/v1"), {}, QStringLiteral("m")});
        QTest::qWait(5);
        EXPECT_EQ(await(secure.read(QStringLiteral("llm_api_key_v1"))), std::nullopt) << "an empty key removes the entry";
    }
    (void)prefs.setString(QStringLiteral("llm_config_v1"), QStringLiteral(R"({"base":"https://x.example/v1","model":5})"));
    state::ProviderContainer s(overrides());
    EXPECT_FALSE(s.read(llmConfigProvider).isReady());
}

// ---- input and editor ---------------------------------------------------------------------------

TEST_F(WeeklyFixture, ChipsBadgeAndTotalFollowTheChoice)
{
    await(db.taskDao().insertTask(task(QStringLiteral("周例会"), QStringLiteral("会议"), at(2026, 12, 15, 9))));
    await(db.taskDao().insertTask(task(QStringLiteral("材料"), QStringLiteral("任务"), at(2026, 12, 14, 9))));
    await(db.taskDao().insertTask(task(QStringLiteral("调研"), QStringLiteral("调研"), at(2026, 12, 16, 9))));
    open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return textOf(QStringLiteral("weekly-cat-total")) == QStringLiteral("圈内素材 3 条"); }));
    EXPECT_EQ(textOf(QStringLiteral("weekly-cat-badge")), QStringLiteral("7/7"));
    EXPECT_EQ(scope->findChildren<QWidget *>(QStringLiteral("weekly-chip-会议")).size(), 1);
    tap(QStringLiteral("weekly-chip-会议"));
    EXPECT_EQ(textOf(QStringLiteral("weekly-cat-badge")), QStringLiteral("6/7"));
    EXPECT_EQ(textOf(QStringLiteral("weekly-cat-total")), QStringLiteral("圈内素材 2 条"));
    EXPECT_FALSE(c().read(weeklyCatFilterProvider).contains(QStringLiteral("会议")));
    tap(QStringLiteral("weekly-cat-all"));
    EXPECT_EQ(textOf(QStringLiteral("weekly-cat-badge")), QStringLiteral("7/7"));
    QTest::qWait(20);
    testsupport::saveScreenshot(scope.get(), QStringLiteral("weekly_input_1280x800_light"));
}

TEST_F(WeeklyFixture, ADraftWithoutMaterialThenEditingExportAndBack)
{
    WeeklyView *view = open(QSize(390, 844));
    EXPECT_EQ(find(QStringLiteral("weekly-preview-card")), nullptr);
    tap(QStringLiteral("weekly-generate-btn"));
    ASSERT_EQ(view->stage(), WeeklyView::Stage::editor);
    EXPECT_EQ(view->blockTexts().size(), 12);
    EXPECT_FALSE(view->isDirty());
    EXPECT_EQ(find(QStringLiteral("weekly-block-remove-1")), nullptr);
    ASSERT_NE(find(QStringLiteral("weekly-block-remove-2")), nullptr);
    QTest::qWait(20);
    testsupport::saveScreenshot(scope.get(), QStringLiteral("weekly_editor_390x844_light"));

    auto *title = find<QTextEdit>(QStringLiteral("weekly-block-0"));
    title->setPlainText(title->toPlainText() + QStringLiteral("x"));
    EXPECT_TRUE(view->isDirty());
    title->setPlainText(title->toPlainText().chopped(1));
    EXPECT_FALSE(view->isDirty()) << "typed and deleted again";
    view->addBodyBlock();
    EXPECT_TRUE(view->isDirty());
    EXPECT_EQ(view->blockTexts().last(), QStringLiteral("\u3000\u3000"));

    // A cancelled export keeps the changes; a saved one makes the draft clean.
    files->answers.enqueue({});
    tap(QStringLiteral("weekly-export-btn"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return toasts.messages().contains(QStringLiteral("已取消导出")); }));
    EXPECT_TRUE(view->isDirty());
    find<QTextEdit>(QStringLiteral("weekly-block-0"))->setPlainText(QStringLiteral("  "));
    const QString path = testsupport::testDir() + QStringLiteral("/w.docx");
    files->answers.enqueue({path});
    tap(QStringLiteral("weekly-export-btn"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return toasts.messages().contains(QStringLiteral("已导出：") + path); }));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("check"));
    EXPECT_EQ(files->saveRequests.last().fileName, QStringLiteral("周报_2026-12-14_12-18.docx"));
    EXPECT_TRUE(QString::fromUtf8(zipEntry(path, "word/document.xml")).contains(QStringLiteral("工作梳理汇总")));
    EXPECT_FALSE(view->isDirty());
    tap(QStringLiteral("weekly-back-input"));
    EXPECT_EQ(view->stage(), WeeklyView::Stage::input) << "a clean draft goes back without asking";
}

TEST_F(WeeklyFixture, GoingBackWithChangesAsksFirst)
{
    WeeklyView *view = open();
    tap(QStringLiteral("weekly-generate-btn"));
    view->addBodyBlock();
    dialogs->answerDialog(QStringLiteral("unsaved-form-dialog"), false);
    dialogs->answerConfirm(false);
    const int before = static_cast<int>(dialogs->requests().size());
    tap(QStringLiteral("weekly-back-input"));
    QTest::qWait(10);
    EXPECT_GT(dialogs->requests().size(), before) << "the unsaved-changes dialog was asked";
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
    tap(QStringLiteral("weekly-template-copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral(R"({"name":"x","sections":[]})"));
    tap(QStringLiteral("weekly-template-save"));
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("sections 不能为空"));
    EXPECT_TRUE(nav->hasModal());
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
    EXPECT_NE(find(QStringLiteral("polish-guide-config-btn")), nullptr);
    EXPECT_EQ(find(QStringLiteral("polish-scope-whole")), nullptr);
    tap(QStringLiteral("polish-guide-config-btn"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("llm-config-url-field")) != nullptr; }));
    tap(QStringLiteral("llm-config-test-btn"));
    EXPECT_EQ(textOf(QStringLiteral("llm-config-test-result")), QStringLiteral("✗ 请先填写 API 地址和模型名"));
    EXPECT_FALSE(server.lastRequest(QStringLiteral("/v1")).has_value());
    find<QLineEdit>(QStringLiteral("llm-config-url-field"))->setText(server.baseUrl().toString() + QStringLiteral("/v1"));
    find<QLineEdit>(QStringLiteral("llm-config-model-field"))->setText(QStringLiteral("  m1  "));
    tap(QStringLiteral("llm-config-test-btn"));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return textOf(QStringLiteral("llm-config-test-result")) == QStringLiteral("✓ 连接成功，模型正常回复"); }));
    QTest::qWait(10);
    testsupport::saveScreenshot(scope.get(), QStringLiteral("llm_config_dialog_1280x800_light"));
    tap(QStringLiteral("llm-config-save-btn"));
    EXPECT_EQ(c().read(llmConfigProvider).model, QStringLiteral("m1"));
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("模型配置已保存（仅存本机）"));
}

TEST_F(WeeklyFixture, PolishingABlockComparesAndAdoptsWithOneIndent)
{
    WeeklyView *view = open();
    configureModel();
    tap(QStringLiteral("weekly-generate-btn"));
    const int body = static_cast<int>(view->blockKinds().indexOf(GovBlockKind::body));
    ASSERT_GE(body, 2);
    server.setChatContent(QStringLiteral("\u3000\u3000\u3000\u3000规范后的段落。"));
    tap(QStringLiteral("weekly-polish-btn"));
    ASSERT_NE(find(QStringLiteral("polish-scope-whole")), nullptr);
    EXPECT_EQ(find(QStringLiteral("polish-scope-selection")), nullptr) << "no focused selection";
    QTest::qWait(10);
    testsupport::saveScreenshot(scope.get(), QStringLiteral("weekly_polish_scope_1280x800_light"));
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
    field->setPlainText(QStringLiteral("\u3000\u3000   正文"));
    field->setFocus();
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(2);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    field->setTextCursor(cursor);
    QTest::qWait(5);
    tap(QStringLiteral("weekly-polish-btn"));
    tap(QStringLiteral("polish-scope-selection"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("polish-error")) != nullptr; }));
    EXPECT_EQ(textOf(QStringLiteral("polish-error")), QStringLiteral("选中内容为空，请重新选择"));
    EXPECT_FALSE(server.lastRequest(QStringLiteral("/v1")).has_value());
}

TEST(WeeklyPolish, PreviewsAndKindLabels)
{
    EXPECT_EQ(polishPreviewOf(QStringLiteral("  a \n b  ")), QStringLiteral("「a b」"));
    EXPECT_EQ(polishPreviewOf(QString(30, QLatin1Char('x'))), QStringLiteral("「") + QString(24, QLatin1Char('x')) + QStringLiteral("…」"));
    EXPECT_EQ(polishKindLabel(QStringLiteral("dateLine")), QStringLiteral("日期行"));
    EXPECT_EQ(polishKindLabel(QStringLiteral("?")), QStringLiteral("段落"));
}
