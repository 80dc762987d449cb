// How the fields of the row records and companions map onto their columns, shared by every table.
//
// Storage rules: text as TEXT, integers as 64-bit INTEGER, booleans as 1 or 0 (any value but 0 reads
// as true), date-times as whole seconds since the epoch (the fraction dropped on writing, read back as
// local time), enumerations by their member's name (the status through TaskStatusTextConverter).
// Reading an enumeration name that is no member fails with NoSuchElementError; a NULL or a value of
// the wrong kind in a column fails with ColumnReadError. Neither ever guesses a value.
//
// Each table file lists its columns once, in column order, as a tuple of ColumnDef; the routines
// below walk that tuple, so names, order and conversions live in one place.
#pragma once

#include "core/db/task_status_text_converter.h"
#include "core/models/task_enums.h"
#include "core/utils/time_util.h"

#include "platform/async/app_error.h"
#include "platform/sql/value.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <variant>

using sql::Value;

// A value as SQLite holds it: NULL, INTEGER or TEXT.
using ColumnValue = std::variant<std::monostate, qint64, QString>;

// The short texts one column of a query has given so far, so that a value that comes again (a
// category, a department, "[]") is shared instead of decoded and allocated anew. It keeps the first
// few distinct values and never evicts, so a column of unique names costs a few size comparisons.
// The text of UTF-8 bytes in a string of its own size. QString::fromUtf8 keeps room for as many
// UTF-16 units as there were bytes, so a Chinese text held as it gives it takes about twice its
// size; a list of a hundred thousand tasks keeps its names and remarks for as long as it is shown.
inline QString exactTextOfUtf8(QByteArrayView utf8)
{
    QString t = QString::fromUtf8(utf8);
    if (t.capacity() - t.size() <= 4)
        return t;
    return QString(t.constData(), t.size());
}

class TextColumnCache
{
public:
    QString text(QByteArrayView utf8)
    {
        for (int i = 0; i < _count; ++i) {
            if (_bytes[i] == utf8)
                return _texts[i];
        }
        QString t = exactTextOfUtf8(utf8);
        if (_count < kKept && utf8.size() <= kLongest) {
            _bytes[_count] = utf8.toByteArray();
            _texts[_count] = t;
            ++_count;
        }
        return t;
    }

private:
    static constexpr int kKept = 8;
    static constexpr qsizetype kLongest = 64;
    QByteArray _bytes[kKept];
    QString _texts[kKept];
    int _count = 0;
};

// A column of the row a query cursor stands on, read in place: NULL, an integer, the UTF-8 bytes
// of a text (valid only while the cursor stays on the row), or any other value already converted.
// Reading rows this way makes no text that the field does not keep (an enumeration's name is
// matched on the bytes).
struct RawColumn
{
    enum class Kind { null, integer, text, other };
    Kind kind = Kind::null;
    qint64 integer = 0;
    QByteArrayView utf8;
    ColumnValue other;
    TextColumnCache *texts = nullptr; // the column's cache over a whole query, when there is one
};

struct ColumnEntry
{
    const char *name; // the column's SQL name
    ColumnValue value;
    bool operator==(const ColumnEntry &o) const
    {
        return QLatin1String(name) == QLatin1String(o.name) && value == o.value;
    }
};
// Column name to value, in column order.
using ColumnMap = QList<ColumnEntry>;

// A stored value that does not fit its column (NULL in a NOT NULL column, text in an integer one).
class ColumnReadError : public AppError
{
public:
    explicit ColumnReadError(const QString &column)
        : AppError(QStringLiteral("数据库中的数据已损坏（%1）").arg(column))
        , _column(column)
    {
    }
    const QString &column() const { return _column; }

private:
    QString _column;
};

// One column: its SQL name, the record field, the companion field, and whether an insert must give
// it (NOT NULL without a default).
template<class Record, class Companion, class T> struct ColumnDef
{
    using Type = T;
    const char *name;
    T Record::*record;
    Value<T> Companion::*companion;
    bool required;
};

template<class Record, class Companion, class T>
constexpr ColumnDef<Record, Companion, T> column(
    const char *name, T Record::*record, Value<T> Companion::*companion, bool required = false)
{
    return {name, record, companion, required};
}

// ---- single values -------------------------------------------------------------------------------

