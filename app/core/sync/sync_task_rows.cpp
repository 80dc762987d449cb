/*
 * Reads full task rows for the synchronisation, either as a stream tied to the tasks table or as a
 * single query.
 */
#include "core/sync/sync_task_rows.h"

namespace synctasks {

async::Stream<QList<Task>> watchAllIncludingDeleted(AppDatabase &db)
{
    // The id breaks ties between equal deadlines, which keeps the order stable between emissions.
    return db.watch({QStringLiteral("tasks")},
        [](sql::Connection &c) { return tasksTable.select(c, QStringLiteral("ORDER BY deadline ASC, id ASC")); });
}

QCoro::Task<QList<Task>> getAllTasks(AppDatabase &db)
{
    auto job = db.run([](sql::Connection &c) { return tasksTable.select(c); });
    co_return co_await job;
}

} // namespace synctasks
