// The synchroniser: keeps the local database of a signed-in user who is not a guest in step with the
// server. One long-lived object per run, owned by the root state scope; it starts when such a user
// signs in and stops when they leave (sign-out, forced sign-out, account deletion).
//
// While it runs it watches all tasks, module records, attachments and the task-stages row; a key
// whose text differs from the one last pushed or pulled is marked dirty and pushed 500 ms later.
// Editors of the other synchronised rows ask for their push through requestKvPush. A push pulls
// first and merges, removes what was deleted here and sends the deletion log; failures are retried
// after 1, 3 and 10 s, then the engine goes offline and retries every 20 s. A pull applies the
// deletion log and every key without a local change waiting. WebSocket notices, a 60-s ticker in the
// foreground and the return to the foreground pull and push. The engine reports only through
// syncStatusProvider: never a dialog or a toast.
//
// One account's data never goes into another's: the account whose data the database holds is
// recorded at its first successful sync, and a different account that signs in on this device gets
// the engine only after it has confirmed that the other account's local data is removed
// (syncAccountSwitchProvider). Data of a guest, or never synchronised, goes to the first account.
//
// Everything runs on the UI thread; operations interleave only at their waits. The engine reads the
// database, the account, the transport and the status holder from the scope at each use.
#pragma once

#include "core/auth/auth_state.h"
#include "core/sync/kv_push_requester.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_meta_store.h"
#include "core/sync/sync_status.h"

#include "platform/async/stream.h"

#include <QHash>
#include <QSet>
#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>
#include <vector>

class AppDatabase;
class SyncWsChannel;
struct Attachment;
struct ModuleItem;
struct Task;

namespace state {
class ProviderContainer;
}
enum class WorkModule;
namespace syncpull {
enum class RecordKind;
struct KeyRecords;
struct Prepared;
struct SeenKey;
} // namespace syncpull
namespace syncsnapshots {
class SyncTexts;
}

// A different account has signed in on a device that holds another account's synchronised data.
struct SyncAccountSwitch
{
    QString incomingName; // the account that has just signed in
    bool operator==(const SyncAccountSwitch &) const = default;
};

class SyncAccountSwitchNotifier : public state::Notifier<std::optional<SyncAccountSwitch>>
{
public:
    std::optional<SyncAccountSwitch> build() { return std::nullopt; }
    void set(std::optional<SyncAccountSwitch> value) { state = std::move(value); }
};

// What a pull wrote of one key.
struct SyncApplied
{
    int count = 0;
    std::shared_ptr<const syncpull::KeyRecords> records; // the key's records as its batches saw them
};

class SyncEngine : public QObject, public KvPushRequester
{
public:
    explicit SyncEngine(state::ProviderContainer &scope);
    ~SyncEngine() override;

    QCoro::Task<> start();
    // With notify the initial idle status is published; reason becomes its error text (the forced
    // sign-out of an expired login leaves "登录已过期").
    void stop(bool notify = true, std::optional<QString> reason = std::nullopt);
    QCoro::Task<> pullThenPush();
    // One whole synchronisation: joins the one under way or starts pullThenPush, and completes with
    // the status once the pull and the push after it have settled (synced, offline or idle). At once,
    // with the current status, while stopped or without a token.
    QCoro::Task<SyncStatus> syncRound();
    QCoro::Task<> flushPending();
    void requestKvPush(const QString &key) override;
    QCoro::Task<> onAppResumed();
    // The application's life-cycle state: active is the foreground.
    void didChangeAppLifecycleState(Qt::ApplicationState appState);

    // The account state changed: starts on entering a signed-in non-guest state, stops on leaving it.
    void onAuthChanged(const std::optional<AuthState> &previous, const AuthState &next);
    // The sign-in page's answers to a pending account switch: confirming removes every local row
    // and file of the other account and then starts; declining signs the new account out again.
    QCoro::Task<> confirmAccountSwitch();
    QCoro::Task<> declineAccountSwitch();

