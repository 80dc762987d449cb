// The pull: the server's whole data set applied to the local database. The deletion log first, then
// the records of tasks, modules and attachments with the newer change time winning (read and
// decoded on the thread pool while the worker writes them, each key's records in one transaction,
// the travelling modules' keys in one together), then the synchronised settings rows. A key with a
// local change waiting is left alone: the next push merges it instead.
#include "providers/controllers/sync_engine.h"

#include "core/db/remote_time.h"
#include "core/db/task_dao.h"
#include "core/network/http_failure.h"
#include "core/sync/sync_codecs.h"
#include "core/models/sync_keys.h"
#include "core/sync/sync_merge.h"
#include "core/sync/sync_pull_batches.h"
#include "core/sync/sync_snapshots.h"
#include "core/utils/json_deferred.h"
#include "core/utils/time_util.h"
#include "providers/sync_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"

#include <QDebug>
#include <QFuture>
#include <QPromise>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::optional<QString> remoteText(const Json &remote, const QString &key)
{
    const auto it = remote.find(key.toStdString());
    if (it == remote.end() || !it->is_string())
        return std::nullopt;
    return jsonutil::toQ(it->get_ref<const std::string &>());
}

bool isModuleKey(const QString &key)
{
    for (const auto &[module, moduleKey] : moduleSyncKeys()) {
        if (key == moduleKey)
            return true;
    }
    return false;
}

// What a key holds locally once its records are applied: its text, and whether a local row is
// ahead of the server. Made on the thread pool: for thousands of rows both take a while.
struct KeyAfterPull
{
    QString lastText;
    bool ahead = false;
};

// A key of records: tasks, each travelling module's, attachments.
struct RecordKey
{
    QString key;
    syncpull::RecordKind kind;
    std::optional<WorkModule> module;
    QString tombstones; // the deletion log's kind of its records
    QString notJson;
    const char *what;
};

// In the order a pull applies them.
QList<RecordKey> recordKeys()
{
    QList<RecordKey> out;
    out.append({QString::fromLatin1(synckeys::tasks), syncpull::RecordKind::task, std::nullopt, QStringLiteral("task"),
        QStringLiteral("任务数据不是 JSON"), "tasks"});
    for (const auto &[module, key] : moduleSyncKeys())
        out.append({key, syncpull::RecordKind::moduleItem, module, QStringLiteral("module"),
            QStringLiteral("模块数据不是 JSON"), "module records"});
    out.append({QString::fromLatin1(synckeys::attachments), syncpull::RecordKind::attachment, std::nullopt,
        QStringLiteral("attachment"), QStringLiteral("附件数据不是 JSON"), "attachments"});
    return out;
}

// A key's text in the reply: read with it (a short one), or still to be read from the reply's bytes.
struct RemoteText
{
    std::shared_ptr<const std::string> read;
    std::shared_ptr<const PulledData> reply; // when unread
    Json placeholder;

    // Of the bytes as they stand in the reply when unread, so that an unchanged text is recognised
    // without reading it.
    QByteArray fingerprint() const
    {
        if (read)
            return syncpull::fingerprint(*read);
        const jsonutil::DeferredString at = *jsonutil::deferredString(placeholder);
        return syncpull::fingerprintEscaped(
            QByteArrayView(reply->body->constData() + at.begin, qsizetype(at.end - at.begin)));
    }
    // None when the reply was damaged there.
    std::shared_ptr<const std::string> text() const
    {
        if (read)
            return read;
        std::optional<std::string> t = reply->text(placeholder);
        return t ? std::make_shared<const std::string>(std::move(*t)) : nullptr;
    }
};

// The text of a key in the reply, its read text moved out; none when it holds no text there.
std::optional<RemoteText> takeRemoteText(Json &data, const std::shared_ptr<const PulledData> &reply, const QString &key)
{
    const auto it = data.find(key.toStdString());
    if (it == data.end())
        return std::nullopt;
    if (it->is_string())
        return RemoteText {std::make_shared<const std::string>(std::move(it->get_ref<std::string &>())), nullptr, {}};
    if (jsonutil::deferredString(*it))
        return RemoteText {nullptr, reply, std::exchange(*it, nullptr)};
    return std::nullopt;
}

