// The database file as a file: moving a damaged one aside so that a new one can take its place. The
// damaged file is never deleted or overwritten; its side files (-wal, -shm, -journal) go with it
// under the same name, so that SQLite (or a rescue tool) still reads them together.
#pragma once

#include <QDateTime>
#include <QString>

namespace sql {

// "veldo.sqlite3" becomes "veldo.sqlite3.damaged-20260502-090000" beside it (with "-2", "-3" …
// when that name is taken); the side files follow as "…-wal" and so on. Returns the new path of
// the database file. Throws an AppError with a Chinese text when the file cannot be moved; nothing
// is then lost, and side files already moved stay beside the moved file.
QString setDatabaseAside(const QString &path, const QDateTime &at);

} // namespace sql
