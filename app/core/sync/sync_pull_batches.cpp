#include "core/sync/sync_pull_batches.h"

#include "core/db/remote_time.h"
#include "core/db/task_dao.h"
#include "core/sync/sync_codecs.h"
#include "core/utils/time_util.h"

#include <QDebug>
#include <QFuture>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <limits>
#include <mutex>
#include <span>
#include <stdexcept>
#include <variant>
#include <vector>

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

// A record as a batch needs it: read from the server's element and decoded ahead of the batch.
struct PreparedRecord
{
    enum class Stage : quint8 {
        passedOver, // no object, or no id: looked at and passed over
        failed, // its id (or its time) could not be read: the key ends here
        ready,
    };
    Stage stage = Stage::passedOver;
    qint64 id = 0;
    std::optional<qint64> micros;
    QString error; // failed: why
    bool badProgress = false; // a task's progress present and no number
    std::optional<QString> refused; // the decoder's refusal, which ends the key once the record is reached
    std::variant<std::monostate, TasksCompanion, ModuleItemsCompanion, AttachmentsCompanion> row; // none: passed over
    // The row's insert for when no local row has its id (as in a first pull), made ready with the
    // row; or the refusal of that insert, which ends the key there.
    std::optional<EncodedInsert> absent;
    std::optional<QString> absentRefused;
};

} // namespace

// A key's records as they are made ready: the list in parts, each part read and decoded on some
// thread, and handed to the batches in order as each is done, while the text is still being
// scanned for the later ones. Only once every part is done is the text known to be a list of valid
// records (one element that is no JSON makes the whole text none).
//
// The decoding keeps only so far ahead of the batches: a part is begun once the batches have come
// within kPreparedAhead records of it, and a part the batches have gone past is let go at once. A
// first pull of a hundred thousand tasks so holds a few thousand decoded records at a time, not
// every one of them until the last is written (the decoding is several times faster than the
// writing). Once the batches stop taking parts in order (they have ended, or wait for the whole),
// the rest is decoded without waiting.
constexpr std::size_t kPreparedAhead = 4096;

struct Prepared
{
    enum class State { preparing, whole, notJson, notList, failed };
    struct Part
    {
        std::size_t first = 0; // the index of its first record
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        std::vector<PreparedRecord> records;
        std::size_t size = 0; // its records, once done (they may have been let go since)
        std::atomic<bool> taken = false;
        bool done = false; // under the lock
    };

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    // In the order of their records; a part stays in place (and is never taken back) once made.
    mutable std::deque<Part> parts;
    bool scanned = false; // every part is known
    std::size_t count = 0; // once scanned
    State state = State::preparing;
    // Under the lock: the records before this index the batches have gone past; and whether the
    // decoding may run ahead of them without bound.
    mutable std::size_t passed = 0;
    mutable bool unbounded = false;

