// A store of 100,000 tasks whose deadlines spread over 400 days, each with a remark, a department and
// some with a checklist: how the list, the desktop search and a row with a 10 MB name hold up, each
// beside its floor measured in the same run.
//
// - List arrival: from a fresh page to its first rows, and the longest the UI thread was busy at
//   once meanwhile (goal: at most 50 ms). Floor: sqlite3 reading every row of the table.
// - A keystroke of the desktop search: what the UI thread spends on it (goal: under 16 ms) and the
//   time until its result has arrived (goal: under 100 ms). Floor: a plain substring scan of the
//   names.
// - Switching to the calendar (goal: at most 50 ms), also with 5,000 tasks due on one day, and
//   opening a task's detail (at most 33 ms), each with the longest UI-thread block meanwhile. Floor
//   of the calendar: the deadlines counted by day.
// - A row whose name is 10 MB, set and painted (goal: no stall). Floor: a row with a short name.
// - `--memory <tasks> <file>`: the peak memory with the list shown (goal at 100,000: 200 MiB).
// - `--pull <tasks>`: a new device's first pull with the list shown: the longest UI-thread block
//   (goal: 50 ms) and the peak memory (goal at 100,000: 450 MiB), beside sqlite3 reading the rows.
// - `--pull-push <tasks>`: the same, then the push that follows it (the overdue scan changes tasks,
//   so the whole tasks key goes back merged with the server's): its longest UI-thread block and the
//   peak memory once it is done (goal at 100,000: still 450 MiB).
#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/utils/date_util.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/task_detail_page.h"
#include "pages/task_detail/task_header_card.h"
#include "pages/tasks/row_parts.h"
#include "pages/tasks/task_list_section.h"
#include "pages/tasks/tasks_page.h"
#include "pages/tasks/timeline_view.h"
#include "pages/widgets/calendar/calendar_board.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"
#include "providers/desktop_list_providers.h"
#include "providers/desktop_providers.h"
#include "providers/sync_providers.h"
#include "providers/task_providers.h"
#include "support/loopback_server.h"

#include "core/models/sync_keys.h"
#include "core/network/server_config.h"
#include "platform/plugins/testing/memory_secure_store.h"

#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>

namespace {

using benchsupport::wait;
using Clock = std::chrono::steady_clock;

constexpr int kTasks = 100000;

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
    const bool done = i % 5 == 0;
    const QDateTime deadline = now.addSecs(qint64(i % 400 - 100) * 86400 + (i % 24) * 3600);
    const QDateTime created = now.addSecs(-qint64(i) * 97);
    TasksCompanion c = TasksCompanion::insert(QStringLiteral("第%1项 Monthly 工作：起草关于年度考核的通知").arg(i),
        TaskSource::document, created, deadline, done ? TaskStatus::done : TaskStatus::progress, TaskPriority::mid);
    c.category = categories.at(i % categories.size());
    c.department = std::optional<QString>(departments.at(i % departments.size()));
    c.remark = QStringLiteral("备注：请于周五前报王科长 %1").arg(i);
    c.createdAt = created;
    c.updatedAt = created;
    if (done)
        c.completedAt = std::optional<QDateTime>(deadline);
    if (i % 4 == 0)
        c.checklist = std::optional<QString>(QStringLiteral(
            R"([{"id":"c1","text":"收集材料","done":true,"doneAt":"2026-03-01T09:00:00.000"},{"id":"c2","text":"审核 Review","done":false,"doneAt":""}])"));
    return c;
}

// One store for the whole run: filling 100,000 rows takes a while. With sameDay, that many of the
// tasks fall due today, the rest as before.
struct Store
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("tasks.sqlite3"));
    AppDatabase db {openAppDatabaseConnectionAt(path)};

    explicit Store(int sameDay = 0)
    {
        const QDateTime now = QDateTime::currentDateTime();
        wait(db.transaction([now, sameDay](sql::Connection &c) {
            for (int i = 0; i < kTasks; ++i) {
                TasksCompanion row = taskRow(i, now);
                if (i < sameDay)
                    row.deadline = QDateTime(now.date(), QTime(8, 0).addSecs(i % 36000));
                tasksTable.insert(c, row);
            }
            return 0;
        }));
        wait(db.taskDao().getActiveTasks()); // the connection is open before any clock starts
    }
};

