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
#include "core/sync/sync_snapshots.h"
#include "core/utils/json_deferred.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <unordered_map>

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

// The outgoing texts in UTF-8, merged with the server's: per text of out, whether it is the bytes of
// the text as read (so the text read stands for it), and the deletion log after them.
struct MergedPush
{
    SyncPushData data;
    QList<bool> asRead;
    QList<qsizetype> utf16Sizes; // each text's length as a QString
};

// The length as a QString of a well-formed UTF-8 text: one unit per character, two beyond U+FFFF.
qsizetype utf16Size(const QByteArray &utf8)
{
    qsizetype n = 0;
    for (const char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        n += (c & 0xC0) != 0x80;
        n += c >= 0xF0;
    }
    return n;
}

// The text a member of a pulled "data" object holds: read from the reply's bytes when it was left
// unread there, none when it is no text. False when a text left unread does not read (the reply was
// damaged).
bool remoteText(const PulledData &pulled, const Json &member, std::optional<std::string> &text)
{
    if (jsonutil::deferredString(member)) {
        text = pulled.text(member);
        return text.has_value();
    }
    if (member.is_string())
        text = member.get<std::string>();
    return true;
}

// The merge of a push on the thread pool; none when the server's reply does not read whole. Only the
// texts of the keys it merges are kept from the reply (the others are read only to know that they
// read), and its bytes go before the merge: a big account's texts would otherwise stand there twice,
// escaped and read, beside the local ones.
std::optional<MergedPush> mergeForPush(const QList<QPair<QString, QString>> &out, PulledData pulled,
    const QHash<QString, QSet<qint64>> &idsByKey, const QList<DeletedLogEntry> &entries, const QString &logKey)
{
    std::unordered_map<std::string, std::optional<std::string>> needed;
    for (const auto &[key, text] : out)
        needed.emplace(key.toStdString(), std::nullopt);
    if (!entries.isEmpty())
        needed.emplace(logKey.toStdString(), std::nullopt);
    for (auto it = pulled.data.begin(); it != pulled.data.end(); ++it) {
        const auto wanted = needed.find(it.key());
        if (wanted == needed.end()) {
            std::optional<std::string> unused;
            if (!remoteText(pulled, it.value(), unused))
                return std::nullopt;
        } else if (!remoteText(pulled, it.value(), wanted->second)) {
            return std::nullopt;
        }
    }
    pulled = PulledData();

    MergedPush merged;
    for (const auto &[key, text] : out) {
        // The merged text in UTF-8, or none while it is the text as read.
        std::optional<QByteArray> bytes;
        const auto server = needed.find(key.toStdString());
        if (server->second) {
            const std::string &remote = *server->second;
            if (remote.starts_with('[') && text.startsWith(QLatin1Char('[')))
                bytes = mergeArrayValuesToUtf8(text, std::string_view(remote));
            // Let go of once merged; the deletion log's text is merged below.
            if (key != logKey)
                server->second.reset();
        }
        const auto ids = idsByKey.constFind(key);
        if (ids != idsByKey.cend()) {
            const QByteArray before = bytes ? *bytes : text.toUtf8();
            QByteArray after = applyTombstones(before, *ids);
            if (bytes || after.constData() != before.constData())
                bytes = std::move(after);
        }
        const bool asRead = !bytes;
        merged.asRead.append(asRead);
        merged.utf16Sizes.append(asRead ? text.size() : utf16Size(*bytes));
        merged.data.append({key, asRead ? text.toUtf8() : std::move(*bytes)});
    }
    if (!entries.isEmpty()) {
        std::optional<QString> serverLog;
        if (const std::optional<std::string> &log = needed.at(logKey.toStdString()))
            serverLog = jsonutil::toQ(*log);
        QByteArray log = mergeDeletedLogs(serverLog, entries).toUtf8();
        merged.asRead.append(false);
        merged.utf16Sizes.append(utf16Size(log));
        merged.data.append({logKey, std::move(log)});
    }
    return merged;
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
        // Each key's text as read here, before merging.
        QList<QPair<QString, QString>> out;

        // The record tables' texts come from the encodings the snapshots keep: a table read for them
        // encodes only its rows changed since, and an unchanged text is the one already held, not
        // a copy (a hundred thousand tasks are a hundred megabytes of it).
        const std::shared_ptr<syncsnapshots::SyncTexts> texts = _syncTexts;
        if (dirty.contains(tasksKey)) {
            auto reading = d->run([texts](sql::Connection &c) { return texts->tasksText(c); });
            QString text = co_await reading;
            if (!g.ok())
                co_return;
            out.append({tasksKey, std::move(text)});
        }
        bool anyModule = false;
        for (const auto &[module, key] : moduleSyncKeys())
            anyModule = anyModule || dirty.contains(key);
        if (anyModule) {
            auto reading = d->run([texts](sql::Connection &c) { return texts->moduleTexts(c); });
            const QMap<QString, QString> moduleTexts = co_await reading;
            if (!g.ok())
                co_return;
            for (const auto &[module, key] : moduleSyncKeys()) {
                if (dirty.contains(key))
                    out.append({key, moduleTexts.value(key, QStringLiteral("[]"))});
            }
        }
        if (dirty.contains(attachmentsKey)) {
            auto reading = d->run([texts](sql::Connection &c) { return texts->attachmentsText(c); });
            QString text = co_await reading;
            if (!g.ok())
                co_return;
            out.append({attachmentsKey, std::move(text)});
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
        for (const auto &[key, text] : std::as_const(out))
            _inFlight.insert(key, text);

        // Merge with what the server holds. Without the server's texts nothing goes: a server that
        // replaces a whole key would lose the records only it holds, and the deletion log of the
        // other devices with them. The keys stay dirty and go with the next push that merged them.
        // Its texts stay unread in the reply's bytes until the merge reads those it needs.
        PulledData remote;
        {
            auto pulling = api().pullDeferring();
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
        // A signed-in user's hundred thousand tasks are texts of tens of megabytes on both sides:
        // they are merged on the thread pool, not in the window's frames, in UTF-8 from here on.
        auto merging = QtConcurrent::run(
            [out, remote = std::move(remote), idsByKey = std::move(idsByKey), entries, logKey]() mutable {
                return mergeForPush(out, std::move(remote), idsByKey, entries, logKey);
            });
        std::optional<MergedPush> merged = co_await merging;
        if (!g.ok())
            co_return;
        if (!merged)
            throw SyncPullFormatError();

        // What is remembered as sent: the text read here where the merge left its bytes as they
        // were (the one held already), otherwise the bytes sent, kept until they are sent.
        const QStringList keys = [&] {
            QStringList k;
            for (const auto &[key, text] : std::as_const(merged->data))
                k.append(key);
            return k;
        }();
        const QList<bool> asRead = merged->asRead;
        const QList<qsizetype> utf16Sizes = merged->utf16Sizes;
        QList<QByteArray> sentBytes;
        for (qsizetype i = 0; i < merged->data.size(); ++i)
            sentBytes.append(asRead.at(i) ? QByteArray() : merged->data.at(i).second);
        auto sending = api().push(std::move(merged->data), wsHeaders());
        merged.reset();
        co_await sending;
        if (!g.ok())
            co_return;

        QSet<QString> sent;
        QStringList changedMeanwhile;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QString &key = keys.at(i);
            sent.insert(key);
            _lastText.insert(key,
                asRead.at(i) ? KnownText(out.at(i).second)
                             : KnownText::ofUtf8(std::exchange(sentBytes[i], {}), utf16Sizes.at(i)));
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