    // The records from index `at` to the end of its part, once that part is done (waiting until it
    // is); none past the last record, or when the text is no list of valid records after all. The
    // parts before `at` are let go: the batches take the records in order.
    std::span<const PreparedRecord> from(std::size_t at) const
    {
        std::vector<std::vector<PreparedRecord>> gone;
        std::unique_lock held(lock);
        if (at > passed) {
            passed = at;
            for (Part &part : parts) {
                if (part.first + part.size > at || !part.done)
                    break;
                if (!part.records.empty())
                    gone.push_back(std::exchange(part.records, {}));
            }
            changed.notify_all();
        }
        for (;;) {
            if (state != State::preparing && state != State::whole)
                break;
            const auto after = std::upper_bound(
                parts.begin(), parts.end(), at, [](std::size_t i, const Part &part) { return i < part.first; });
            if (after != parts.begin()) {
                const Part &part = *std::prev(after);
                if (part.done && at - part.first < part.size) {
                    const std::span<const PreparedRecord> out(part.records);
                    held.unlock();
                    gone.clear(); // freed outside the lock, while the preparing threads go on
                    return out.subspan(at - part.first);
                }
            }
            if (scanned && at >= count)
                break;
            changed.wait(held);
        }
        held.unlock();
        return {};
    }
    // The state once every part is done (waiting until then); the decoding no longer waits for the
    // batches.
    State whole() const
    {
        unbind();
        std::unique_lock held(lock);
        changed.wait(held, [this] { return state != State::preparing; });
        return state;
    }
    // The batches take no more parts in order: the decoding goes on without waiting for them.
    void unbind() const
    {
        {
            const std::lock_guard held(lock);
            unbounded = true;
        }
        changed.notify_all();
    }
    // Waits until the part beginning at `first` may be decoded, or `stop` holds.
    template<class Stop> void awaitTurn(std::size_t first, Stop &&stop) const
    {
        std::unique_lock held(lock);
        changed.wait(held, [&] { return unbounded || first < passed + kPreparedAhead || stop(); });
    }
    void finish(State to)
    {
        {
            const std::lock_guard held(lock);
            if (state == State::preparing)
                state = to;
            scanned = true;
        }
        changed.notify_all();
    }
};

namespace {

PreparedRecord prepareOne(RecordKind kind, const Json &e)
{
    PreparedRecord r;
    if (!e.is_object())
        return r;
    try {
        const std::optional<qint64> id = recordId(e);
        if (!id)
            return r;
        r.id = *id;
        r.micros = remoteMicros(e);
    } catch (const std::exception &ex) {
        r.stage = PreparedRecord::Stage::failed;
        r.error = QString::fromUtf8(ex.what());
        return r;
    }
    r.stage = PreparedRecord::Stage::ready;
    if (kind == RecordKind::task) {
        const auto p = e.find("progress");
        r.badProgress = p != e.end() && !p->is_null() && !p->is_number();
    }
    try {
        switch (kind) {
        case RecordKind::task:
            if (std::optional<TasksCompanion> row = decodeTaskCompanion(e))
                r.row = std::move(*row);
            break;
        case RecordKind::moduleItem:
            if (std::optional<ModuleItemsCompanion> row = decodeModuleItemCompanion(e))
                r.row = std::move(*row);
            break;
        case RecordKind::attachment:
            if (std::optional<AttachmentsCompanion> row = decodeAttachmentCompanion(e))
                r.row = std::move(*row);
            break;
        }
    } catch (const std::exception &ex) {
        r.refused = QString::fromUtf8(ex.what());
        return r;
    }
    try {
        if (const auto *row = std::get_if<TasksCompanion>(&r.row))
            r.absent = TaskDao::encodeAbsentTaskRow(*row, r.id);
        else if (const auto *row = std::get_if<ModuleItemsCompanion>(&r.row))
            r.absent = TaskDao::encodeAbsentModuleItemRow(*row, r.id);
        else if (const auto *row = std::get_if<AttachmentsCompanion>(&r.row))
            r.absent = TaskDao::encodeAbsentAttachmentRow(*row, r.id);
    } catch (const std::exception &ex) {
        r.absentRefused = QString::fromUtf8(ex.what());
    }
    return r;
}

// Deeper lists are read whole, so that the parser's own depth bound decides on them.
constexpr int kSplitDepth = 64;

// The local row with the id: whether there is one, and its stored updated_at (seconds) when that is
// an integer.
struct LocalRow
{
    bool exists = false;
    std::optional<qint64> secs;
};

LocalRow localRow(sql::Connection &c, RecordKind kind, qint64 id)
{
    static const QString texts[] = {QStringLiteral("SELECT updated_at FROM tasks WHERE id = ?"),
        QStringLiteral("SELECT updated_at FROM module_items WHERE id = ?"),
        QStringLiteral("SELECT updated_at FROM attachments WHERE id = ?")};
    LocalRow out;
    c.forEachCursor(texts[int(kind)], {id}, [&out](const sql::RowCursor &row) {
        out.exists = true;
        if (row.isInteger(0))
            out.secs = row.integer(0);
    });
    return out;
}

// Records whose local rows are read in one query.
constexpr std::size_t kRowsReadAtOnce = 400;

} // namespace

