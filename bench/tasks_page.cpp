// The task list page with 5,000 tasks, 2,000 of them done: how long until the page shows its rows
// from a fresh start (query, grouping, counters, the rows in view), and how long one task's change
// takes to reach the screen, grouping included: from a new task list arriving at the page to its
// rows being refreshed. The goals are under 300 ms and under 16 ms. The change through a real write
// (worker round trip and the re-query of every task) is measured beside it.
#include "core/db/app_database.h"
#include "design_system/theme_scope.h"
#include "pages/tasks/task_card.h"
#include "pages/tasks/task_list_section.h"
#include "pages/tasks/tasks_page.h"
#include "pages/tasks/timeline_view.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"
#include "providers/task_providers.h"

#include "platform/async/stream.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using benchsupport::wait;

constexpr int kTasks = 5000;
constexpr int kDone = 2000;

class GuestAuth : public AuthController
{
public:
    AuthState build()
    {
        AuthState s;
        s.loggedIn = true;
        s.guest = true;
        return s;
    }
};

TasksCompanion taskRow(int i, const QDateTime &now)
{
    static const QStringList categories {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("公文"),
        QStringLiteral("外出"), QStringLiteral("用章")};
    static const QStringList departments {QStringLiteral("办公室"), QStringLiteral("综合科"), QStringLiteral("财务处")};
    const bool done = i < kDone;
    const QDateTime deadline = now.addSecs(qint64(i % 300 - 60) * 3600);
    const QDateTime created = now.addSecs(-qint64(i) * 97);
    TasksCompanion c = TasksCompanion::insert(QStringLiteral("第%1项工作：起草关于年度考核的通知").arg(i),
        TaskSource::document, created, deadline, done ? TaskStatus::done : TaskStatus::progress, TaskPriority::mid);
    c.category = categories.at(i % categories.size());
    c.department = std::optional<QString>(departments.at(i % departments.size()));
    c.createdAt = created;
    c.updatedAt = created;
    if (done)
        c.completedAt = std::optional<QDateTime>(deadline);
    if (i % 4 == 0)
        c.checklist = std::optional<QString>(QStringLiteral(
            R"([{"id":"c1","text":"收集材料","done":true,"doneAt":"2026-03-01T09:00:00.000"},{"id":"c2","text":"形成初稿","done":false,"doneAt":""}])"));
    return c;
}

void fill(AppDatabase &db)
{
    const QDateTime now = QDateTime::currentDateTime();
    wait(db.transaction([now](sql::Connection &c) {
        for (int i = 0; i < kTasks; ++i)
            tasksTable.insert(c, taskRow(i, now));
        return 0;
    }));
}

