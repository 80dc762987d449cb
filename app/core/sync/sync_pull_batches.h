// The worker side of a pull: the server's text of one key read and decoded on the thread pool, a
// part at a time, while the worker already writes the parts that are ready; each key's records in
// one transaction, with the rules of a pull inside it: tombstones, the strictly newer change time
// winning, a record without a time taking the earliest one, and a record that fails ending the
// rest of its key (the next pull tries again). Watchers of the table therefore re-run once per
// key, not once per record.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace sql {
class Connection;
}
enum class WorkModule;

namespace syncpull {

// A key's records are written in one transaction: a batch is the key's records. Split, each
// transaction of a large first pull would write again the index pages the one before it wrote,
// which costs more than the records themselves. The deletion log goes in batches of this size.
constexpr int kTombstoneBatch = 400;

enum class RecordKind { task, moduleItem, attachment };

// A key's records read from the server's text and decoded: what a batch still needs of each. Made
// by prepare, on any thread; the records of a long list are parsed and decoded on several at once.
struct Prepared;

// The server's text of a key of that kind, read and decoded with `now` as the time of a record
// without a readable one (decoding reads no clock).
std::shared_ptr<const Prepared> prepare(RecordKind kind, const std::string &utf8, const QDateTime &now);
std::shared_ptr<const Prepared> prepare(RecordKind kind, const QString &text, const QDateTime &now);
// The same a part at a time: the records are shared from the start (beginPreparing) with the batches
// that write them, which wait for each part as they reach it, while prepareInto makes them ready
// on the thread pool. prepareInto returns once all are ready (or the text is known to be no list),
// and always ends what it began, so that no batch waits for ever.
//
// Begun so, the decoding keeps only a few thousand records ahead of the batches, and the batches let
// go of each part they have gone past: a long list is never held decoded whole. Records that no
// batch is going to take in order (their key is not written after all, or the pull has ended) must
// be let go of with letGo, or their decoding waits for ever; a batch that ends lets go of its own.
std::shared_ptr<Prepared> beginPreparing();
void prepareInto(Prepared &out, RecordKind kind, const std::string &utf8, const QDateTime &now);
void letGo(const Prepared &records);

// One key's records from the server as they are worked through. Touched only on the worker.
struct KeyRecords
{
    RecordKind kind = RecordKind::task;
    QString notJson; // the message when the text is no JSON
    QHash<qint64, qint64> tombstones; // id to deletion time in ms
    std::shared_ptr<const Prepared> prepared; // by prepare, or under way (beginPreparing)
    std::size_t next = 0; // the next record to look at
    bool finished = false;
    // Every record's id with its change time when readable; none when the text is no JSON list.
    std::optional<QHash<qint64, std::optional<qint64>>> serverTimes;
    std::size_t idsSeen = 0; // records with an id looked at (more than serverTimes holds when one comes twice)
    bool stopped = false; // a record ended the key before its end
};

struct BatchResult
{
    int count = 0; // rows written
    bool finished = false;
    QString stoppedBy; // why the key's records stopped before their end, when they did
    // The text turned out to be no list of records after the batch had begun writing: the caller
    // rolls its transaction back (applyBatchAlone does), and the key writes nothing.
    bool undone = false;
};

// The key's records (those not yet looked at), inside the caller's transaction. An error of one
// record (an id or a progress that is no number, a failed write) ends the key: the records before
// it are kept and committed, and the result says finished. While the records are still being
// prepared, the batch waits for each part as it reaches it; the text is known to be a list of valid
// records only at the end (see `undone`).
BatchResult applyBatch(sql::Connection &c, KeyRecords &records);

// The same in a transaction of its own: nothing is written when the key is finished, or when the
// pull's run has ended (`live` false). A failure rolls the batch back (the key stays unfinished)
// and is rethrown. Its commit leaves the write-ahead log to grow: copying it into the file
// once per key of a first pull is left to the first commit after the pull's keys, once for all.
BatchResult applyBatchAlone(sql::Connection &c, KeyRecords &records, bool live);

// Several keys of one table in one transaction (the travelling modules' keys share theirs), in
// order: one commit, and a run of records reads local rows only when its ids can have any. Each key
// is written once its text is known to be a list of valid records, so none is undone on its own; a
// key whose records could not be prepared writes nothing and stays unfinished. A failure beyond a
// record's (which ends only its key, as in a batch) rolls all of them back and is rethrown.
std::vector<BatchResult> applyTogether(sql::Connection &c, std::span<KeyRecords *const> keys, bool live);

// ---- the deletion log --------------------------------------------------------------------------

struct Tombstone
{
    QString kind;
    qint64 id = 0;
    qint64 at = 0; // ms since the epoch
};

struct TombstoneBatch
{
    QStringList files; // of the rows deleted, to remove once committed
    bool failed = false; // an entry failed (and was rolled back on its own)
};

// Each entry in its own savepoint, so one that fails leaves nothing half deleted and the others go on.
TombstoneBatch applyTombstones(sql::Connection &c, const QList<Tombstone> &entries);

// ---- after a key is applied ------------------------------------------------------------------------

// The id and change time (µs) of each local row, read where the texts are made.
using LocalTimes = QList<std::pair<qint64, qint64>>;

// Whether a local row is missing on the server or newer there than the server's (the server's
// records as a key's batches saw them): its push would otherwise never come. A server record
// without a readable time never counts.
bool localAhead(const KeyRecords &records, const LocalTimes &local);

// ---- a key met again unchanged -------------------------------------------------------------------

// A key whose server text the last pull went through to its end: that text's fingerprint and every
// record's id and change time. Met again with the same text, the key writes nothing as long as
// every record's row is here and not older than the record (only a strictly newer record wins, and
// a tombstone only ever keeps one out), so it need be neither parsed nor decoded.
struct SeenKey
{
    QByteArray fingerprint;
    std::shared_ptr<const QHash<qint64, std::optional<qint64>>> times;
};

// 128 bits of the text, for recognising it again within this run.
QByteArray fingerprint(const std::string &utf8);
QByteArray fingerprint(const QString &text);
// The same of a text as it stands, still escaped, in a JSON reply: never equal to the fingerprint
// of a text that was read, whatever the bytes (the same bytes mean another text once unescaped).
QByteArray fingerprintEscaped(QByteArrayView json);

// The seen key of records gone through whole: none when a record stopped the key, a batch did not
// finish, the text was no list of records or an id came twice.
std::optional<SeenKey> seenKeyOf(const KeyRecords &records, QByteArray fingerprint);

struct UnchangedKey
{
    bool unchanged = false; // nothing of the key would be written
    bool ahead = false; // as localAhead, when unchanged
};

// Whether the seen key's records, met again in text of the same fingerprint, would write nothing
// now, read from the local rows' times inside the caller's read (the module's rows for a module key).
UnchangedKey checkUnchanged(sql::Connection &c, RecordKind kind, std::optional<WorkModule> module, const SeenKey &seen,
    const QByteArray &fingerprint);

// A key to check: its module (for a module key), as it was seen, and its text's fingerprint now.
struct KeyToCheck
{
    std::optional<WorkModule> module;
    const SeenKey *seen = nullptr;
    QByteArray fingerprint;
};

// The same for several keys of one table (the travelling modules' share theirs), from one read of it.
std::vector<UnchangedKey> checkUnchanged(sql::Connection &c, RecordKind kind, std::span<const KeyToCheck> keys);

} // namespace syncpull
