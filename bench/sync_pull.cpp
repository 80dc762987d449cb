// A new device catching up: 10,000 tasks and 5,000 work-module records pulled from the loopback
// server into an empty database, next to the data access's own one-transaction insert of the same
// rows (the goal: at most twice that; ratio_to_insert sets each pull beside an insert made just
// before it). Then a second pull of the same unchanged data, which writes
// nothing (goal: under a fifth of the first). During the first pull a 5 ms timer on this (the UI)
// thread measures the longest stall (goal: under 50 ms).
#include "core/db/task_dao.h"
#include "core/sync/sync_codecs.h"
#include "core/models/sync_keys.h"
#include "providers/sync_providers.h"
#include "support/loopback_server.h"

#include "core/network/server_config.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/plugins/testing/memory_secure_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using benchsupport::wait;

constexpr int kTasks = 10000;
constexpr int kModuleRecords = 5000;
const QString kUser = QStringLiteral("bench");

QString tasksText()
{
    QStringList out;
    for (int id = 1; id <= kTasks; ++id) {
        out.append(
            QStringLiteral(R"({"id":%1,"name":"第%1项工作：起草关于年度考核的通知","category":"任务",)"
                           R"("department":"办公室","source":"document","assignDate":"2025-05-01T09:00:00.000",)"
                           R"("deadline":"2027-06-%2T18:00:00.000","assigner":"王主任","partners":"[]","stages":"[]",)"
                           R"("checklist":"","status":"progress","priority":"mid","remark":"请于周五前报送",)"
                           R"("workSummary":"","progress":0,"code":"","createdAt":"2025-05-01T09:00:00.000",)"
                           R"("updatedAt":"2025-05-02T10:00:00.000","completedAt":"","deletedAt":""})")
                .arg(id)
                .arg(1 + id % 28, 2, 10, QLatin1Char('0')));
    }
    return QLatin1Char('[') + out.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The records spread over the travelling modules, ids 1 to 5,000 (their table is not the tasks'):
// one sequence for all modules, so each module's ids interleave with the others'.
QMap<QString, QString> moduleTexts()
{
    QMap<QString, QStringList> lists;
    const auto &keys = moduleSyncKeys();
    for (int i = 0; i < kModuleRecords; ++i) {
        const auto &[module, key] = keys.at(i % keys.size());
        lists[key].append(
            QStringLiteral(R"({"id":%1,"module":"%2","title":"第%1条记录","date":"2026-03-05T09:00:00.000",)"
                           R"("status":"done","detail":"{\"place\":\"三楼会议室\"}",)"
                           R"("createdAt":"2026-03-01T09:00:00.000","updatedAt":"2026-03-02T10:00:00.000"})")
                .arg(i + 1)
                .arg(enumName(module)));
    }
    QMap<QString, QString> out;
    for (auto it = lists.cbegin(); it != lists.cend(); ++it)
        out.insert(it.key(), QLatin1Char('[') + it.value().join(QLatin1Char(',')) + QLatin1Char(']'));
    return out;
}

// One signed-in copy of the application on a database of its own.
struct Device
{
    QTemporaryDir dir;
    plugins::MemoryPreferencesStore prefs;
    plugins::MemorySecureStore secure;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<state::ProviderContainer> scope;

    Device()
        : db(std::make_unique<AppDatabase>(openAppDatabaseConnectionAt(dir.filePath(QStringLiteral("d.sqlite3")))))
    {
        scope = std::make_unique<state::ProviderContainer>(std::vector<state::Override> {
            dbProvider.overrideWithValue(db.get()),
            prefsProvider.overrideWithValue(&prefs),
            secureStoreProvider.overrideWithValue(&secure),
        });
        wait(scope->read(tokenStoreProvider)->load());
        scope->read(syncEngineProvider);
    }
    ~Device() { scope.reset(); }
    SyncEngine &engine() { return *scope->read(syncEngineProvider); }
    bool settled()
    {
        const SyncStatus s = scope->read(syncStatusProvider);
        return s.phase == SyncPhase::synced && !engine().isBusy();
    }
    void pumpUntil(const std::function<bool()> &pred)
    {
        while (!pred())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
};

// The longest lateness of a 5 ms timer while it runs.
struct StallMeter
{
    QTimer timer;
    QElapsedTimer since;
    qint64 worstMs = 0;
    StallMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            worstMs = std::max(worstMs, since.elapsed() - 5);
            since.restart();
        });
        since.start();
        timer.start();
    }
};

double seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The loopback server on a thread of its own, so that its work (answering with megabytes of JSON)
// is not counted as the application's stall; every call goes to that thread and waits.
class ServerThread
{
public:
    ServerThread()
    {
        _anchor.moveToThread(&_thread);
        _thread.start();
        call([this] { _server = new testsupport::LoopbackServer; });
    }
    ~ServerThread()
    {
        call([this] {
            delete _server;
            _anchor.moveToThread(QCoreApplication::instance()->thread());
        });
        _thread.quit();
        _thread.wait();
    }
    void call(std::function<void()> fn)
    {
        QMetaObject::invokeMethod(&_anchor, std::move(fn), Qt::BlockingQueuedConnection);
    }
    testsupport::LoopbackServer &operator*() { return *_server; }

private:
    QThread _thread;
    QObject _anchor;
    testsupport::LoopbackServer *_server = nullptr;
};

