// A batch "办结" of 500 tasks, as the task list runs it (TaskBatchOps::completeAll: one transaction
// that reads each task and writes its status), against the floor: the same 500 updates through the
// raw sqlite3 API in one transaction. Between iterations the tasks are put back to in progress.
#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "pages/tasks/task_batch_ops.h"

#include "bench_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using benchsupport::wait;

constexpr int kTasks = 500;

// Members are built in this order and destroyed in reverse: path needs dir, db needs path, and db
// is gone before dir removes the folder.
struct Store
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("veldo.sqlite3"));
    AppDatabase db {openAppDatabaseConnectionAt(path)};
    QList<qint64> ids;

    Store()
    {
        ids = wait(db.transaction([](sql::Connection &c) {
            QList<qint64> out;
            for (int i = 0; i < kTasks; ++i) {
                // Deadlines lie an hour apart: i = 0 gives 1780000000, i = 2 gives 1780007200.
                c.execute(QStringLiteral("INSERT INTO tasks (name, source, assign_date, deadline, status, priority) "
                                         "VALUES (?, 'other', 1770000000, ?, 'progress', 'mid')"),
                    {QStringLiteral("第%1项工作").arg(i), qint64(1780000000 + i * 3600)});
                // Read straight after its own insert, since the next insert replaces the value.
                out.append(c.lastInsertRowId());
            }
            return out;
        }));
    }
    void reopenAll()
    {
        // No WHERE is needed, as the table holds only the rows inserted above. Clearing
        // completed_at as well gives every iteration the same starting rows.
        wait(db.run([](sql::Connection &c) {
            return c.execute(QStringLiteral("UPDATE tasks SET status = 'progress', completed_at = NULL"));
        }));
    }
};

void BM_BatchCompleteThroughTheApp(benchmark::State &state)
{
    Store store;
    for (auto _ : state) {
        const int n = wait(TaskBatchOps::completeAll(store.db.taskDao(), store.ids));
        if (n != kTasks)
            state.SkipWithError("not every task was completed");
        // The reset is a write of its own, so it runs with the clock stopped.
        state.PauseTiming();
        store.reopenAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_BatchCompleteThroughTheApp)->Unit(benchmark::kMillisecond);

void BM_BatchCompleteRawTransaction(benchmark::State &state)
{
    Store store;
    // The application's connection is closed before the raw one opens the same file; the rows stay
    // on disk and the ids in memory.
    store.db.executor().close();
    sqlite3 *raw = nullptr;
    sqlite3_open(QFile::encodeName(store.path).constData(), &raw);
    // The journal mode is stored in the database file, but synchronous belongs to the connection
    // and has to be set on this one.
    sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_stmt *update = nullptr;
    // Prepared once outside the loop, so the timed part only binds, steps and resets.
    sqlite3_prepare_v2(raw, "UPDATE tasks SET status = 'done', completed_at = ?, updated_at = ? WHERE id = ?", -1,
        &update, nullptr);
    const qint64 now = 1780000000;
    for (auto _ : state) {
        // Takes the write lock at once; without an open transaction each of the 500 updates would
        // commit separately.
        sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (qint64 id : store.ids) {
            sqlite3_bind_int64(update, 1, now);
            sqlite3_bind_int64(update, 2, now);
            sqlite3_bind_int64(update, 3, id);
            sqlite3_step(update);
            // SQLite refuses new bindings on a stepped statement until it is reset.
            sqlite3_reset(update);
        }
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_exec(raw, "UPDATE tasks SET status = 'progress', completed_at = NULL", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    // The statement goes first: sqlite3_close fails with SQLITE_BUSY while one is still
    // unfinalized.
    sqlite3_finalize(update);
    sqlite3_close(raw);
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_BatchCompleteRawTransaction)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::run(argc, argv);
}
