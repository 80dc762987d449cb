// The ground of the recycle-bin, template-sheet and share-in screen tests: a real SQLite file,
// memory preferences, the loopback server for signing in, a manual clock at Thu 2026-03-05 10:00,
// scripted dialogs and pickers, recorded push requests, the toast sink, and a navigator inside the
// theme and the root scope with the app's route table.
#pragma once

#include "app_root/app_routes.h"
#include "core/auth/auth_controller.h"
#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/network/server_config.h"
#include "design_system/app_toast.h"
#include "design_system/app_theme.h"
#include "design_system/theme_scope.h"
#include "pages/widgets/calendar/calendar_card_picker.h"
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

namespace recycletest {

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

struct RecycleFixture : ::testing::Test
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
    std::shared_ptr<ui::ScriptedDialogService> dialogs = std::make_shared<ui::ScriptedDialogService>();
    AppToast::TestSink toasts;
    QList<Attachment> uploads;
    std::unique_ptr<state::ProviderScope> scope;
    ThemeScope *theme = nullptr;
    ui::Navigator *nav = nullptr;

    ~RecycleFixture() override
    {
        scope.reset();
        settle();
    }

    // A file picker that answers only when the test says, so a pick can outlive its sheet.
    std::shared_ptr<HeldFilePicker> held;
    // Or any other picker a test brings.
    std::shared_ptr<plugins::FilePicker> customPicker;

    void start(QSize size = QSize(390, 844))
    {
        if (held)
            registry.add<plugins::FilePicker>(std::static_pointer_cast<plugins::FilePicker>(held));
        else if (customPicker)
            registry.add<plugins::FilePicker>(customPicker);
        else
            registry.add<plugins::FilePicker>(files);
        registry.add<plugins::ImagePicker>(images);
        std::vector<state::Override> overrides;
        overrides.push_back(dbProvider.overrideWithValue(db.get()));
        overrides.push_back(prefsProvider.overrideWithValue(static_cast<plugins::PreferencesStore *>(&prefs)));
        overrides.push_back(secureStoreProvider.overrideWithValue(static_cast<plugins::SecureStore *>(&secure)));
        overrides.push_back(kvPushRequesterProvider.overrideWithValue(std::shared_ptr<KvPushRequester>(pushes)));
        overrides.push_back(engineContextProvider.overrideWithValue(ui::EngineContext {nullptr, &registry, nullptr}));
        overrides.push_back(attachmentUploadProvider.overrideWithValue(std::shared_ptr<AttachmentUploadService>()));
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
    void enterGuest()
    {
        testsupport::await(auth().enterAsGuest());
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

    qint64 addRecord(WorkModule module, const QString &title, QDateTime date, const QString &detail = QStringLiteral("{}"))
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

    qint64 addTask(const QString &name, QDateTime assigned, std::optional<QDateTime> deletedAt = std::nullopt,
        const QString &category = QStringLiteral("任务"), const QString &code = {})
    {
        TasksCompanion c = TasksCompanion::insert(
            name, TaskSource::oral, assigned, assigned.addDays(3), TaskStatus::progress, TaskPriority::mid);
        c.category = category;
        c.createdAt = assigned;
        c.updatedAt = assigned;
        if (!code.isEmpty())
            c.code = code;
        if (deletedAt)
            c.deletedAt = std::optional<QDateTime>(*deletedAt);
        return testsupport::await(dao().insertTask(c));
    }
    std::optional<Task> task(qint64 id) { return testsupport::await(dao().getById(id)); }

    // An image file in the test's folder for the pickers.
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
    void setDark(bool dark)
    {
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue),
            dark ? AppThemeMode::dark : AppThemeMode::light);
        settle(20);
        QTest::qWait(400);
    }
};

} // namespace recycletest
