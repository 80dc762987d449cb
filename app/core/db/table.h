// A table descriptor: the SQL name and the column list of one table, and the statements every data
// access needs on it. Statement texts are built only from the column names written in code; every
// value is a bound parameter.
#pragma once

#include "core/db/columns.h"
#include "core/db/raw_rows.h"
#include "core/utils/parallel_util.h"

#include "platform/sql/connection.h"
#include "platform/sql/sql_error.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace dbdetail {

inline sql::SqlValue toSql(const ColumnValue &v)
{
    if (const auto *i = std::get_if<qint64>(&v))
        return *i;
    if (const auto *s = std::get_if<QString>(&v))
        return *s;
    return {};
}

inline ColumnValue fromSql(const sql::SqlValue &v)
{
    if (const auto *i = v.integer())
        return *i;
    if (const auto *s = v.text())
        return *s;
    if (v.isNull())
        return {};
    // A real or a blob fits no column of ours; as text it fails the read of any integer column.
    return v.toText();
}

inline QString quoted(const char *name)
{
    return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"');
}

} // namespace dbdetail

// One key of a watched list's order: a column of the table, from low to high unless descending.
struct OrderKey
{
    const char *column;
    bool descending = false;
};

// What Table::selectWatched does that depends on no record type (table.cpp).
namespace dbdetail {

// Two texts in the order of their code points, which is the order of their UTF-8 bytes.
int compareCodePoints(QStringView a, QStringView b);
// Two stored values in the order SQLite sorts them under its BINARY collation: NULL first, then
// integers by value, then texts byte by byte.
int compareStored(const ColumnValue &a, const ColumnValue &b);
// Two rows' values of the order's keys, in that order (negative: a comes first).
int compareKeys(
    const std::vector<ColumnValue> &a, const std::vector<ColumnValue> &b, const std::vector<OrderKey> &keys);
// The place in columns of each key's column; none when one is not among them.
std::optional<std::vector<std::size_t>> orderColumns(const std::vector<OrderKey> &keys, const QStringList &columns);
// "WHERE where ORDER BY keys", either part left out when empty.
QString watchedTail(const QString &where, const std::vector<OrderKey> &keys);
// The SELECT of one row by its key among those matching where (the key's parameter last).
QString writtenRowText(const char *table, const char *key, const QString &where);
// Every column of the row as type and bytes, ended as a row of out; false when a column is a real
// or a blob, whose bytes the cursor does not give (such a row is read anew each time).
bool appendRawRow(const sql::RowCursor &row, RawRows &out);
// The columns of one row as appendRawRow wrote them (texts pointing into those bytes).
void rawCellsOf(QByteArrayView bytes, std::vector<RawColumn> &out);
// The cell at column, none when the row has no such column; a text is read through texts.
inline RawColumn rawColumnAt(const std::vector<RawColumn> &cells, int column, TextColumnCache *texts)
{
    if (column < 0 || std::size_t(column) >= cells.size())
        return RawColumn {};
    RawColumn v = cells[std::size_t(column)];
    if (v.kind == RawColumn::Kind::text)
        v.texts = texts;
    return v;
}
// Whether the update hook names every row written to the table by its key, and the order compares
// as compareStored does: see Table::selectWatched.
bool keyedByRowid(sql::Connection &c, const char *table, const char *key, const std::vector<OrderKey> &keys,
    const QStringList &columns);

} // namespace dbdetail

enum class InsertMode { plain, orReplace, orIgnore };

// An insert made ready ahead of its write: Table::encodeInsert.
struct EncodedInsert
{
    QString statement;
    sql::EncodedArgs args;
};

