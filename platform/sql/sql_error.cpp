/*
 * Maps SQLite result codes to a few failure kinds and each kind to the text shown to the user.
 * Both SqlError constructors end in the one that logs, so a failure is logged once however it is
 * built.
 */
#include "platform/sql/sql_error.h"

#include <QDebug>

#include <sqlite3.h>

namespace sql {

SqlFailure sqlFailureOf(int code)
{
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266, and 266 &
    // 0xff gives 10, SQLITE_IOERR.
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return SqlFailure::corrupt;
    case SQLITE_CANTOPEN:
        return SqlFailure::cannotOpen;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return SqlFailure::readOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return SqlFailure::busy;
    case SQLITE_FULL:
        return SqlFailure::full;
    case SQLITE_IOERR:
        return SqlFailure::io;
    // Takes 0 and the codes without a kind of their own, such as SQLITE_CONSTRAINT.
    default:
        return SqlFailure::general;
    }
}

QString sqlFailureMessage(SqlFailure kind)
{
    switch (kind) {
    case SqlFailure::corrupt:
        return QStringLiteral("数据库文件已损坏");
    case SqlFailure::cannotOpen:
        return QStringLiteral("无法打开数据库文件");
    case SqlFailure::readOnly:
        return QStringLiteral("数据库文件只读，无法写入");
    case SqlFailure::busy:
        return QStringLiteral("数据库正被另一个程序占用，请稍后再试");
    case SqlFailure::full:
        return QStringLiteral("磁盘空间已满，无法写入");
    case SqlFailure::io:
        return QStringLiteral("读写数据库文件时出错");
    case SqlFailure::general:
        break;
    }
    return QStringLiteral("数据库操作失败");
}

SqlError::SqlError(const QString &detail, int code)
    : SqlError(detail, code, sqlFailureMessage(sqlFailureOf(code)))
{
}

SqlError::SqlError(const QString &detail, int code, const QString &userMessage)
    : AppError(userMessage)
    , _detail(detail)
    , _code(code)
{
    qWarning().noquote() << "[sql]" << code << detail;
}

} // namespace sql