Store &store()
{
    static Store s;
    return s;
}

constexpr int kSameDay = 5000;

Store &sameDayStore()
{
    static Store s(kSameDay);
    return s;
}

// Runs the loop until done holds; returns the longest single turn of the loop, the longest the UI
// thread was kept from anything else.
double spinUntil(const std::function<bool()> &done)
{
    double longest = 0;
    while (!done()) {
        const auto start = Clock::now();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return longest;
}

struct Window
{
    plugins::MemoryPreferencesStore prefs;
    std::unique_ptr<state::ProviderScope> root;
    ui::Navigator *nav = nullptr;

    // A guest's window, or with a secure store, one whose user signs in for real (and syncs).
    explicit Window(AppDatabase *db, plugins::SecureStore *secure = nullptr)
    {
        std::vector<state::Override> overrides {dbProvider.overrideWithValue(db), prefsProvider.overrideWithValue(&prefs)};
        if (secure)
            overrides.push_back(secureStoreProvider.overrideWithValue(secure));
        else
            overrides.push_back(authStateProvider.overrideWith([] { return std::make_unique<GuestAuth>(); }));
        root = std::make_unique<state::ProviderScope>(std::move(overrides));
        auto *theme = new ThemeScope;
        root->setContent(theme);
        nav = new ui::Navigator;
        theme->setContent(nav);
        nav->addRoute(QStringLiteral("/"), [](const ui::RouteSettings &) { return new TasksPage; });
        nav->addRoute(QStringLiteral("/calendar"), [](const ui::RouteSettings &) { return new CalendarBoard(true); });
        nav->addRoute(QStringLiteral("/detail"),
            [](const ui::RouteSettings &s) { return new TaskDetailPage(s.arguments.toLongLong()); });
        root->resize(1440, 900);
        root->show();
    }
    TimelineView *timeline() const
    {
        auto *p = root->findChild<TasksPage *>();
        return p && p->section() ? p->section()->timeline() : nullptr;
    }
    bool ready() const
    {
        TimelineView *t = timeline();
        return t && t->liveCount() > 5 && !t->groups().isEmpty();
    }
};

// sqlite3 itself reading every row and every column of the stored tasks: the floor of a read.
struct RawRead
{
    int rows = 0;
    qint64 bytes = 0;
};

RawRead readEveryTaskRow(const QString &file)
{
    RawRead out;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM tasks WHERE deleted_at IS NULL", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++out.rows;
        for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c)
            out.bytes += sqlite3_column_bytes(stmt, c);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

// The floor of the list.
void BM_Floor_SqliteReadsEveryRow(benchmark::State &state)
{
    const QString path = store().path;
    for (auto _ : state) {
        const RawRead read = readEveryTaskRow(path);
        benchmark::DoNotOptimize(read.bytes);
        state.counters["rows"] = read.rows;
    }
}
BENCHMARK(BM_Floor_SqliteReadsEveryRow)->Unit(benchmark::kMillisecond)->Iterations(5);

// A fresh task list page to its first rows; longest_ui_ms is the longest UI-thread block meanwhile.
void BM_ListArrival(benchmark::State &state)
{
    AppDatabase &db = store().db;
    double longest = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        Window w(&db);
        (void)w.nav->pushNamed(QStringLiteral("/"));
        longest = std::max(longest, spinUntil([&] { return w.ready(); }));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.counters["rows_built"] = double(w.timeline()->liveCount());
    }
    state.counters["longest_ui_ms"] = longest;
}
BENCHMARK(BM_ListArrival)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor of the calendar: the deadlines of every task counted by their day, over the tasks as
// they are held in memory.
void BM_Floor_DeadlinesCountedByDay(benchmark::State &state)
{
    const QList<Task> tasks = wait(store().db.taskDao().getActiveTasks());
    for (auto _ : state) {
        QHash<QDate, int> days;
        for (const Task &t : tasks)
            ++days[localDate(t.deadline)];
        benchmark::DoNotOptimize(days);
        state.counters["days"] = double(days.size());
    }
}
BENCHMARK(BM_Floor_DeadlinesCountedByDay)->Unit(benchmark::kMillisecond);

