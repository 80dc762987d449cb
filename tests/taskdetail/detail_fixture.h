// The ground of the task detail's screen tests: a real SQLite file, a manual clock, the host's
// messenger double (drops and the clipboard image), scripted dialogs and pickers, the toast sink,
// and a navigator inside the theme and the root state scope with the app's route table.
#pragma once

#include "app_root/app_routes.h"
#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "design_system/app_toast.h"
#include "design_system/theme_scope.h"
#include "input/host_double.h"
#include "pages/task_detail/task_detail_page.h"
#include "providers/core_providers.h"
#include "providers/host_providers.h"
#include "providers/upload_providers.h"

#include "platform/async/clock.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/plugins/testing/scripted_file_dialogs.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"
#include "platform/ui/scripted_dialog_service.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QTest>

#include <gtest/gtest.h>

namespace detailtest {

// Gives a screen test a page that runs on doubles and a real database. start() wires the doubles
// into the providers, then stacks theme and navigator inside the scope and shows it; openPage()
// pushes the route on that navigator. Tests write and read through the task DAO while the page
// works on the same database, so the two meet only when the event loop turns. Whatever looks up a
// widget needs start() first, while the DAO helpers do not.
inline QDateTime at(int y, int m, int d, int h = 9, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}

struct DetailFixture : ::testing::Test
{
    // The clock stands still until a test moves it, so names and times derived from it are exact.
    async::ManualClock clock {at(2026, 3, 8, 9, 30)};
    async::ScopedClock scopedClock {&clock};
    plugins::MemoryPreferencesStore prefs;
    // Declared before scope, so the database is still there when the widgets that use it go.
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(openAppDatabaseConnection());
    HostDouble host;
    plugins::PluginRegistry registry;
    std::shared_ptr<plugins::ScriptedFilePicker> files = std::make_shared<plugins::ScriptedFilePicker>();
    std::shared_ptr<plugins::ScriptedImagePicker> images = std::make_shared<plugins::ScriptedImagePicker>();
    std::shared_ptr<ui::ScriptedDialogService> dialogs = std::make_shared<ui::ScriptedDialogService>();
    AppToast::TestSink toasts;
    std::unique_ptr<state::ProviderScope> scope;
    // Both point into the widget tree under scope and are null before start().
    ThemeScope *theme = nullptr;
    ui::Navigator *nav = nullptr;

    ~DetailFixture() override
    {
        // The widgets go first, then the events they left queued run while the database and clock
        // still exist.
        scope.reset();
        settle();
    }

    void start(QSize size = QSize(390, 844))
    {
        // The pickers are registered before the page can ask the registry for them.
        registry.add<plugins::FilePicker>(files);
        registry.add<plugins::ImagePicker>(images);
        std::vector<state::Override> overrides;
        // The providers get bare pointers to fixture members, which must outlive the scope.
        overrides.push_back(dbProvider.overrideWithValue(db.get()));
        overrides.push_back(prefsProvider.overrideWithValue(static_cast<plugins::PreferencesStore *>(&prefs)));
        overrides.push_back(engineContextProvider.overrideWithValue(ui::EngineContext {&host.messenger, &registry, nullptr}));
        // The provider yields a null service, so an added image starts no upload.
        overrides.push_back(attachmentUploadProvider.overrideWithValue(std::shared_ptr<AttachmentUploadService>()));
        scope = std::make_unique<state::ProviderScope>(std::move(overrides));
        theme = new ThemeScope;
        scope->setContent(theme);
        nav = new ui::Navigator;
        theme->setContent(nav);
        nav->setDialogService(dialogs);
        installAppRoutes(*nav);
        scope->resize(size);
        scope->show();
        settle();
    }

    state::ProviderContainer &container() { return scope->container(); }
    TaskDao &dao() { return db->taskDao(); }

    static void settle(int turns = 8)
    {
        // processEvents does not wait for new events, so several turns are needed when one queued
        // step posts the next. Work that takes real time needs waitUntil.
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
    }

    qint64 addTask(const QString &name, QDateTime deadline, const QString &category = QStringLiteral("任务"),
        TaskStatus status = TaskStatus::progress)
    {
        // The deadline fills both date arguments.
        TasksCompanion c = TasksCompanion::insert(name, TaskSource::oral, deadline, deadline, status, TaskPriority::mid);
        c.category = category;
        c.createdAt = at(2026, 3, 3, 10, 0);
        return testsupport::await(dao().insertTask(c));
    }
    // The result is dereferenced unchecked, so the task must exist.
    Task task(qint64 id) { return *testsupport::await(dao().getById(id)); }
    // Each call reads the database again, so two calls may differ while the page is saving.
    QList<ChecklistItem> rows(qint64 id) { return ChecklistItem::listFromJson(task(id).checklist); }
    void setRows(qint64 id, const QList<ChecklistItem> &items) { testsupport::await(dao().saveChecklist(id, items)); }

    // The route "/task-detail" of the task, once its view stands.
    TaskDetailPage *openPage(qint64 id)
    {
        nav->pushNamed(QStringLiteral("/task-detail"), QVariant::fromValue<qint64>(id));
        // On a timeout the failure is recorded, but the page is still returned and may be null.
        EXPECT_TRUE(testsupport::waitUntil([this] { return page() && page()->header(); }));
        settle();
        return page();
    }
    TaskDetailPage *page() const { return scope->findChild<TaskDetailPage *>(); }

    // Finds by object name and type, and gives null when nothing matches.
    template<typename W = QWidget> W *find(const QString &key) const { return scope->findChild<W *>(key); }
    void click(const QString &key)
    {
        QWidget *w = find(key);
        // This leaves only click(), so the test goes on without the press.
        ASSERT_NE(w, nullptr) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // Searches all recorded messages, so a toast from an earlier step matches too.
    bool toastShown(const QString &text) const { return toasts.messages().contains(text); }
    bool waitToast(const QString &text) const
    {
        return testsupport::waitUntil([&] { return toastShown(text); });
    }
    const AppToast::Shown *lastToast() const { return toasts.shown().isEmpty() ? nullptr : &toasts.shown().last(); }
};

// A row marked done gets no doneAt here.
inline ChecklistItem row(const QString &id, const QString &text, std::optional<QString> stage = std::nullopt,
    bool done = false, QList<qint64> attIds = {})
{
    ChecklistItem item;
    item.id = id;
    item.text = text;
    item.stage = std::move(stage);
    item.done = done;
    item.attIds = std::move(attIds);
    return item;
}

// Keeps the order, so comparing the result also checks the order of the rows.
inline QStringList texts(const QList<ChecklistItem> &items)
{
    QStringList out;
    for (const ChecklistItem &i : items)
        out << i.text;
    return out;
}

} // namespace detailtest