// A key's server text as made ready on the thread pool: its fingerprint, and when that is not the
// one the key was last seen with (then the key most likely writes nothing, and is read only if the
// database says otherwise), its text and its records.
struct PreparedKey
{
    QByteArray fingerprint;
    std::shared_ptr<const std::string> text;
    bool damaged = false; // the text did not read: the reply is no valid JSON
    std::shared_ptr<const syncpull::Prepared> prepared;
};

// The fingerprint and the text first (the reply is valid once every text reads), then the records.
struct Preparing
{
    QFuture<PreparedKey> reading;
    QFuture<PreparedKey> prepared;
};

// One key of the pull: its text, the fingerprint it was last seen with, and its preparation under
// way from the pull's start.
struct KeyUnderWay
{
    RecordKey key;
    RemoteText source;
    QByteArray seen;
    Preparing preparing;
    // Its records as they are decoded, made at the start so that a key not written after all (or a
    // pull that ends early) can let go of them: their decoding waits for the batches otherwise.
    std::shared_ptr<syncpull::Prepared> records = syncpull::beginPreparing();
};

// Every key's fingerprint and text are read at once (the reply is valid once all of them read);
// the records are then prepared one key after another in the order they are written, so that the
// key written first has the whole pool to itself.
void startPreparing(std::vector<KeyUnderWay> &keys, const QDateTime &now)
{
    struct Job
    {
        syncpull::RecordKind kind;
        QFuture<PreparedKey> reading;
        QPromise<PreparedKey> prepared;
        std::shared_ptr<syncpull::Prepared> records;
    };
    auto jobs = std::make_shared<std::vector<Job>>();
    jobs->reserve(keys.size());
    for (KeyUnderWay &k : keys) {
        k.preparing.reading = QtConcurrent::run([source = k.source, seen = k.seen] {
            PreparedKey key;
            key.fingerprint = source.fingerprint();
            if (key.fingerprint != seen) {
                key.text = source.text();
                key.damaged = !key.text;
            }
            return key;
        });
        Job &job = jobs->emplace_back(Job {k.key.kind, k.preparing.reading, {}, k.records});
        job.prepared.start();
        k.preparing.prepared = job.prepared.future();
    }
    // Nothing waits for the job itself: each key's promise gives its records as soon as they begin
    // to be made ready, so that its first batch can begin with them.
    [[maybe_unused]] const QFuture<void> all = QtConcurrent::run([jobs, now] {
        for (Job &job : *jobs) {
            PreparedKey key = job.reading.result();
            std::shared_ptr<syncpull::Prepared> records;
            if (key.text) {
                records = std::move(job.records);
                key.prepared = records;
            }
            job.records.reset();
            const std::shared_ptr<const std::string> text = key.text;
            job.prepared.addResult(std::move(key));
            job.prepared.finish();
            if (!records)
                continue;
            // The travelling modules' keys are written together, each once its text is known to
            // be whole, so their decoding need not wait for batches.
            if (job.kind == syncpull::RecordKind::moduleItem)
                syncpull::letGo(*records);
            syncpull::prepareInto(*records, job.kind, *text, now);
            // Its records are decoded: the text goes once the pull has let go of it too.
            job.reading = {};
            job.prepared = QPromise<PreparedKey>();
        }
    });
}

} // namespace

struct SyncEngine::KeyToWrite
{
    RecordKey key;
    std::shared_ptr<syncpull::KeyRecords> records;
    QByteArray fingerprint;
};

struct SyncEngine::KeyApplied
{
    Applied applied;
    QFuture<syncsnapshots::TableText> text;
    int overdue = 0; // the tasks the scan for overdue ones changed before the text was read
};