// What the batches of one transaction know of a table's ids: the highest id a row may have had
// before the transaction (read once), raised by every id a batch has looked at since (those rows
// it may have written). When the transaction writes several keys of the table, whose ids
// interleave, every id looked at is kept as well.
struct TableIds
{
    bool ceilingRead = false;
    std::optional<qint64> before; // none when it could not be read: every run is then read
    std::optional<qint64> ceiling;
    bool keepLooked = false;
    QSet<qint64> looked;
};

namespace {

// The local rows of the ids a batch is about to look at, read at once for each run of records
// (a part of the list, at most kRowsReadAtOnce). A record whose id came earlier in the run is looked
// up on its own, so that it sees what that one wrote.
//
// A run has no local rows to read when its ids all lie above every id the table held when the
// transaction began and every id its batches have looked at since (in a first pull, ids rising and
// the table empty, no run reads any), or, in a transaction of several keys, when none of its ids
// lies below the first and none was looked at before.
class BatchRows
{
public:
    BatchRows(RecordKind kind, TableIds &ids)
        : _kind(kind)
        , _ids(ids)
    {
    }

    void read(sql::Connection &c, std::span<const PreparedRecord> records)
    {
        static const QString texts[]
            = {QStringLiteral("SELECT id, updated_at FROM tasks WHERE id IN (SELECT value FROM json_each(?))"),
                QStringLiteral("SELECT id, updated_at FROM module_items WHERE id IN (SELECT value FROM json_each(?))"),
                QStringLiteral("SELECT id, updated_at FROM attachments WHERE id IN (SELECT value FROM json_each(?))")};
        _rows.clear();
        _looked.clear();
        _looked.reserve(qsizetype(records.size()));
        _read = false;
        std::optional<qint64> lowest;
        std::optional<qint64> highest;
        for (const PreparedRecord &r : records) {
            if (r.stage != PreparedRecord::Stage::ready)
                continue;
            lowest = std::min(lowest.value_or(r.id), r.id);
            highest = std::max(highest.value_or(r.id), r.id);
        }
        if (!lowest) {
            _read = true;
            return;
        }
        readCeiling(c);
        const std::optional<qint64> above = _ids.ceiling;
        const bool none = above && (*lowest > *above || unseen(records));
        // From here on the run's ids may have rows (those this batch writes).
        if (above)
            _ids.ceiling = std::max(*above, *highest);
        if (_ids.keepLooked) {
            for (const PreparedRecord &r : records) {
                if (r.stage == PreparedRecord::Stage::ready)
                    _ids.looked.insert(r.id);
            }
        }
        if (none) {
            _read = true;
            return;
        }
        QByteArray ids = "[";
        for (const PreparedRecord &r : records) {
            if (r.stage != PreparedRecord::Stage::ready)
                continue;
            if (ids.size() > 1)
                ids += ',';
            ids += QByteArray::number(r.id);
        }
        ids += ']';
        try {
            c.forEachCursor(texts[int(_kind)], {QString::fromLatin1(ids)}, [this](const sql::RowCursor &row) {
                LocalRow &r = _rows[row.integer(0)];
                r.exists = true;
                if (row.isInteger(1))
                    r.secs = row.integer(1);
            });
            _read = true;
        } catch (const std::exception &) {
            // Each record then looks its row up on its own, and fails there as it would have.
        }
    }

