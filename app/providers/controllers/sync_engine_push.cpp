// The push: the current text of every dirty sync key in one request, merged first with the server's
// texts so that records only the server has survive (no merge, no push), without the records
// deleted here, with the deletion log; its retries and the offline mode.
#include "providers/controllers/sync_engine.h"

#include "core/db/task_dao.h"
#include "core/network/http_failure.h"
#include "core/models/sync_keys.h"
#include "core/sync/sync_codecs.h"
#include "core/sync/sync_failure_text.h"
#include "core/sync/sync_merge.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

const QString kTag = QStringLiteral("sync");

bool isRecordOrLogKey(const QString &key)
{
    if (key == QLatin1String(synckeys::tasks) || key == QLatin1String(synckeys::attachments)
        || key == QLatin1String(synckeys::deletedLog))
        return true;
    for (const auto &[module, moduleKey] : moduleSyncKeys()) {
        if (key == moduleKey)
            return true;
    }
    return false;
}

QString textOfRemote(const Json &remote, const QString &key, bool *isText)
{
    const auto it = remote.find(key.toStdString());
    *isText = it != remote.end() && it->is_string();
    return *isText ? jsonutil::toQ(it->get_ref<const std::string &>()) : QString();
}

} // namespace

qint64 SyncEngine::retryDelayMs(int attempt)
{
    switch (attempt) {
    case 0:
        return 1000;
    case 1:
        return 3000;
    default:
        return 10000;
    }
}