// Runs the loop until done holds; returns the longest single turn of the loop, the longest the UI
// thread was kept from anything else (a frame the user would miss).
double spinUntil(const std::function<bool()> &done)
{
    double longest = 0;
    while (!done()) {
        const auto start = std::chrono::steady_clock::now();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        longest = std::max(
            longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return longest;
}

struct Window
{
    plugins::MemoryPreferencesStore prefs;
    std::unique_ptr<state::ProviderScope> root;
    ui::Navigator *nav = nullptr;

    Window(AppDatabase *db, std::vector<state::Override> extra = {})
    {
        std::vector<state::Override> overrides {dbProvider.overrideWithValue(db), prefsProvider.overrideWithValue(&prefs),
            authStateProvider.overrideWith([] { return std::make_unique<GuestAuth>(); })};
        for (auto &o : extra)
            overrides.push_back(std::move(o));
        root = std::make_unique<state::ProviderScope>(std::move(overrides));
        auto *theme = new ThemeScope;
        root->setContent(theme);
        nav = new ui::Navigator;
        theme->setContent(nav);
        nav->addRoute(QStringLiteral("/"), [](const ui::RouteSettings &) { return new TasksPage; });
        root->resize(390, 844);
        root->show();
    }
    TasksPage *page() const { return root->findChild<TasksPage *>(); }
    TimelineView *timeline() const
    {
        TasksPage *p = page();
        return p && p->section() ? p->section()->timeline() : nullptr;
    }
    // The rows of the timeline are on screen.
    bool ready() const
    {
        TimelineView *t = timeline();
        return t && t->liveCount() > 5 && !t->groups().isEmpty();
    }
};

void BM_PageReadyWith5000Tasks(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase db(openAppDatabaseConnectionAt(dir.filePath(QStringLiteral("tasks.sqlite3"))));
    fill(db);
    wait(db.taskDao().getActiveTasks()); // the connection is open before the clock starts
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Window w(&db);
        (void)w.nav->pushNamed(QStringLiteral("/"));
        spinUntil([&] { return w.ready(); });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["rows"] = double(w.timeline()->liveCount());
    }
}
BENCHMARK(BM_PageReadyWith5000Tasks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// One task flips between done and in progress, so it moves between the done group and another,
// and the page shows the new list: grouping, counters and the rows' refresh by id. The time is
// until the page shows it, the worker's round trip included; longest_ui_ms is the UI thread's share
// as the user meets it, its longest block meanwhile (goal: 16 ms).
void BM_OneTaskChangeReachesThePage(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase db(openAppDatabaseConnectionAt(dir.filePath(QStringLiteral("tasks.sqlite3"))));
    fill(db);
    QList<Task> tasks = wait(db.taskDao().getActiveTasks());
    auto controller = std::make_shared<async::StreamController<QList<Task>>>(true);
    Window w(&db, {tasksProvider.overrideWith([controller](state::Ref &) { return controller->stream(); })});
    (void)w.nav->pushNamed(QStringLiteral("/"));
    QCoreApplication::processEvents();
    controller->add(tasks);
    spinUntil([&] { return w.ready(); });
    // The page's start is over before the clock runs: the rows of the margin, built in later turns,
    // and what the first paint leaves for idle time would otherwise fall into the first change.
    spinUntil([&] { return !w.timeline()->hasEntriesToBuild(); });
    const auto idle = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    spinUntil([&] { return std::chrono::steady_clock::now() > idle; });
    // The last task: in progress, at the end of the later group and out of view. Its move to the
    // folded done group changes the list's length, not what is in view.
    const qsizetype target = tasks.size() - 1;
    double longest = 0;
    for (auto _ : state) {
        Task &t = tasks[target];
        t.status = t.status == TaskStatus::done ? TaskStatus::progress : TaskStatus::done;
        t.completedAt = t.status == TaskStatus::done ? std::optional<QDateTime>(QDateTime::currentDateTime()) : std::nullopt;
        const bool done = t.status == TaskStatus::done;
        auto shows = [&] {
            for (const TimelineGroupData &g : w.timeline()->groups())
                for (const TaskLineItem &item : g.items)
                    if (item.id == t.id)
                        return (item.status == TaskStatus::done) == done;
            return false;
        };
        const auto start = std::chrono::steady_clock::now();
        controller->add(tasks);
        const auto added = std::chrono::steady_clock::now();
        // The change as the user meets it on the UI thread: the longest single block, the new
        // list's arrival among them, while the worker computes the groups.
        longest = std::max(longest,
            std::max(std::chrono::duration<double, std::milli>(added - start).count(), spinUntil(shows)));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["tasks"] = double(tasks.size());
    state.counters["longest_ui_ms"] = longest;
}
BENCHMARK(BM_OneTaskChangeReachesThePage)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same change written through TaskDao: the worker's write, the re-query of all 5,000 tasks and
// the page's refresh.
void BM_OneTaskWriteReachesThePage(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase db(openAppDatabaseConnectionAt(dir.filePath(QStringLiteral("tasks.sqlite3"))));
    fill(db);
    Window w(&db);
    (void)w.nav->pushNamed(QStringLiteral("/"));
    spinUntil([&] { return w.ready(); });
    const qint64 id = kTasks; // the last inserted: in progress
    bool done = false;
    for (auto _ : state) {
        done = !done;
        auto shows = [&] {
            for (const TimelineGroupData &g : w.timeline()->groups())
                for (const TaskLineItem &item : g.items)
                    if (item.id == id)
                        return (item.status == TaskStatus::done) == done;
            return false;
        };
        const auto start = std::chrono::steady_clock::now();
        wait(db.taskDao().updateStatus(id, done ? TaskStatus::done : TaskStatus::progress));
        spinUntil(shows);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_OneTaskWriteReachesThePage)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runWithWidgets(argc, argv);
}
