// The pull: the server's whole data set applied to the local database. The deletion log first, then
// the records of tasks, modules and attachments with the newer change time winning (parsed and
// written on the database's worker, a batch of records per transaction), then the synchronised
// settings rows. A key with a local change waiting is left alone: the next push
// merges it instead.
#include "core/sync/sync_engine.h"

#include "core/db/remote_time.h"
#include "core/db/task_dao.h"
#include "core/network/http_failure.h"
#include "core/sync/sync_codecs.h"
#include "core/sync/sync_keys.h"
#include "core/sync/sync_merge.h"
#include "core/sync/sync_pull_batches.h"
#include "core/sync/sync_snapshots.h"
#include "core/utils/time_util.h"
#include "providers/sync_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"

#include <QDebug>

#include <cmath>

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
// ahead of the server. Made on the worker: for thousands of rows both take a while.
struct KeyAfterPull
{
    QString lastText;
    bool ahead = false;
};

} // namespace

QCoro::Task<> SyncEngine::doPull()
{
    const RunGuard g = guard();
    auto fetching = api().pull();
    Json remote = co_await fetching;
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
}

QCoro::Task<std::optional<QByteArray>> SyncEngine::fingerprintUnlessUnchanged(
    QString key, syncpull::RecordKind kind, std::optional<WorkModule> module, QString text)
{
    const RunGuard g = guard();
    struct Checked
    {
        QByteArray fingerprint;
        syncpull::UnchangedKey found;
    };
    auto checking = db()->run([seen = _seenKeys.value(key), kind, module, text = std::move(text)](sql::Connection &c) {
        Checked out;
        out.fingerprint = syncpull::fingerprint(text);
        if (seen)
            out.found = syncpull::checkUnchanged(c, kind, module, *seen, out.fingerprint);
        return out;
    });
    const Checked checked = co_await checking;
    if (!checked.found.unchanged)
        co_return checked.fingerprint;
    if (g.ok())
        noteLocalAhead(key, checked.found.ahead);
    co_return std::nullopt;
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

QCoro::Task<> SyncEngine::applyPulled(Json remote)
{
    const RunGuard g = guard();
    AppDatabase *d = db();
    TaskDao &dao = d->taskDao();

    auto loading = meta().load();
    const SyncMeta marks = co_await loading;
    if (!g.ok())
        co_return;
    // A local change waiting to be pushed: marked in the meta row, or dirty in memory and its mark
    // not yet written.

    Tombstones tombstones;
    if (const std::optional<QString> log = remoteText(remote, QString::fromLatin1(synckeys::deletedLog))) {
        auto applying = applyDeletedLog(*log);
        tombstones = co_await applying;
        if (!g.ok())
            co_return;
    }

    int count = 0;
    const QString tasksKey = QString::fromLatin1(synckeys::tasks);
    if (const std::optional<QString> text = remoteText(remote, tasksKey); text && !isPending(marks, tasksKey)) {
        auto checking = fingerprintUnlessUnchanged(tasksKey, syncpull::RecordKind::task, std::nullopt, *text);
        std::optional<QByteArray> fingerprint = co_await checking;
        if (!g.ok())
            co_return;
        if (fingerprint) {
            auto applying = applyTaskRecords(*text, tombstones.value(QStringLiteral("task")));
            const Applied applied = co_await applying;
            if (!g.ok())
                co_return;
            auto reading = d->run([texts = _syncTexts, records = applied.records](sql::Connection &c) {
                const QString text = texts->tasksText(c);
                return KeyAfterPull {text, records && syncpull::localAhead(*records, texts->taskTimes())};
            });
            const KeyAfterPull after = co_await reading;
            if (!g.ok())
                co_return;
            count += applied.count;
            _lastText.insert(tasksKey, after.lastText);
            noteLocalAhead(tasksKey, after.ahead);
            noteSeen(tasksKey, applied, std::move(fingerprint));
        }
    }

    for (const auto &[module, key] : moduleSyncKeys()) {
        const std::optional<QString> text = remoteText(remote, key);
        if (!text || isPending(marks, key))
            continue;
        auto checking = fingerprintUnlessUnchanged(key, syncpull::RecordKind::moduleItem, module, *text);
        std::optional<QByteArray> fingerprint = co_await checking;
        if (!g.ok())
            co_return;
        if (!fingerprint)
            continue;
        auto applying = applyModuleRecords(*text, tombstones.value(QStringLiteral("module")));
        const Applied applied = co_await applying;
        if (!g.ok())
            co_return;
        auto reading
            = d->run([texts = _syncTexts, records = applied.records, module = module, key = key](sql::Connection &c) {
                  const QString text = texts->moduleTexts(c).value(key, QStringLiteral("[]"));
                  return KeyAfterPull {text, records && syncpull::localAhead(*records, texts->moduleTimes(module))};
              });
        const KeyAfterPull after = co_await reading;
        if (!g.ok())
            co_return;
        count += applied.count;
        _lastText.insert(key, after.lastText);
        noteLocalAhead(key, after.ahead);
        noteSeen(key, applied, std::move(fingerprint));
    }

    const QString attachmentsKey = QString::fromLatin1(synckeys::attachments);
    if (const std::optional<QString> text = remoteText(remote, attachmentsKey);
        text && !isPending(marks, attachmentsKey)) {
        auto checking
            = fingerprintUnlessUnchanged(attachmentsKey, syncpull::RecordKind::attachment, std::nullopt, *text);
        std::optional<QByteArray> fingerprint = co_await checking;
        if (!g.ok())
            co_return;
        if (fingerprint) {
            auto applying = applyAttachmentRecords(*text, tombstones.value(QStringLiteral("attachment")));
            const Applied applied = co_await applying;
            if (!g.ok())
                co_return;
            auto reading = d->run([texts = _syncTexts, records = applied.records](sql::Connection &c) {
                const QString text = texts->attachmentsText(c);
                return KeyAfterPull {text, records && syncpull::localAhead(*records, texts->attachmentTimes())};
            });
            const KeyAfterPull after = co_await reading;
            if (!g.ok())
                co_return;
            count += applied.count;
            _lastText.insert(attachmentsKey, after.lastText);
            noteLocalAhead(attachmentsKey, after.ahead);
            noteSeen(attachmentsKey, applied, std::move(fingerprint));
        }
    }

    const QString stagesKey = QString::fromLatin1(synckeys::taskStages);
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
    for (qsizetype from = 0; from < toApply.size(); from += syncpull::kBatchSize) {
        const QList<syncpull::Tombstone> batch = toApply.mid(from, syncpull::kBatchSize);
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

QCoro::Task<SyncEngine::Applied> SyncEngine::applyRecordBatches(
    syncpull::RecordKind kind, QString text, QHash<qint64, qint64> tombstones, QString notJson, const char *what)
{
    const RunGuard g = guard();
    auto records = std::make_shared<syncpull::KeyRecords>();
    records->kind = kind;
    records->text = std::move(text);
    records->notJson = std::move(notJson);
    records->tombstones = std::move(tombstones);
    records->now = async::Clock::current().now();
    Applied applied;
    applied.records = records;
    beginApplying();
    while (!records->finished) {
        syncpull::BatchResult batch;
        try {
            auto writing
                = db()->transaction([records](sql::Connection &c) { return syncpull::applyBatch(c, *records); });
            batch = co_await writing;
        } catch (const std::exception &e) {
            // The batch is rolled back as a whole; the batches before it stay, the next pull does the rest.
            qDebug() << "[sync]" << what << "from the server applied only in part:" << e.what();
            break;
        }
        applied.count += batch.count;
        applied.written.unite(batch.written);
        if (!batch.stoppedBy.isEmpty())
            qDebug() << "[sync]" << what << "from the server applied only in part:" << batch.stoppedBy;
        // Stopped or signed out between batches: what is committed stays, the next pull goes on.
        if (!g.ok())
            break;
    }
    co_return applied;
}

QCoro::Task<SyncEngine::Applied> SyncEngine::applyTaskRecords(QString text, QHash<qint64, qint64> tombstones)
{
    return applyRecordBatches(syncpull::RecordKind::task, std::move(text), std::move(tombstones),
        QStringLiteral("任务数据不是 JSON"), "tasks");
}

QCoro::Task<SyncEngine::Applied> SyncEngine::applyModuleRecords(QString text, QHash<qint64, qint64> tombstones)
{
    return applyRecordBatches(syncpull::RecordKind::moduleItem, std::move(text), std::move(tombstones),
        QStringLiteral("模块数据不是 JSON"), "module records");
}

QCoro::Task<SyncEngine::Applied> SyncEngine::applyAttachmentRecords(QString text, QHash<qint64, qint64> tombstones)
{
    return applyRecordBatches(syncpull::RecordKind::attachment, std::move(text), std::move(tombstones),
        QStringLiteral("附件数据不是 JSON"), "attachments");
}