// The rows of the server's texts as the data access takes them.
struct Rows
{
    std::vector<TasksCompanion> tasks;
    std::vector<ModuleItemsCompanion> modules;

    Rows()
    {
        const Json taskList = jsonutil::parse(tasksText()).value_or(Json::array());
        for (const Json &e : taskList)
            tasks.push_back(*decodeTaskCompanion(e));
        for (const QString &text : moduleTexts()) {
            const Json list = jsonutil::parse(text).value_or(Json::array());
            for (const Json &e : list)
                modules.push_back(*decodeModuleItemCompanion(e));
        }
    }
};

// The rows inserted in one transaction into a new database: the time of the insert alone.
double insertOnce(const Rows &rows)
{
    QTemporaryDir dir;
    AppDatabase db(openAppDatabaseConnectionAt(dir.filePath(QStringLiteral("i.sqlite3"))));
    wait(db.run([](sql::Connection &) { return 0; }));
    const auto start = std::chrono::steady_clock::now();
    wait(db.transaction([&](sql::Connection &c) {
        for (const auto &r : rows.tasks)
            tasksTable.insert(c, r);
        for (const auto &r : rows.modules)
            moduleItemsTable.insert(c, r);
        return 0;
    }));
    return seconds(start);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_FirstPullThenUnchangedPull(benchmark::State &state)
{
    const Rows rows;
    // The machine's pace drifts from one second to the next: each pull is set beside an insert
    // made just before it, and the ratio is the median of those pairs.
    std::vector<double> ratios;
    std::vector<double> inserts;
    ServerThread thread;
    testsupport::LoopbackServer &server = *thread;
    QUrl baseUrl;
    thread.call([&] {
        baseUrl = server.baseUrl();
        server.createAccount(kUser, QStringLiteral("secret1"));
    });
    ScopedServerBaseUrlForTesting base {baseUrl};
    const QString tasks = tasksText();
    const QMap<QString, QString> modules = moduleTexts();
    double second = 0;
    double fetch = 0;
    qint64 stall = 0;
    int writesInSecond = 0;
    for (auto _ : state) {
        state.PauseTiming();
        thread.call([&] {
            for (const QString &key : server.data(kUser).keys())
                server.setData(kUser, key, QStringLiteral("[]"));
        });
        Device d;
        const std::optional<QString> refused
            = wait(d.scope->read(authStateProvider.notifier()).login(kUser, QStringLiteral("secret1")));
        if (refused)
            state.SkipWithError("sign-in refused");
        d.pumpUntil([&] { return d.settled(); });
        thread.call([&] {
            server.setData(kUser, QString::fromLatin1(synckeys::tasks), tasks);
            for (auto it = modules.cbegin(); it != modules.cend(); ++it)
                server.setData(kUser, it.key(), it.value());
        });
        // The server writes its reply once and keeps it while the data stays: its writing is not
        // the application's cost, so the first pull's reply is written before the clock runs.
        wait(d.scope->read(syncApiProvider)->pull());
        // The insert this pull is set beside, made while the device is quiet.
        inserts.push_back(insertOnce(rows));
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        {
            StallMeter meter;
            wait(d.engine().pullThenPush());
            stall = std::max(stall, meter.worstMs);
        }
        const double pulled = seconds(start);
        state.SetIterationTime(pulled);
        // The transport's share: the same reply fetched and parsed, nothing applied.
        const auto fetching = std::chrono::steady_clock::now();
        wait(d.scope->read(syncApiProvider)->pull());
        fetch = seconds(fetching);

        int writes = 0;
        auto counting = d.db->executor().tableUpdates().listen([&](const QSet<QString> &tables) {
            writes += tables.contains(QStringLiteral("tasks")) || tables.contains(QStringLiteral("module_items"));
        });
        d.pumpUntil([&] { return d.settled(); });
        const auto again = std::chrono::steady_clock::now();
        wait(d.engine().pullThenPush());
        second = seconds(again);
        writesInSecond = writes;
        const int stored = wait(d.db->run([](sql::Connection &c) {
            return int(c.selectFirst(
                            QStringLiteral("SELECT (SELECT COUNT(*) FROM tasks) + (SELECT COUNT(*) FROM module_items)"))
                           ->at(0)
                           .toInteger());
        }));
        if (stored != kTasks + kModuleRecords)
            state.SkipWithError("the pull stored too few rows");
        ratios.push_back(pulled / inserts.back());
    }
    state.counters["insert_ms"] = median(inserts) * 1000;
    state.counters["ratio_to_insert"] = median(ratios);
    state.counters["second_pull_ms"] = second * 1000;
    state.counters["fetch_only_ms"] = fetch * 1000;
    state.counters["ui_stall_ms"] = double(stall);
    state.counters["writes_in_second"] = writesInSecond;
}
BENCHMARK(BM_FirstPullThenUnchangedPull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same rows through the data access in one transaction: the floor a pull is measured against.
void BM_OneTransactionInsertOfTheSameRows(benchmark::State &state)
{
    const Rows rows;
    for (auto _ : state)
        state.SetIterationTime(insertOnce(rows));
}
BENCHMARK(BM_OneTransactionInsertOfTheSameRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    qputenv("TZ", "Asia/Shanghai");
    return benchsupport::run(argc, argv);
}
