// The few settings-row statements the synchronisation needs on its own rows (meta, watermark, seed
// marker, owner): worker-side helpers that run inside the caller's job, and their awaitable forms.
#pragma once

#include "core/db/app_database.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace syncrows {

// Worker side.
std::optional<QString> read(sql::Connection &c, const QString &key);
void write(sql::Connection &c, const QString &key, const QString &value);
void remove(sql::Connection &c, const QString &key);

// UI side: each one job on the database's worker.
QCoro::Task<std::optional<QString>> readRow(AppDatabase *db, QString key);
QCoro::Task<> writeRow(AppDatabase *db, QString key, QString value);
QCoro::Task<> removeRow(AppDatabase *db, QString key);

} // namespace syncrows