    bool isRunning() const { return _running; }
    bool isStopped() const { return _stopped; }
    bool isBusy() const { return _busy; }
    bool wsConnected() const;
    // The notice socket is open, not only opening (a failing handshake retries while opening).
    bool wsOpen() const;
    QString connectionId() const { return _connId; }
    // {"x-ws-conn": connection id} while there is one.
    SyncHeaders wsHeaders() const;
    QStringList dirtyKeys() const { return _dirtyOrder; }
    SyncMetaStore meta() const;
    // "guest" for a guest, otherwise the account state's name.
    QString ns() const;

    // The task-stages text each pull wrote; the stage cache takes it over (raising its load
    // generation first, so a load already under way does not overwrite it).
    async::Stream<QString> pulledTaskStages() const { return _pulledStages.stream(); }

    // "c" + milliseconds since the epoch + the low 16 bits of a counter kept for the process.
    static QString makeConnectionId();
    // The settings row naming the account whose data the database holds.
    static constexpr const char *kOwnerKey = "sync_account_owner_v1";
    // The delay before the retry after a failed push of the given attempt (0, 1, 2).
    static qint64 retryDelayMs(int attempt);

private:
    // Guards a coroutine's continuation: false once the engine is gone or stopped or restarted.
    struct RunGuard
    {
        std::weak_ptr<bool> alive;
        const SyncEngine *engine;
        quint64 run;

        bool ok() const
        {
            const auto a = alive.lock();
            return a && *a && engine->_run == run && engine->_running;
        }
    };
    RunGuard guard() { return RunGuard {_alive, this, _run}; }

    AppDatabase *db() const;
    AuthState auth() const;
    std::optional<QString> token() const;
    SyncApi &api() const;
    void setStatus(SyncPhase phase, std::optional<QString> lastError = std::nullopt,
        std::optional<int> pendingCount = std::nullopt);

    // Dirty tracking.
    // The record tables' snapshots. A pull pauses them while it writes (each would re-read the
    // whole table after every batch only to be set aside) and subscribes again when its last texts
    // are set; the first snapshot then shows any local edit made meanwhile.
    void subscribeSnapshots();
    void pauseSnapshots();
    void onTasksSnapshot(const QString &text);
    void onModulesSnapshot(const QMap<QString, QString> &texts);
    void onAttachmentsSnapshot(const QString &text);
    void onTaskStagesKvSnapshot(const std::optional<QString> &value);
    void checkDirty(const QString &key, const QString &text);
    void markDirty(const QString &key);
    void schedulePush(bool immediate = false);

    // Triggers.
    void startWsAndTicker();
    void armTicker();
    void onTick();
    void onRemoteSignal();

    // Push, retry, offline.
    QCoro::Task<> doPushWithRetry(int attempt);
    // reason: what went wrong (syncFailureText), kept in the offline status.
    void handlePushFailure(int attempt, const QString &reason);
    void enterOffline(const QString &reason);
    void armOfflineTimer();

    // Pull.
    using Tombstones = QHash<QString, QHash<qint64, qint64>>;
    using Applied = SyncApplied;
    QCoro::Task<> doPull();
    QCoro::Task<> applyPulled(PulledData pulled);
    QCoro::Task<Tombstones> applyDeletedLog(QString text);
    // Keys of records, read and decoded on the pool (or still being so), written on the database's
    // worker in one transaction (several only when they share a table), each key's text then read
    // on the pool.
    struct KeyToWrite;
    struct KeyApplied;
    QCoro::Task<std::vector<KeyApplied>> applyKeys(std::vector<KeyToWrite> keys);
    // After a pull, a key whose local rows the server lacks or holds in an older version is marked
    // dirty: the push of an edit made while the pull ran, or of a push that raced with another
    // device's, would otherwise never come (the last text already holds the edit).
    void noteLocalAhead(const QString &key, bool ahead);
    // Which of some record keys of one table (and kind), their server texts of those fingerprints,
    // are the ones they were last seen with and would write nothing now (such a key is then left as
    // it is): one read of the table for all of them.
    QCoro::Task<std::vector<bool>> keysUnchanged(syncpull::RecordKind kind, QStringList keys,
        std::vector<std::optional<WorkModule>> modules, std::vector<QByteArray> fingerprints);
    void noteSeen(const QString &key, const SyncApplied &applied, std::optional<QByteArray> fingerprint);
    // Snapshots of the record tables pause at the first write of a pull, so a pull that finds
    // nothing new leaves them running.
    void beginApplying();
    void finishApplying();
    // A local change waits to be pushed.
    bool isPending(const SyncMeta &marks, const QString &key) const;

