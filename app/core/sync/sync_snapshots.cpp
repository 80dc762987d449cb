#include "core/sync/sync_snapshots.h"

#include "core/db/app_database.h"
#include "core/sync/sync_codecs.h"
#include "core/sync/sync_keys.h"
#include "core/utils/time_util.h"

#include <vector>

namespace syncsnapshots {

namespace {

// A table's rows in id order with each row's record text, kept from read to read.
template<class Record> struct Encoded
{
    SelectMemo<Record> memo;
    std::vector<QString> texts; // the encoding of memo.records[i]
};

template<class Record, class TableT>
const std::vector<QString> &encodeChanged(
    sql::Connection &c, const TableT &table, Encoded<Record> &state, Json (*encode)(const Record &))
{
    table.selectSharing(c, state.memo, QStringLiteral("ORDER BY id"));
    std::vector<QString> texts;
    texts.reserve(std::size_t(state.memo.records.size()));
    for (qsizetype i = 0; i < state.memo.records.size(); ++i) {
        const qsizetype before = state.memo.previous[std::size_t(i)];
        texts.push_back(before >= 0 ? state.texts[std::size_t(before)]
                                    : jsonutil::dump(encode(state.memo.records.at(i))));
    }
    state.texts = std::move(texts);
    return state.texts;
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
    Encoded<ModuleItem> modules;
    Encoded<Attachment> attachments;
};

SyncTexts::SyncTexts()
    : _state(std::make_unique<State>())
{
}

SyncTexts::~SyncTexts() = default;

QString SyncTexts::tasksText(sql::Connection &c)
{
    return listText(encodeChanged(c, tasksTable, _state->tasks, &encodeTask));
}

QString SyncTexts::attachmentsText(sql::Connection &c)
{
    return listText(encodeChanged(c, attachmentsTable, _state->attachments, &encodeAttachment));
}

QMap<QString, QString> SyncTexts::moduleTexts(sql::Connection &c)
{
    const std::vector<QString> &texts = encodeChanged(c, moduleItemsTable, _state->modules, &encodeModuleItem);
    QMap<QString, ArrayText> lists;
    const QList<ModuleItem> &rows = _state->modules.memo.records;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (const std::optional<QString> key = moduleSyncKey(rows.at(i).module))
            lists[*key].add(texts[std::size_t(i)]);
    }
    QMap<QString, QString> out;
    for (auto it = lists.cbegin(); it != lists.cend(); ++it)
        out.insert(it.key(), it.value().text());
    return out;
}

LocalTimes SyncTexts::taskTimes() const
{
    return timesOf(_state->tasks.memo.records);
}

LocalTimes SyncTexts::moduleTimes(std::optional<WorkModule> module) const
{
    LocalTimes out;
    for (const ModuleItem &m : _state->modules.memo.records) {
        if (!module || m.module == *module)
            out.append({m.id, timeutil::epochMicros(m.updatedAt)});
    }
    return out;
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