// From the task list, whose tasks have arrived, to the calendar showing them: the manual time is
// until its entry map holds the tasks and the drill panel shows today; longest_ui_ms is the
// longest UI-thread block meanwhile (the push itself, then every turn until the paints that follow
// are done), first_switch_longest_ui_ms that of the first switch (the
// process's first paint of the calendar: its shadows, glyphs and fonts are new) and
// repeat_switch_longest_ui_ms the longest of the later ones. A later switch finds the map of the
// calendar before it unless that calendar has gone by then: a map nobody shows is freed.
void calendarSwitch(benchmark::State &state, AppDatabase &db, int todayCount)
{
    Window w(&db);
    (void)w.nav->pushNamed(QStringLiteral("/"));
    spinUntil([&] { return w.ready(); });
    const QDate today = QDate::currentDate();
    double longest = 0;
    double first = -1;
    double repeated = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        (void)w.nav->pushNamed(QStringLiteral("/calendar"));
        // The push builds the board at once: that is a block of its own.
        double block = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        block = std::max(block, spinUntil([&] {
            auto *board = w.root->findChild<CalendarBoard *>();
            return board && !board->entryMap().isEmpty()
                && (todayCount == 0 || board->entryMap().value(today).size() >= todayCount)
                && w.root->findChild<QWidget *>(QStringLiteral("cal-drill-title"));
        }));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // Its paints come in the turns after: they count too, but not in the time until shown.
        state.PauseTiming();
        const auto painted = Clock::now() + std::chrono::milliseconds(150);
        block = std::max(block, spinUntil([&] { return Clock::now() > painted; }));
        longest = std::max(longest, block);
        if (first < 0)
            first = block;
        else
            repeated = std::max(repeated, block);
        w.nav->pop();
        spinUntil([&] { return !w.root->findChild<CalendarBoard *>(); });
        state.ResumeTiming();
    }
    state.counters["longest_ui_ms"] = longest;
    state.counters["first_switch_longest_ui_ms"] = first;
    state.counters["repeat_switch_longest_ui_ms"] = repeated;
}

