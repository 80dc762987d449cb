// A statement that SQLite refused, or a database that could not be opened. The Chinese text is what
// a screen shows, chosen by the kind of failure; detail() keeps SQLite's own words for the log and
// never reaches the user.
#pragma once

#include "platform/async/app_error.h"

namespace sql {

// What a failure means to the person in front of the screen.
enum class SqlFailure {
    corrupt, // the file is damaged or is not a database at all
    cannotOpen, // the file cannot be opened (missing folder, a directory in its place)
    readOnly, // the file or its folder cannot be written
    busy, // another connection holds the lock
    full, // the disk (or the file's page limit) is full
    io, // the operating system reported a read or write error
    general,
};

// The kind of an SQLite result code (primary or extended); 0 is a refusal of the layer itself.
SqlFailure sqlFailureOf(int code);
// The Chinese text shown for a kind.
QString sqlFailureMessage(SqlFailure kind);

class SqlError : public AppError
{
public:
    // Logs detail with the code once, here, so that whoever catches it shows only the Chinese.
    SqlError(const QString &detail, int code);
    // A failure whose user text the layer words itself (a read-only file, naming its path).
    SqlError(const QString &detail, int code, const QString &userMessage);

    const QString &detail() const { return _detail; }
    // SQLite's extended result code, or 0 when the layer itself refused the statement.
    int code() const { return _code; }
    SqlFailure kind() const { return sqlFailureOf(_code); }

private:
    QString _detail;
    int _code;
};

// A row that the layer refuses before SQLite sees it (a required column left out).
class InvalidDataError : public AppError
{
public:
    explicit InvalidDataError(const QString &column)
        : AppError(QStringLiteral("数据不完整：缺少必填列 %1").arg(column))
        , _column(column)
    {
    }
    const QString &column() const { return _column; }

private:
    QString _column;
};

} // namespace sql