namespace columns {

inline ColumnValue toColumnValue(qint64 v)
{
    return v;
}
inline ColumnValue toColumnValue(int v)
{
    return qint64(v);
}
inline ColumnValue toColumnValue(bool v)
{
    return qint64(v ? 1 : 0);
}
inline ColumnValue toColumnValue(const QString &v)
{
    return v;
}
namespace detail {
qint64 secsSinceEpoch(const QDateTime &t);
} // namespace detail
inline ColumnValue toColumnValue(const QDateTime &v)
{
    return detail::secsSinceEpoch(v);
}
inline ColumnValue toColumnValue(TaskStatus v)
{
    return TaskStatusTextConverter::toSql(v);
}
template<class E>
requires std::is_enum_v<E> ColumnValue toColumnValue(E v)
{
    return enumName(v);
}
template<class T> ColumnValue toColumnValue(const std::optional<T> &v)
{
    return v ? toColumnValue(*v) : ColumnValue();
}

template<class T> struct Reader;

namespace detail {

// The local date-time of a stored second. The system zone rather than Qt::LocalTime: the same
// instants and wall times, but Qt's local time asks the C library (and the disk) for the zone on
// every conversion. A date-time in a zone costs an allocation and a zone lookup to make and only a
// reference count to copy, and what one query reads the next mostly reads again (a watched list
// re-runs after every edit), so each thread keeps the ones it made, up to a bound.
inline QDateTime localDateTimeFromSecs(qint64 secs)
{
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    constexpr qsizetype kKept = 1 << 16;
    thread_local QHash<qint64, QDateTime> made;
    const auto it = made.constFind(secs);
    if (it != made.constEnd())
        return *it;
    if (made.size() >= kKept)
        made.clear();
    QDateTime t = timeutil::zonedFromSecs(secs, zone);
    made.insert(secs, t);
    return t;
}

// The UTF-8 bytes equal the (ASCII) name.
inline bool sameName(QByteArrayView utf8, std::u16string_view name)
{
    if (std::size_t(utf8.size()) != name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (char16_t(uchar(utf8[qsizetype(i)])) != name[i])
            return false;
    }
    return true;
}

} // namespace detail

// Each reader turns a stored value into the field (read) or a column in place (readRaw); both
// refuse the same values.
template<> struct Reader<qint64>
{
    static qint64 read(const ColumnValue &v, const char *col)
    {
        if (const auto *i = std::get_if<qint64>(&v))
            return *i;
        throw ColumnReadError(QLatin1String(col));
    }
    static qint64 readRaw(const RawColumn &v, const char *col)
    {
        if (v.kind == RawColumn::Kind::integer)
            return v.integer;
        if (v.kind == RawColumn::Kind::other)
            return read(v.other, col);
        throw ColumnReadError(QLatin1String(col));
    }
};
template<> struct Reader<int>
{
    static int read(const ColumnValue &v, const char *col) { return int(Reader<qint64>::read(v, col)); }
    static int readRaw(const RawColumn &v, const char *col) { return int(Reader<qint64>::readRaw(v, col)); }
};
template<> struct Reader<bool>
{
    static bool read(const ColumnValue &v, const char *col) { return Reader<qint64>::read(v, col) != 0; }
    static bool readRaw(const RawColumn &v, const char *col) { return Reader<qint64>::readRaw(v, col) != 0; }
};
template<> struct Reader<QString>
{
    static QString read(const ColumnValue &v, const char *col)
    {
        if (const auto *s = std::get_if<QString>(&v))
            return *s;
        throw ColumnReadError(QLatin1String(col));
    }
    static QString readRaw(const RawColumn &v, const char *col)
    {
        if (v.kind == RawColumn::Kind::text)
            return v.texts ? v.texts->text(v.utf8) : exactTextOfUtf8(v.utf8);
        if (v.kind == RawColumn::Kind::other)
            return read(v.other, col);
        throw ColumnReadError(QLatin1String(col));
    }
};
template<> struct Reader<QDateTime>
{
    static QDateTime read(const ColumnValue &v, const char *col)
    {
        return detail::localDateTimeFromSecs(Reader<qint64>::read(v, col));
    }
    static QDateTime readRaw(const RawColumn &v, const char *col)
    {
        return detail::localDateTimeFromSecs(Reader<qint64>::readRaw(v, col));
    }
};
template<> struct Reader<TaskStatus>
{
    static TaskStatus read(const ColumnValue &v, const char *col)
    {
        return TaskStatusTextConverter::fromSql(Reader<QString>::read(v, col));
    }
    static TaskStatus readRaw(const RawColumn &v, const char *col)
    {
        if (v.kind != RawColumn::Kind::text)
            return TaskStatusTextConverter::fromSql(Reader<QString>::readRaw(v, col));
        if (v.utf8 == QByteArrayView("done"))
            return TaskStatus::done;
        if (v.utf8 == QByteArrayView("overdue"))
            return TaskStatus::overdue;
        return TaskStatus::progress;
    }
};
template<class E>
requires std::is_enum_v<E>
struct Reader<E>
{
    static E read(const ColumnValue &v, const char *col) { return enumByNameOrThrow<E>(Reader<QString>::read(v, col)); }
    static E readRaw(const RawColumn &v, const char *col)
    {
        if (v.kind == RawColumn::Kind::text) {
            const auto &entries = EnumInfo<E>::entries;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (detail::sameName(v.utf8, entries[i].name))
                    return static_cast<E>(i);
            }
        }
        return enumByNameOrThrow<E>(Reader<QString>::readRaw(v, col));
    }
};
template<class T> struct Reader<std::optional<T>>
{
    static std::optional<T> read(const ColumnValue &v, const char *col)
    {
        if (std::holds_alternative<std::monostate>(v))
            return std::nullopt;
        return Reader<T>::read(v, col);
    }
    static std::optional<T> readRaw(const RawColumn &v, const char *col)
    {
        if (v.kind == RawColumn::Kind::null)
            return std::nullopt;
        return Reader<T>::readRaw(v, col);
    }
};