    // The account whose data the database holds.
    QCoro::Task<> startForAccount(AuthState account);
    QCoro::Task<> recordOwner();
    static QString ownerIdOf(const AuthState &account);

    state::ProviderContainer &_scope;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    quint64 _run = 0; // bumped by start and stop
    // _run as the database's worker sees it: a batch already sent there writes nothing once the
    // run it belongs to has ended.
    std::shared_ptr<std::atomic<quint64>> _runOnWorker = std::make_shared<std::atomic<quint64>>(0);
    void nextRun();

    bool _running = false;
    bool _stopped = true;
    bool _busy = false;
    bool _foreground = true;
    bool _ownerRecorded = false;

    // The dirty set in first-marked order, each key with the version of its latest mark.
    QStringList _dirtyOrder;
    QHash<QString, quint64> _dirtyVersion;
    quint64 _versionCounter = 0;
    // A key's text as last pushed or pulled. One held anyway (a snapshot's, the text a push read and
    // sent as it was) is shared; one only sent (a merge's) is kept as its UTF-8 bytes, half the size,
    // with its length as text, so that most different texts tell at once.
    class KnownText
    {
    public:
        KnownText() = default;
        KnownText(QString text) // not explicit: every text held whole is one
            : _text(std::move(text))
        {
        }
        static KnownText ofUtf8(QByteArray utf8, qsizetype utf16Size);
        bool operator==(const QString &text) const;

    private:
        QString _text;
        QByteArray _utf8;
        qsizetype _utf16Size = -1; // -1: the text is _text
    };
    QHash<QString, KnownText> _lastText;
    // The texts a push under way read from storage (before merging), which a snapshot of the same
    // data must not count as a change.
    QHash<QString, QString> _inFlight;
    // While a pull writes, snapshots wait here (latest per key) until it has set the last texts.
    bool _applyingPull = false;
    // From a pull's first write to its end: the database's watchers run again only then.
    std::shared_ptr<void> _watchersHeld;
    // Per record key, its records as the last pull that went through them whole saw them.
    QHash<QString, std::shared_ptr<const syncpull::SeenKey>> _seenKeys;
    QStringList _deferredOrder;
    QHash<QString, QString> _deferred;
    // Keys whose text a pull read after its overdue scan had changed rows: their first snapshot
    // after the pull counts as a change, as it would against the text read before the scan.
    QSet<QString> _scannedAfterPull;

    bool _taskStagesSeen = false;
    QString _taskStagesText;

    async::Subscription _pushTimer;
    async::Subscription _retryTimer;
    async::Subscription _offlineTimer;
    async::Subscription _ticker;
    async::Subscription _signalTimer;

    // The encodings the snapshots and the reads after a pull share on the database's worker.
    std::shared_ptr<syncsnapshots::SyncTexts> _syncTexts;
    async::Subscription _tasksSub;
    async::Subscription _modulesSub;
    async::Subscription _attachmentsSub;
    async::Subscription _taskStagesSub;

    std::unique_ptr<SyncWsChannel> _ws;
    QString _connId;

    async::StreamController<QString> _pulledStages {true};
    bool _gateBusy = false;
};
