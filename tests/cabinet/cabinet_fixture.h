// The ground of the cabinet screen tests: a real SQLite file, memory preferences, the loopback
// server (for signing in and receiving uploads), a manual clock at Thu 2026-03-05 10:00, scripted
// dialogs and pickers, recorded push requests, the toast sink, and a navigator inside the theme
// and the root scope with the app's route table. The upload service is the real one: it sends
// only while a user is signed in.
#pragma once

#include "app_root/app_routes.h"
#include "core/auth/auth_controller.h"
#include "core/db/app_database.h"
#include "core/db/cabinet_dao.h"
#include "core/db/task_dao.h"
#include "core/network/server_config.h"
#include "design_system/app_theme.h"
#include "design_system/app_toast.h"
#include "design_system/theme_scope.h"
#include "pages/widgets/attachments/attachment_thumb_loader.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"
#include "providers/host_providers.h"
#include "providers/kv_push_providers.h"
#include "providers/upload_providers.h"

#include "platform/async/clock.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/plugins/testing/memory_secure_store.h"
#include "platform/plugins/testing/scripted_file_dialogs.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/completer.h"
#include "platform/ui/navigator.h"
#include "platform/ui/scripted_dialog_service.h"

#include "support/await_task.h"
#include "support/loopback_server.h"
#include "support/test_env.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace cabtest {

