// The task list page as the home shell shows it: a real database file of the test, the preference
// and sign-in doubles, the theme, a navigator whose dialogs are scripted, the toast sink and a
// manual clock. Tasks are inserted through TaskDao and the page follows its watched queries.
#pragma once

#include "core/db/app_database.h"
#include "core/local_time.h"
#include "design_system/app_toast.h"
#include "design_system/theme_scope.h"
#include "pages/tasks/tasks_page.h"
#include "pages/tasks/task_list_section.h"
#include "pages/tasks/timeline_view.h"
#include "pages/tasks/todo_list_view.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"
#include "providers/task_providers.h"

#include "platform/async/clock.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"
#include "platform/ui/scripted_dialog_service.h"

#include "support/await_task.h"
#include "support/task_probe.h"
#include "support/test_env.h"
#include "support/fixed_auth.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace tasklist {

// Thursday 12 March 2026, 15:00.
inline QDateTime kNow()
{
    return at(2026, 3, 12, 15, 0);
}

using testsupport::FixedAuth;

// Builds a row without storing it; insert() does that. The defaults give an open task without a
// department, created on 1 March, so a test names only what it is about.
inline TasksCompanion taskRow(const QString &name, const QDateTime &deadline, TaskStatus status = TaskStatus::progress,
    const QString &category = QStringLiteral("任务"), std::optional<QString> department = std::nullopt,
    QDateTime created = at(2026, 3, 1, 9, 0))
{
    TasksCompanion c = TasksCompanion::insert(name, TaskSource::oral, created, deadline, status, TaskPriority::mid);
    c.category = category;
    c.department = std::move(department);
    // Both stamps are set to the given time, so they don't depend on when the test runs.
    c.createdAt = created;
    c.updatedAt = created;
    // A done task needs a completion time. It is the same fixed moment for each, whatever the
    // deadline.
    if (status == TaskStatus::done)
        c.completedAt = std::optional<QDateTime>(at(2026, 3, 10, 9, 0));
    return c;
}

// Tests store rows with insert(), call open() and then act through the key helpers. Members are
// destroyed in reverse order, so the clock, database, preferences and dialogs declared above root
// outlive the widgets that use them. Keep that order when adding members.
struct TaskListFixture : ::testing::Test
{
    async::ManualClock clock {kNow()};
    // Installed before the database and the page are made, and removed before the clock it points
    // to is destroyed.
    async::ScopedClock useClock {&clock};
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(openAppDatabaseConnection());
    plugins::MemoryPreferencesStore prefs;
    AppToast::TestSink toasts;
    // Shared with each navigator, so scripted answers and recorded requests survive a
    // root.reset().
    std::shared_ptr<ui::ScriptedDialogService> dialogs = std::make_shared<ui::ScriptedDialogService>();
    // Null before open() and after a reset. page() allows for that; find(), has(), click() and
    // container() don't.
    std::unique_ptr<state::ProviderScope> root;
    // This and nav point into the tree under root. open() sets them, and they must not be used
    // after root.reset().
    ThemeScope *theme = nullptr;
    ui::Navigator *nav = nullptr;
    // Gets one entry for each detail page opened and isn't emptied by open(), so an empty list
    // means that no row was opened in the whole test.
    QList<QVariant> detailArguments;

    // Takes the page down and drains its events while the database and the clock still exist.
    ~TaskListFixture() override
    {
        root.reset();
        settle();
    }

    // Handling one event may queue another, hence several passes. Nothing here waits for time or
    // for a worker; use waitFor() for that.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    qint64 insert(const TasksCompanion &row) { return testsupport::await(db->taskDao().insertTask(row)); }
    // Asks the database directly, so it sees a write even before the page has followed it.
    std::optional<Task> task(qint64 id) { return testsupport::await(db->taskDao().getById(id)); }

