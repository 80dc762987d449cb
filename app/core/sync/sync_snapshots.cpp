#include "core/sync/sync_snapshots.h"

#include "core/db/app_database.h"
#include "core/sync/sync_codecs.h"
#include "core/models/sync_keys.h"
#include "core/utils/parallel_util.h"
#include "core/utils/time_util.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace syncsnapshots {

namespace {

// The digest of a row whose bytes do not tell it (a real or a blob in some column): never matched,
// so the row is encoded anew at every read.
constexpr RowDigest kUntold {0, 0, -1};

// What the last read of a table leaves to the next: each row's digest and its id and change time,
// in id order, and the list text made of them, each row's encoding kept as where it stands in that
// text (the list of a hundred thousand tasks is a hundred megabytes, and is held once). No record is
// kept: an unchanged row needs only its encoding, and the screens hold their own records of it.
struct Encoded
{
    std::vector<RowDigest> digests;
    LocalTimes times;
    QString list; // the last list text
    std::vector<qsizetype> begins; // where the encoding of row i begins in list
    QFuture<void> finishing; // the second half of the last read, when it went to the thread pool

    qsizetype sizeAt(std::size_t i) const
    {
        // Each element but the last is followed by a comma; the last by the list's bracket.
        const qsizetype end = i + 1 < begins.size() ? begins[i + 1] - 1 : list.size() - 1;
        return end - begins[i];
    }