inline QDateTime at(int y, int m, int d, int h = 9, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

class RecordingPush : public KvPushRequester
{
public:
    QStringList items;
    void requestKvPush(const QString &item) override { items << item; }
};

// A file picker that answers only when the test says, so a pick can outlive its screen.
class HeldFilePicker final : public plugins::FilePicker
{
public:
    std::optional<ui::Completer<QStringList>> pending;

    QCoro::Task<QStringList> pickFiles(plugins::PickFilesOptions) override
    {
        pending.emplace();
        ui::Completer<QStringList> waiting = *pending;
        co_return co_await waiting;
    }
    QCoro::Task<std::optional<QString>> saveFile(plugins::SaveFileOptions) override { co_return std::nullopt; }
    void answer(QStringList paths)
    {
        if (pending)
            pending->complete(std::move(paths));
    }
};

struct CabinetFixture : ::testing::Test
{
    async::ManualClock clock {at(2026, 3, 5, 10, 0)};
    async::ScopedClock scopedClock {&clock};
    testsupport::LoopbackServer server;
    ScopedServerBaseUrlForTesting origin {server.baseUrl()};
    plugins::MemoryPreferencesStore prefs;
    plugins::MemorySecureStore secure;
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(openAppDatabaseConnection());
    std::shared_ptr<RecordingPush> pushes = std::make_shared<RecordingPush>();
    plugins::PluginRegistry registry;
    std::shared_ptr<plugins::ScriptedFilePicker> files = std::make_shared<plugins::ScriptedFilePicker>();
    std::shared_ptr<plugins::ScriptedImagePicker> images = std::make_shared<plugins::ScriptedImagePicker>();
    std::shared_ptr<HeldFilePicker> held;
    std::shared_ptr<ui::ScriptedDialogService> dialogs = std::make_shared<ui::ScriptedDialogService>();
    AppToast::TestSink toasts;
    std::unique_ptr<state::ProviderScope> scope;
    ThemeScope *theme = nullptr;
    ui::Navigator *nav = nullptr;

    ~CabinetFixture() override
    {
        scope.reset();
        settle();
        AttachmentThumbLoader::instance().waitForDecodesForTesting();
        settle();
        AttachmentThumbLoader::instance().clear();
    }

    void start(QSize size = QSize(390, 844))
    {
        if (held)
            registry.add<plugins::FilePicker>(std::static_pointer_cast<plugins::FilePicker>(held));
        else
            registry.add<plugins::FilePicker>(files);
        registry.add<plugins::ImagePicker>(images);
        std::vector<state::Override> overrides;
        overrides.push_back(dbProvider.overrideWithValue(db.get()));
        overrides.push_back(prefsProvider.overrideWithValue(static_cast<plugins::PreferencesStore *>(&prefs)));
        overrides.push_back(secureStoreProvider.overrideWithValue(static_cast<plugins::SecureStore *>(&secure)));
        overrides.push_back(kvPushRequesterProvider.overrideWithValue(std::shared_ptr<KvPushRequester>(pushes)));
        overrides.push_back(engineContextProvider.overrideWithValue(ui::EngineContext {nullptr, &registry, nullptr}));
        scope = std::make_unique<state::ProviderScope>(std::move(overrides));
        testsupport::await(container().read(tokenStoreProvider)->load());
        theme = new ThemeScope;
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), AppThemeMode::light);
        scope->setContent(theme);
        nav = new ui::Navigator;
        theme->setContent(nav);
        nav->setDialogService(dialogs);
        installAppRoutes(*nav);
        // A first page beneath, so that every page under test can be popped.
        nav->push(new QWidget, {QStringLiteral("/base"), {}});
        scope->resize(size);
        scope->show();
        settle();
    }

    state::ProviderContainer &container() { return scope->container(); }
    TaskDao &dao() { return db->taskDao(); }
    AuthController &auth() { return container().read(authStateProvider.notifier()); }

    void signIn()
    {
        server.createAccount(QStringLiteral("alice"), QStringLiteral("secret1"), {});
        ASSERT_EQ(testsupport::await(auth().login(QStringLiteral("alice"), QStringLiteral("secret1"))), std::nullopt);
        settle();
    }

    static void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
    }

    void push(const QString &route, QVariant argument = {})
    {
        nav->pushNamed(route, argument);
        settle();
    }
    // Pushes a widget as a page of its own.
    template<typename W> W *show(W *page, const QString &route = QStringLiteral("/under-test"))
    {
        nav->push(page, {route, {}});
        settle();
        return page;
    }

    template<typename W = QWidget> W *find(const QString &key) const
    {
        const auto all = scope->findChildren<W *>(key);
        for (W *w : all)
            if (w->isVisible())
                return w;
        return all.isEmpty() ? nullptr : all.first();
    }
    bool shown(const QString &key) const
    {
        QWidget *w = find(key);
        return w && w->isVisible();
    }
    void click(const QString &key)
    {
        QWidget *w = find(key);
        ASSERT_NE(w, nullptr) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    void type(const QString &key, const QString &text)
    {
        auto *field = find<QLineEdit>(key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        field->setFocus();
        field->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Backspace);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QCoreApplication::sendEvent(field, &commit);
        }
        settle();
    }
    bool waitToast(const QString &text) const
    {
        return testsupport::waitUntil([&] { return toasts.messages().contains(text); });
    }

    // A file in the test's folder for the pickers.
    QString imageFile(const QString &name, QSize size = QSize(64, 64))
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QString path = QDir(testsupport::testDir()).filePath(name);
        img.save(path);
        return path;
    }
    QString textFile(const QString &name, const QByteArray &bytes = "hello")
    {
        const QString path = QDir(testsupport::testDir()).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    qint64 addFile(const QString &name, const QString &tags = QStringLiteral("[]"), std::optional<qint64> taskId = {},
        std::optional<qint64> moduleItemId = {}, QDateTime created = {}, const QString &path = {}, bool image = false)
    {
        AttachmentsCompanion row = AttachmentsCompanion::insert(name, path);
        row.tags = tags;
        row.taskId = taskId;
        row.moduleItemId = moduleItemId;
        row.isImage = image;
        if (created.isValid())
            row.createdAt = created;
        return testsupport::await(dao().insertAttachment(row));
    }
    qint64 addTask(const QString &name)
    {
        const TasksCompanion t = TasksCompanion::insert(name, TaskSource::other, at(2026, 3, 5, 9, 0),
            at(2026, 3, 9, 23, 59), TaskStatus::progress, TaskPriority::mid);
        return testsupport::await(dao().insertTask(t));
    }
    qint64 addRecord(WorkModule module, const QString &title)
    {
        ModuleItemsCompanion row;
        row.module = module;
        row.title = title;
        row.date = at(2026, 3, 5, 9, 0);
        row.status = TaskStatus::progress;
        row.detail = QStringLiteral("{}");
        return testsupport::await(dao().insertModuleItem(row));
    }
    QList<Attachment> allFiles() { return testsupport::await(dao().getAllAttachments()); }

    void shot(const QString &name, QWidget *w = nullptr)
    {
        settle(20);
        AttachmentThumbLoader::instance().waitForDecodesForTesting();
        settle(20);
        testsupport::saveScreenshot(w ? w : scope.get(), name);
    }
    void setDark(bool dark)
    {
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue),
            dark ? AppThemeMode::dark : AppThemeMode::light);
        settle(20);
    }
};

} // namespace cabtest