// What a watched query keeps between its runs: its last result, and a digest of each of those rows
// as SQLite gave it (not the bytes themselves, which would double what the result holds). Touched
// only by the query's own runs, which never overlap.
template<class Record> struct SelectMemo
{
    QList<Record> records;
    std::vector<RowDigest> digests; // of records[i]'s row
    std::vector<bool> shareable; // false for a row holding a value the bytes do not capture
    std::vector<qsizetype> previous; // each record's place in the result before, or -1 when built anew
    // Of a list read through Table::selectWatched: where the connection's commits stood when the
    // result was read, whether only the rows written since may be read again, and of the last read
    // whether it read the table whole and how many rows SQLite gave it.
    sql::CommitMark mark;
    bool byRowid = false;
    bool readWhole = false;
    qsizetype rowsRead = 0;
};

// What the first half of a shared read leaves to the second: the result with its new rows still
// to build, where they are and their bytes (fresh[k]'s row is bytes.at(k)), and where each column
// is in SQLite's rows. Only the new rows' bytes are held: an unchanged row's are let go at once.
template<class Record> struct SharedRead
{
    SelectMemo<Record> next;
    std::vector<qsizetype> fresh;
    RawRows bytes;
    std::vector<int> indexes;
};

template<class Record, class Companion, class Defs> class Table
{
public:
    constexpr Table(const char *name, const Defs &defs, const char *key)
        : _name(name)
        , _defs(defs)
        , _key(key)
    {
    }

    QString name() const { return QLatin1String(_name); }
    QString keyColumn() const { return QLatin1String(_key); }
    QStringList columnNames() const { return columns::columnNames(_defs); }

    // Writes the present columns; a required column left out refuses the insert before SQLite sees
    // it. Returns the rowid of the new row.
    qint64 insert(sql::Connection &c, const Companion &row, InsertMode mode = InsertMode::plain) const
    {
        QList<sql::SqlValue> args;
        args.reserve(qsizetype(std::tuple_size_v<Defs>));
        const quint64 present
            = forPresent(row, [&args](const ColumnValue &value) { args.append(dbdetail::toSql(value)); });
        c.execute(insertText(present, mode), args);
        return c.lastInsertRowId();
    }

    // The same insert made ready on any thread (the statement and its arguments as SQLite takes
    // them), for a thread that writes many rows to only bind and step. Refuses as insert does.
    EncodedInsert encodeInsert(const Companion &row, InsertMode mode = InsertMode::plain) const
    {
        EncodedInsert out;
        out.args.reserve(qsizetype(std::tuple_size_v<Defs>));
        const quint64 present = forPresent(row, [&out](const ColumnValue &value) {
            if (const auto *i = std::get_if<qint64>(&value))
                out.args.appendInteger(*i);
            else if (const auto *text = std::get_if<QString>(&value))
                out.args.appendText(*text);
            else
                out.args.appendNull();
        });
        out.statement = insertText(present, mode);
        return out;
    }

    // SELECT * FROM the table followed by tail (a WHERE / ORDER BY clause written in code).
    QList<Record> select(sql::Connection &c, const QString &tail = {}, const QList<sql::SqlValue> &args = {}) const
    {
        QString sqlText = QStringLiteral("SELECT * FROM ") + dbdetail::quoted(_name);
        if (!tail.isEmpty())
            sqlText += QLatin1Char(' ') + tail;
        QList<Record> out;
        std::vector<int> indexes;
        std::vector<TextColumnCache> texts(std::tuple_size_v<Defs>);
        c.forEachCursor(sqlText, args, [&](const sql::RowCursor &row) {
            if (indexes.empty())
                indexes = indexesIn(row, {});
            out.append(readAt(row, indexes, texts.data()));
        });
        return out;
    }

    // The same rows as select(), with every row that SQLite gives exactly as in the memo's last
    // result handed out as the record made then (sharing its texts and times) instead of being read
    // again; only new and changed rows are built. A row is matched by the digest of its whole
    // content, key included, so an edit that leaves updated_at alone (the overdue scan) is never
    // missed.
    QList<Record> selectSharing(sql::Connection &c, SelectMemo<Record> &memo, const QString &tail = {},
        const QList<sql::SqlValue> &args = {}) const
    {
        SharedRead<Record> read = readSharing(c, memo, tail, args);
        finishSharing(read, memo);
        return memo.records;
    }

    // A watched list: the rows matching where (a condition written in code on the row's own columns,
    // with its args), in the order of keys, the last of which is the key column. After the first
    // read only the rows that the commits since have written are read again, and each is put back
    // into the last result at its place in that order; every other record is handed out as it was.
    // The table is read whole instead (sharing unchanged records as selectSharing does) whenever the
    // connection cannot name every row written since (Connection::writtenSince), when more rows were
    // written than a few hundred or a quarter of the list, and always for a table whose rows the
    // update hook cannot be trusted to name: one whose key is no rowid of its own, with another
    // unique index (an OR REPLACE there deletes rows the hook never tells of), or whose order has a
    // column compared otherwise than byte by byte.
    QList<Record> selectWatched(sql::Connection &c, SelectMemo<Record> &memo, const QString &where,
        const QList<sql::SqlValue> &args, std::initializer_list<OrderKey> order) const
    {
        const std::vector<OrderKey> keys(order);
        const sql::WrittenSince since = c.writtenSince(memo.mark, name(), kMostRowsReRead);
        if (memo.byRowid && since.rowids) {
            if (since.rowids->empty()) {
                memo.previous.resize(std::size_t(memo.records.size()));
                std::iota(memo.previous.begin(), memo.previous.end(), qsizetype(0));
                memo.readWhole = false;
                memo.rowsRead = 0;
                memo.mark = since.now;
                return memo.records;
            }
            const qsizetype limit
                = std::min<qsizetype>(kMostRowsReRead, std::max<qsizetype>(kFewRows, memo.records.size() / 4));
            if (qsizetype(since.rowids->size()) <= limit
                && std::find(memo.shareable.begin(), memo.shareable.end(), false) == memo.shareable.end()) {
                if (std::optional<SelectMemo<Record>> next = readWritten(c, memo, *since.rowids, where, args, keys)) {
                    next->mark = since.now;
                    next->byRowid = true;
                    memo = std::move(*next);
                    return memo.records;
                }
            }
        }
        SharedRead<Record> read = readSharing(c, memo, dbdetail::watchedTail(where, keys), args);
        finishSharing(read, memo);
        memo.readWhole = true;
        memo.rowsRead = memo.records.size();
        memo.mark = since.now;
        memo.byRowid = since.now.connection != 0 && dbdetail::keyedByRowid(c, _name, _key, keys, columnNames());
        return memo.records;
    }

    // selectSharing in two halves. The first steps through the rows on the connection's thread
    // and shares those already in the memo; the second builds the new ones from their bytes and
    // makes the result the memo's, on any thread, before the memo is read again. (A pull reads its
    // texts on the thread pool while the database's worker goes on writing.)
    //
    // A result read in parts (ranges of ids on several connections at once) is joined in order
    // before its second half; `from` is where the part's first row stood in the memo's result, where
    // an unchanged row is looked for first.
    SharedRead<Record> readSharing(sql::Connection &c, const SelectMemo<Record> &memo, const QString &tail = {},
        const QList<sql::SqlValue> &args = {}, qsizetype from = 0) const
    {
        QString sqlText = QStringLiteral("SELECT * FROM ") + dbdetail::quoted(_name);
        if (!tail.isEmpty())
            sqlText += QLatin1Char(' ') + tail;
        SharedRead<Record> read;
        SelectMemo<Record> &next = read.next;
        next.records.reserve(memo.records.size());
        next.digests.reserve(memo.digests.size());
        next.shareable.reserve(memo.shareable.size());
        next.previous.reserve(memo.previous.size());
        // The last result's rows by digest, made at the first row that is not where it was.
        QHash<RowDigest, qsizetype> byContent;
        bool indexed = false;
        std::vector<int> &indexes = read.indexes;
        std::vector<TextColumnCache> texts(std::tuple_size_v<Defs>);
        std::vector<qsizetype> &fresh = read.fresh;
        RawRows &bytesOfFresh = read.bytes;
        c.forEachCursor(sqlText, args, [&](const sql::RowCursor &row) {
            if (indexes.empty())
                indexes = indexesIn(row, {});
            const bool shareable = dbdetail::appendRawRow(row, bytesOfFresh);
            const qsizetype at = next.records.size();
            const RowDigest digest = shareable ? RowDigest::of(bytesOfFresh.at(bytesOfFresh.size() - 1)) : RowDigest {};
            const qsizetype expected = from + at;
            qsizetype match = -1;
            if (shareable) {
                if (expected < memo.records.size() && memo.shareable[std::size_t(expected)]
                    && memo.digests[std::size_t(expected)] == digest) {
                    match = expected;
                } else {
                    if (!indexed) {
                        byContent.reserve(memo.records.size());
                        for (qsizetype i = 0; i < memo.records.size(); ++i) {
                            if (memo.shareable[std::size_t(i)])
                                byContent.insert(memo.digests[std::size_t(i)], i);
                        }
                        indexed = true;
                    }
                    match = byContent.value(digest, -1);
                }
            }
            if (match >= 0) {
                next.records.append(memo.records.at(match));
                bytesOfFresh.dropLast();
            } else if (shareable) {
                next.records.append(Record {}); // built below from its bytes
                fresh.push_back(at);
            } else {
                next.records.append(readAt(row, indexes, texts.data()));
                bytesOfFresh.dropLast();
            }
            next.digests.push_back(digest);
            next.shareable.push_back(shareable);
            next.previous.push_back(match);
        });
        return read;
    }

    // The parts of a result read apart, joined in their order (each part's rows moved, not copied).
    static SharedRead<Record> joinSharing(std::vector<SharedRead<Record>> &&parts)
    {
        SharedRead<Record> out;
        qsizetype rows = 0;
        std::size_t fresh = 0;
        for (const SharedRead<Record> &part : parts) {
            rows += part.next.records.size();
            fresh += part.fresh.size();
        }
        out.next.records.reserve(rows);
        out.next.digests.reserve(std::size_t(rows));
        out.bytes.reserve(qsizetype(fresh));
        out.next.shareable.reserve(std::size_t(rows));
        out.next.previous.reserve(std::size_t(rows));
        out.fresh.reserve(fresh);
        for (SharedRead<Record> &part : parts) {
            const qsizetype base = out.next.records.size();
            for (Record &r : part.next.records)
                out.next.records.append(std::move(r));
            out.next.digests.insert(out.next.digests.end(), part.next.digests.begin(), part.next.digests.end());
            out.bytes.join(std::move(part.bytes));
            out.next.shareable.insert(out.next.shareable.end(), part.next.shareable.begin(), part.next.shareable.end());
            out.next.previous.insert(out.next.previous.end(), part.next.previous.begin(), part.next.previous.end());
            for (const qsizetype at : part.fresh)
                out.fresh.push_back(base + at);
            if (out.indexes.empty())
                out.indexes = std::move(part.indexes);
        }
        return out;
    }

    // The second half: throws the first failure in row order and leaves the memo as it was then.
    void finishSharing(SharedRead<Record> &read, SelectMemo<Record> &memo) const
    {
        buildFromBytes(read.next, read.fresh, read.bytes, read.indexes);
        memo = std::move(read.next);
        // The new rows are records now: their bytes go before the caller goes on.
        read.bytes = RawRows();
        read.fresh = {};
    }

    std::optional<Record> selectOne(
        sql::Connection &c, const QString &tail, const QList<sql::SqlValue> &args = {}) const
    {
        auto rows = select(c, tail + QStringLiteral(" LIMIT 1"), args);
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first();
    }

    // UPDATE the present columns of changes on the rows matching where; returns the rows changed.
    int update(sql::Connection &c, const Companion &changes, const QString &where, QList<sql::SqlValue> args = {}) const
    {
        const ColumnMap cols = changes.toColumns();
        if (cols.isEmpty())
            return 0;
        QStringList sets;
        QList<sql::SqlValue> all;
        for (const ColumnEntry &e : cols) {
            sets.append(dbdetail::quoted(e.name) + QStringLiteral(" = ?"));
            all.append(dbdetail::toSql(e.value));
        }
        all.append(args);
        QString sqlText = QStringLiteral("UPDATE ") + dbdetail::quoted(_name) + QStringLiteral(" SET ")
            + sets.join(QStringLiteral(", "));
        if (!where.isEmpty())
            sqlText += QStringLiteral(" WHERE ") + where;
        return c.execute(sqlText, all);
    }

    // Writes every column of a whole record over the row with the same key.
    int replace(sql::Connection &c, const Record &record) const
    {
        const ColumnMap cols = record.toColumns(false);
        QStringList sets;
        QList<sql::SqlValue> args;
        sql::SqlValue key;
        for (const ColumnEntry &e : cols) {
            if (QLatin1String(e.name) == QLatin1String(_key)) {
                key = dbdetail::toSql(e.value);
                continue;
            }
            sets.append(dbdetail::quoted(e.name) + QStringLiteral(" = ?"));
            args.append(dbdetail::toSql(e.value));
        }
        args.append(key);
        return c.execute(QStringLiteral("UPDATE ") + dbdetail::quoted(_name) + QStringLiteral(" SET ")
                + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + dbdetail::quoted(_key)
                + QStringLiteral(" = ?"),
            args);
    }

    int remove(sql::Connection &c, const QString &where = {}, const QList<sql::SqlValue> &args = {}) const
    {
        QString sqlText = QStringLiteral("DELETE FROM ") + dbdetail::quoted(_name);
        if (!where.isEmpty())
            sqlText += QStringLiteral(" WHERE ") + where;
        return c.execute(sqlText, args);
    }

    // The record of a result row, reading each column by its SQL name (prefix and a dot when a
    // query joins tables and names its columns so).
    Record read(const sql::Row &row, const QString &prefix = {}) const
    {
        const std::vector<int> indexes = indexesIn(row, prefix);
        return columns::readRecord<Record>(_defs, [&](std::size_t i, const char *) -> ColumnValue {
            const int at = indexes[i];
            return at < 0 ? ColumnValue() : dbdetail::fromSql(row.at(at));
        });
    }
    Record read(const sql::RowCursor &row, const QString &prefix = {}) const
    {
        return readAt(row, indexesIn(row, prefix), nullptr);
    }

private:
    static constexpr qsizetype kMostRowsReRead = 256;
    static constexpr qsizetype kFewRows = 16;

    // The stored values of a record's columns at those places in the column list.
    std::vector<ColumnValue> storedAt(const Record &r, const std::vector<std::size_t> &at) const
    {
        std::vector<ColumnValue> out(at.size());
        for (std::size_t k = 0; k < at.size(); ++k) {
            std::size_t i = 0;
            std::apply(
                [&](const auto &...d) {
                    ((i++ == at[k] ? void(out[k] = columns::toColumnValue(r.*(d.record))) : void()), ...);
                },
                _defs);
        }
        return out;
    }

    // The memo's next state with the rows written (rowids, ascending) read again and put in their
    // places; none when one of them holds a value the bytes do not capture.
    std::optional<SelectMemo<Record>> readWritten(sql::Connection &c, const SelectMemo<Record> &memo,
        const std::vector<qint64> &rowids, const QString &where, const QList<sql::SqlValue> &args,
        const std::vector<OrderKey> &keys) const
    {
        const std::vector<std::size_t> columns = *dbdetail::orderColumns(keys, columnNames());

        // The rows written as they stand now, those that still match.
        const QString text = dbdetail::writtenRowText(_name, _key, where);
        QList<sql::SqlValue> rowArgs = args;
        rowArgs.append(qint64(0));
        RawRows bytes;
        std::vector<qint64> ids;
        std::vector<RowDigest> digests;
        std::vector<int> indexes;
        bool complete = true;
        for (const qint64 id : rowids) {
            rowArgs.last() = id;
            c.forEachCursor(text, rowArgs, [&](const sql::RowCursor &row) {
                if (indexes.empty())
                    indexes = indexesIn(row, {});
                complete = dbdetail::appendRawRow(row, bytes) && complete;
                ids.push_back(id);
                digests.push_back(RowDigest::of(bytes.at(bytes.size() - 1)));
            });
            if (!complete)
                return std::nullopt;
        }

        // Where the rows written stood in the last result; every other row keeps its place.
        const auto written = [&rowids](qint64 id) -> qsizetype {
            const auto it = std::lower_bound(rowids.begin(), rowids.end(), id);
            return it != rowids.end() && *it == id ? qsizetype(it - rowids.begin()) : -1;
        };
        std::vector<qsizetype> before(rowids.size(), -1);
        std::vector<qsizetype> kept;
        kept.reserve(std::size_t(memo.records.size()));
        for (qsizetype i = 0; i < memo.records.size(); ++i) {
            const qsizetype w = written(memo.records.at(i).id);
            if (w >= 0)
                before[std::size_t(w)] = i;
            else
                kept.push_back(i);
        }

        // The rows read as records (the one made before where the row is as it was), in the order.
        QList<Record> fresh;
        std::vector<qsizetype> previous;
        std::vector<std::vector<ColumnValue>> freshKeys;
        std::vector<TextColumnCache> texts(std::tuple_size_v<Defs>);
        std::vector<RawColumn> cells;
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const qsizetype was = before[std::size_t(written(ids[k]))];
            const bool same = was >= 0 && memo.digests[std::size_t(was)] == digests[k];
            fresh.append(
                same ? memo.records.at(was) : recordFromBytes(bytes.at(qsizetype(k)), indexes, texts.data(), cells));
            previous.push_back(same ? was : -1);
            freshKeys.push_back(storedAt(fresh.last(), columns));
        }
        bytes = RawRows();
        std::vector<std::size_t> order(ids.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return dbdetail::compareKeys(freshKeys[a], freshKeys[b], keys) < 0; });

        SelectMemo<Record> next;
        const std::size_t total = kept.size() + ids.size();
        next.records.reserve(qsizetype(total));
        next.digests.reserve(total);
        next.previous.reserve(total);
        next.shareable.assign(total, true);
        auto from = kept.cbegin();
        for (const std::size_t f : order) {
            const auto at = std::partition_point(from, kept.cend(), [&](qsizetype i) {
                return dbdetail::compareKeys(storedAt(memo.records.at(i), columns), freshKeys[f], keys) < 0;
            });
            for (; from != at; ++from) {
                next.records.append(memo.records.at(*from));
                next.digests.push_back(memo.digests[std::size_t(*from)]);
                next.previous.push_back(*from);
            }
            next.records.append(fresh.at(qsizetype(f)));
            next.digests.push_back(digests[f]);
            next.previous.push_back(previous[f]);
        }
        for (; from != kept.cend(); ++from) {
            next.records.append(memo.records.at(*from));
            next.digests.push_back(memo.digests[std::size_t(*from)]);
            next.previous.push_back(*from);
        }
        next.rowsRead = qsizetype(ids.size());
        return next;
    }

    // One record from the bytes appendRawRow kept of its row.
    Record recordFromBytes(QByteArrayView bytes, const std::vector<int> &indexes, TextColumnCache *texts,
        std::vector<RawColumn> &cells) const
    {
        dbdetail::rawCellsOf(bytes, cells);
        return columns::readRawRecord<Record>(
            _defs, [&](std::size_t i) { return dbdetail::rawColumnAt(cells, indexes[i], &texts[i]); });
    }

    // Hands each present column's value to onValue in column order; the set of present columns
    // (bit i for column i) is returned. A required column left out throws.
    template<class OnValue> quint64 forPresent(const Companion &row, OnValue &&onValue) const
    {
        quint64 present = 0;
        int index = 0;
        std::apply(
            [&](const auto &...d) {
                (
                    [&] {
                        const auto &field = row.*(d.companion);
                        if (field.present()) {
                            present |= quint64(1) << index;
                            onValue(columns::toColumnValue(field.value()));
                        } else if (d.required) {
                            throw sql::InvalidDataError(QLatin1String(d.name));
                        }
                        ++index;
                    }(),
                    ...);
            },
            _defs);
        return present;
    }

    QString insertText(quint64 present, InsertMode mode) const
    {
        static thread_local QHash<quint64, QString> made[3];
        QHash<quint64, QString> &cache = made[int(mode)];
        const auto hit = cache.constFind(present);
        if (hit != cache.constEnd())
            return *hit;
        QString verb = QStringLiteral("INSERT");
        if (mode == InsertMode::orReplace)
            verb = QStringLiteral("INSERT OR REPLACE");
        else if (mode == InsertMode::orIgnore)
            verb = QStringLiteral("INSERT OR IGNORE");
        QStringList names;
        QStringList marks;
        const QStringList all = columnNames();
        for (int i = 0; i < all.size(); ++i) {
            if (present & (quint64(1) << i)) {
                names.append(QLatin1Char('"') + all.at(i) + QLatin1Char('"'));
                marks.append(QStringLiteral("?"));
            }
        }
        QString text = verb + QStringLiteral(" INTO ") + dbdetail::quoted(_name);
        if (names.isEmpty())
            text += QStringLiteral(" DEFAULT VALUES");
        else
            text += QStringLiteral(" (") + names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (")
                + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        cache.insert(present, text);
        return text;
    }

    // The new rows of a result from the bytes appendRawRow kept of them, on several threads when
    // there are many (every row after a first pull or a restore); the first failure in row order
    // is thrown, as reading them in turn would have.
    void buildFromBytes(SelectMemo<Record> &next, const std::vector<qsizetype> &fresh, const RawRows &bytesOfFresh,
        const std::vector<int> &indexes) const
    {
        constexpr std::size_t kChunk = 256;
        Record *records = next.records.data();
        std::vector<std::exception_ptr> failures((fresh.size() + kChunk - 1) / kChunk);
        parallel::forEachChunk(fresh.size(), kChunk, [&](std::size_t from, std::size_t to) {
            std::vector<TextColumnCache> texts(std::tuple_size_v<Defs>);
            std::vector<RawColumn> cells;
            try {
                for (std::size_t k = from; k < to; ++k)
                    records[fresh[k]] = recordFromBytes(bytesOfFresh.at(qsizetype(k)), indexes, texts.data(), cells);
            } catch (...) {
                failures[from / kChunk] = std::current_exception();
            }
        });
        for (const std::exception_ptr &failure : failures) {
            if (failure)
                std::rethrow_exception(failure);
        }
    }


    template<class R> std::vector<int> indexesIn(const R &row, const QString &prefix) const
    {
        std::vector<int> out;
        const QString dotted = prefix.isEmpty() ? QString() : prefix + QLatin1Char('.');
        for (const QString &name : columnNames())
            out.push_back(row.indexOf(QString(dotted + name)));
        return out;
    }
    // texts: one cache per column, or none.
    Record readAt(const sql::RowCursor &row, const std::vector<int> &indexes, TextColumnCache *texts) const
    {
        // One question to SQLite per column: a list of ten thousand tasks has a quarter of a million.
        return columns::readRawRecord<Record>(_defs, [&](std::size_t i) -> RawColumn {
            const int at = indexes[i];
            RawColumn v;
            if (at < 0)
                return v;
            const sql::RowCursor::Cell cell = row.cell(at);
            switch (cell.type) {
            case sql::RowCursor::Type::null:
                break;
            case sql::RowCursor::Type::integer:
                v.kind = RawColumn::Kind::integer;
                v.integer = cell.integer;
                break;
            case sql::RowCursor::Type::text:
                v.kind = RawColumn::Kind::text;
                v.utf8 = cell.utf8;
                v.texts = texts ? texts + i : nullptr;
                break;
            default:
                v.kind = RawColumn::Kind::other;
                v.other = dbdetail::fromSql(row.value(at));
                break;
            }
            return v;
        });
    }

    const char *_name;
    Defs _defs;
    const char *_key;
};
