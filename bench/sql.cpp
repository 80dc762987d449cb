// The SQL layer next to the raw sqlite3 API on the same work:
//  - 10,000 single-row inserts in one transaction (plain statement through the layer; whole task
//    companions through the table descriptor), against one prepared statement bound and stepped raw;
//  - one watched query over 10,000 rows: time from a committed write to the new result on this thread.
#include "core/db/app_database.h"

#include "platform/sql/database.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>

namespace {

using benchsupport::wait;

// Rows per transaction and per watched list. The item counts are worked out from it too, so the
// rates stay right if it changes.
constexpr int kRows = 10000;

// The column list must stay the same as in the CREATE TABLE of BM_RawInserts, or the two insert
// figures no longer compare.
sql::Schema notesSchema()
{
    sql::Schema s;
    s.version = 1;
    s.create = [](sql::Connection &c) {
        c.executeScript(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, n INTEGER NOT NULL, "
                                       "body TEXT NOT NULL)"));
    };
    return s;
}

// The table is not emptied between iterations, so it grows to 300,000 rows over the 30. The fixed
// iteration count gives the raw run the same growth; change both together.
void BM_LayerInserts(benchmark::State &state)
{
    // Declared before the database, so it is destroyed after it and the folder outlives the open
    // file.
    QTemporaryDir dir;
    sql::Database db([&] { return dir.filePath(QStringLiteral("b.sqlite3")); }, notesSchema());
    for (auto _ : state) {
        // Waiting for the transaction keeps its commit inside the timed iteration.
        wait(db.transaction([](sql::Connection &c) {
            for (int i = 0; i < kRows; ++i)
                c.execute(
                    QStringLiteral("INSERT INTO notes (n, body) VALUES (?, ?)"), {i, QStringLiteral("第%1条").arg(i)});
            return 0;
        }));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LayerInserts)->Unit(benchmark::kMillisecond)->Iterations(30);

// The floor for BM_LayerInserts: the same rows and the same transaction size, with the statement
// prepared once per transaction and nothing between the loop and SQLite.
void BM_RawInserts(benchmark::State &state)
{
    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    sqlite3_open(dir.filePath(QStringLiteral("r.sqlite3")).toUtf8().constData(), &db);
    sqlite3_exec(db,
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
        "CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, n INTEGER NOT NULL, body TEXT NOT NULL)",
        nullptr, nullptr, nullptr);
    for (auto _ : state) {
        // Takes the write lock at the start of the transaction, not at the first insert.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO notes (n, body) VALUES (?, ?)", -1, &stmt, nullptr);
        for (int i = 0; i < kRows; ++i) {
            // The length passed to the bind is in UTF-8 bytes, not characters: 第0条 is 3 + 1 + 3 =
            // 7 bytes.
            const QByteArray body = QStringLiteral("第%1条").arg(i).toUtf8();
            sqlite3_bind_int64(stmt, 1, i);
            // SQLITE_TRANSIENT makes SQLite take its own copy, since body is gone at the end of
            // each pass.
            sqlite3_bind_text(stmt, 2, body.constData(), int(body.size()), SQLITE_TRANSIENT);
            sqlite3_step(stmt);
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(stmt);
        }
        // Finalized in each iteration, because sqlite3_close refuses to close a connection that
        // still has statements.
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawInserts)->Unit(benchmark::kMillisecond)->Iterations(30);

// Row i is dated i minutes after a fixed second, and the same moment serves as assign date and
// deadline. Deadlines thus rise with i, which makes the order of the sorted reads below
// predictable.
TasksCompanion task(int i)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1780000000 + i * 60);
    TasksCompanion c = TasksCompanion::insert(
        QStringLiteral("任务%1").arg(i), TaskSource::document, when, when, TaskStatus::progress, TaskPriority::mid);
    c.remark = QStringLiteral("备注");
    c.department = std::optional<QString>(QStringLiteral("办公室"));
    return c;
}

