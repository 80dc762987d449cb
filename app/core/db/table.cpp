/*
 * Does the part of Table's work that depends on no record type: it packs rows into bytes and
 * unpacks them, compares stored values as SQLite sorts them, and builds the texts for watched
 * lists. appendRawRow and rawCellsOf share one byte layout and must change together. Once
 * keyedByRowid accepts a list, selectWatched can fetch just the written rows with writtenRowText
 * and place them with compareKeys, so a comparison that disagreed with SQLite's ORDER BY would put
 * rows in the wrong place.
 */
#include "core/db/table.h"

#include <cstring>

namespace dbdetail {

bool appendRawRow(const sql::RowCursor &row, RawRows &out)
{
    bool complete = true;
    const int n = row.columnCount();
    out.begin();
    for (int i = 0; i < n; ++i) {
        const sql::RowCursor::Cell cell = row.cell(i);
        // Each column starts with its type byte. An integer adds 8 bytes and a text a 4-byte
        // length and its UTF-8, so 5, "abc" and NULL take 9, 8 and 1 bytes, and an empty text (5
        // bytes) stays distinct from NULL.
        out.push(char(cell.type));
        switch (cell.type) {
        case sql::RowCursor::Type::integer:
            out.append(reinterpret_cast<const char *>(&cell.integer), sizeof cell.integer);
            break;
        case sql::RowCursor::Type::text: {
            const qint32 size = qint32(cell.utf8.size());
            out.append(reinterpret_cast<const char *>(&size), sizeof size);
            out.append(cell.utf8.data(), std::size_t(cell.utf8.size()));
            break;
        }
        case sql::RowCursor::Type::null:
            break;
        default:
            // Only the type byte is kept, so two different reals would give equal bytes. The row
            // is still ended, which lets readSharing take it back with dropLast.
            complete = false;
            break;
        }
    }
    out.end();
    return complete;
}

void rawCellsOf(QByteArrayView bytes, std::vector<RawColumn> &out)
{
    out.clear();
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    while (p < end) {
        RawColumn v;
        switch (sql::RowCursor::Type(*p++)) {
        case sql::RowCursor::Type::integer:
            v.kind = RawColumn::Kind::integer;
            // Copied rather than read through a pointer, since after a type byte the value can lie
            // at an unaligned address.
            std::memcpy(&v.integer, p, sizeof v.integer);
            p += sizeof v.integer;
            break;
        case sql::RowCursor::Type::text: {
            qint32 size = 0;
            std::memcpy(&size, p, sizeof size);
            p += sizeof size;
            v.kind = RawColumn::Kind::text;
            v.utf8 = QByteArrayView(p, size);
            p += size;
            break;
        }
        // NULL has no bytes after its type, but a cell is still pushed so that positions keep
        // matching the column indexes.
        default:
            break;
        }
        out.push_back(v);
    }
}

int compareCodePoints(QStringView a, QStringView b)
{
    // UTF-16 puts the surrogates (of the code points above U+FFFF) below U+E000..U+FFFF, so those
    // units are moved past them before comparing.
    const auto rank = [](char16_t u) -> int {
        // U+1F600 begins with 0xD83D, which ranks as 0xF83D, while U+FFFD ranks as 0xF7FD; the
        // emoji therefore sorts later, as its UTF-8 bytes do.
        return u >= 0xD800 && u < 0xE000 ? u + 0x2000 : u >= 0xE000 ? u - 0x800 : u;
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return rank(x) < rank(y) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int compareStored(const ColumnValue &a, const ColumnValue &b)
{
    // Gives NULL, integer, text only while ColumnValue lists its alternatives in that order.
    if (a.index() != b.index())
        return a.index() < b.index() ? -1 : 1;
    if (const auto *i = std::get_if<qint64>(&a)) {
        const qint64 j = std::get<qint64>(b);
        return *i < j ? -1 : *i > j ? 1 : 0;
    }
    if (const auto *t = std::get_if<QString>(&a))
        return compareCodePoints(*t, std::get<QString>(b));
    return 0;
}

int compareKeys(const std::vector<ColumnValue> &a, const std::vector<ColumnValue> &b, const std::vector<OrderKey> &keys)
{
    // a and b hold their values in the order of keys, at least one per key. Negating the result
    // also moves NULL to the end for a descending key, as SQLite does.
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const int order = compareStored(a[k], b[k]);
        if (order != 0)
            return keys[k].descending ? -order : order;
    }
    return 0;
}

std::optional<std::vector<std::size_t>> orderColumns(const std::vector<OrderKey> &keys, const QStringList &columns)
{
    std::vector<std::size_t> out;
    for (const OrderKey &k : keys) {
        const qsizetype at = columns.indexOf(QLatin1String(k.column));
        // keyedByRowid turns a list away in this case, which is why readWritten can dereference
        // the result unchecked.
        if (at < 0)
            return std::nullopt;
        out.push_back(std::size_t(at));
    }
    return out;
}

// With where "x = 1" and the keys a and id descending, this gives WHERE x = 1 ORDER BY "a", "id"
// DESC.
QString watchedTail(const QString &where, const std::vector<OrderKey> &keys)
{
    QStringList tail;
    if (!where.isEmpty())
        tail.append(QStringLiteral("WHERE ") + where);
    QStringList orderBy;
    for (const OrderKey &k : keys)
        orderBy.append(quoted(k.column) + (k.descending ? QStringLiteral(" DESC") : QString()));
    if (!orderBy.isEmpty())
        tail.append(QStringLiteral("ORDER BY ") + orderBy.join(QStringLiteral(", ")));
    return tail.join(QLatin1Char(' '));
}

QString writtenRowText(const char *table, const char *key, const QString &where)
{
    // The condition's own parameters come first, so the key's takes the number after them.
    QString text = QStringLiteral("SELECT * FROM ") + quoted(table) + QStringLiteral(" WHERE ");
    // Without the parentheses, a condition such as a OR b would bind as a OR (b AND key = ?) and
    // return rows other than the one asked for.
    if (!where.isEmpty())
        text += QLatin1Char('(') + where + QStringLiteral(") AND ");
    return text + quoted(key) + QStringLiteral(" = ?");
}

bool keyedByRowid(sql::Connection &c, const char *table, const char *key, const std::vector<OrderKey> &keys,
    const QStringList &columns)
{
    // The key column must come last in the order: being unique, it breaks every tie, so a row read
    // again has exactly one place in the list.
    if (keys.empty() || qstricmp(keys.back().column, key) != 0 || !orderColumns(keys, columns))
        return false;
    const QString name = QLatin1String(table);
    try {
        // One table of that name, in the main schema (none of the same name in temp before it), with
        // rowids.
        const std::optional<sql::Row> tables = c.selectFirst(
            QStringLiteral(
                "SELECT COUNT(*), SUM(schema = 'main' AND type = 'table' AND NOT wr) FROM pragma_table_list(?)"),
            {name});
        // The count is tested first because SUM over no rows is NULL.
        if (!tables || tables->at(0).toInteger() != 1 || tables->at(1).toInteger() != 1)
            return false;
        // No unique index: a conflict an OR REPLACE resolves is then one of the rowid, whose new row
        // the hook names.
        const std::optional<sql::Row> unique
            = c.selectFirst(QStringLiteral("SELECT COUNT(*) FROM pragma_index_list(?) WHERE \"unique\""), {name});
        if (!unique || unique->at(0).toInteger() != 0)
            return false;
        // The key is the rowid under its own name (a primary key of another type would have a unique
        // index of its own).
        const std::optional<sql::ColumnMetadata> keyColumn = c.columnMetadata(name, QLatin1String(key));
        if (!keyColumn || !keyColumn->primaryKey
            || keyColumn->declaredType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) != 0)
            return false;
        for (const OrderKey &k : keys) {
            const std::optional<sql::ColumnMetadata> column = c.columnMetadata(name, QLatin1String(k.column));
            // Under another collation, such as NOCASE, ORDER BY would disagree with compareStored.
            if (!column || column->collation.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0)
                return false;
        }
        return true;
    } catch (const sql::SqlError &) {
        // A failed check only costs speed: the list is then read whole on each run.
        return false;
    }
}

} // namespace dbdetail