    LocalRow at(sql::Connection &c, qint64 id)
    {
        if (!_read || _looked.contains(id))
            return localRow(c, _kind, id);
        _looked.insert(id);
        return _rows.value(id);
    }

private:
    // The highest id before the transaction, read at its first run (an empty table has none below
    // any id).
    void readCeiling(sql::Connection &c)
    {
        static const QString texts[] = {QStringLiteral("SELECT COALESCE(MAX(id), ?) FROM tasks"),
            QStringLiteral("SELECT COALESCE(MAX(id), ?) FROM module_items"),
            QStringLiteral("SELECT COALESCE(MAX(id), ?) FROM attachments")};
        if (_ids.ceilingRead)
            return;
        _ids.ceilingRead = true;
        try {
            c.forEachCursor(texts[int(_kind)], {std::numeric_limits<qint64>::min()},
                [this](const sql::RowCursor &row) { _ids.before = row.integer(0); });
        } catch (const std::exception &) {
            _ids.before.reset();
        }
        _ids.ceiling = _ids.before;
    }

    // Every id of the run above the table's ids before the transaction and looked at by none of
    // its batches yet: kept only in a transaction of several keys.
    bool unseen(std::span<const PreparedRecord> records) const
    {
        if (!_ids.keepLooked || !_ids.before)
            return false;
        for (const PreparedRecord &r : records) {
            if (r.stage == PreparedRecord::Stage::ready && (r.id <= *_ids.before || _ids.looked.contains(r.id)))
                return false;
        }
        return true;
    }

    RecordKind _kind;
    TableIds &_ids;
    QHash<qint64, LocalRow> _rows;
    QSet<qint64> _looked;
    bool _read = false;
};

// Writes the decoded record; false when the newer side is the local row after all.
bool write(sql::Connection &c, const PreparedRecord &r, bool localExists, RemoteTime at)
{
    // With no local row (as in a first pull) there is nothing to merge with: the insert made ready
    // with the record is written as it is.
    if (!localExists) {
        TaskDao::insertEncoded(c, *r.absent);
        return true;
    }
    if (const auto *row = std::get_if<TasksCompanion>(&r.row))
        return TaskDao::upsertTaskRow(c, *row, r.id, at);
    if (const auto *row = std::get_if<ModuleItemsCompanion>(&r.row))
        return TaskDao::upsertModuleItemRow(c, *row, r.id, at);
    return TaskDao::upsertAttachmentRow(c, std::get<AttachmentsCompanion>(r.row), r.id, at);
}

// A key's decoded records are let go of on the pool: freeing ten thousand rows takes milliseconds
// the worker would otherwise spend before the next key's first batch.
void releaseApart(std::shared_ptr<const Prepared> &prepared)
{
    [[maybe_unused]] const QFuture<void> released
        = QtConcurrent::run([held = std::move(prepared)]() mutable { held.reset(); });
}

// The ids and times of the records from the one that stopped the key on, as a whole read of the
// list would have found them (a record whose id is no number is passed over there).
void noteRemainingTimes(KeyRecords &records)
{
    for (std::size_t i = records.next - 1;;) {
        const std::span<const PreparedRecord> part = records.prepared->from(i);
        if (part.empty())
            return;
        for (const PreparedRecord &r : part) {
            if (r.stage == PreparedRecord::Stage::ready) {
                records.serverTimes->insert(r.id, r.micros);
                ++records.idsSeen;
            }
        }
        i += part.size();
    }
}

// The threads that prepare a key's parts beside the one that scans it: with that one, they leave
// two cores to the database's worker, which writes the parts as they are done, and to the UI thread.
// Kept for the life of the process, like the global pool.
QThreadPool *preparingPool()
{
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 3));
        return p;
    }();
    return pool;
}

// The parts' sizes: small at first, so that the first batch can begin after a few records, then
// large enough that handing out a part costs nothing next to preparing it.
constexpr std::size_t kFirstPart = 16;
constexpr std::size_t kPrepareChunk = 256;

} // namespace

