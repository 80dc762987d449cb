#include "core/sync/sync_snapshots.h"

#include "core/db/app_database.h"
#include "core/sync/sync_codecs.h"
#include "core/sync/sync_keys.h"

#include <memory>
#include <vector>

namespace syncsnapshots {

namespace {

// A watched query's rows in id order with each row's record text, kept from run to run.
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

} // namespace

async::Stream<QString> watchTasksText(AppDatabase &db)
{
    return db.watch({QStringLiteral("tasks")}, [state = std::make_shared<Encoded<Task>>()](sql::Connection &c) {
        return listText(encodeChanged(c, tasksTable, *state, &encodeTask));
    });
}

async::Stream<QString> watchAttachmentsText(AppDatabase &db)
{
    return db.watch(
        {QStringLiteral("attachments")}, [state = std::make_shared<Encoded<Attachment>>()](sql::Connection &c) {
            return listText(encodeChanged(c, attachmentsTable, *state, &encodeAttachment));
        });
}

async::Stream<QMap<QString, QString>> watchModuleTexts(AppDatabase &db)
{
    return db.watch(
        {QStringLiteral("module_items")}, [state = std::make_shared<Encoded<ModuleItem>>()](sql::Connection &c) {
            const std::vector<QString> &texts = encodeChanged(c, moduleItemsTable, *state, &encodeModuleItem);
            QMap<QString, ArrayText> lists;
            for (qsizetype i = 0; i < state->memo.records.size(); ++i) {
                const std::optional<QString> key = moduleSyncKey(state->memo.records.at(i).module);
                if (key)
                    lists[*key].add(texts[std::size_t(i)]);
            }
            QMap<QString, QString> out;
            for (auto it = lists.cbegin(); it != lists.cend(); ++it)
                out.insert(it.key(), it.value().text());
            return out;
        });
}

} // namespace syncsnapshots