void BM_CalendarSwitch(benchmark::State &state)
{
    calendarSwitch(state, store().db, 0);
}
BENCHMARK(BM_CalendarSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same with 5,000 of the tasks due today: the drill panel shows today's lines.
void BM_CalendarSwitchFiveThousandOnOneDay(benchmark::State &state)
{
    calendarSwitch(state, sameDayStore().db, kSameDay);
}
BENCHMARK(BM_CalendarSwitchFiveThousandOnOneDay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A task's detail opened from the list: until its header shows the task.
void BM_DetailOpen(benchmark::State &state)
{
    Window w(&store().db);
    (void)w.nav->pushNamed(QStringLiteral("/"));
    spinUntil([&] { return w.ready(); });
    double longest = 0;
    qint64 id = 1;
    for (auto _ : state) {
        const auto start = Clock::now();
        (void)w.nav->pushNamed(QStringLiteral("/detail"), QVariant::fromValue(id));
        id += 997;
        longest = std::max(longest, spinUntil([&] {
            auto *page = w.root->findChild<TaskDetailPage *>();
            return page && page->header();
        }));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.PauseTiming();
        w.nav->pop();
        spinUntil([&] { return !w.root->findChild<TaskDetailPage *>(); });
        state.ResumeTiming();
    }
    state.counters["longest_ui_ms"] = longest;
}
BENCHMARK(BM_DetailOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

const QStringList kKeystrokes {QStringLiteral("m"), QStringLiteral("mo"), QStringLiteral("Mon"),
    QStringLiteral("Monthly 工"), QStringLiteral("审核"), QStringLiteral("王科长"), QStringLiteral("第 99"),
    QStringLiteral("第99"), QStringLiteral("第999"), QString()};

// The floor of the search: every name looked through for the query, lower-cased beforehand.
void BM_Floor_SubstringScanOfTheNames(benchmark::State &state)
{
    const QList<Task> tasks = wait(store().db.taskDao().getActiveTasks());
    QStringList names;
    names.reserve(tasks.size());
    for (const Task &t : tasks)
        names.append(t.name.toLower());
    int i = 0;
    for (auto _ : state) {
        const QString query = kKeystrokes[i++ % kKeystrokes.size()].toLower();
        qsizetype hits = 0;
        for (const QString &name : names)
            hits += name.contains(query) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_Floor_SubstringScanOfTheNames)->Unit(benchmark::kMillisecond);

// A keystroke on the desktop search: the manual time is until the filtered rows have arrived;
// ui_ms is what the UI thread spent on the keystroke itself.
void BM_SearchKeystroke(benchmark::State &state)
{
    plugins::MemoryPreferencesStore prefs;
    state::ProviderContainer scope({dbProvider.overrideWithValue(&store().db), prefsProvider.overrideWithValue(&prefs),
        authStateProvider.overrideWith([] { return std::make_unique<GuestAuth>(); })});
    qsizetype shown = 0;
    auto watch = scope.listen(desktopTimelineGroupsProvider,
        [&](const state::AsyncValue<QList<TimelineGroupData>> &v) { shown = v.valueOr({}).size(); });
    spinUntil([&] { return scope.read(tasksProvider).hasValue() && scope.isSettled(desktopTimelineGroupsProvider); });
    // The index is made once the rows are there; the first search waits for it.
    auto &search = scope.read(desktopSearchProvider.notifier());
    search.set(QStringLiteral("预热"));
    spinUntil([&] { return scope.isSettled(desktopTimelineGroupsProvider); });
    int i = 0;
    double uiTotal = 0;
    double uiLongest = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        search.set(kKeystrokes[i++ % kKeystrokes.size()]);
        const double ui = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        uiTotal += ui;
        uiLongest = std::max(uiLongest, std::max(ui, spinUntil([&] { return scope.isSettled(desktopTimelineGroupsProvider); })));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["ui_ms"] = uiTotal / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["longest_ui_ms"] = uiLongest;
    benchmark::DoNotOptimize(shown);
}
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond);

// A task row whose name is 10 MB, given its text and painted; the floor is the same row with a
// short name.
void rowWithName(benchmark::State &state, const QString &name)
{
    ThemeScope theme;
    auto *title = new RowTitle(TextStyleSpec {14, 600});
    theme.setContent(title);
    theme.resize(600, 40);
    theme.show();
    QPixmap target(600, 40);
    for (auto _ : state) {
        title->setContent(name, {}, {});
        benchmark::DoNotOptimize(title->naturalWidth());
        title->render(&target);
    }
}

void BM_Floor_RowWithAShortName(benchmark::State &state)
{
    rowWithName(state, QStringLiteral("第1项 Monthly 工作：起草关于年度考核的通知"));
}
BENCHMARK(BM_Floor_RowWithAShortName)->Unit(benchmark::kMillisecond);

void BM_RowWithATenMegabyteName(benchmark::State &state)
{
    static const QString huge = QString(QStringLiteral("关于年度考核的通知 Monthly ")).repeated(10 * 1024 * 1024 / 36);
    rowWithName(state, huge);
}
BENCHMARK(BM_RowWithATenMegabyteName)->Unit(benchmark::kMillisecond);

long peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A measuring mode runs in its own process: the office's zone, no screen unless one is asked for,
// and the C library's heap set up as the host's main sets it before any thread starts (large
// blocks mapped on their own), so that the memory measured is the program's.
void setUpMeasuringProcess()
{
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
    qputenv("TZ", "Asia/Shanghai");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// `--memory <tasks> <file>`: without the file, fills it with that many tasks and ends; with it,
// opens the task list over it as the window does and prints the peak resident memory (VmHWM) once
// the rows are shown. Two processes, so the filling does not count.
int measureMemory(int argc, char **argv)
{
    setUpMeasuringProcess();
    QApplication app(argc, argv);
    installAppStyle();
    const int count = QByteArray(argv[2]).toInt();
    const QString path = QString::fromLocal8Bit(argv[3]);
    if (!QFile::exists(path)) {
        AppDatabase db(openAppDatabaseConnectionAt(path));
        const QDateTime now = QDateTime::currentDateTime();
        wait(db.transaction([now, count](sql::Connection &c) {
            for (int i = 0; i < count; ++i)
                tasksTable.insert(c, taskRow(i, now));
            return 0;
        }));
        std::printf("filled %d tasks into %s\n", count, argv[3]);
        return 0;
    }
    AppDatabase db(openAppDatabaseConnectionAt(path));
    {
        Window w(&db);
        (void)w.nav->pushNamed(QStringLiteral("/"));
        spinUntil([&] {
            TimelineView *t = w.timeline();
            return t && (count == 0 ? w.root->findChild<TasksPage *>() != nullptr : w.ready());
        });
        const auto settleUntil = Clock::now() + std::chrono::milliseconds(500);
        spinUntil([&] { return Clock::now() > settleUntil; });
        std::printf("tasks=%d VmHWM=%ld KiB (%.1f MiB)\n", count, peakResidentKiB(), peakResidentKiB() / 1024.0);
    }
    return 0;
}

const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("secret1");

// The server's tasks: as many as asked, deadlines over 400 days, each with a remark and a
// department, every fourth with a checklist, as the store of the other figures holds them.
QString serverTasksText(int count)
{
    const QDateTime now = QDateTime::currentDateTime();
    const auto when = [](const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); };
    static const QStringList departments {QStringLiteral("办公室"), QStringLiteral("综合科"), QStringLiteral("财务处")};
    QString out = QStringLiteral("[");
    out.reserve(qsizetype(count) * 700);
    for (int i = 1; i <= count; ++i) {
        const bool done = i % 5 == 0;
        const QDateTime deadline = now.addSecs(qint64(i % 400 - 100) * 86400 + (i % 24) * 3600);
        const QDateTime created = now.addSecs(-qint64(i) * 97);
        const QString checklist = i % 4 == 0
            ? QStringLiteral(R"([{\"id\":\"c1\",\"text\":\"收集材料\",\"done\":true,\"doneAt\":\"2026-03-01T09:00:00.000\"}])")
            : QString();
        if (i > 1)
            out += QLatin1Char(',');
        out += QStringLiteral(R"({"id":%1,"name":"第%1项 Monthly 工作：起草关于年度考核的通知","category":"任务",)"
                              R"("department":"%2","source":"document","assignDate":"%3","deadline":"%4",)"
                              R"("assigner":"王主任","partners":"[]","stages":"[]","checklist":"%5","status":"%6",)"
                              R"("priority":"mid","remark":"备注：请于周五前报王科长 %1","workSummary":"","progress":0,)"
                              R"("code":"","createdAt":"%3","updatedAt":"%3","completedAt":"%7","deletedAt":""})")
                   .arg(i)
                   .arg(departments.at(i % departments.size()), when(created), when(deadline), checklist,
                       done ? QStringLiteral("done") : QStringLiteral("progress"), done ? when(deadline) : QString());
    }
    out += QLatin1Char(']');
    return out;
}

// `--serve <tasks>`: the loopback server holding that many tasks for the bench user, in a process
// of its own so that its texts do not count in the pulling process's memory. Prints its address
// and serves until it is ended.
int serve(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testsupport::LoopbackServer server;
    server.createAccount(kUser, kPassword);
    server.setData(kUser, QString::fromLatin1(synckeys::tasks), serverTasksText(QByteArray(argv[2]).toInt()));
    std::printf("%s\n", server.baseUrl().toString().toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}

// `--pull <tasks>`: a new device signs in with the task list shown and its first pull brings that
// many tasks from the loopback server (another process). Prints the longest UI-thread block from
// the sign-in until the list shows the pulled rows, the time that took, and the peak resident
// memory (VmHWM) before the pull and after it; beside them the floors of the same run: sqlite3
// reading every pulled row, and the bytes of those rows as SQLite holds them. With withPush, then
// waits for the push that follows and prints its longest UI-thread block and the peak after it.
int measurePull(int argc, char **argv, bool withPush)
{
    setUpMeasuringProcess();
    QApplication app(argc, argv);
    installAppStyle();
    const int count = QByteArray(argv[2]).toInt();
    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), QString::number(count)});
    if (!server.waitForStarted() || !server.waitForReadyRead(600000)) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const QUrl baseUrl(QString::fromUtf8(server.readLine().trimmed()));
    ScopedServerBaseUrlForTesting base {baseUrl};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pulled.sqlite3"));
    double longest = 0;
    double seconds = 0;
    long before = 0;
    long after = 0;
    double pushLongest = 0;
    double pushSeconds = 0;
    bool pushed = false;
    long afterPush = 0;
    {
        AppDatabase db(openAppDatabaseConnectionAt(path));
        plugins::MemorySecureStore secure;
        Window w(&db, &secure);
        state::ProviderContainer &scope = w.root->container();
        wait(scope.read(tokenStoreProvider)->load());
        scope.read(syncEngineProvider);
        (void)w.nav->pushNamed(QStringLiteral("/"));
        spinUntil([&] { return w.timeline() != nullptr; });
        const auto settleUntil = Clock::now() + std::chrono::milliseconds(300);
        spinUntil([&] { return Clock::now() > settleUntil; });
        before = peakResidentKiB();
        const auto start = Clock::now();
        bool signedIn = false;
        auto login = [](state::ProviderContainer *s, bool *done) -> QCoro::Task<> {
            const std::optional<QString> refused = co_await s->read(authStateProvider.notifier()).login(kUser, kPassword);
            if (refused)
                std::fprintf(stderr, "sign-in refused: %s\n", refused->toUtf8().constData());
            *done = true;
        }(&scope, &signedIn);
        longest = spinUntil([&] {
            if (!signedIn)
                return false;
            const SyncStatus s = scope.read(syncStatusProvider);
            TimelineView *t = w.timeline();
            return s.phase == SyncPhase::synced && !scope.read(syncEngineProvider)->isBusy() && t
                && t->liveCount() > 5 && scope.read(tasksProvider).valueOr({}).size() == count;
        });
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const auto settle = Clock::now() + std::chrono::milliseconds(500);
        longest = std::max(longest, spinUntil([&] {
            pushed = pushed || scope.read(syncStatusProvider).phase == SyncPhase::pushing;
            return Clock::now() > settle;
        }));
        after = peakResidentKiB();
        if (withPush) {
            // The push may have begun while the pull settled; it has ended once the engine is idle
            // and synced again after being seen pushing.
            const auto pushStart = Clock::now();
            const auto giveUp = pushStart + std::chrono::minutes(5);
            pushLongest = spinUntil([&] {
                const SyncStatus s = scope.read(syncStatusProvider);
                pushed = pushed || s.phase == SyncPhase::pushing;
                const bool done = pushed && s.phase == SyncPhase::synced && !scope.read(syncEngineProvider)->isBusy();
                return done || Clock::now() > giveUp;
            });
            pushSeconds = std::chrono::duration<double>(Clock::now() - pushStart).count();
            const auto settlePush = Clock::now() + std::chrono::milliseconds(500);
            pushLongest = std::max(pushLongest, spinUntil([&] { return Clock::now() > settlePush; }));
            afterPush = peakResidentKiB();
        }
    }
    server.kill();
    server.waitForFinished();

    const auto floorStart = Clock::now();
    const RawRead raw = readEveryTaskRow(path);
    const int rows = raw.rows;
    const qint64 bytes = raw.bytes;
    const double floorMs = std::chrono::duration<double, std::milli>(Clock::now() - floorStart).count();
    std::printf("first pull of %d tasks: rows stored=%d, until shown %.0f ms, longest UI-thread block %.1f ms\n",
        count, rows, seconds * 1000, longest);
    std::printf("  VmHWM before the pull %.1f MiB, after it %.1f MiB\n", before / 1024.0, after / 1024.0);
    if (withPush) {
        if (pushed)
            std::printf("  the push that followed: %.0f ms more, longest UI-thread block %.1f ms, VmHWM after it %.1f MiB\n",
                pushSeconds * 1000, pushLongest, afterPush / 1024.0);
        else
            std::printf("  no push followed within five minutes\n");
    }
    std::printf("  floor: sqlite3 reading every row %.1f ms, the rows' bytes %.1f MiB\n", floorMs,
        double(bytes) / (1024.0 * 1024.0));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--memory")
        return measureMemory(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--serve")
        return serve(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--pull")
        return measurePull(argc, argv, false);
    if (argc == 3 && QByteArray(argv[1]) == "--pull-push")
        return measurePull(argc, argv, true);
    return benchsupport::runWithWidgets(argc, argv);
}
