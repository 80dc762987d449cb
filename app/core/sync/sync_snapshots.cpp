#include "core/sync/sync_snapshots.h"

#include "core/db/app_database.h"
#include "core/sync/sync_codecs.h"
#include "core/sync/sync_keys.h"
#include "core/utils/parallel_util.h"
#include "core/utils/time_util.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <map>
#include <vector>

namespace syncsnapshots {

namespace {

// A table's rows in id order with each row's record text, kept from read to read.
template<class Record> struct Encoded
{
    SelectMemo<Record> memo;
    std::vector<QString> texts; // the encoding of memo.records[i]
    QFuture<void> finishing; // the second half of the last read, when it went to the thread pool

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

QString listText(const std::vector<QString> &texts);

// The second half of a read: the new rows built and encoded (after a first pull every row is
// new, thousands of records, so on several threads), the rest taking their kept encodings.
template<class Record, class TableT>
TableText finishRead(const TableT &table, Encoded<Record> &state, SharedRead<Record> &read,
    QString (*encode)(const Record &), bool withTimes)
{
    table.finishSharing(read, state.memo);
    const QList<Record> &rows = state.memo.records;
    std::vector<QString> texts(std::size_t(rows.size()));
    std::vector<std::size_t> fresh;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const qsizetype before = state.memo.previous[i];
        if (before >= 0)
            texts[i] = state.texts[std::size_t(before)];
        else
            fresh.push_back(i);
    }
    parallel::forEachChunk(fresh.size(), kEncodeChunk, [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k)
            texts[fresh[k]] = encode(rows.at(qsizetype(fresh[k])));
    });
    state.texts = std::move(texts);
    TableText out {listText(state.texts), {}};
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

// The compact JSON array of already encoded elements: what dumping the array itself writes. Each
// element's place is known from the sizes before it, so the elements are copied in on several
// threads at once (ten thousand tasks make some ten megabytes).
QString listText(const std::vector<QString> &texts)
{
    std::vector<qsizetype> at(texts.size());
    qsizetype size = 1;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        at[i] = size + (i > 0 ? 1 : 0);
        size = at[i] + texts[i].size();
    }
    QString out(size + 1, Qt::Uninitialized);
    QChar *const data = out.data();
    data[0] = QLatin1Char('[');
    data[size] = QLatin1Char(']');
    parallel::forEachChunk(texts.size(), kListChunk, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (i > 0)
                data[at[i] - 1] = QLatin1Char(',');
            std::copy_n(texts[i].constData(), texts[i].size(), data + at[i]);
        }
    });
    return out;
}

// The whole read on the pool, through a reader of its own.
template<class Record, class TableT>
QFuture<TableText> readApart(const QString &path, std::shared_ptr<const void> keep, const TableT &table,
    Encoded<Record> &state, QString (*encode)(const Record &), const QString &where = {},
    const QList<sql::SqlValue> &args = {})
{
    state.settle();
    QFuture<TableText> out = QtConcurrent::run([path, keep = std::move(keep), &table, &state, encode, where, args] {
        sql::OpenOptions options;
        options.wal = false; // the file's journal is the writer's business
        options.synchronousNormal = false;
        sql::Connection reader(path, options);
        SharedRead<Record> read = table.readSharing(reader, state.memo, where + QStringLiteral("ORDER BY id"), args);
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