QCoro::Task<> SyncEngine::doPushWithRetry(int attempt)
{
    if (_stopped || !_running)
        co_return;
    if (_busy) {
        schedulePush();
        co_return;
    }
    if (!token())
        co_return;
    if (_dirtyOrder.isEmpty()) {
        setStatus(SyncPhase::synced);
        co_return;
    }

    const RunGuard g = guard();
    _busy = true;
    setStatus(SyncPhase::pushing);
    // The version of every key this push is about to read: a key marked again while it runs stays
    // dirty afterwards and goes with the next push.
    const QHash<QString, quint64> versions = _dirtyVersion;
    const QStringList dirty = _dirtyOrder;

    std::exception_ptr failure;
    bool unauthorised = false;
    try {
        AppDatabase *d = db();
        TaskDao &dao = d->taskDao();
        const QString tasksKey = QString::fromLatin1(synckeys::tasks);
        const QString attachmentsKey = QString::fromLatin1(synckeys::attachments);
        const QString logKey = QString::fromLatin1(synckeys::deletedLog);
        SyncPushData out;

        if (dirty.contains(tasksKey)) {
            auto reading = d->taskDao().getAllTasks();
            QList<Task> rows = co_await reading;
            if (!g.ok())
                co_return;
            // Over a big store the text takes many frames to make: it is made on the thread pool,
            // where the records are also let go of.
            auto encoding
                = QtConcurrent::run([rows = std::move(rows)]() mutable { return encodeTasks(std::move(rows)); });
            QString text = co_await encoding;
            if (!g.ok())
                co_return;
            out.append({tasksKey, std::move(text)});
        }
        bool anyModule = false;
        for (const auto &[module, key] : moduleSyncKeys())
            anyModule = anyModule || dirty.contains(key);
        if (anyModule) {
            auto reading = dao.getAllModuleItems();
            QList<ModuleItem> rows = co_await reading;
            if (!g.ok())
                co_return;
            auto encoding = QtConcurrent::run(
                [rows = std::move(rows)]() mutable { return encodeModuleItems(std::move(rows)); });
            const QMap<QString, QString> texts = co_await encoding;
            if (!g.ok())
                co_return;
            for (const auto &[module, key] : moduleSyncKeys()) {
                if (dirty.contains(key))
                    out.append({key, texts.value(key, QStringLiteral("[]"))});
            }
        }
        if (dirty.contains(attachmentsKey)) {
            auto reading = dao.getAllAttachments();
            const QList<Attachment> rows = co_await reading;
            if (!g.ok())
                co_return;
            out.append({attachmentsKey, encodeAttachments(rows)});
        }
        for (const QString &key : dirty) {
            if (!serverSyncKeys().contains(key) || isRecordOrLogKey(key))
                continue;
            auto reading = dao.getSetting(synckeys::kvRowKey(key));
            const std::optional<QString> value = co_await reading;
            if (!g.ok())
                co_return;
            if (key == QLatin1String(synckeys::taskStages)) {
                if (!value || value->trimmed().isEmpty())
                    continue;
                out.append({key, *value});
            } else {
                out.append({key, value.value_or(QStringLiteral(R"({"items":[]})"))});
            }
        }

        if (out.isEmpty()) {
            // Nothing that travels: the keys of this push leave the set, keys marked meanwhile stay.
            for (const QString &key : dirty) {
                if (_dirtyVersion.value(key) == versions.value(key)) {
                    _dirtyVersion.remove(key);
                    _dirtyOrder.removeOne(key);
                }
            }
            setStatus(SyncPhase::synced);
            _busy = false;
            co_return;
        }
        for (const auto &[key, text] : out)
            _inFlight.insert(key, text);

        // Merge with what the server holds. Without the server's texts nothing goes: a server that
        // replaces a whole key would lose the records only it holds, and the deletion log of the
        // other devices with them. The keys stay dirty and go with the next push that merged them.
        Json remote;
        {
            auto pulling = api().pull();
            remote = co_await pulling;
        }
        if (!g.ok())
            co_return;

        // Deleted here: the records go from the outgoing texts, even when the merge brought them
        // back, and the deletion log tells the other devices.
        auto readingOutbox = dao.pendingDeletes();
        const QList<DeletedRecord> outbox = co_await readingOutbox;
        if (!g.ok())
            co_return;
        QHash<QString, QSet<qint64>> idsByKey;
        QList<DeletedLogEntry> entries;
        QList<std::pair<QString, qint64>> cleared;
        if (!outbox.isEmpty()) {
            for (const DeletedRecord &r : outbox) {
                if (const std::optional<QString> key = syncKeyOfKind(r.kind))
                    idsByKey[*key].insert(r.remoteId);
            }
            QSet<QString> outKeys;
            for (const auto &[key, text] : std::as_const(out))
                outKeys.insert(key);
            for (const DeletedRecord &r : outbox) {
                const std::optional<QString> key = syncKeyOfKind(r.kind);
                if (!key || !outKeys.contains(*key))
                    continue;
                entries.append({r.kind, r.remoteId, r.deletedAt.toMSecsSinceEpoch()});
                cleared.append({r.kind, r.remoteId});
            }
        }
        // A signed-in user's hundred thousand tasks are texts of a hundred megabytes on both sides:
        // they are merged on the thread pool, not in the window's frames.
        auto merging = QtConcurrent::run([out = std::move(out), remote = std::move(remote),
                                             idsByKey = std::move(idsByKey), entries, logKey]() mutable {
            for (auto &[key, text] : out) {
                // The server's text is read as the bytes it came in and let go of once merged: a
                // second copy of a hundred megabytes, wider still as a QString, is what this spares.
                const auto server = remote.find(key.toStdString());
                if (server != remote.end() && server->is_string()) {
                    const std::string &bytes = server->get_ref<const std::string &>();
                    if (bytes.starts_with('[') && text.startsWith(QLatin1Char('[')))
                        text = mergeArrayValues(text, std::string_view(bytes));
                    if (key != logKey)
                        remote.erase(server);
                }
                const auto ids = idsByKey.constFind(key);
                if (ids != idsByKey.cend())
                    text = applyTombstones(text, *ids);
            }
            if (!entries.isEmpty()) {
                std::optional<QString> serverLog;
                bool isText = false;
                const QString text = textOfRemote(remote, logKey, &isText);
                if (isText)
                    serverLog = text;
                out.append({logKey, mergeDeletedLogs(serverLog, entries)});
            }
            return out;
        });
        out = co_await merging;
        if (!g.ok())
            co_return;

        auto sending = api().push(out, wsHeaders());
        co_await sending;
        if (!g.ok())
            co_return;

        QSet<QString> sent;
        QStringList changedMeanwhile;
        for (const auto &[key, text] : out) {
            sent.insert(key);
            _lastText.insert(key, text);
            if (!_dirtyVersion.contains(key))
                continue;
            if (_dirtyVersion.value(key) == versions.value(key)) {
                _dirtyVersion.remove(key);
                _dirtyOrder.removeOne(key);
            } else {
                changedMeanwhile.append(key);
            }
        }
        _inFlight.clear();
        auto marking = meta().markPushed(sent);
        co_await marking;
        // A key written again during this push is still pending, also for the next start.
        for (const QString &key : changedMeanwhile) {
            auto rewriting = meta().markWrite(key);
            co_await rewriting;
        }
        if (!cleared.isEmpty()) {
            auto clearing = dao.clearDeletes(cleared);
            co_await clearing;
        }
        if (!g.ok())
            co_return;
        _retryTimer.cancel();
        _offlineTimer.cancel();
        setStatus(SyncPhase::synced);
        if (!changedMeanwhile.isEmpty())
            schedulePush();
        async::spawn(recordOwner(), kTag);
    } catch (const HttpFailure &e) {
        unauthorised = e.status() == 401;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!g.ok())
        co_return;
    _inFlight.clear();
    if (failure) {
        if (unauthorised) {
            // The server client has raised the expired login; the sign-out that follows stops us.
            setStatus(SyncPhase::idle, QStringLiteral("登录已过期"));
        } else {
            try {
                std::rethrow_exception(failure);
            } catch (const HttpFailure &e) {
                qDebug() << "[sync] push failed:" << httpFailureKindName(e.kind()) << e.status();
            } catch (const std::exception &e) {
                qDebug() << "[sync] push failed:" << e.what();
            } catch (...) {
            }
            handlePushFailure(attempt, syncFailureText(failure));
        }
    }
    _busy = false;
}

void SyncEngine::handlePushFailure(int attempt, const QString &reason)
{
    if (attempt > 2) {
        enterOffline(reason);
        return;
    }
    setStatus(SyncPhase::pushing, QStringLiteral("推送失败，即将重试"));
    _retryTimer = async::Clock::current().schedule(
        retryDelayMs(attempt), this, [this, attempt] { async::spawn(doPushWithRetry(attempt + 1), kTag); });
}

void SyncEngine::enterOffline(const QString &reason)
{
    if (_stopped || !_running)
        return;
    setStatus(SyncPhase::offline, reason, _dirtyOrder.isEmpty() ? 1 : int(_dirtyOrder.size()));
    armOfflineTimer();
}

void SyncEngine::armOfflineTimer()
{
    // Every 20 s until a push succeeds or the engine stops.
    _offlineTimer = async::Clock::current().schedule(20000, this, [this] {
        armOfflineTimer();
        if (!_stopped && _running && !_dirtyOrder.isEmpty() && !_busy)
            async::spawn(doPushWithRetry(0), kTag);
    });
}
