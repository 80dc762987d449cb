#include "core/sync/sync_snapshots.h"

#include "core/db/app_database.h"
#include "core/sync/sync_codecs.h"
#include "core/models/sync_keys.h"
#include "core/utils/parallel_util.h"
#include "core/utils/time_util.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace syncsnapshots {

namespace {

// A table's rows in id order, and the list text made of them last: each row's record text is kept
// as where it stands in that text, not as a text of its own beside it (the list of a hundred
// thousand tasks is a hundred megabytes, and is held once).
template<class Record> struct Encoded
{
    SelectMemo<Record> memo;
    QString list; // the last list text
    std::vector<qsizetype> begins; // where the encoding of memo.records[i] begins in list
    QFuture<void> finishing; // the second half of the last read, when it went to the thread pool

    qsizetype sizeAt(std::size_t i) const
    {
        // Each element but the last is followed by a comma; the last by the list's bracket.
        const qsizetype end = i + 1 < begins.size() ? begins[i + 1] - 1 : list.size() - 1;
        return end - begins[i];
    }

    // Before the memo is read again. A failure of that half went to whoever awaited its text and
    // left the memo as it was before; the next read starts from there.
    void settle()
    {
        try {
            finishing.waitForFinished();
        } catch (...) {
        }
        finishing = QFuture<void>();
    }
};

constexpr std::size_t kEncodeChunk = 256;
constexpr std::size_t kListChunk = 1024;

template<class Record> LocalTimes timesOf(const QList<Record> &rows)
{
    LocalTimes out;
    out.reserve(rows.size());
    for (const Record &r : rows)
        out.append({r.id, timeutil::epochMicros(r.updatedAt)});
    return out;
}

// The compact JSON array of already encoded elements, each either a text of its own or a piece of
// the last list text: what dumping the array itself writes. Each element's place is known from the
// sizes before it, so the elements are copied in on several threads at once (ten thousand tasks
// make some ten megabytes). begins is set to where each element begins in the result.
QString listText(std::size_t count, const std::function<QStringView(std::size_t)> &element,
    std::vector<qsizetype> &begins)
{
    begins.assign(count, 0);
    qsizetype size = 1;
    for (std::size_t i = 0; i < count; ++i) {
        begins[i] = size + (i > 0 ? 1 : 0);
        size = begins[i] + element(i).size();
    }
    QString out(size + 1, Qt::Uninitialized);
    QChar *const data = out.data();
    data[0] = QLatin1Char('[');
    data[size] = QLatin1Char(']');
    parallel::forEachChunk(count, kListChunk, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (i > 0)
                data[begins[i] - 1] = QLatin1Char(',');
            const QStringView text = element(i);
            std::copy_n(text.data(), text.size(), data + begins[i]);
        }
    });
    return out;
}

// The second half of a read: the new rows built and encoded (after a first pull every row is
// new, thousands of records, so on several threads), the rest taking their encodings from the last
// list text.
template<class Record, class TableT>
TableText finishRead(const TableT &table, Encoded<Record> &state, SharedRead<Record> &read,
    QString (*encode)(const Record &), bool withTimes)
{
    table.finishSharing(read, state.memo);
    const QList<Record> &rows = state.memo.records;
    const std::size_t count = std::size_t(rows.size());
    std::vector<std::size_t> fresh;
    std::vector<qsizetype> freshAt(count, -1); // each new row's place in encoded
    for (std::size_t i = 0; i < count; ++i) {
        if (state.memo.previous[i] < 0) {
            freshAt[i] = qsizetype(fresh.size());
            fresh.push_back(i);
        }
    }
    std::vector<QString> encoded(fresh.size());
    try {
        parallel::forEachChunk(fresh.size(), kEncodeChunk, [&](std::size_t from, std::size_t to) {
            for (std::size_t k = from; k < to; ++k)
                encoded[k] = encode(rows.at(qsizetype(fresh[k])));
        });
    } catch (...) {
        // The memo is of this read and the kept list of the one before: neither is of use to the
        // next read, which encodes every row again.
        state.memo = {};
        state.list.clear();
        state.begins.clear();
        throw;
    }
    std::vector<qsizetype> begins;
    QString text = listText(
        count,
        [&](std::size_t i) -> QStringView {
            if (freshAt[i] >= 0)
                return encoded[std::size_t(freshAt[i])];
            const std::size_t before = std::size_t(state.memo.previous[i]);
            return QStringView(state.list).mid(state.begins[before], state.sizeAt(before));
        },
        begins);
    encoded = {};
    state.list = text;
    state.begins = std::move(begins);
    TableText out {std::move(text), {}};
    if (withTimes)
        out.times = timesOf(rows);
    return out;
}