QCoro::Task<> SyncEngine::doPull()
{
    const RunGuard g = guard();
    auto fetching = api().pullDeferring();
    PulledData remote = co_await fetching;
    if (!g.ok())
        co_return;

    // Snapshots of what this pull writes wait until its last texts are set; those of the record
    // tables are not taken at all meanwhile (from its first write on).
    std::exception_ptr failure;
    try {
        auto applying = applyPulled(std::move(remote));
        co_await applying;
    } catch (...) {
        failure = std::current_exception();
    }
    // The screens' lists read what the pull wrote, once. (A run that has ended let go already.)
    if (g.ok())
        _watchersHeld.reset();
    if (g.ok() && _applyingPull) {
        finishApplying();
        subscribeSnapshots();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void SyncEngine::beginApplying()
{
    if (_applyingPull)
        return;
    pauseSnapshots();
    _applyingPull = true;
    // The watched queries of what the pull writes run again after its last commit (the overdue
    // scan's), not after each key's and then again: a first pull of a hundred thousand tasks
    // would otherwise build the list and the timeline twice.
    _watchersHeld = db()->executor().holdWatchers();
}

QCoro::Task<std::vector<bool>> SyncEngine::keysUnchanged(syncpull::RecordKind kind, QStringList keys,
    std::vector<std::optional<WorkModule>> modules, std::vector<QByteArray> fingerprints)
{
    std::vector<bool> out(std::size_t(keys.size()), false);
    // Only a key met in the text it was last seen with is read for.
    std::vector<std::size_t> at;
    std::vector<std::shared_ptr<const syncpull::SeenKey>> seen;
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::shared_ptr<const syncpull::SeenKey> key = _seenKeys.value(keys.at(qsizetype(i)));
        if (key && key->fingerprint == fingerprints[i]) {
            at.push_back(i);
            seen.push_back(std::move(key));
        }
    }
    if (at.empty())
        co_return out;
    const RunGuard g = guard();
    std::vector<syncpull::KeyToCheck> checks;
    for (std::size_t j = 0; j < at.size(); ++j)
        checks.push_back({modules[at[j]], seen[j].get(), fingerprints[at[j]]});
    auto checking = db()->run([seen, checks, kind](sql::Connection &c) {
        return syncpull::checkUnchanged(c, kind, checks);
    });
    const std::vector<syncpull::UnchangedKey> found = co_await checking;
    for (std::size_t j = 0; j < at.size(); ++j) {
        if (!found[j].unchanged)
            continue;
        out[at[j]] = true;
        if (g.ok())
            noteLocalAhead(keys.at(qsizetype(at[j])), found[j].ahead);
    }
    co_return out;
}

void SyncEngine::noteSeen(const QString &key, const SyncApplied &applied, std::optional<QByteArray> fingerprint)
{
    std::optional<syncpull::SeenKey> seen;
    if (applied.records && fingerprint)
        seen = syncpull::seenKeyOf(*applied.records, std::move(*fingerprint));
    if (seen)
        _seenKeys.insert(key, std::make_shared<const syncpull::SeenKey>(std::move(*seen)));
    else
        _seenKeys.remove(key);
}

void SyncEngine::finishApplying()
{
    _applyingPull = false;
    const QStringList order = std::exchange(_deferredOrder, {});
    const QHash<QString, QString> texts = std::exchange(_deferred, {});
    for (const QString &key : order)
        checkDirty(key, texts.value(key));
}

QCoro::Task<> SyncEngine::applyPulled(PulledData pulled)
{
    const RunGuard g = guard();
    AppDatabase *d = db();
    TaskDao &dao = d->taskDao();

    auto loading = meta().load();
    const SyncMeta marks = co_await loading;
    if (!g.ok())
        co_return;

    // Every key's records are read and decoded on the thread pool from the start, each key's
    // while the keys before it are written.
    Json remote = std::move(pulled.data);
    auto reply = std::make_shared<const PulledData>(std::move(pulled));
    const QDateTime now = async::Clock::current().now();
    std::vector<KeyUnderWay> underWay;
    // The other long texts (a pending key's, the settings', any other key's) are read as well:
    // nothing is applied from a reply that is not valid JSON throughout. Those of settings go back
    // into the reply read (a pending key's only needs to read).
    const auto readLater = [&reply](Json placeholder) {
        return QtConcurrent::run([reply, placeholder = std::move(placeholder)] { return reply->text(placeholder); });
    };
    std::vector<std::pair<std::optional<std::string>, QFuture<std::optional<std::string>>>> others;
    for (const RecordKey &k : recordKeys()) {
        std::optional<RemoteText> text = takeRemoteText(remote, reply, k.key);
        if (!text)
            continue;
        if (isPending(marks, k.key)) {
            if (!text->read)
                others.emplace_back(std::nullopt, readLater(text->placeholder));
            continue;
        }
        const std::shared_ptr<const syncpull::SeenKey> seen = _seenKeys.value(k.key);
        underWay.push_back({k, std::move(*text), seen ? seen->fingerprint : QByteArray(), {}});
    }
    startPreparing(underWay, now);
    // Whatever ends the pull, no key's decoding is left waiting for batches that will not come.
    const auto lettingGo = qScopeGuard([&underWay] {
        for (const KeyUnderWay &k : underWay)
            syncpull::letGo(*k.records);
    });
    for (auto it = remote.begin(); it != remote.end(); ++it) {
        if (jsonutil::deferredString(it.value()))
            others.emplace_back(it.key(), readLater(it.value()));
    }
    for (KeyUnderWay &k : underWay) {
        const PreparedKey read = co_await k.preparing.reading;
        if (!g.ok())
            co_return;
        if (read.damaged)
            throw SyncPullFormatError();
        // Read already, its text is never read from the reply's bytes again.
        if (read.text)
            k.source = {};
    }
    for (auto &[key, reading] : others) {
        std::optional<std::string> text = co_await reading;
        if (!g.ok())
            co_return;
        if (!text)
            throw SyncPullFormatError();
        if (key)
            remote[*key] = std::move(*text);
    }
    // Every text is read: the reply's bytes stay only with the keys that may read theirs again,
    // each letting go of them as it is written.
    others.clear();
    reply.reset();

    Tombstones tombstones;
    if (const std::optional<QString> log = remoteText(remote, QString::fromLatin1(synckeys::deletedLog))) {
        auto applying = applyDeletedLog(*log);
        tombstones = co_await applying;
        if (!g.ok())
            co_return;
    }

    // The keys written, their texts under way.
    struct KeyWritten
    {
        QString key;
        Applied applied;
        QByteArray fingerprint;
        QFuture<KeyAfterPull> after;
        int overdue = 0;
    };
    std::vector<KeyWritten> written;
    int count = 0;
    for (std::size_t at = 0; at < underWay.size();) {
        // The travelling modules' keys, which follow one another and share a table, are written in
        // one transaction: apart, each commit would write again the pages the one before it wrote
        // (their ids interleave).
        std::size_t end = at + 1;
        while (underWay[at].key.kind == syncpull::RecordKind::moduleItem && end < underWay.size()
            && underWay[end].key.kind == syncpull::RecordKind::moduleItem)
            ++end;
        // The keys' fingerprints first, then which of them are met again unchanged (one read of
        // their table for all).
        std::vector<std::pair<KeyUnderWay *, PreparedKey>> group;
        QStringList names;
        std::vector<std::optional<WorkModule>> modules;
        std::vector<QByteArray> fingerprints;
        for (; at < end; ++at) {
            KeyUnderWay &k = underWay[at];
            // A local change made while the keys before were applied is pushed, not overwritten.
            if (isPending(marks, k.key.key)) {
                syncpull::letGo(*k.records);
                continue;
            }
            PreparedKey ready = co_await k.preparing.prepared;
            if (!g.ok())
                co_return;
            names.append(k.key.key);
            modules.push_back(k.key.module);
            fingerprints.push_back(ready.fingerprint);
            group.emplace_back(&k, std::move(ready));
        }
        if (group.empty())
            continue;
        auto checking = keysUnchanged(group.front().first->key.kind, names, modules, fingerprints);
        const std::vector<bool> unchanged = co_await checking;
        if (!g.ok())
            co_return;
        std::vector<KeyToWrite> keys;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (unchanged[i]) {
                syncpull::letGo(*group[i].first->records);
                continue;
            }
            KeyUnderWay &k = *group[i].first;
            PreparedKey &ready = group[i].second;
            const RecordKey &rk = k.key;
            if (!ready.prepared) {
                // Its text read well when it was last seen; should it not now, it is no JSON.
                auto preparing = QtConcurrent::run([kind = rk.kind, source = k.source, now] {
                    const std::shared_ptr<const std::string> text = source.text();
                    return syncpull::prepare(kind, text ? *text : std::string(), now);
                });
                ready.prepared = co_await preparing;
                if (!g.ok())
                    co_return;
            }
            // The reply's bytes and the text read from them are of no more use to this key; its
            // records go to the worker, which lets go of them once written.
            k.source = {};
            k.preparing = {};
            ready.text.reset();
            auto records = std::make_shared<syncpull::KeyRecords>();
            records->kind = rk.kind;
            records->prepared = std::move(ready.prepared);
            records->notJson = rk.notJson;
            records->tombstones = tombstones.value(rk.tombstones);
            keys.push_back({rk, std::move(records), std::move(ready.fingerprint)});
        }
        if (keys.empty())
            continue;
        auto applying = applyKeys(keys);
        std::vector<KeyApplied> applied = co_await applying;
        if (!g.ok())
            co_return;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            count += applied[i].applied.count;
            written.push_back({keys[i].key.key, applied[i].applied, std::move(keys[i].fingerprint),
                applied[i].text.then(QtFuture::Launch::Async,
                    [records = applied[i].applied.records](const syncsnapshots::TableText &t) {
                        return KeyAfterPull {t.text, records && syncpull::localAhead(*records, t.times)};
                    }),
                applied[i].overdue});
        }
    }

    const QString stagesKey = QString::fromLatin1(synckeys::taskStages);
    const QString tasksKey = QString::fromLatin1(synckeys::tasks);
    const QString attachmentsKey = QString::fromLatin1(synckeys::attachments);
    for (const QString &key : serverSyncKeys()) {
        if (key == tasksKey || key == attachmentsKey || key == QLatin1String(synckeys::deletedLog) || isModuleKey(key))
            continue;
        const std::optional<QString> text = remoteText(remote, key);
        // Not a text (absent, null, a number, an object): the local row stays as it is.
        if (!text || isPending(marks, key))
            continue;
        auto writing = dao.putSetting(synckeys::kvRowKey(key), *text);
        co_await writing;
        if (!g.ok())
            co_return;
        if (key == stagesKey) {
            // The engine's watch compares the row's trimmed value.
            _lastText.insert(key, text->trimmed());
            _pulledStages.add(*text);
        }
    }

    // Stages the server lacks altogether are pushed.
    if (remote.find(stagesKey.toStdString()) == remote.end()) {
        auto reading = dao.getSetting(synckeys::kvRowKey(stagesKey));
        const std::optional<QString> local = co_await reading;
        if (!g.ok())
            co_return;
        if (local && !local->trimmed().isEmpty()) {
            markDirty(stagesKey);
            auto marking = meta().markWrite(stagesKey);
            co_await marking;
            if (!g.ok())
                co_return;
            schedulePush();
        }
    }

    // The record keys' texts, read meanwhile: each was read right after its key's last batch, and
    // the settings rows written since are no part of them; the overdue scan below changes tasks.
    for (KeyWritten &k : written) {
        const KeyAfterPull after = co_await k.after;
        if (!g.ok())
            co_return;
        _lastText.insert(k.key, after.lastText);
        noteLocalAhead(k.key, after.ahead);
        // Tasks the scan set overdue (or back) differ from the server's: the key goes out again.
        if (k.overdue > 0)
            _scannedAfterPull.insert(k.key);
        noteSeen(k.key, k.applied, std::move(k.fingerprint));
    }

    if (count > 0) {
        auto scanning = d->scanOverdue();
        co_await scanning;
    }
}

