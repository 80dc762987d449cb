/*
 * Deletes the rows a marker lists, provided the tables hold nothing else. purge() reads the
 * marker, compares its ids with those in the tables, then deletes, and a marker with text is
 * removed on each path that returns. It all runs in one transaction, so the rows and the marker
 * change together or not at all.
 */
#include "core/sync/seed_rows_cleanup.h"

#include "core/db/app_database.h"
#include "core/sync/seed_row_ids.h"
#include "core/sync/sync_settings_rows.h"

namespace {

const QString kMarker = QString::fromLatin1(seedRowsSettingKey);

QSet<qint64> idsOf(sql::Connection &c, const QString &table)
{
    QSet<qint64> ids;
    c.forEachCursor(QStringLiteral("SELECT id FROM ") + table, {},
        [&ids](const sql::RowCursor &row) { ids.insert(row.integer(0)); });
    return ids;
}

// One statement per id keeps every value a bound parameter.
void deleteIds(sql::Connection &c, const QString &table, const char *column, const QSet<qint64> &ids)
{
    const QString sqlText = QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + QLatin1String(column)
        + QStringLiteral(" = ?");
    for (const qint64 id : ids)
        c.execute(sqlText, {id});
}

bool purge(sql::Connection &c)
{
    const std::optional<QString> marker = syncrows::read(c, kMarker);
    // Also the normal path after the first run, which removed the marker.
    if (!marker || marker->isEmpty())
        return false;
    SeedRowIds seed;
    try {
        seed = SeedRowIds::fromJson(*marker);
    } catch (const SeedMarkerFormatError &) {
        syncrows::remove(c, kMarker);
        return false;
    }

    const QSet<qint64> tasks = idsOf(c, QStringLiteral("tasks"));
    const QSet<qint64> logs = idsOf(c, QStringLiteral("task_logs"));
    const QSet<qint64> modules = idsOf(c, QStringLiteral("module_items"));
    const bool anyAttachment = c.selectFirst(QStringLiteral("SELECT 1 FROM attachments LIMIT 1")).has_value();
    // contains() with a set is a subset test: every row present must be a listed one, while listed
    // rows may be gone. With tasks 1, 2 and 3 listed, a table of 1 and 3 passes and one of 1 and 4
    // does not.
    const bool untouched
        = seed.tasks.contains(tasks) && seed.logs.contains(logs) && seed.modules.contains(modules) && !anyAttachment;
    if (!untouched) {
        syncrows::remove(c, kMarker);
        return false;
    }
    if (!seed.tasks.isEmpty()) {
        deleteIds(c, QStringLiteral("tasks"), "id", seed.tasks);
        deleteIds(c, QStringLiteral("task_logs"), "id", seed.logs);
        deleteIds(c, QStringLiteral("attachments"), "task_id", seed.tasks);
    }
    if (!seed.modules.isEmpty())
        deleteIds(c, QStringLiteral("module_items"), "id", seed.modules);
    syncrows::remove(c, kMarker);
    return true;
}

} // namespace

QCoro::Task<bool> purgeSeedRowsIfUntouched(AppDatabase *db)
{
    auto job = db->transaction([](sql::Connection &c) { return purge(c); });
    co_return co_await job;
}
