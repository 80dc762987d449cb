// Shared pieces of the synchronisation tests: a database file of the test's own, and reading and
// writing raw rows of it.
#pragma once

#include "core/db/app_database.h"
#include "core/sync/sync_settings_rows.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <memory>

namespace synctest {

inline std::unique_ptr<AppDatabase> openDb(const QString &name)
{
    return std::make_unique<AppDatabase>(
        openAppDatabaseConnectionAt(testsupport::testDir() + QLatin1Char('/') + name + QStringLiteral(".sqlite3")));
}

inline std::optional<QString> setting(AppDatabase &db, const QString &key)
{
    return testsupport::await(syncrows::readRow(&db, key));
}

inline void setSetting(AppDatabase &db, const QString &key, const QString &value)
{
    testsupport::await(syncrows::writeRow(&db, key, value));
}

} // namespace synctest
