// The screens of the search, guards, reminders, guide and sync sheet over a real database in the
// test's folder: a root scope, a navigator with scripted dialogs (named sheets open for real), the
// toast sink, and the clock held at Monday 2026-10-05 09:00.
#pragma once

#include "pages/app_navigator.h"
#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/models/checklist_item.h"
#include "design_system/app_toast.h"
#include "design_system/theme_scope.h"
#include "providers/core_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"
#include "platform/ui/scripted_dialog_service.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QTest>

#include <gtest/gtest.h>

namespace searchtest {

using testsupport::waitUntil;

// Local time, with the clock parts defaulting to zero, so at(2026, 10, 5) is midnight and at(2026,
// 10, 5, 9) is 09:00.
inline QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// The date before the deadline is derived from it: a deadline of 7 October 09:00 gives 4 October
// 09:00. Optional columns such as code or remark are set by the caller on the returned row.
inline TasksCompanion taskRow(const QString &name, const QDateTime &deadline, TaskStatus status = TaskStatus::progress)
{
    return TasksCompanion::insert(name, TaskSource::oral, deadline.addDays(-3), deadline, status, TaskPriority::mid);
}

// Set dark and extra before calling start(), which reads them once. Rows may be added before or
// after it, since the database is opened with the fixture.
struct SearchFixture : ::testing::Test
{
    async::ManualClock clock {at(2026, 10, 5, 9, 0)};
    // Holds a pointer to clock, so it must stay declared after it and be destroyed before it.
    async::ScopedClock scopedClock {&clock};
    plugins::MemoryPreferencesStore prefs;
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(openAppDatabaseConnection());
    std::shared_ptr<ui::ScriptedDialogService> dialogs = std::make_shared<ui::ScriptedDialogService>();
    AppToast::TestSink toasts;
    std::unique_ptr<state::ProviderScope> root;
    ThemeScope *theme = nullptr;
    ui::Navigator *nav = nullptr;
    QWidget *page = nullptr;
    bool dark = false;
    std::vector<state::Override> extra;

    // The widget tree goes first, and the event turns then run what its teardown queued while the
    // database, preferences and dialogs still exist. Members are destroyed only after this body.
    ~SearchFixture() override
    {
        root.reset();
        settle();
    }

    // Makes a fixed number of passes over the event queue without waiting for time to pass. A
    // result that arrives later, such as a database read, needs waitUntil instead.
    static void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
    }

    void start(QSize size = QSize(390, 844), std::function<QWidget *()> makePage = {})
    {
        // The scope gets bare pointers, so db and prefs stay owned here and must outlive root.
        std::vector<state::Override> overrides {
            dbProvider.overrideWithValue(db.get()),
            prefsProvider.overrideWithValue(static_cast<plugins::PreferencesStore *>(&prefs)),
        };
        // The entries are moved out, so extra holds nothing usable after the first start().
        for (auto &o : extra)
            overrides.push_back(std::move(o));
        root = std::make_unique<state::ProviderScope>(std::move(overrides));
        theme = new ThemeScope;
        if (dark)
            theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), AppThemeMode::dark);
        root->setContent(theme);
        nav = new ui::Navigator;
        theme->setContent(nav);
        nav->setDialogService(dialogs);
        kAppNavigatorKey.attach(nav);
        // The page is made when the route is built, so page is null until the push below has run.
        // A page that brings its own object name keeps it.
        nav->addRoute(QStringLiteral("/"), [this, makePage](const ui::RouteSettings &) {
            page = makePage ? makePage() : new QWidget;
            if (page->objectName().isEmpty())
                page->setObjectName(QStringLiteral("test-page"));
            return page;
        });
        for (const char *name : {"/task-detail", "/tasks", "/login"}) {
            nav->addRoute(QString::fromLatin1(name), [name](const ui::RouteSettings &) {
                auto *w = new QWidget;
                w->setObjectName(QStringLiteral("route-") + QString::fromLatin1(name).mid(1));
                return w;
            });
        }
        root->resize(size);
        root->show();
        async::spawn(nav->pushNamed(QStringLiteral("/")), QStringLiteral("[test]"));
        settle();
    }

    // Blocks until the insert has finished, so the row is stored when the id comes back.
    qint64 addTask(TasksCompanion row) { return testsupport::await(db->taskDao().insertTask(std::move(row))); }

    // Gives null before start() as well as for an unknown key or a widget of another type.
    template<typename W = QWidget> W *find(const QString &key) const
    {
        return root ? root->findChild<W *>(key) : nullptr;
    }

    // A failed ASSERT leaves this helper but not the calling test, which goes on with its next
    // line.
    void click(const QString &key)
    {
        auto *w = find(key);
        ASSERT_NE(w, nullptr) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }

    QList<ui::ScriptedDialogService::Request> requestsNamed(const QString &name) const
    {
        QList<ui::ScriptedDialogService::Request> out;
        for (const auto &r : dialogs->requests())
            if (r.name == name)
                out.append(r);
        return out;
    }
};

} // namespace searchtest