    // Before the state is read again. A failure of that half went to whoever awaited its text and
    // left the state empty; the next read starts from there.
    void settle()
    {
        try {
            finishing.waitForFinished();
        } catch (...) {
        }
        finishing = QFuture<void>();
    }
};

// The first half of a read, on the reading connection: each row's digest and where it stood in the
// last read (-1 when it is to be encoded), and the bytes of the rows to encode, which the second
// half turns into records and texts a few thousand at a time.
struct Scan
{
    std::vector<RowDigest> digests;
    std::vector<qsizetype> previous;
    std::vector<qsizetype> fresh; // the rows to encode from their bytes: fresh[k]'s are bytes.at(k)
    RawRows bytes;
    std::vector<int> indexes; // where each of the record's columns is in SQLite's rows
    // Rows whose bytes do not tell them, encoded as they were read.
    QHash<qsizetype, std::pair<QString, std::pair<qint64, qint64>>> untold;
};


template<class Record, class TableT>
Scan scanRows(sql::Connection &c, const TableT &table, const Encoded &state, QString (*encode)(const Record &),
    const QString &tail, const QList<sql::SqlValue> &args, qsizetype from)
{
    Scan out;
    out.digests.reserve(state.digests.size());
    out.previous.reserve(state.digests.size());
    // The last read's rows by digest, made at the first row that is not where it was.
    QHash<RowDigest, qsizetype> byContent;
    bool indexed = false;
    const QStringList names = table.columnNames();
    c.forEachCursor(QStringLiteral("SELECT * FROM ") + table.name() + QLatin1Char(' ') + tail, args,
        [&](const sql::RowCursor &row) {
            if (out.indexes.empty()) {
                for (const QString &name : names)
                    out.indexes.push_back(row.indexOf(name));
            }
            const qsizetype at = qsizetype(out.digests.size());
            if (!dbdetail::appendRawRow(row, out.bytes)) {
                out.bytes.dropLast();
                const Record r = table.read(row);
                out.untold.insert(at, {encode(r), {r.id, timeutil::epochMicros(r.updatedAt)}});
                out.digests.push_back(kUntold);
                out.previous.push_back(-1);
                return;
            }
            const RowDigest digest = RowDigest::of(out.bytes.at(out.bytes.size() - 1));
            const std::size_t expected = std::size_t(from + at);
            qsizetype match = -1;
            if (expected < state.digests.size() && state.digests[expected] == digest) {
                match = qsizetype(expected);
            } else {
                if (!indexed) {
                    byContent.reserve(qsizetype(state.digests.size()));
                    for (std::size_t i = 0; i < state.digests.size(); ++i) {
                        if (state.digests[i].size >= 0)
                            byContent.insert(state.digests[i], qsizetype(i));
                    }
                    indexed = true;
                }
                match = byContent.value(digest, -1);
            }
            if (match >= 0)
                out.bytes.dropLast();
            else
                out.fresh.push_back(at);
            out.digests.push_back(digest);
            out.previous.push_back(match);
        });
    return out;
}

// The scans of ranges read apart, joined in their order.
Scan joinScans(std::vector<Scan> &&parts)
{
    Scan out;
    for (Scan &part : parts) {
        const qsizetype base = qsizetype(out.digests.size());
        out.digests.insert(out.digests.end(), part.digests.begin(), part.digests.end());
        out.previous.insert(out.previous.end(), part.previous.begin(), part.previous.end());
        for (const qsizetype at : part.fresh)
            out.fresh.push_back(base + at);
        out.bytes.join(std::move(part.bytes));
        for (auto it = part.untold.begin(); it != part.untold.end(); ++it)
            out.untold.insert(base + it.key(), std::move(it.value()));
        if (out.indexes.empty())
            out.indexes = std::move(part.indexes);
    }
    return out;
}

// New rows encoded at once in the second half of a read: enough to keep every thread busy, few
// enough that their texts beside the list being made stay small.
constexpr std::size_t kEncodeWindow = 4096;
constexpr std::size_t kEncodeChunk = 256;

// The second half of a read: the list text made in order of the rows, an unchanged row's encoding
// taken from the last list text, the new rows built and encoded a window at a time on several
// threads and let go of once in the text. When no row changed, the last text is given again as it
// is (the same text, not a copy).
template<class Record, class Defs>
TableText finishRead(const Defs &defs, Encoded &state, Scan &scan, QString (*encode)(const Record &), bool withTimes)
{
    const std::size_t count = scan.digests.size();
    bool same = count == state.digests.size() && scan.fresh.empty() && scan.untold.isEmpty() && !state.list.isEmpty();
    for (std::size_t i = 0; same && i < count; ++i)
        same = scan.previous[i] == qsizetype(i);
    if (same) {
        scan = Scan();
        return TableText {state.list, withTimes ? state.times : LocalTimes()};
    }
    try {
        QString text;
        LocalTimes times;
        times.reserve(qsizetype(count));
        std::vector<qsizetype> begins(count);
        std::vector<QString> encoded;
        std::vector<std::pair<qint64, qint64>> encodedTimes;
        std::size_t windowBegin = 0;
        std::size_t nextFresh = 0;
        const auto encodeWindow = [&](std::size_t first) {
            const std::size_t n = std::min(kEncodeWindow, scan.fresh.size() - first);
            encoded.assign(n, QString());
            encodedTimes.assign(n, {});
            std::vector<std::exception_ptr> failures((n + kEncodeChunk - 1) / kEncodeChunk);
            parallel::forEachChunk(n, kEncodeChunk, [&](std::size_t from, std::size_t to) {
                std::vector<TextColumnCache> texts(scan.indexes.size());
                std::vector<RawColumn> cells;
                try {
                    for (std::size_t k = from; k < to; ++k) {
                        dbdetail::rawCellsOf(scan.bytes.at(qsizetype(first + k)), cells);
                        const Record r = columns::readRawRecord<Record>(defs, [&](std::size_t i) {
                            return dbdetail::rawColumnAt(cells, scan.indexes[i], &texts[i]);
                        });
                        encoded[k] = encode(r);
                        encodedTimes[k] = {r.id, timeutil::epochMicros(r.updatedAt)};
                    }
                } catch (...) {
                    failures[from / kEncodeChunk] = std::current_exception();
                }
            });
            for (const std::exception_ptr &failure : failures) {
                if (failure)
                    std::rethrow_exception(failure);
            }
            windowBegin = first;
        };
        text.append(QLatin1Char('['));
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0)
                text.append(QLatin1Char(','));
            begins[i] = text.size();
            if (const qsizetype before = scan.previous[i]; before >= 0) {
                const std::size_t b = std::size_t(before);
                text.append(QStringView(state.list).mid(state.begins[b], state.sizeAt(b)));
                times.append(state.times.at(before));
            } else if (const auto untold = scan.untold.constFind(qsizetype(i)); untold != scan.untold.cend()) {
                text.append(untold->first);
                times.append(untold->second);
            } else {
                const std::size_t k = nextFresh++;
                if (k == 0 || k >= windowBegin + encoded.size())
                    encodeWindow(k);
                QString &element = encoded[k - windowBegin];
                text.append(element);
                element = QString();
                times.append(encodedTimes[k - windowBegin]);
            }
        }
        text.append(QLatin1Char(']'));
        text.squeeze();
        scan.bytes = RawRows();
        state.digests = std::move(scan.digests);
        state.times = times;
        state.list = text;
        state.begins = std::move(begins);
        scan = Scan();
        return TableText {std::move(text), withTimes ? std::move(times) : LocalTimes()};
    } catch (...) {
        // Half made, the state is of no use to the next read, which encodes every row again.
        state.digests.clear();
        state.times.clear();
        state.list.clear();
        state.begins.clear();
        scan = Scan();
        throw;
    }
}

