#include "core/sync/sync_pull_batches.h"

#include "core/db/remote_time.h"
#include "core/db/task_dao.h"
#include "core/sync/sync_codecs.h"
#include "core/utils/time_util.h"

#include <QDebug>

#include <cmath>
#include <cstring>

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

// The stored updated_at (seconds) of the local row with the id, none when there is none.
std::optional<qint64> localUpdatedSecs(sql::Connection &c, RecordKind kind, qint64 id)
{
    static const QString texts[] = {QStringLiteral("SELECT updated_at FROM tasks WHERE id = ?"),
        QStringLiteral("SELECT updated_at FROM module_items WHERE id = ?"),
        QStringLiteral("SELECT updated_at FROM attachments WHERE id = ?")};
    std::optional<qint64> out;
    c.forEachCursor(texts[int(kind)], {id}, [&out](const sql::RowCursor &row) {
        if (row.isInteger(0))
            out = row.integer(0);
    });
    return out;
}

// A record that cannot win against the local row is not decoded (decoding its dates is most of a
// pull's work when little has changed); the one refusal a decoder would have made of it still ends
// the key, as it would have.
bool loses(sql::Connection &c, RecordKind kind, const Json &e, qint64 id, RemoteTime at)
{
    const std::optional<qint64> local = localUpdatedSecs(c, kind, id);
    if (!local || at.micros > *local * 1000000)
        return false;
    if (kind == RecordKind::task) {
        const auto p = e.find("progress");
        if (p != e.end() && !p->is_null() && !p->is_number())
            throw SyncRecordError(QStringLiteral("任务记录的 progress 不是数字"));
    }
    return true;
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

// The ids and times of the records from the one that stopped the key on, as a whole read of the
// list would have found them (a record whose id is no number is passed over there).
void noteRemainingTimes(KeyRecords &records, const Json &list)
{
    for (std::size_t i = records.next - 1; i < list.size(); ++i) {
        const Json &e = list[i];
        if (!e.is_object())
            continue;
        try {
            if (const std::optional<qint64> id = recordId(e)) {
                records.serverTimes->insert(*id, remoteMicros(e));
                ++records.idsSeen;
            }
        } catch (const SyncRecordError &) {
        }
    }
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
    if (!records.serverTimes)
        records.serverTimes.emplace().reserve(qsizetype(list.size()));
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
            records.serverTimes->insert(*id, micros);
            ++records.idsSeen;
            if (killed(records.tombstones, *id, micros))
                continue;
            const RemoteTime at = micros ? RemoteTime::fromMicros(*micros) : kUnknownRemoteUpdatedAt;
            if (loses(c, records.kind, e, *id, at))
                continue;
            bool wrote = false;
            if (!applyOne(c, records.kind, e, *id, at, &wrote))
                continue;
            if (wrote) {
                ++result.count;
                result.written.insert(*id);
            }
        } catch (const std::exception &ex) {
            // What was written before stays (this transaction still commits it); the rest of the key
            // waits for the next pull. The server's ids are still all taken note of.
            noteRemainingTimes(records, list);
            records.finished = true;
            records.stopped = true;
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

bool localAhead(const KeyRecords &records, const LocalTimes &local)
{
    if (local.isEmpty() || !records.serverTimes)
        return false;
    const QHash<qint64, std::optional<qint64>> &server = *records.serverTimes;
    for (const auto &[id, micros] : local) {
        const auto it = server.constFind(id);
        // Only this device has it, or holds the newer version. A server record without a readable
        // time never counts: the merge lets it win, so pushing against it would never end.
        if (it == server.cend() || (it->has_value() && micros > **it))
            return true;
    }
    return false;
}

QByteArray fingerprint(const QString &text)
{
    // Two differently seeded hashes: this only tells this run's texts apart, it never leaves it.
    const QStringView view(text);
    const std::size_t a = qHash(view, std::size_t(0x9e3779b97f4a7c15ULL));
    const std::size_t b = qHash(view, std::size_t(0xc2b2ae3d27d4eb4fULL));
    QByteArray out(int(sizeof a + sizeof b + sizeof(qsizetype)), Qt::Uninitialized);
    const qsizetype size = text.size();
    std::memcpy(out.data(), &a, sizeof a);
    std::memcpy(out.data() + sizeof a, &b, sizeof b);
    std::memcpy(out.data() + sizeof a + sizeof b, &size, sizeof size);
    return out;
}

std::optional<SeenKey> seenKeyOf(const KeyRecords &records, QByteArray fingerprint)
{
    if (!records.finished || records.stopped || !records.serverTimes
        || std::size_t(records.serverTimes->size()) != records.idsSeen)
        return std::nullopt;
    return SeenKey {
        std::move(fingerprint), std::make_shared<const QHash<qint64, std::optional<qint64>>>(*records.serverTimes)};
}

UnchangedKey checkUnchanged(sql::Connection &c, RecordKind kind, std::optional<WorkModule> module, const SeenKey &seen,
    const QByteArray &fingerprint)
{
    UnchangedKey out;
    if (!seen.times || seen.fingerprint != fingerprint)
        return out;
    static const QString texts[] = {QStringLiteral("SELECT id, updated_at, 1 FROM tasks"),
        QStringLiteral("SELECT id, updated_at, module = ? FROM module_items"),
        QStringLiteral("SELECT id, updated_at, 1 FROM attachments")};
    QList<sql::SqlValue> args;
    if (kind == RecordKind::moduleItem)
        args.append(module ? enumName(*module) : QString());
    // A record loses against a row with the same id in the whole table, but only the key's own
    // rows (a module's, for a module key) can be ahead of the server.
    QHash<qint64, qint64> local;
    local.reserve(seen.times->size());
    bool ahead = false;
    c.forEachCursor(texts[int(kind)], args, [&](const sql::RowCursor &row) {
        const sql::RowCursor::Cell id = row.cell(0);
        const sql::RowCursor::Cell at = row.cell(1);
        if (id.type != sql::RowCursor::Type::integer)
            return;
        const bool own = row.cell(2).integer != 0;
        if (at.type == sql::RowCursor::Type::integer)
            local.insert(id.integer, at.integer * 1000000);
        if (own && !ahead && at.type == sql::RowCursor::Type::integer) {
            const auto it = seen.times->constFind(id.integer);
            ahead = it == seen.times->cend() || (it->has_value() && at.integer * 1000000 > **it);
        } else if (own && !ahead && !seen.times->contains(id.integer)) {
            ahead = true;
        }
    });
    for (auto it = seen.times->cbegin(); it != seen.times->cend(); ++it) {
        const auto row = local.constFind(it.key());
        if (row == local.cend() || it.value().value_or(kUnknownRemoteUpdatedAt.micros) > *row)
            return out;
    }
    out.unchanged = true;
    out.ahead = ahead;
    return out;
}

} // namespace syncpull