std::shared_ptr<const Prepared> prepare(RecordKind kind, const QString &text, const QDateTime &now)
{
    return prepare(kind, text.toStdString(), now);
}

std::shared_ptr<const Prepared> prepare(RecordKind kind, const std::string &utf8, const QDateTime &now)
{
    const std::shared_ptr<Prepared> out = beginPreparing();
    // Made whole before any batch takes it: nothing waits for the batches.
    out->unbind();
    prepareInto(*out, kind, utf8, now);
    return out;
}

std::shared_ptr<Prepared> beginPreparing()
{
    return std::make_shared<Prepared>();
}

void letGo(const Prepared &records)
{
    records.unbind();
}

void prepareInto(Prepared &out, RecordKind kind, const std::string &utf8, const QDateTime &now)
{
    using State = Prepared::State;
    const char *first = utf8.data();
    // Each part of the list is parsed and decoded on the pool as soon as the scan for the elements'
    // bounds has passed it, while the scan goes on here; once the scan is done this thread takes
    // the parts no pool thread has begun yet, rather than wait for them.
    std::vector<QFuture<void>> preparing;
    std::atomic<bool> damaged = false;
    const auto fill = [&damaged, &out, first, kind, now](Prepared::Part &part) {
        if (part.taken.exchange(true))
            return;
        out.awaitTurn(part.first, [&damaged] { return damaged.load(); });
        const synccodec::ScopedDecodeNow decodeNow(now);
        const synccodec::ScopedStorageDates instants;
        part.records.reserve(part.ranges.size());
        for (const auto &[begin, end] : part.ranges) {
            if (damaged)
                return;
            const std::optional<Json> element = jsonutil::parseRange(first + begin, first + end);
            if (!element) {
                damaged = true;
                return;
            }
            part.records.push_back(prepareOne(kind, *element));
        }
        {
            const std::lock_guard held(out.lock);
            part.size = part.records.size();
            part.done = true;
        }
        out.changed.notify_all();
    };
    // Whatever happens here, the parts under way end before their text and this frame go, and the
    // batches waiting hear how it ended.
    State ending = State::failed;
    const auto ended = qScopeGuard([&] {
        damaged = true;
        {
            const std::lock_guard held(out.lock); // no part waiting for its turn misses the news
        }
        out.changed.notify_all();
        for (QFuture<void> &f : preparing)
            f.waitForFinished();
        out.finish(ending);
    });
    try {
        std::vector<std::pair<std::size_t, std::size_t>> pending;
        std::size_t partSize = kFirstPart;
        std::size_t handedOut = 0;
        const auto handOut = [&] {
            Prepared::Part *part = nullptr;
            {
                const std::lock_guard held(out.lock);
                part = &out.parts.emplace_back();
                part->first = handedOut;
                part->ranges = std::exchange(pending, {});
            }
            handedOut += part->ranges.size();
            partSize = std::min(partSize * 2, kPrepareChunk);
            preparing.push_back(QtConcurrent::run(preparingPool(), [&fill, part] { fill(*part); }));
        };
        const auto onPart = [&](std::size_t, std::vector<std::pair<std::size_t, std::size_t>> ranges) {
            for (auto &range : ranges) {
                pending.push_back(range);
                if (pending.size() >= partSize)
                    handOut();
            }
        };
        const std::optional<std::size_t> count
            = jsonutil::arrayElementRanges(first, first + utf8.size(), kSplitDepth, kFirstPart, onPart);
        if (count) {
            if (!pending.empty())
                handOut();
            {
                const std::lock_guard held(out.lock);
                out.count = *count;
                out.scanned = true;
            }
            out.changed.notify_all();
            for (Prepared::Part &part : out.parts)
                fill(part);
            for (QFuture<void> &f : preparing)
                f.waitForFinished();
            ending = damaged ? State::notJson : State::whole;
            return;
        }
        // Not plainly laid out as a list (or nested deeper than the scan goes): the whole text is
        // parsed, as the library reads it. The parts handed out stand, since a batch may have
        // written them already: should the text be a list after all, they are its first elements,
        // read as the whole parse reads them, and the rest follow in one more part.
        for (QFuture<void> &f : preparing)
            f.waitForFinished();
        const std::optional<Json> whole = jsonutil::parse(utf8);
        if (!whole) {
            ending = State::notJson;
            return;
        }
        if (!whole->is_array()) {
            ending = State::notList;
            return;
        }
        if (damaged || whole->size() < handedOut)
            return; // its elements read apart and whole disagree: failed, and tried again next time
        std::vector<PreparedRecord> records;
        {
            const synccodec::ScopedDecodeNow decodeNow(now);
            const synccodec::ScopedStorageDates instants;
            records.reserve(whole->size() - handedOut);
            for (std::size_t i = handedOut; i < whole->size(); ++i)
                records.push_back(prepareOne(kind, (*whole)[i]));
        }
        {
            const std::lock_guard held(out.lock);
            Prepared::Part &part = out.parts.emplace_back();
            part.first = handedOut;
            part.records = std::move(records);
            part.size = part.records.size();
            part.taken = true;
            part.done = true;
            out.count = whole->size();
            out.scanned = true;
        }
        out.changed.notify_all();
        ending = State::whole;
    } catch (const std::exception &) {
        ending = State::failed; // out of memory: the batches fail, the next pull tries again
    }
}

