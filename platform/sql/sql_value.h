// A value as it crosses the SQL boundary: a bound parameter or a column of a result row.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace sql {

// Holds one of five alternatives, with monostate standing for NULL. The constructors are implicit,
// so plain values can be passed where an SqlValue is expected.
class SqlValue
{
public:
    using Storage = std::variant<std::monostate, qint64, double, QString, QByteArray>;

    SqlValue() = default;
    SqlValue(std::nullopt_t) {}
    SqlValue(int v) : _v(qint64(v)) {}
    SqlValue(qint64 v) : _v(v) {}
    SqlValue(bool v) : _v(qint64(v ? 1 : 0)) {}
    SqlValue(double v) : _v(v) {}
    SqlValue(const QString &v) : _v(v) {}
    SqlValue(QString &&v) : _v(std::move(v)) {}
    // Without this overload a string literal would convert to bool and be stored as 1. A null
    // pointer gives an empty text, not NULL.
    SqlValue(const char *utf8) : _v(QString::fromUtf8(utf8)) {}
    SqlValue(const QByteArray &blob) : _v(blob) {}
    template<class T>
    SqlValue(const std::optional<T> &v)
    {
        // An empty optional leaves the monostate, so it becomes NULL.
        if (v)
            *this = SqlValue(*v);
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(_v); }
    const qint64 *integer() const { return std::get_if<qint64>(&_v); }
    const double *real() const { return std::get_if<double>(&_v); }
    const QString *text() const { return std::get_if<QString>(&_v); }
    const QByteArray *blob() const { return std::get_if<QByteArray>(&_v); }
    const Storage &storage() const { return _v; }

    // Lenient readers for counts and keys in the layer's own queries.
    qint64 toInteger() const
    {
        // A real is cut towards zero, so 2.9 gives 2. Text that is not wholly a number, such as
        // "12abc", gives 0, as do NULL and a blob.
        if (const auto *i = integer())
            return *i;
        if (const auto *d = real())
            return qint64(*d);
        if (const auto *s = text())
            return s->toLongLong();
        return 0;
    }
    QString toText() const
    {
        if (const auto *s = text())
            return *s;
        if (const auto *i = integer())
            return QString::number(*i);
        if (const auto *d = real())
            return QString::number(*d);
        if (const auto *b = blob())
            return QString::fromUtf8(*b);
        return {};
    }

    // The alternatives must match too: integer 1 differs from real 1.0. Unlike in SQL, NULL equals
    // NULL.
    bool operator==(const SqlValue &) const = default;

private:
    Storage _v;
};

} // namespace sql
