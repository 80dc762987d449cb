/*
 * Reads and writes single app_settings rows by key. The connection-level pair readValue and
 * writeValue does the SQL, and get, put, watch and the header's mutate run that pair through
 * AppDatabase.
 */
#include "core/db/settings_row_access.h"

namespace settingsrow {

std::optional<QString> readValue(sql::Connection &c, const QString &key)
{
    const auto row = appSettingsTable.selectOne(c, QStringLiteral("WHERE \"key\" = ?"), {key});
    if (!row)
        return std::nullopt;
    return row->value;
}

void writeValue(sql::Connection &c, const QString &key, const QString &value)
{
    // excluded is the row the INSERT offered, so one bound value serves both cases. SQLite accepts
    // this conflict clause only with a unique index or primary key on key.
    c.execute(QStringLiteral("INSERT INTO \"app_settings\" (\"key\", \"value\") VALUES (?, ?) "
                             "ON CONFLICT(\"key\") DO UPDATE SET \"value\" = excluded.\"value\""),
        {key, value});
}

QCoro::Task<std::optional<QString>> get(AppDatabase &db, QString key)
{
    auto read = db.run([key](sql::Connection &c) { return readValue(c, key); });
    co_return co_await read;
}

QCoro::Task<> put(AppDatabase &db, QString key, QString value)
{
    auto write = db.run([key, value](sql::Connection &c) { writeValue(c, key, value); });
    co_await write;
}

async::Stream<std::optional<QString>> watch(AppDatabase &db, QString key)
{
    return db.watch({QStringLiteral("app_settings")}, [key](sql::Connection &c) { return readValue(c, key); });
}

} // namespace settingsrow
