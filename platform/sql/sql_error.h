// A statement that SQLite refused, or a database that could not be opened. The Chinese text is what
// a screen shows; detail() keeps SQLite's own words for the log.
#pragma once

#include "platform/async/app_error.h"

namespace sql {

class SqlError : public AppError
{
public:
    SqlError(const QString &detail, int code)
        : AppError(QStringLiteral("数据库操作失败：%1").arg(detail))
        , _detail(detail)
        , _code(code)
    {
    }
    const QString &detail() const { return _detail; }
    // SQLite's extended result code, or 0 when the layer itself refused the statement.
    int code() const { return _code; }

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
