// The ground of the screen tests that build their own root rather than the whole start-up: a real
// SQLite file, memory preferences and credential store, a manual clock, a plugin registry, scripted
// dialogs, the toast sink, and a navigator inside the theme and the root state scope. An area's
// fixture says when its clock stands, adds the roots and the first page of its own and keeps the
// helpers only it needs. AppPageFixture adds the loopback server for signing in, recorded push
// requests, the pickers and the app's route table.
#pragma once

#include "app_root/app_routes.h"
#include "providers/controllers/auth_controller.h"
#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/network/server_config.h"
#include "design_system/app_theme.h"
#include "design_system/app_toast.h"
#include "design_system/theme_scope.h"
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
#include "platform/ui/navigator.h"
#include "platform/ui/scripted_dialog_service.h"

#include "support/await_task.h"
#include "support/loopback_server.h"
#include "support/test_doubles.h"
#include "support/test_env.h"
#include "support/widget_keys.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace testsupport {

struct PageFixture : ::testing::Test
{
    explicit PageFixture(const QDateTime &now)
        : clock(now)
    {
    }
    ~PageFixture() override
    {
        // Everything that holds a timer of the manual clock goes before the clock does.
        scope.reset();
        settle();
    }

    async::ManualClock clock;
    async::ScopedClock scopedClock {&clock};
    plugins::MemoryPreferencesStore prefs;
    plugins::MemorySecureStore secure;
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(openAppDatabaseConnection());
    plugins::PluginRegistry registry;
    std::shared_ptr<ui::ScriptedDialogService> dialogs = std::make_shared<ui::ScriptedDialogService>();
    AppToast::TestSink toasts;
    std::unique_ptr<state::ProviderScope> scope;
    ThemeScope *theme = nullptr;
    ui::Navigator *nav = nullptr;
    // How long setDark waits out the motion of the theme change, where an area's screens have one.
    int themeMotionMs = 0;

    // The root scope over the database, the preferences and the credential store, then `more`.
    void openScope(std::vector<state::Override> more)
    {
        std::vector<state::Override> overrides;
        overrides.push_back(dbProvider.overrideWithValue(db.get()));
        overrides.push_back(prefsProvider.overrideWithValue(static_cast<plugins::PreferencesStore *>(&prefs)));
        overrides.push_back(secureStoreProvider.overrideWithValue(static_cast<plugins::SecureStore *>(&secure)));
        for (auto &o : more)
            overrides.push_back(std::move(o));
        scope = std::make_unique<state::ProviderScope>(std::move(overrides));
    }
    // The light theme inside the scope and a navigator inside the theme, its dialogs scripted.
    void mountNavigator()
    {
        theme = new ThemeScope;
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), AppThemeMode::light);
        scope->setContent(theme);
        nav = new ui::Navigator;
        theme->setContent(nav);
        nav->setDialogService(dialogs);
    }
    void showWindow(QSize size)
    {
        scope->resize(size);
        scope->show();
        settle();
    }

    state::ProviderContainer &container() { return scope->container(); }
    TaskDao &dao() { return db->taskDao(); }

    static void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
    }

    // The visible widget of the key, else the first of that key, else none.
    template<typename W = QWidget> W *find(const QString &key) const
    {
        return testsupport::findShownFirst<W>(scope.get(), key);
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
    // The field of the key, or the line edit inside the widget of the key.
    void type(const QString &key, const QString &text)
    {
        auto *field = find<QLineEdit>(key);
        if (!field) {
            QWidget *host = find(key);
            ASSERT_NE(host, nullptr) << key.toStdString();
            field = host->findChild<QLineEdit *>();
        }
        ASSERT_NE(field, nullptr) << key.toStdString();
        field->setFocus();
        field->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Backspace);
        } else {
            // Through the input method, as a Chinese keyboard types: a user edit of any characters.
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

    void setDark(bool dark)
    {
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue),
            dark ? AppThemeMode::dark : AppThemeMode::light);
        settle(20);
        if (themeMotionMs > 0)
            QTest::qWait(themeMotionMs);
    }
};