bool SyncEngine::isPending(const SyncMeta &marks, const QString &key) const
{
    // Marked in the meta row, or dirty in memory with its mark not yet written.
    return SyncMetaStore::isKeyPending(marks, key) || _dirtyVersion.contains(key);
}

void SyncEngine::noteLocalAhead(const QString &key, bool ahead)
{
    if (!ahead)
        return;
    markDirty(key);
    async::spawn(meta().markWrite(key), QStringLiteral("sync"));
    schedulePush();
}

QCoro::Task<SyncEngine::Tombstones> SyncEngine::applyDeletedLog(QString text)
{
    const QList<DeletedLogEntry> entries = decodeDeletedLog(text);
    if (entries.isEmpty())
        co_return Tombstones();
    const RunGuard g = guard();
    const SyncMetaStore store = meta();
    auto reading = store.deletedLogWatermark();
    const std::optional<qint64> wm = co_await reading;
    if (!g.ok())
        co_return Tombstones();
    qint64 newWm = wm.value_or(-1);
    for (const DeletedLogEntry &e : entries)
        newWm = std::max(newWm, e.at);

    Tombstones tombstones;
    QList<syncpull::Tombstone> toApply;
    for (const DeletedLogEntry &e : entries) {
        if (wm && e.at <= *wm)
            continue;
        const QString category = e.kind == QLatin1String("task") ? QStringLiteral("task")
            : e.kind == QLatin1String("attachment")              ? QStringLiteral("attachment")
                                                                 : QStringLiteral("module");
        tombstones[category].insert(e.id, e.at);
        toApply.append({e.kind, e.id, e.at});
    }
    // A batch of entries per transaction, each entry in a savepoint of its own: one that fails is
    // noted and the others still go.
    bool failed = false;
    if (!toApply.isEmpty())
        beginApplying();
    for (qsizetype from = 0; from < toApply.size(); from += syncpull::kTombstoneBatch) {
        const QList<syncpull::Tombstone> batch = toApply.mid(from, syncpull::kTombstoneBatch);
        try {
            auto applying
                = db()->transaction([batch](sql::Connection &c) { return syncpull::applyTombstones(c, batch); });
            const syncpull::TombstoneBatch done = co_await applying;
            failed = failed || done.failed;
            TaskDao::removeDeletedFiles(done.files);
        } catch (const std::exception &ex) {
            // The watermark stays behind, so the next pull tries these entries again.
            qDebug() << "[sync] deletions from the server failed:" << ex.what();
            failed = true;
        }
        if (!g.ok())
            co_return tombstones;
    }
    if (!failed && newWm > wm.value_or(-1)) {
        auto saving = store.saveDeletedLogWatermark(newWm);
        co_await saving;
    }
    co_return tombstones;
}

