#include "core/sync/sync_snapshots.h"

#include "core/db/app_database.h"
#include "core/sync/sync_codecs.h"
#include "core/sync/sync_keys.h"
#include "core/utils/parallel_util.h"
#include "core/utils/time_util.h"

#include <map>
#include <vector>

namespace syncsnapshots {

namespace {

// A table's rows in id order with each row's record text, kept from read to read.
template<class Record> struct Encoded
{
    SelectMemo<Record> memo;
    std::vector<QString> texts; // the encoding of memo.records[i]
};

constexpr std::size_t kEncodeChunk = 256;

template<class Record, class TableT>
const std::vector<QString> &encodeChanged(sql::Connection &c, const TableT &table, Encoded<Record> &state,
    QString (*encode)(const Record &), const QString &where = {}, const QList<sql::SqlValue> &args = {})
{
    table.selectSharing(c, state.memo, where + QStringLiteral("ORDER BY id"), args);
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
    // After a first pull every row is new: thousands of records, encoded on several threads.
    parallel::forEachChunk(fresh.size(), kEncodeChunk, [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k)
            texts[fresh[k]] = encode(rows.at(qsizetype(fresh[k])));
    });
    state.texts = std::move(texts);
    return state.texts;
}

template<class Record, Json (*encode)(const Record &)> QString dumped(const Record &r)
{
    return jsonutil::dump(encode(r));
}

// The compact JSON array of already encoded elements: what dumping the array itself writes.
class ArrayText
{
public:
    void add(const QString &element)
    {
        _parts.push_back(&element);
        _size += element.size() + 1;
    }
    QString text() const
    {
        QString out;
        out.reserve(_size + 2);
        out.append(QLatin1Char('['));
        for (std::size_t i = 0; i < _parts.size(); ++i) {
            if (i > 0)
                out.append(QLatin1Char(','));
            out.append(*_parts[i]);
        }
        out.append(QLatin1Char(']'));
        return out;
    }

private:
    std::vector<const QString *> _parts;
    qsizetype _size = 0;
};

QString listText(const std::vector<QString> &texts)
{
    ArrayText list;
    for (const QString &t : texts)
        list.add(t);
    return list.text();
}

template<class Record> LocalTimes timesOf(const QList<Record> &rows)
{
    LocalTimes out;
    out.reserve(rows.size());
    for (const Record &r : rows)
        out.append({r.id, timeutil::epochMicros(r.updatedAt)});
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
}

SyncTexts::~SyncTexts() = default;

QString SyncTexts::tasksText(sql::Connection &c)
{
    return listText(encodeChanged(c, tasksTable, _state->tasks, &encodeTaskText));
}

QString SyncTexts::attachmentsText(sql::Connection &c)
{
    return listText(encodeChanged(c, attachmentsTable, _state->attachments, &dumped<Attachment, &encodeAttachment>));
}

QString SyncTexts::moduleText(sql::Connection &c, WorkModule module)
{
    return listText(encodeChanged(c, moduleItemsTable, _state->modules[module], &dumped<ModuleItem, &encodeModuleItem>,
        QStringLiteral("WHERE module = ? "), {enumName(module)}));
}

QMap<QString, QString> SyncTexts::moduleTexts(sql::Connection &c)
{
    QMap<QString, QString> out;
    for (const auto &[module, key] : moduleSyncKeys()) {
        QString text = moduleText(c, module);
        if (!_state->modules[module].memo.records.isEmpty())
            out.insert(key, std::move(text));
    }
    return out;
}

LocalTimes SyncTexts::taskTimes() const
{
    return timesOf(_state->tasks.memo.records);
}

LocalTimes SyncTexts::moduleTimes(WorkModule module) const
{
    const auto it = _state->modules.find(module);
    return it == _state->modules.end() ? LocalTimes() : timesOf(it->second.memo.records);
}

LocalTimes SyncTexts::attachmentTimes() const
{
    return timesOf(_state->attachments.memo.records);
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