struct AppPageFixture : PageFixture
{
    using PageFixture::PageFixture;
    ~AppPageFixture() override
    {
        // The scope's clients go before the server they talk to.
        scope.reset();
        settle();
    }

    testsupport::LoopbackServer server;
    ScopedServerBaseUrlForTesting origin {server.baseUrl()};
    std::shared_ptr<RecordingKvPush> pushes = std::make_shared<RecordingKvPush>();
    std::shared_ptr<plugins::ScriptedFilePicker> files = std::make_shared<plugins::ScriptedFilePicker>();
    std::shared_ptr<plugins::ScriptedImagePicker> images = std::make_shared<plugins::ScriptedImagePicker>();
    // A file picker that answers only when the test says, so a pick can outlive its screen.
    std::shared_ptr<HeldFilePicker> held;
    // Or any other picker a test brings.
    std::shared_ptr<plugins::FilePicker> customPicker;
    // The real upload service (it sends only while a user is signed in) in place of none.
    bool realUploads = false;

    void start(QSize size = QSize(390, 844))
    {
        if (held)
            registry.add<plugins::FilePicker>(std::static_pointer_cast<plugins::FilePicker>(held));
        else if (customPicker)
            registry.add<plugins::FilePicker>(customPicker);
        else
            registry.add<plugins::FilePicker>(files);
        registry.add<plugins::ImagePicker>(images);
        std::vector<state::Override> more;
        more.push_back(kvPushRequesterProvider.overrideWithValue(std::shared_ptr<KvPushRequester>(pushes)));
        more.push_back(engineContextProvider.overrideWithValue(ui::EngineContext {nullptr, &registry, nullptr}));
        if (!realUploads)
            more.push_back(attachmentUploadProvider.overrideWithValue(std::shared_ptr<AttachmentUploadService>()));
        openScope(std::move(more));
        testsupport::await(container().read(tokenStoreProvider)->load());
        mountNavigator();
        installAppRoutes(*nav);
        // A first page beneath, so that every page under test can be popped.
        nav->push(new QWidget, {QStringLiteral("/base"), {}});
        showWindow(size);
    }

    AuthController &auth() { return container().read(authStateProvider.notifier()); }
    void signIn()
    {
        server.createAccount(QStringLiteral("alice"), QStringLiteral("secret1"), {});
        ASSERT_EQ(testsupport::await(auth().login(QStringLiteral("alice"), QStringLiteral("secret1"))), std::nullopt);
        settle();
    }
    void enterGuest()
    {
        testsupport::await(auth().enterAsGuest());
        settle();
    }

    void push(const QString &route, QVariant argument = {})
    {
        nav->pushNamed(route, argument);
        settle();
    }

    qint64 addRecord(
        WorkModule module, const QString &title, QDateTime date, const QString &detail = QStringLiteral("{}"))
    {
        ModuleItemsCompanion row;
        row.module = module;
        row.title = title;
        row.date = date;
        row.status = TaskStatus::progress;
        row.detail = detail;
        return testsupport::await(dao().insertModuleItem(row));
    }
    QList<ModuleItem> records(WorkModule module)
    {
        QList<ModuleItem> out;
        for (const ModuleItem &i : testsupport::await(dao().getAllModuleItems()))
            if (i.module == module)
                out << i;
        return out;
    }

    // An image file in the system's temporary folder for the pickers.
    QString imageFile(const QString &name)
    {
        QImage img(64, 64, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QString path = QDir::temp().filePath(name);
        img.save(path);
        return path;
    }

    void shot(const QString &name, QWidget *w = nullptr)
    {
        settle(20);
        QTest::qWait(250);
        settle(10);
        testsupport::saveScreenshot(w ? w : scope.get(), name);
    }
};

} // namespace testsupport