template<class Record, class TableT, class Defs>
QString readNow(sql::Connection &c, const TableT &table, const Defs &defs, Encoded &state,
    QString (*encode)(const Record &), const QString &where = {}, const QList<sql::SqlValue> &args = {})
{
    state.settle();
    Scan scan = scanRows(c, table, state, encode, where + QStringLiteral("ORDER BY id"), args, 0);
    return finishRead(defs, state, scan, encode, false).text;
}

template<class Record, Json (*encode)(const Record &)> QString dumped(const Record &r)
{
    return jsonutil::dump(encode(r));
}

// A reader of the database file beside the worker's connection.
struct Reader
{
    explicit Reader(const QString &path)
        : connection(path, options())
    {
    }
    static sql::OpenOptions options()
    {
        sql::OpenOptions out;
        out.wal = false; // the file's journal is the writer's business
        out.synchronousNormal = false;
        return out;
    }
    sql::Connection connection;
};

// Rows each reader of a whole table takes at least, and the most readers: below that many rows
// another connection costs more than it saves.
constexpr qint64 kRowsPerReader = 2500;
constexpr qint64 kMostReaders = 4;

// Every row of the table in id order, as one query gives them: read in ranges of ids on several
// connections at once when there are thousands, since stepping through SQLite's rows is the one
// part of a read that runs on a single thread (after a first pull, 10,000 tasks took some 20 ms).
// Each reader sees what was committed when it begins, and every row lies in exactly one range (the
// first and last are open), so a write committed between the readers' beginnings shows in the
// ranges begun after it: each row as it stood at some commit. (A row a pull finds newer here than
// the server's marks its key for a push all the same.)
template<class Record, class TableT>
Scan readWhole(sql::Connection &reader, const QString &path, const TableT &table, const Encoded &state,
    QString (*encode)(const Record &))
{
    std::optional<qint64> lowest;
    std::optional<qint64> highest;
    reader.forEachCursor(QStringLiteral("SELECT (SELECT MIN(id) FROM ") + table.name()
            + QStringLiteral("), (SELECT MAX(id) FROM ") + table.name() + QLatin1Char(')'),
        {}, [&](const sql::RowCursor &row) {
            if (row.isInteger(0) && row.isInteger(1)) {
                lowest = row.integer(0);
                highest = row.integer(1);
            }
        });
    // As many rows as the last read found, or as the ids leave room for at first (the span in
    // unsigned arithmetic, which cannot overflow).
    const quint64 span = lowest ? quint64(*highest) - quint64(*lowest) : 0;
    const qint64 rows = !state.digests.empty() ? qint64(state.digests.size())
        : lowest ? qint64(std::min<quint64>(span + 1, quint64(kRowsPerReader * kMostReaders)))
                 : 0;
    const qint64 readers = std::clamp<qint64>(rows / kRowsPerReader, 1, kMostReaders);
    if (readers == 1 || span < quint64(readers))
        return scanRows(reader, table, state, encode, QStringLiteral("ORDER BY id"), {}, 0);
    // Range i holds the ids above bounds[i - 1] up to bounds[i]; where its first row stood in the
    // last read is where its unchanged rows are looked for.
    std::vector<qint64> bounds;
    std::vector<qsizetype> from {0};
    for (qint64 i = 1; i < readers; ++i) {
        bounds.push_back(qint64(quint64(*lowest) + span / quint64(readers) * quint64(i)));
        from.push_back(std::partition_point(state.times.cbegin(), state.times.cend(),
                           [bound = bounds.back()](const std::pair<qint64, qint64> &r) { return r.first <= bound; })
            - state.times.cbegin());
    }
    std::vector<Scan> parts(static_cast<std::size_t>(readers));
    std::vector<std::exception_ptr> failures(parts.size());
    parallel::forEachChunk(parts.size(), 1, [&](std::size_t i, std::size_t) {
        try {
            QString tail = QStringLiteral("WHERE ");
            QList<sql::SqlValue> args;
            if (i > 0) {
                tail += QStringLiteral("id > ? ");
                args.append(bounds[i - 1]);
            }
            if (i + 1 < parts.size()) {
                tail += i > 0 ? QStringLiteral("AND id <= ? ") : QStringLiteral("id <= ? ");
                args.append(bounds[i]);
            }
            tail += QStringLiteral("ORDER BY id");
            if (i == 0) {
                parts[i] = scanRows(reader, table, state, encode, tail, args, from[i]);
            } else {
                Reader own(path);
                parts[i] = scanRows(own.connection, table, state, encode, tail, args, from[i]);
            }
        } catch (...) {
            failures[i] = std::current_exception();
        }
    });
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    return joinScans(std::move(parts));
}

