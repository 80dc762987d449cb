/*
 * Keeps string settings as rows looked up by key; the awaitable forms queue the plain functions on
 * the database, reads with run and changes in a transaction.
 */
#include "core/sync/sync_settings_rows.h"

namespace syncrows {

std::optional<QString> read(sql::Connection &c, const QString &key)
{
    const auto row = appSettingsTable.selectOne(c, QStringLiteral("WHERE \"key\" = ?"), {key});
    // An absent key gives nullopt, which callers can tell from a stored empty string.
    if (!row)
        return std::nullopt;
    return row->value;
}

void write(sql::Connection &c, const QString &key, const QString &value)
{
    // Replacing on conflict lets a second write of a key overwrite the first.
    appSettingsTable.insert(c, AppSettingsCompanion::insert(key, value), InsertMode::orReplace);
}

void remove(sql::Connection &c, const QString &key)
{
    appSettingsTable.remove(c, QStringLiteral("\"key\" = ?"), {key});
}

QCoro::Task<std::optional<QString>> readRow(AppDatabase *db, QString key)
{
    auto job = db->run([key](sql::Connection &c) { return read(c, key); });
    co_return co_await job;
}

QCoro::Task<> writeRow(AppDatabase *db, QString key, QString value)
{
    // Captured by copy, as the job runs on another thread.
    auto job = db->transaction([key, value](sql::Connection &c) { write(c, key, value); });
    co_await job;
}

QCoro::Task<> removeRow(AppDatabase *db, QString key)
{
    auto job = db->transaction([key](sql::Connection &c) { remove(c, key); });
    co_await job;
}

} // namespace syncrows