// The field of type T from a stored value.
template<class T> T fromColumnValue(const ColumnValue &v, const char *column)
{
    return Reader<T>::read(v, column);
}

// ---- hashing -------------------------------------------------------------------------------------

inline std::size_t hashCombine(std::size_t seed, std::size_t h)
{
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
template<class T> std::size_t hashField(const T &v)
{
    if constexpr (std::is_enum_v<T>)
        return qHash(static_cast<int>(v));
    else
        return qHash(v);
}
template<class T> std::size_t hashField(const std::optional<T> &v)
{
    return v ? hashCombine(1, hashField(*v)) : 0;
}

// ---- whole rows ----------------------------------------------------------------------------------

// Every column of a record; an optional field without a value is left out when nullToAbsent is set
// and written as NULL otherwise.
template<class Record, class Defs> ColumnMap recordToColumns(const Record &r, bool nullToAbsent, const Defs &defs)
{
    ColumnMap out;
    std::apply(
        [&](const auto &...d) {
            out.reserve(sizeof...(d));
            (
                [&] {
                    ColumnValue v = toColumnValue(r.*(d.record));
                    if (!(nullToAbsent && std::holds_alternative<std::monostate>(v)))
                        out.append({d.name, std::move(v)});
                }(),
                ...);
        },
        defs);
    return out;
}

// The present columns of a companion, in column order; present without a value is NULL.
template<class Companion, class Defs> ColumnMap companionToColumns(const Companion &c, const Defs &defs)
{
    ColumnMap out;
    std::apply(
        [&](const auto &...d) {
            (
                [&] {
                    const auto &field = c.*(d.companion);
                    if (field.present())
                        out.append({d.name, toColumnValue(field.value())});
                }(),
                ...);
        },
        defs);
    return out;
}

// target with every present field of changes written over it (a record or a companion).
template<class Target, class Companion, class Defs>
Target applyCompanion(Target target, const Companion &changes, const Defs &defs)
{
    std::apply(
        [&](const auto &...d) {
            (
                [&] {
                    const auto &field = changes.*(d.companion);
                    if (field.present()) {
                        if constexpr (std::is_same_v<Target, Companion>)
                            target.*(d.companion) = field;
                        else
                            target.*(d.record) = field.value();
                    }
                }(),
                ...);
        },
        defs);
    return target;
}

// Builds a record from a result row: get(index, name) gives the stored value of the column at that
// place in column order (a descriptor reading by name may ignore the index).
template<class Record, class Defs, class Get> Record readRecord(const Defs &defs, Get &&get)
{
    Record r {};
    std::size_t index = 0;
    std::apply(
        [&](const auto &...d) {
            (
                [&] {
                    using T = typename std::remove_cvref_t<decltype(d)>::Type;
                    r.*(d.record) = fromColumnValue<T>(get(index++, d.name), d.name);
                }(),
                ...);
        },
        defs);
    return r;
}

// The same from the row a cursor stands on: get(index) gives the column at that place in column
// order.
template<class Record, class Defs, class Get> Record readRawRecord(const Defs &defs, Get &&get)
{
    Record r {};
    std::size_t index = 0;
    std::apply(
        [&](const auto &...d) {
            (
                [&] {
                    using T = typename std::remove_cvref_t<decltype(d)>::Type;
                    r.*(d.record) = Reader<T>::readRaw(get(index++), d.name);
                }(),
                ...);
        },
        defs);
    return r;
}

// Builds a record from a column map holding every column (the form toColumns writes with
// nullToAbsent unset; a column left out reads as NULL).
template<class Record, class Defs> Record recordFromColumns(const ColumnMap &map, const Defs &defs)
{
    return readRecord<Record>(defs, [&](std::size_t index, const char *name) -> ColumnValue {
        if (index < std::size_t(map.size()) && QLatin1String(map.at(index).name) == QLatin1String(name))
            return map.at(index).value;
        for (const ColumnEntry &e : map) {
            if (QLatin1String(e.name) == QLatin1String(name))
                return e.value;
        }
        return {};
    });
}

// The required columns a companion leaves out; an insert with any of them must be refused.
template<class Companion, class Defs> QStringList missingRequiredColumns(const Companion &c, const Defs &defs)
{
    QStringList out;
    std::apply(
        [&](const auto &...d) {
            ((d.required && !(c.*(d.companion)).present() ? out.append(QLatin1String(d.name)) : void()), ...);
        },
        defs);
    return out;
}

// Hash over every field, so equal records hash alike.
template<class Record, class Defs> std::size_t hashRecord(const Record &r, std::size_t seed, const Defs &defs)
{
    std::apply([&](const auto &...d) { ((seed = hashCombine(seed, hashField(r.*(d.record)))), ...); }, defs);
    return seed;
}

// The SQL names of the columns, in order.
template<class Defs> QStringList columnNames(const Defs &defs)
{
    QStringList out;
    std::apply([&](const auto &...d) { (out.append(QLatin1String(d.name)), ...); }, defs);
    return out;
}

} // namespace columns