// The companions are built before the loop, so the figure covers the table descriptor and the
// database but not the making of the rows. The lambda may hold rows by reference because wait
// returns only once the transaction is done.
void BM_TaskCompanionInserts(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase db(openAppDatabaseConnectionAt(dir.filePath(QStringLiteral("t.sqlite3"))));
    std::vector<TasksCompanion> rows;
    for (int i = 0; i < kRows; ++i)
        rows.push_back(task(i));
    for (auto _ : state) {
        wait(db.transaction([&rows](sql::Connection &c) {
            for (const auto &r : rows)
                tasksTable.insert(c, r);
            return 0;
        }));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_TaskCompanionInserts)->Unit(benchmark::kMillisecond)->Iterations(15);

// The raw counterpart of BM_TaskCompanionInserts on the application's own tasks table. Its texts
// are converted to UTF-8 inside the timed loop, whereas the companions are made beforehand.
void BM_RawTaskInserts(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase app(openAppDatabaseConnectionAt(dir.filePath(QStringLiteral("t.sqlite3"))));
    wait(app.run([](sql::Connection &) { return 0; })); // the same schema
    // The layer lets go of the file before the raw connection opens it, so the two do not compete
    // for locks.
    app.executor().close();
    sqlite3 *db = nullptr;
    sqlite3_open(dir.filePath(QStringLiteral("t.sqlite3")).toUtf8().constData(), &db);
    // This setting belongs to a connection and is not stored in the file, so the raw connection
    // has to set it itself.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db,
            "INSERT INTO tasks (name, source, assign_date, deadline, status, priority, remark, department) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            -1, &stmt, nullptr);
        for (int i = 0; i < kRows; ++i) {
            const QByteArray name = QStringLiteral("任务%1").arg(i).toUtf8();
            const QByteArray remark = QStringLiteral("备注").toUtf8();
            const QByteArray dept = QStringLiteral("办公室").toUtf8();
            // The same second that task(i) uses: i = 2 gives 1780000120. The largest value,
            // 1780599940, still fits a 32-bit int, in which the sum is worked out.
            const qint64 when = 1780000000 + i * 60;
            sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            // String literals live as long as the program, so SQLite may read them in place
            // without a copy; -1 lets it find the end by the terminating zero.
            sqlite3_bind_text(stmt, 2, "document", -1, SQLITE_STATIC);
            sqlite3_bind_int64(stmt, 3, when);
            sqlite3_bind_int64(stmt, 4, when);
            sqlite3_bind_text(stmt, 5, "progress", -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 6, "mid", -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 7, remark.constData(), int(remark.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 8, dept.constData(), int(dept.size()), SQLITE_TRANSIENT);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawTaskInserts)->Unit(benchmark::kMillisecond)->Iterations(15);

// Once the first result is in: each iteration times one awaited write until the watcher's next
// result arrives on this thread.
template<class Db> void timeRequeries(benchmark::State &state, const int &seen, Db &db, QString write)
{
    // Leaves the first run of the query out of the timing. WaitForMoreEvents sleeps until
    // something arrives, so the wait does not spin.
    while (seen == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (auto _ : state) {
        // Read before the write, so a result that comes in while the write is still being awaited
        // counts too and the loop below does not wait for another.
        const int before = seen;
        const auto start = std::chrono::steady_clock::now();
        wait(db.run([write](sql::Connection &c) { return c.execute(write); }));
        while (seen == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Given in seconds. Callers register with UseManualTime, so this is the time reported and
        // the loop's own bookkeeping is left out.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// The field order is the column order of the SELECT below, since each row is filled in by
// position.
struct Note
{
    qint64 id;
    qint64 n;
    QString body;
};

// The layer alone: from the awaited commit of one write to the re-run list of 10,000 rows arriving
// on this thread.
void BM_LayerWatchedRequery10k(benchmark::State &state)
{
    QTemporaryDir dir;
    sql::Database db([&] { return dir.filePath(QStringLiteral("n.sqlite3")); }, notesSchema());
    wait(db.transaction([](sql::Connection &c) {
        for (int i = 0; i < kRows; ++i)
            c.execute(
                QStringLiteral("INSERT INTO notes (n, body) VALUES (?, ?)"), {i, QStringLiteral("第%1条").arg(i)});
        return 0;
    }));
    // Declared before the subscription, so it outlives the listener that counts in it by
    // reference.
    int seen = 0;
    auto sub = db.watch({QStringLiteral("notes")}, [](sql::Connection &c) {
                     std::vector<Note> out;
                     out.reserve(kRows);
                     // The table has no index on n, so each run of the query includes sorting the
                     // 10,000 rows.
                     c.forEachCursor(QStringLiteral("SELECT id, n, body FROM notes ORDER BY n"), {},
                         [&out](const sql::RowCursor &r) {
                             out.push_back({r.integer(0), r.integer(1), r.text(2)});
                         });
                     return out;
                 }).listen([&](const std::vector<Note> &) { ++seen; });
    // Writes the row without altering its values, so each repeat reads the same list. The timing
    // loop depends on a result being delivered even though the rows are equal.
    timeRequeries(state, seen, db, QStringLiteral("UPDATE notes SET n = n WHERE id = 1"));
}
BENCHMARK(BM_LayerWatchedRequery10k)->UseManualTime()->Unit(benchmark::kMillisecond);

// From the awaited commit of one edit to the re-run list of 10,000 tasks arriving on this thread.
void BM_WatchedRequery10k(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase db(openAppDatabaseConnectionAt(dir.filePath(QStringLiteral("w.sqlite3"))));
    wait(db.transaction([](sql::Connection &c) {
        for (int i = 0; i < kRows; ++i)
            tasksTable.insert(c, task(i));
        return 0;
    }));
    int seen = 0;
    auto sub = db.watch({QStringLiteral("tasks")}, [](sql::Connection &c) {
                     return tasksTable.select(c, QStringLiteral("WHERE deleted_at IS NULL ORDER BY deadline"));
                 }).listen([&](const QList<Task> &) { ++seen; });
    // This edit does change a value, but not the deadline, so the order of the list stays the
    // same.
    timeRequeries(state, seen, db, QStringLiteral("UPDATE tasks SET progress = progress + 1 WHERE id = 1"));
}
BENCHMARK(BM_WatchedRequery10k)->UseManualTime()->Unit(benchmark::kMillisecond);

// The plain read for comparison with the watched query: the same 10,000 tasks in the same order,
// with no write before it and no listener.
void BM_Select10k(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase db(openAppDatabaseConnectionAt(dir.filePath(QStringLiteral("s.sqlite3"))));
    wait(db.transaction([](sql::Connection &c) {
        for (int i = 0; i < kRows; ++i)
            tasksTable.insert(c, task(i));
        return 0;
    }));
    for (auto _ : state) {
        auto rows = wait(
            db.run([](sql::Connection &c) { return tasksTable.select(c, QStringLiteral("ORDER BY deadline")); }));
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_Select10k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::run(argc, argv);
}