// The whole read on the pool, through readers of its own.
template<class Record, class TableT, class Defs>
QFuture<TableText> readApart(const QString &path, std::shared_ptr<const void> keep, const TableT &table,
    const Defs &defs, Encoded &state, QString (*encode)(const Record &), const QString &where = {},
    const QList<sql::SqlValue> &args = {})
{
    state.settle();
    QFuture<TableText> out
        = QtConcurrent::run([path, keep = std::move(keep), &table, &defs, &state, encode, where, args] {
              Reader reader(path);
              Scan scan = where.isEmpty()
                  ? readWhole(reader.connection, path, table, state, encode)
                  : scanRows(reader.connection, table, state, encode, where + QStringLiteral("ORDER BY id"), args, 0);
              return finishRead(defs, state, scan, encode, true);
          });
    state.finishing = QFuture<void>(out);
    return out;
}

} // namespace

struct SyncTexts::State
{
    Encoded tasks;
    // Each travelling module's records apart: a pull reads a module's after applying its key.
    std::map<WorkModule, Encoded> modules;
    Encoded attachments;
};

SyncTexts::SyncTexts()
    : _state(std::make_unique<State>())
{
    // Every module's entry made now: the map never changes while the pool finishes a read of one.
    for (const auto &[module, key] : moduleSyncKeys())
        _state->modules[module];
}

SyncTexts::~SyncTexts() = default;

QString SyncTexts::tasksText(sql::Connection &c)
{
    return readNow(c, tasksTable, tasksColumns, _state->tasks, &encodeTaskText);
}

QString SyncTexts::attachmentsText(sql::Connection &c)
{
    return readNow(c, attachmentsTable, attachmentsColumns, _state->attachments, &dumped<Attachment, &encodeAttachment>);
}

QString SyncTexts::moduleText(sql::Connection &c, WorkModule module)
{
    return readNow(c, moduleItemsTable, moduleItemsColumns, _state->modules.at(module),
        &dumped<ModuleItem, &encodeModuleItem>, QStringLiteral("WHERE module = ? "), {enumName(module)});
}

QMap<QString, QString> SyncTexts::moduleTexts(sql::Connection &c)
{
    QMap<QString, QString> out;
    for (const auto &[module, key] : moduleSyncKeys()) {
        QString text = moduleText(c, module);
        if (!_state->modules.at(module).digests.empty())
            out.insert(key, std::move(text));
    }
    return out;
}

QFuture<TableText> SyncTexts::tasksApart(const QString &path)
{
    return readApart(path, shared_from_this(), tasksTable, tasksColumns, _state->tasks, &encodeTaskText);
}

QFuture<TableText> SyncTexts::moduleApart(const QString &path, WorkModule module)
{
    return readApart(path, shared_from_this(), moduleItemsTable, moduleItemsColumns, _state->modules.at(module),
        &dumped<ModuleItem, &encodeModuleItem>, QStringLiteral("WHERE module = ? "), {enumName(module)});
}

QFuture<TableText> SyncTexts::attachmentsApart(const QString &path)
{
    return readApart(path, shared_from_this(), attachmentsTable, attachmentsColumns, _state->attachments,
        &dumped<Attachment, &encodeAttachment>);
}

async::Stream<QString> watchTasksText(AppDatabase &db, std::shared_ptr<SyncTexts> texts)
{
    return db.watch({QStringLiteral("tasks")}, [texts](sql::Connection &c) { return texts->tasksText(c); });
}

async::Stream<QString> watchAttachmentsText(AppDatabase &db, std::shared_ptr<SyncTexts> texts)
{
    return db.watch(
        {QStringLiteral("attachments")}, [texts](sql::Connection &c) { return texts->attachmentsText(c); });
}

async::Stream<QMap<QString, QString>> watchModuleTexts(AppDatabase &db, std::shared_ptr<SyncTexts> texts)
{
    return db.watch({QStringLiteral("module_items")}, [texts](sql::Connection &c) { return texts->moduleTexts(c); });
}

} // namespace syncsnapshots