QCoro::Task<std::vector<SyncEngine::KeyApplied>> SyncEngine::applyKeys(std::vector<KeyToWrite> keys)
{
    std::vector<std::shared_ptr<syncpull::KeyRecords>> records;
    std::vector<std::pair<syncpull::RecordKind, std::optional<WorkModule>>> tables;
    for (const KeyToWrite &k : keys) {
        records.push_back(k.records);
        tables.emplace_back(k.key.kind, k.key.module);
    }
    beginApplying();
    struct Written
    {
        std::vector<syncpull::BatchResult> batches;
        QString failure; // the keys were rolled back as a whole
        std::vector<QFuture<syncsnapshots::TableText>> texts;
        int overdue = 0;
    };
    // On the worker, which finds out for itself that the run has ended (stopped or signed out) and
    // then writes nothing; once committed, each key's text is read on the pool while the next keys
    // are written.
    auto writing = db()->run([records, tables, onWorker = _runOnWorker, run = _run, texts = _syncTexts,
                                 path = db()->executor().path(), now = async::Clock::current().now()](
                                 sql::Connection &c) {
        Written out;
        const bool live = onWorker->load() == run;
        try {
            if (records.size() == 1) {
                out.batches.push_back(syncpull::applyBatchAlone(c, *records.front(), live));
            } else {
                std::vector<syncpull::KeyRecords *> each;
                for (const auto &r : records)
                    each.push_back(r.get());
                out.batches = syncpull::applyTogether(c, each, live);
            }
        } catch (const std::exception &e) {
            out.failure = QString::fromUtf8(e.what());
        }
        // The decoded records are written (or refused): what comes after needs only their ids and
        // times, so the records are let go here, on the worker, and not held to the pull's end.
        for (const auto &r : records)
            r->prepared.reset();
        for (const auto &[kind, module] : tables) {
            switch (kind) {
            case syncpull::RecordKind::task:
                // The tasks written are marked overdue (or back) before their text is read, and
                // not after the pull: a hundred thousand tasks' text made again from the last one
                // would be held beside it.
                if (live && out.failure.isEmpty() && out.batches.size() == 1 && out.batches.front().count > 0)
                    out.overdue = AppDatabase::scanOverdue(c, now);
                out.texts.push_back(texts->tasksApart(path));
                break;
            case syncpull::RecordKind::moduleItem:
                out.texts.push_back(texts->moduleApart(path, *module));
                break;
            case syncpull::RecordKind::attachment:
                out.texts.push_back(texts->attachmentsApart(path));
                break;
            }
        }
        return out;
    });
    Written written = co_await writing;
    std::vector<KeyApplied> out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        KeyApplied k;
        k.applied.records = keys[i].records;
        k.text = std::move(written.texts[i]);
        if (tables[i].first == syncpull::RecordKind::task)
            k.overdue = written.overdue;
        // Rolled back as a whole, the keys before stay and the next pull does the rest.
        const QString stoppedBy = written.failure.isEmpty() ? written.batches[i].stoppedBy : written.failure;
        if (written.failure.isEmpty())
            k.applied.count = written.batches[i].count;
        if (!stoppedBy.isEmpty())
            qDebug() << "[sync]" << keys[i].key.what << "from the server applied only in part:" << stoppedBy;
        out.push_back(std::move(k));
    }
    co_return out;
}