namespace {

BatchResult applyBatch(sql::Connection &c, KeyRecords &records, TableIds &ids)
{
    using State = Prepared::State;
    BatchResult result;
    // However the batch ends, it takes no more parts in order: the rest need not wait for it.
    const std::shared_ptr<const Prepared> held = records.prepared;
    const auto ended = qScopeGuard([&held] { held->unbind(); });
    const Prepared &prepared = *held;
    // The batch may begin while the key's text is still being prepared: it takes each part as it is
    // done. Should the text turn out to be no list of valid records, the batch is to be undone (its
    // transaction rolled back: a savepoint would cost a copy of every page it touches) and the key
    // writes nothing, as when that is known before.
    const auto notAList = [&](State state) {
        if (state == State::failed)
            throw std::runtime_error("the records could not be prepared");
        records.serverTimes.reset();
        records.idsSeen = 0;
        records.finished = true;
        releaseApart(records.prepared);
        BatchResult none;
        none.finished = true;
        none.undone = records.next > 0;
        if (state == State::notJson)
            none.stoppedBy = records.notJson;
        return none;
    };
    if (!records.serverTimes)
        records.serverTimes.emplace();
    const auto stop = [&](QString why) {
        // What was written before stays (this transaction still commits it); the rest of the key
        // waits for the next pull. The server's ids are still all taken note of.
        if (const State state = prepared.whole(); state != State::whole)
            return notAList(state);
        noteRemainingTimes(records);
        releaseApart(records.prepared);
        records.finished = true;
        records.stopped = true;
        result.finished = true;
        result.stoppedBy = std::move(why);
        return result;
    };
    BatchRows rows(records.kind, ids);
    std::span<const PreparedRecord> run; // the records at hand, their local rows read
    for (;;) {
        if (run.empty()) {
            run = prepared.from(records.next);
            if (run.empty())
                break; // the end, or no list after all
            run = run.first(std::min(run.size(), kRowsReadAtOnce));
            rows.read(c, run);
        }
        const PreparedRecord &r = run.front();
        run = run.subspan(1);
        ++records.next;
        if (r.stage == PreparedRecord::Stage::passedOver)
            continue;
        if (r.stage == PreparedRecord::Stage::failed)
            return stop(r.error);
        records.serverTimes->insert(r.id, r.micros);
        ++records.idsSeen;
        if (killed(records.tombstones, r.id, r.micros))
            continue;
        const RemoteTime at = r.micros ? RemoteTime::fromMicros(*r.micros) : kUnknownRemoteUpdatedAt;
        try {
            const LocalRow local = rows.at(c, r.id);
            // A record that cannot win against the local row is passed over; the one refusal its
            // decoder would have made of it there still ends the key.
            if (local.secs && at.micros <= *local.secs * 1000000) {
                if (r.badProgress)
                    return stop(QStringLiteral("任务记录的 progress 不是数字"));
                continue;
            }
            if (r.refused)
                return stop(*r.refused);
            if (std::holds_alternative<std::monostate>(r.row))
                continue;
            // The insert's refusal (a required column left out) as the write would have made it.
            if (!local.exists && r.absentRefused)
                return stop(*r.absentRefused);
            if (write(c, r, local.exists, at))
                ++result.count;
        } catch (const std::exception &ex) {
            return stop(QString::fromUtf8(ex.what()));
        }
    }
    if (const State state = prepared.whole(); state != State::whole)
        return notAList(state);
    if (records.next >= prepared.count) {
        records.finished = true;
        releaseApart(records.prepared);
    }
    result.finished = records.finished;
    return result;
}

// While it lives, commits on the connection do not copy the write-ahead log into the file.
constexpr int kAutoCheckpointPages = 1000; // SQLite's own
class CheckpointsHeld
{
public:
    explicit CheckpointsHeld(sql::Connection &c)
        : _db(c.handle())
    {
        sqlite3_wal_autocheckpoint(_db, 0);
    }
    ~CheckpointsHeld() { sqlite3_wal_autocheckpoint(_db, kAutoCheckpointPages); }
    CheckpointsHeld(const CheckpointsHeld &) = delete;
    CheckpointsHeld &operator=(const CheckpointsHeld &) = delete;

private:
    sqlite3 *_db;
};

// Runs write in a transaction of its own, the write-ahead log left to grow meanwhile: committed
// unless write asks for it to be undone; a failure rolls it back and is rethrown.
template<class Write> void inOwnTransaction(sql::Connection &c, Write write)
{
    const CheckpointsHeld held(c);
    c.executeScript(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        const bool keep = write();
        c.executeScript(keep ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    } catch (...) {
        if (c.inTransaction()) {
            try {
                c.executeScript(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
        throw;
    }
}

} // namespace

BatchResult applyBatch(sql::Connection &c, KeyRecords &records)
{
    TableIds ids;
    return applyBatch(c, records, ids);
}

BatchResult applyBatchAlone(sql::Connection &c, KeyRecords &records, bool live)
{
    BatchResult out;
    if (records.finished || !live) {
        out.finished = true;
        return out;
    }
    // On a failure the key stays unfinished, so it is never taken as seen; the next pull does it
    // again. Undone, the batch ends as if it had never begun: its tables are not told of as written.
    inOwnTransaction(c, [&] {
        TableIds ids;
        out = applyBatch(c, records, ids);
        return !out.undone;
    });
    return out;
}

std::vector<BatchResult> applyTogether(sql::Connection &c, std::span<KeyRecords *const> keys, bool live)
{
    using State = Prepared::State;
    std::vector<BatchResult> out(keys.size());
    if (!live) {
        for (BatchResult &r : out)
            r.finished = true;
        return out;
    }
    inOwnTransaction(c, [&] {
        // The keys' ids interleave in their table: which ones the earlier keys looked at decides
        // whether a run of the next has rows to read.
        TableIds ids;
        ids.keepLooked = true;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            KeyRecords &records = *keys[i];
            if (records.finished) {
                out[i].finished = true;
                continue;
            }
            // Written only once its text is known to be a list of valid records, so that no key
            // needs undoing within the transaction (a key's text is ready long before its turn).
            // One whose records could not be prepared stays unfinished, and is tried next pull.
            if (records.prepared->whole() == State::failed) {
                out[i].stoppedBy = QStringLiteral("the records could not be prepared");
                continue;
            }
            out[i] = applyBatch(c, records, ids);
        }
        return true;
    });
    return out;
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
    return fingerprint(text.toStdString());
}

namespace {

QByteArray fingerprintOf(QByteArrayView view)
{
    // Two differently seeded hashes: this only tells this run's texts apart, it never leaves it.
    const std::size_t a = qHash(view, std::size_t(0x9e3779b97f4a7c15ULL));
    const std::size_t b = qHash(view, std::size_t(0xc2b2ae3d27d4eb4fULL));
    QByteArray out(int(sizeof a + sizeof b + sizeof(qsizetype)), Qt::Uninitialized);
    const qsizetype size = view.size();
    std::memcpy(out.data(), &a, sizeof a);
    std::memcpy(out.data() + sizeof a, &b, sizeof b);
    std::memcpy(out.data() + sizeof a + sizeof b, &size, sizeof size);
    return out;
}

} // namespace

QByteArray fingerprint(const std::string &utf8)
{
    return fingerprintOf(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

QByteArray fingerprintEscaped(QByteArrayView json)
{
    return fingerprintOf(json) + 'e';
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
    const KeyToCheck key {module, &seen, fingerprint};
    return checkUnchanged(c, kind, std::span(&key, 1)).front();
}

std::vector<UnchangedKey> checkUnchanged(sql::Connection &c, RecordKind kind, std::span<const KeyToCheck> keys)
{
    std::vector<UnchangedKey> out(keys.size());
    // The keys met in the text they were seen with, and for each its module's name as stored.
    struct Checked
    {
        std::size_t at;
        const QHash<qint64, std::optional<qint64>> *times;
        QByteArray module;
        qsizetype holding = 0;
        bool ahead = false;
    };
    std::vector<Checked> checked;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const KeyToCheck &k = keys[i];
        if (!k.seen || !k.seen->times || k.seen->fingerprint != k.fingerprint)
            continue;
        checked.push_back({i, k.seen->times.get(), k.module ? enumName(*k.module).toUtf8() : QByteArray()});
    }
    if (checked.empty())
        return out;
    static const QString texts[] = {QStringLiteral("SELECT id, updated_at, NULL FROM tasks"),
        QStringLiteral("SELECT id, updated_at, module FROM module_items"),
        QStringLiteral("SELECT id, updated_at, NULL FROM attachments")};
    // A record loses against a row with the same id in the whole table, but only the key's own
    // rows (a module's, for a module key) can be ahead of the server. Ids are the rows' keys, so
    // every record has such a row exactly when as many rows as records hold one.
    c.forEachCursor(texts[int(kind)], {}, [&](const sql::RowCursor &row) {
        const sql::RowCursor::Cell id = row.cell(0);
        const sql::RowCursor::Cell at = row.cell(1);
        if (id.type != sql::RowCursor::Type::integer)
            return;
        const sql::RowCursor::Cell module = row.cell(2);
        for (Checked &k : checked) {
            const bool own = kind != RecordKind::moduleItem
                || (module.type == sql::RowCursor::Type::text && module.utf8 == QByteArrayView(k.module));
            const auto record = k.times->constFind(id.integer);
            if (at.type == sql::RowCursor::Type::integer) {
                const qint64 micros = at.integer * 1000000;
                if (record != k.times->cend() && record->value_or(kUnknownRemoteUpdatedAt.micros) <= micros)
                    ++k.holding;
                if (own && !k.ahead)
                    k.ahead = record == k.times->cend() || (record->has_value() && micros > **record);
            } else if (own && !k.ahead && record == k.times->cend()) {
                k.ahead = true;
            }
        }
    });
    for (const Checked &k : checked) {
        if (k.holding != k.times->size())
            continue;
        out[k.at].unchanged = true;
        out[k.at].ahead = k.ahead;
    }
    return out;
}

} // namespace syncpull
