// The task list the screens watch, at 10,000 tasks:
//  - TaskDao::watchAll: from the awaited commit of one edit (saveName) to the new list arriving on
//    this (the UI) thread; the goal is one 16 ms frame;
//  - the same rows re-read through the raw sqlite3 API (every column of every row stepped and its
//    texts decoded), the floor any re-query of the list stands on;
//  - the same list read once (getActiveTasks), every record built anew.
#include "core/db/task_dao.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>

namespace {

using benchsupport::wait;

constexpr int kTasks = 10000;

// A task as the office keeps them: a few categories and departments, partners and a checklist on
// some, one in ten done, a handful in the recycle bin.
TasksCompanion task(int i)
{
    static const QStringList categories {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("公文"),
        QStringLiteral("调研"), QStringLiteral("督办")};
    static const QStringList departments {QStringLiteral("办公室"), QStringLiteral("综合科"), QStringLiteral("财务处")};
    const QDateTime deadline = QDateTime::fromSecsSinceEpoch(1780000000 + qint64(i) * 3600);
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1770000000 + qint64(i) * 60);
    TasksCompanion c
        = TasksCompanion::insert(QStringLiteral("第%1项工作：起草关于年度考核的通知").arg(i), TaskSource::document,
            created, deadline, i % 10 == 0 ? TaskStatus::done : TaskStatus::progress, TaskPriority::mid);
    c.category = categories.at(i % categories.size());
    c.department = std::optional<QString>(departments.at(i % departments.size()));
    c.remark = i % 3 == 0 ? QStringLiteral("请于周五前报送分管领导审阅") : QString();
    c.assigner = QStringLiteral("王主任");
    c.createdAt = created;
    c.updatedAt = created;
    if (i % 4 == 0) {
        c.partners = QStringLiteral(
            R"([{"name":"财务处","contact":"李科长","notifiedAt":"","headcount":1,"received":false,"receivedAt":"","feedback":""}])");
        c.checklist = std::optional<QString>(QStringLiteral(
            R"([{"id":"c1","text":"收集材料","done":true,"doneAt":"2026-03-01T09:00:00.000"},{"id":"c2","text":"形成初稿","done":false,"doneAt":""}])"));
    }
    if (i % 10 == 0)
        c.completedAt = std::optional<QDateTime>(deadline);
    if (i % 500 == 0)
        c.deletedAt = std::optional<QDateTime>(created);
    return c;
}

void fill(AppDatabase &db)
{
    wait(db.transaction([](sql::Connection &c) {
        for (int i = 0; i < kTasks; ++i)
            tasksTable.insert(c, task(i));
        return 0;
    }));
}

void BM_WatchAllAfterEdit(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase db(openAppDatabaseConnectionAt(dir.filePath(QStringLiteral("tasks.sqlite3"))));
    fill(db);
    TaskDao &dao = db.taskDao();
    int seen = 0;
    qsizetype size = 0;
    auto sub = dao.watchAll().listen([&](const QList<Task> &tasks) {
        ++seen;
        size = tasks.size();
    });
    while (seen == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    int round = 0;
    for (auto _ : state) {
        const int before = seen;
        const auto start = std::chrono::steady_clock::now();
        wait(dao.saveName(1, QStringLiteral("改名%1").arg(++round)));
        while (seen == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["tasks"] = double(size);
}
BENCHMARK(BM_WatchAllAfterEdit)->UseManualTime()->Unit(benchmark::kMillisecond);

// The watched query's rows through the raw API: each text decoded, each integer read, nothing kept
// from one run to the next.
void BM_RawRereadActiveTasks(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tasks.sqlite3"));
    {
        AppDatabase db(openAppDatabaseConnectionAt(path));
        fill(db);
        db.executor().close();
    }
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM tasks WHERE deleted_at IS NULL ORDER BY deadline, id", -1, &stmt, nullptr);
    qsizetype size = 0;
    for (auto _ : state) {
        std::vector<QString> texts;
        std::vector<qint64> numbers;
        texts.reserve(kTasks * 12);
        numbers.reserve(kTasks * 11);
        size = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const int n = sqlite3_column_count(stmt);
            for (int i = 0; i < n; ++i) {
                if (sqlite3_column_type(stmt, i) == SQLITE_TEXT) {
                    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                    texts.push_back(QString::fromUtf8(t, sqlite3_column_bytes(stmt, i)));
                } else {
                    numbers.push_back(sqlite3_column_int64(stmt, i));
                }
            }
            ++size;
        }
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(texts);
        benchmark::DoNotOptimize(numbers);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.counters["tasks"] = double(size);
}
BENCHMARK(BM_RawRereadActiveTasks)->Unit(benchmark::kMillisecond);

void BM_ReadActiveTasks(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase db(openAppDatabaseConnectionAt(dir.filePath(QStringLiteral("tasks.sqlite3"))));
    fill(db);
    TaskDao &dao = db.taskDao();
    for (auto _ : state) {
        auto rows = wait(dao.getActiveTasks());
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ReadActiveTasks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("TZ", "Asia/Shanghai");
    return benchsupport::run(argc, argv);
}
