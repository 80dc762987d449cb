#include "core/sync/sync_pull_batches.h"

#include "core/db/remote_time.h"
#include "core/db/task_dao.h"
#include "core/sync/sync_codecs.h"
#include "core/utils/time_util.h"

#include <QDebug>

#include <cmath>

namespace syncpull {

namespace {

// The local date-time of 0 ms since the epoch: the time of a remote record that has none.
constexpr RemoteTime kUnknownRemoteUpdatedAt = RemoteTime::fromMillis(0);

// The id of a received record: none when absent (null counts as absent), an error when present and
// not a number.
std::optional<qint64> recordId(const Json &element)
{
    const auto it = element.find("id");
    if (it == element.end() || it->is_null())
        return std::nullopt;
    // A number beyond qint64 names no row: the record counts as one without an id.
    if (it->is_number())
        return jsonutil::integerOf(*it);
    throw SyncRecordError(QStringLiteral("记录的 id 不是数字"));
}

std::optional<qint64> remoteMicros(const Json &element)
{
    const auto it = element.find("updatedAt");
    const QString text = it == element.end() ? QString() : synccodec::textForm(&*it).value_or(QString());
    if (text.isEmpty())
        return std::nullopt;
    return timeutil::parseIsoMicros(text);
}

// Killed by a tombstone: deleted elsewhere and not changed after that deletion.
bool killed(const QHash<qint64, qint64> &tombstones, qint64 id, const std::optional<qint64> &micros)
{
    const auto it = tombstones.constFind(id);
    if (it == tombstones.cend())
        return false;
    return micros.value_or(kUnknownRemoteUpdatedAt.micros) <= *it * 1000;
}

// Decodes and writes one record; false when the decoder gives nothing.
bool applyOne(sql::Connection &c, RecordKind kind, const Json &e, qint64 id, RemoteTime at, bool *wrote)
{
    switch (kind) {
    case RecordKind::task: {
        const std::optional<TasksCompanion> row = decodeTaskCompanion(e);
        if (!row)
            return false;
        *wrote = TaskDao::upsertTaskRow(c, *row, id, at);
        return true;
    }
    case RecordKind::moduleItem: {
        const std::optional<ModuleItemsCompanion> row = decodeModuleItemCompanion(e);
        if (!row)
            return false;
        *wrote = TaskDao::upsertModuleItemRow(c, *row, id, at);
        return true;
    }
    case RecordKind::attachment: {
        const std::optional<AttachmentsCompanion> row = decodeAttachmentCompanion(e);
        if (!row)
            return false;
        *wrote = TaskDao::upsertAttachmentRow(c, *row, id, at);
        return true;
    }
    }
    return false;
}

} // namespace

BatchResult applyBatch(sql::Connection &c, KeyRecords &records)
{
    BatchResult result;
    if (!records.parsed) {
        records.parsed = jsonutil::parse(records.text);
        records.text.clear();
        if (!records.parsed) {
            records.finished = true;
            result.finished = true;
            result.stoppedBy = records.notJson;
            return result;
        }
    }
    const Json &list = *records.parsed;
    if (!list.is_array()) {
        records.finished = true;
        result.finished = true;
        return result;
    }
    const synccodec::ScopedDecodeNow decodeNow(records.now);
    int looked = 0;
    while (records.next < list.size() && looked < kBatchSize) {
        const Json &e = list[records.next];
        ++records.next;
        ++looked;
        if (!e.is_object())
            continue;
        try {
            const std::optional<qint64> id = recordId(e);
            if (!id)
                continue;
            const std::optional<qint64> micros = remoteMicros(e);
            if (killed(records.tombstones, *id, micros))
                continue;
            const RemoteTime at = micros ? RemoteTime::fromMicros(*micros) : kUnknownRemoteUpdatedAt;
            bool wrote = false;
            if (!applyOne(c, records.kind, e, *id, at, &wrote))
                continue;
            if (wrote) {
                ++result.count;
                result.written.insert(*id);
            }
        } catch (const std::exception &ex) {
            // What was written before stays (this transaction still commits it); the rest of the key
            // waits for the next pull.
            records.finished = true;
            result.finished = true;
            result.stoppedBy = QString::fromUtf8(ex.what());
            return result;
        }
    }
    if (records.next >= list.size()) {
        records.finished = true;
        records.parsed.reset();
    }
    result.finished = records.finished;
    return result;
}

TombstoneBatch applyTombstones(sql::Connection &c, const QList<Tombstone> &entries)
{
    TombstoneBatch out;
    for (const Tombstone &t : entries) {
        c.executeScript(QStringLiteral("SAVEPOINT tombstone"));
        try {
            if (const std::optional<QStringList> files
                = TaskDao::applyTombstoneRows(c, t.kind, t.id, RemoteTime::fromMillis(t.at)))
                out.files.append(*files);
            c.executeScript(QStringLiteral("RELEASE tombstone"));
        } catch (const std::exception &ex) {
            qDebug() << "[sync] deletion of" << t.kind << t.id << "failed:" << ex.what();
            out.failed = true;
            try {
                c.executeScript(QStringLiteral("ROLLBACK TO tombstone"));
                c.executeScript(QStringLiteral("RELEASE tombstone"));
            } catch (...) {
                // The transaction itself is gone; its commit fails and the caller hears of that.
            }
        }
    }
    return out;
}

bool localAhead(const QString &remoteText, const LocalTimes &local)
{
    if (local.isEmpty())
        return false;
    const std::optional<Json> parsed = jsonutil::parse(remoteText);
    if (!parsed || !parsed->is_array())
        return false;
    // The server's ids, each with its change time when it has a readable one.
    QHash<qint64, std::optional<qint64>> server;
    for (const Json &e : *parsed) {
        if (!e.is_object())
            continue;
        try {
            if (const std::optional<qint64> id = recordId(e))
                server.insert(*id, remoteMicros(e));
        } catch (const SyncRecordError &) {
        }
    }
    for (const auto &[id, micros] : local) {
        const auto it = server.constFind(id);
        // Only this device has it, or holds the newer version. A server record without a readable
        // time never counts: the merge lets it win, so pushing against it would never end.
        if (it == server.cend() || (it->has_value() && micros > **it))
            return true;
    }
    return false;
}

} // namespace syncpull