    // May be called again after root.reset(): the window is new, while the database, preferences,
    // toasts and dialogs carry over.
    void open(QSize size = QSize(390, 844))
    {
        AuthState guest;
        guest.loggedIn = true;
        guest.guest = true;
        // The overrides are given at construction, before any provider is read. The database and
        // preferences go in as plain pointers and stay owned by the fixture.
        root = std::make_unique<state::ProviderScope>(std::vector<state::Override> {dbProvider.overrideWithValue(db.get()),
            prefsProvider.overrideWithValue(&prefs),
            authStateProvider.overrideWith([guest] { return std::make_unique<FixedAuth>(guest); })});
        theme = new ThemeScope;
        root->setContent(theme);
        nav = new ui::Navigator;
        theme->setContent(nav);
        // The dialog service and both routes must be in place before the first push below, which
        // builds the page.
        nav->setDialogService(dialogs);
        nav->addRoute(QStringLiteral("/"), [](const ui::RouteSettings &) { return new TasksPage; });
        nav->addRoute(QStringLiteral("/task-detail"), [this](const ui::RouteSettings &s) {
            detailArguments << s.arguments;
            return new QLabel(QStringLiteral("detail"));
        });
        // Sized before it is shown, so the page starts out in the form for this width.
        root->resize(size);
        root->show();
        (void)nav->pushNamed(QStringLiteral("/"));
        // Waits for the page, for the first load and for the values derived from it; a test that
        // looked earlier could see a list not yet filled.
        ASSERT_TRUE(testsupport::waitUntil([this] {
            return page() && !container().read(tasksProvider).isLoading() && rowsSettled();
        }));
        settle();
    }
    // The rows and counters computed on their worker have arrived.
    bool rowsSettled()
    {
        state::ProviderContainer &c = container();
        return c.isSettled(timelineGroupsProvider) && c.isSettled(todoItemsProvider)
            && c.isSettled(taskFilterCountsProvider) && c.isSettled(categoryFilterCountsProvider)
            && c.isSettled(departmentFilterCountsProvider);
    }

    state::ProviderContainer &container() { return root->container(); }
    TasksPage *page() const { return root ? root->findChild<TasksPage *>() : nullptr; }
    // The key is the widget's object name. Hidden widgets are found too, so a non-null result says
    // that it exists, not that it shows.
    template<typename W = QWidget> W *find(const QString &key) const
    {
        return root->findChild<W *>(key);
    }
    // Takes the parents into account: a widget inside a hidden one counts as absent, though find()
    // returns it.
    bool has(const QString &key) const
    {
        QWidget *w = find(key);
        return w && w->isVisibleTo(root.get());
    }
    // Null while the page has no section; the page itself must be there.
    TimelineView *timeline() const { return page()->section() ? page()->section()->timeline() : nullptr; }
    TodoListView *todo() const { return page()->section() ? page()->section()->todo() : nullptr; }

    // Waits until the page shows what the holders give (the watched queries run on the worker).
    bool waitFor(const std::function<bool()> &pred) { return testsupport::waitUntil(pred); }

    // Presses the centre of the widget and drains the queue. What a worker computes in response
    // may still be on its way, so follow with waitFor() where it matters.
    void click(const QString &key, Qt::KeyboardModifiers mods = {})
    {
        QWidget *w = find(key);
        ASSERT_NE(w, nullptr) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, mods, w->rect().center());
        settle();
    }
    void rightClick(const QString &key)
    {
        QWidget *w = find(key);
        ASSERT_NE(w, nullptr) << key.toStdString();
        QTest::mouseClick(w, Qt::RightButton, {}, w->rect().center());
        settle();
    }
    QStringList toastTexts() const { return toasts.messages(); }
    // Points into the sink's list, so read it before another toast is shown or the sink is
    // cleared.
    const AppToast::Shown *lastToast() const { return toasts.shown().isEmpty() ? nullptr : &toasts.shown().last(); }
};

} // namespace tasklist