template<class Record, class TableT>
QString readNow(sql::Connection &c, const TableT &table, Encoded<Record> &state, QString (*encode)(const Record &),
    const QString &where = {}, const QList<sql::SqlValue> &args = {})
{
    state.settle();
    SharedRead<Record> read = table.readSharing(c, state.memo, where + QStringLiteral("ORDER BY id"), args);
    return finishRead(table, state, read, encode, false).text;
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
// Each reader sees what was committed when it began, and every row lies in exactly one range (the
// first and last are open), so a write committed between the readers' beginnings shows in the
// ranges begun after it: each row as it stood at some commit. (A row a pull finds newer here than
// the server's marks its key for a push all the same.)
template<class Record, class TableT>
SharedRead<Record> readWhole(sql::Connection &reader, const QString &path, const TableT &table, const SelectMemo<Record> &memo)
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
    const qint64 rows = !memo.records.isEmpty() ? memo.records.size()
        : lowest ? qint64(std::min<quint64>(span + 1, quint64(kRowsPerReader * kMostReaders)))
                 : 0;
    const qint64 readers = std::clamp<qint64>(rows / kRowsPerReader, 1, kMostReaders);
    if (readers == 1 || span < quint64(readers))
        return table.readSharing(reader, memo, QStringLiteral("ORDER BY id"));
    // Range i holds the ids above bounds[i - 1] up to bounds[i]; where its first row stood in the
    // last result is where its unchanged rows are looked for.
    std::vector<qint64> bounds;
    std::vector<qsizetype> from {0};
    for (qint64 i = 1; i < readers; ++i) {
        bounds.push_back(qint64(quint64(*lowest) + span / quint64(readers) * quint64(i)));
        from.push_back(std::partition_point(memo.records.cbegin(), memo.records.cend(),
                           [bound = bounds.back()](const Record &r) { return r.id <= bound; })
            - memo.records.cbegin());
    }
    std::vector<SharedRead<Record>> parts(static_cast<std::size_t>(readers));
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
                parts[i] = table.readSharing(reader, memo, tail, args, from[i]);
            } else {
                Reader own(path);
                parts[i] = table.readSharing(own.connection, memo, tail, args, from[i]);
            }
        } catch (...) {
            failures[i] = std::current_exception();
        }
    });
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    return TableT::joinSharing(std::move(parts));
}

// The whole read on the pool, through readers of its own.
template<class Record, class TableT>
QFuture<TableText> readApart(const QString &path, std::shared_ptr<const void> keep, const TableT &table,
    Encoded<Record> &state, QString (*encode)(const Record &), const QString &where = {},
    const QList<sql::SqlValue> &args = {})
{
    state.settle();
    QFuture<TableText> out = QtConcurrent::run([path, keep = std::move(keep), &table, &state, encode, where, args] {
        Reader reader(path);
        SharedRead<Record> read = where.isEmpty()
            ? readWhole(reader.connection, path, table, state.memo)
            : table.readSharing(reader.connection, state.memo, where + QStringLiteral("ORDER BY id"), args);
        return finishRead(table, state, read, encode, true);
    });
    state.finishing = QFuture<void>(out);
    return out;
}

} // namespace

struct SyncTexts::State
{
    Encoded<Task> tasks;
    // Each travelling module's records apart: a pull reads a module's after applying its key.
    std::map<WorkModule, Encoded<ModuleItem>> modules;
    Encoded<Attachment> attachments;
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
    return readNow(c, tasksTable, _state->tasks, &encodeTaskText);
}

QString SyncTexts::attachmentsText(sql::Connection &c)
{
    return readNow(c, attachmentsTable, _state->attachments, &dumped<Attachment, &encodeAttachment>);
}

QString SyncTexts::moduleText(sql::Connection &c, WorkModule module)
{
    return readNow(c, moduleItemsTable, _state->modules.at(module), &dumped<ModuleItem, &encodeModuleItem>,
        QStringLiteral("WHERE module = ? "), {enumName(module)});
}

QMap<QString, QString> SyncTexts::moduleTexts(sql::Connection &c)
{
    QMap<QString, QString> out;
    for (const auto &[module, key] : moduleSyncKeys()) {
        QString text = moduleText(c, module);
        if (!_state->modules.at(module).memo.records.isEmpty())
            out.insert(key, std::move(text));
    }
    return out;
}

QFuture<TableText> SyncTexts::tasksApart(const QString &path)
{
    return readApart(path, shared_from_this(), tasksTable, _state->tasks, &encodeTaskText);
}

QFuture<TableText> SyncTexts::moduleApart(const QString &path, WorkModule module)
{
    return readApart(path, shared_from_this(), moduleItemsTable, _state->modules.at(module),
        &dumped<ModuleItem, &encodeModuleItem>, QStringLiteral("WHERE module = ? "), {enumName(module)});
}

QFuture<TableText> SyncTexts::attachmentsApart(const QString &path)
{
    return readApart(path, shared_from_this(), attachmentsTable, _state->attachments,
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
