/*
 * Decides when a synchronisation runs and which keys have local changes to send. A sign-in passes
 * through startForAccount(), which checks who owns the local data, to start(), which subscribes to
 * the database, pulls, pushes and then flushes the changes stored as pending. Snapshots reach
 * checkDirty(), which compares texts, marks the key and schedules a push; the socket, the ticker
 * and a return to the foreground call for pullThenPush(), where _busy admits one at a time. Every
 * start and every stop of a running engine raises the run number, and coroutines test their
 * RunGuard after a wait before they touch the engine's state again.
 */
#include "providers/controllers/sync_engine.h"

#include "core/db/task_dao.h"
#include "core/network/http_failure.h"
#include "core/sync/seed_rows_cleanup.h"
#include "core/sync/sync_failure_text.h"
#include "core/sync/sync_codecs.h"
#include "core/models/sync_keys.h"
#include "core/sync/sync_pull_batches.h"
#include "core/sync/sync_snapshots.h"
#include "core/sync/sync_ws_channel.h"
#include "providers/sync_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"

#include <QDebug>

#include <limits>

namespace {

const QString kTag = QStringLiteral("sync");

bool isActive(const AuthState &s)
{
    return s.loggedIn && !s.guest;
}

void logStreamError(const char *what, std::exception_ptr error)
{
    // Rethrowing is the way to reach the message inside an exception_ptr; the second handler takes
    // whatever is not a std::exception.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        qDebug() << "[sync]" << what << "watch failed:" << e.what();
    } catch (...) {
        qDebug() << "[sync]" << what << "watch failed";
    }
}

} // namespace

SyncEngine::SyncEngine(state::ProviderContainer &scope)
    : _scope(scope)
{
}

SyncEngine::~SyncEngine()
{
    *_alive = false;
    stop(false);
    // Matches no run number in use, so batches still queued on the worker belong to no current
    // run. It comes after stop(), which may store an ordinary number through nextRun().
    _runOnWorker->store(std::numeric_limits<quint64>::max());
}

void SyncEngine::nextRun()
{
    // The plain number serves the guards on the UI thread, the atomic copy the database's worker;
    // both must change together.
    ++_run;
    _runOnWorker->store(_run);
}

// ---- what the engine reads at each use -----------------------------------------------------------

AppDatabase *SyncEngine::db() const
{
    return _scope.read(dbProvider);
}

AuthState SyncEngine::auth() const
{
    return _scope.read(authStateProvider);
}

std::optional<QString> SyncEngine::token() const
{
    std::optional<QString> t = auth().token;
    if (t && t->isEmpty())
        return std::nullopt;
    return t;
}

SyncApi &SyncEngine::api() const
{
    return *_scope.read(syncApiProvider);
}

QString SyncEngine::ns() const
{
    const AuthState s = auth();
    return s.guest ? QStringLiteral("guest") : s.name;
}

SyncMetaStore SyncEngine::meta() const
{
    // Bound to the namespace of the account signed in at the moment of the call, so a store should
    // not be kept across a change of account.
    return SyncMetaStore(db(), ns());
}

SyncHeaders SyncEngine::wsHeaders() const
{
    if (_connId.isEmpty())
        return {};
    return {{QByteArrayLiteral("x-ws-conn"), _connId.toUtf8()}};
}

bool SyncEngine::wsConnected() const
{
    return _ws && !_stopped && !_ws->isStopped() && _ws->hasConnection();
}

bool SyncEngine::wsOpen() const
{
    return wsConnected() && _ws->isOpen();
}

void SyncEngine::setStatus(SyncPhase phase, std::optional<QString> lastError, std::optional<int> pendingCount)
{
    SyncStatus s;
    s.phase = phase;
    s.pendingCount = pendingCount.value_or(int(_dirtyOrder.size()));
    // The status is built afresh each time, so phases other than synced leave lastSyncAt at its
    // default.
    if (phase == SyncPhase::synced)
        s.lastSyncAt = async::Clock::current().now();
    s.lastError = std::move(lastError);
    _scope.read(syncStatusProvider.notifier()).set(std::move(s));
}

QString SyncEngine::makeConnectionId()
{
    static quint32 counter = 0;
    const quint32 n = counter++;
    // With the clock at 1700000000000 and the counter at 65537 this gives "c17000000000001", since
    // 65537 & 0xFFFF is 1. The counter keeps ids made in the same millisecond apart.
    return QLatin1Char('c') + QString::number(async::Clock::current().nowMs()) + QString::number(n & 0xFFFFu);
}

// ---- life --------------------------------------------------------------------------------------

void SyncEngine::onAuthChanged(const std::optional<AuthState> &previous, const AuthState &next)
{
    // No previous state counts as inactive, so an account already signed in at the first report
    // starts the engine. A change between two active states neither starts nor stops it.
    const bool wasActive = previous && isActive(*previous);
    const bool nowActive = isActive(next);
    if (!nowActive)
        _scope.read(syncAccountSwitchProvider.notifier()).set(std::nullopt);
    if (!wasActive && nowActive) {
        async::spawn(startForAccount(next), kTag);
    } else if (wasActive && !nowActive) {
        stop(true, next.expired ? std::optional<QString>(QStringLiteral("登录已过期")) : std::nullopt);
    }
}

QString SyncEngine::ownerIdOf(const AuthState &account)
{
    // An empty result means that no owner can be named: startForAccount() then skips the ownership
    // check and recordOwner() writes nothing.
    return account.userId > 0 ? QString::number(account.userId) : QString();
}

QCoro::Task<> SyncEngine::startForAccount(AuthState account)
{
    if (_running || _gateBusy)
        co_return;
    // Set before the first wait, so that a second sign-in event cannot pass the gate while the
    // owner is being read.
    _gateBusy = true;
    std::weak_ptr<bool> alive = _alive;
    const QString id = ownerIdOf(account);
    std::optional<QString> owner;
    if (!id.isEmpty()) {
        try {
            auto reading = db()->taskDao().getSetting(QString::fromLatin1(kOwnerKey));
            owner = co_await reading;
        } catch (const std::exception &e) {
            qDebug() << "[sync] owner of the local data unreadable:" << e.what();
        }
    }
    // RunGuard cannot serve here, because no run has begun and its ok() needs _running. The flag
    // must be tested before any member is touched, as the engine may have been destroyed during
    // the read.
    if (alive.expired() || !*alive.lock())
        co_return;
    _gateBusy = false;
    const AuthState now = auth();
    // The owner was read for the account passed in; if someone else is signed in by now, or
    // nobody, that result no longer applies.
    if (!isActive(now) || ownerIdOf(now) != id)
        co_return;
    // With "12" stored and "34" signing in, the engine stays stopped and the question is
    // published. A missing or empty owner goes straight on to start().
    if (owner && !owner->isEmpty() && *owner != id) {
        // The other account's data must not reach this one: the sign-in page asks first.
        SyncAccountSwitch pending;
        pending.incomingName = now.name;
        _scope.read(syncAccountSwitchProvider.notifier()).set(pending);
        co_return;
    }
    auto starting = start();
    co_await starting;
}

QCoro::Task<> SyncEngine::confirmAccountSwitch()
{
    if (!_scope.read(syncAccountSwitchProvider).has_value())
        co_return;
    std::weak_ptr<bool> alive = _alive;
    AppDatabase *d = db();
    auto wiping = d->deleteAllLocalData();
    // The question is withdrawn only after the wipe has succeeded, so an exception here leaves it
    // pending. start() must come later still, or the first push could carry the other account's
    // rows.
    co_await wiping;
    if (alive.expired() || !*alive.lock())
        co_return;
    _scope.read(syncAccountSwitchProvider.notifier()).set(std::nullopt);
    if (!isActive(auth()))
        co_return;
    auto starting = start();
    co_await starting;
}

QCoro::Task<> SyncEngine::declineAccountSwitch()
{
    if (!_scope.read(syncAccountSwitchProvider).has_value())
        co_return;
    _scope.read(syncAccountSwitchProvider.notifier()).set(std::nullopt);
    auto leaving = _scope.read(authStateProvider.notifier()).logout();
    co_await leaving;
}

QCoro::Task<> SyncEngine::recordOwner()
{
    if (_ownerRecorded)
        co_return;
    const QString id = ownerIdOf(auth());
    if (id.isEmpty())
        co_return;
    // Set before the write is awaited, so later pulls of the same run do not queue it again.
    _ownerRecorded = true;
    TaskDao &dao = db()->taskDao();
    const QString key = QString::fromLatin1(kOwnerKey);
    // The choice is made on the stored value inside the update: id is supplied only for a missing
    // or empty row, so an owner already recorded is not replaced.
    auto writing = dao.updateSetting(key, [id](const std::optional<QString> &stored) -> std::optional<QString> {
        if (stored && !stored->isEmpty())
            return std::nullopt;
        return id;
    });
    co_await writing;
}

QCoro::Task<> SyncEngine::start()
{
    if (_running)
        co_return;
    // Set before the first wait, which makes a second start() return at once. The run number must
    // also be raised before guard() copies it, or the guard would fail from the outset.
    _running = true;
    _stopped = false;
    _busy = false;
    _ownerRecorded = false;
    nextRun();
    _dirtyOrder.clear();
    _dirtyVersion.clear();
    _lastText.clear();
    _inFlight.clear();
    _applyingPull = false;
    _seenKeys.clear();
    _deferredOrder.clear();
    _deferred.clear();
    _scannedAfterPull.clear();
    const RunGuard g = guard();
    AppDatabase *d = db();

    // Demo rows must never reach the server; a failure here does not keep the account from syncing.
    try {
        // Finishes before the snapshots are subscribed, so that demo rows it removes do not appear
        // in the first texts and get marked for a push.
        auto purging = purgeSeedRowsIfUntouched(d);
        co_await purging;
    } catch (const std::exception &e) {
        qDebug() << "[sync] seed clean-up failed:" << e.what();
    }
    if (!g.ok())
        co_return;

    TaskDao &dao = d->taskDao();
    // A fresh cache per run: the texts of the first snapshots are made anew.
    _syncTexts = std::make_shared<syncsnapshots::SyncTexts>();
    subscribeSnapshots();
    _taskStagesSeen = false;
    _taskStagesSub = dao.watchSetting(synckeys::kvRowKey(QString::fromLatin1(synckeys::taskStages)))
                         .listen([this](const std::optional<QString> &v) { onTaskStagesKvSnapshot(v); },
                             [](std::exception_ptr e) { logStreamError("task stages", e); });

    setStatus(SyncPhase::pulling);
    startWsAndTicker();
    auto first = pullThenPush();
    co_await first;
    if (!g.ok())
        co_return;
    // The dirty set in memory began empty; this refills it from the marks that meta() still holds,
    // such as those of edits left unsent by an earlier run.
    auto flushing = flushPending();
    co_await flushing;
}

void SyncEngine::stop(bool notify, std::optional<QString> reason)
{
    if (!_running) {
        _stopped = true;
        return;
    }
    _running = false;
    // Raised before anything is torn down, so that every coroutine still waiting finds its guard
    // false when it resumes.
    nextRun();
    _tasksSub.cancel();
    _modulesSub.cancel();
    _attachmentsSub.cancel();
    _taskStagesSub.cancel();
    _taskStagesSeen = false;
    _taskStagesText.clear();
    _pushTimer.cancel();
    _retryTimer.cancel();
    _offlineTimer.cancel();
    _ticker.cancel();
    _signalTimer.cancel();
    if (_ws) {
        _ws->stop();
        _ws.reset();
    }
    _connId.clear();
    _dirtyOrder.clear();
    _dirtyVersion.clear();
    _inFlight.clear();
    _applyingPull = false;
    // A pull cut short by this stop may still hold the watchers; dropping the hold lets them run
    // again.
    _watchersHeld.reset();
    _seenKeys.clear();
    _deferredOrder.clear();
    _deferred.clear();
    _scannedAfterPull.clear();
    // Cleared here because a pullThenPush() whose guard fails returns without clearing it.
    _busy = false;
    _stopped = true;
    if (notify)
        setStatus(SyncPhase::idle, std::move(reason), 0);
}

SyncEngine::KnownText SyncEngine::KnownText::ofUtf8(QByteArray utf8, qsizetype utf16Size)
{
    KnownText out;
    out._utf8 = std::move(utf8);
    out._utf16Size = utf16Size;
    return out;
}

bool SyncEngine::KnownText::operator==(const QString &text) const
{
    if (_utf16Size < 0)
        return _text == text;
    // For "[é]" the bytes number 4 but the stored length is 3, so a text of 4 characters is
    // rejected without comparing contents.
    return text.size() == _utf16Size && QAnyStringView::equal(QStringView(text), QUtf8StringView(_utf8));
}

// ---- dirty tracking ----------------------------------------------------------------------------

void SyncEngine::subscribeSnapshots()
{
    AppDatabase *d = db();
    // The texts are made on the database's worker, encoding only what changed since the last run.
    _tasksSub = syncsnapshots::watchTasksText(*d, _syncTexts)
                    .listen([this](const QString &text) { onTasksSnapshot(text); },
                        [](std::exception_ptr e) { logStreamError("tasks", e); });
    _modulesSub = syncsnapshots::watchModuleTexts(*d, _syncTexts)
                      .listen([this](const QMap<QString, QString> &texts) { onModulesSnapshot(texts); },
                          [](std::exception_ptr e) { logStreamError("module items", e); });
    _attachmentsSub = syncsnapshots::watchAttachmentsText(*d, _syncTexts)
                          .listen([this](const QString &text) { onAttachmentsSnapshot(text); },
                              [](std::exception_ptr e) { logStreamError("attachments", e); });
}

void SyncEngine::pauseSnapshots()
{
    _tasksSub.cancel();
    _modulesSub.cancel();
    _attachmentsSub.cancel();
}

void SyncEngine::onTasksSnapshot(const QString &text)
{
    checkDirty(QString::fromLatin1(synckeys::tasks), text);
}

void SyncEngine::onModulesSnapshot(const QMap<QString, QString> &texts)
{
    // Walks every module's key, not just those in the map, so that deleting a module's last record
    // shows up: its missing entry becomes "[]", which differs from the text last known.
    for (const auto &[module, key] : moduleSyncKeys())
        checkDirty(key, texts.value(key, QStringLiteral("[]")));
}

void SyncEngine::onAttachmentsSnapshot(const QString &text)
{
    checkDirty(QString::fromLatin1(synckeys::attachments), text);
}

void SyncEngine::onTaskStagesKvSnapshot(const std::optional<QString> &value)
{
    if (!_running || _stopped)
        return;
    const QString t = value ? value->trimmed() : QString();
    // The first value of a run is only a baseline. After "A", a padded "A " is trimmed and
    // ignored, while "B" goes on to checkDirty(). Clearing the row keeps "A" as the baseline, so
    // its return sends nothing.
    if (!_taskStagesSeen) {
        _taskStagesSeen = true;
        _taskStagesText = t;
        return;
    }
    // An emptied or deleted row is no change to send.
    if (t.isEmpty() || t == _taskStagesText)
        return;
    _taskStagesText = t;
    checkDirty(QString::fromLatin1(synckeys::taskStages), t);
}

void SyncEngine::checkDirty(const QString &key, const QString &text)
{
    if (!_running || _stopped)
        return;
    // While a pull writes, the last texts are not yet settled, so a comparison now could take
    // pulled data for a local edit.
    if (_applyingPull) {
        if (!_deferred.contains(key))
            _deferredOrder.append(key);
        _deferred.insert(key, text);
        return;
    }
    // remove() succeeds once per entry, so just the first snapshot skips the comparison; later
    // ones are judged by their text.
    if (_scannedAfterPull.remove(key)) {
        markDirty(key);
        async::spawn(meta().markWrite(key), kTag);
        schedulePush();
        return;
    }
    const auto inFlight = _inFlight.constFind(key);
    // A text in flight takes precedence over the last known one: a snapshot equal to it is
    // ignored, and any other counts as a change even if it matches _lastText.
    if (inFlight != _inFlight.cend()) {
        if (*inFlight == text)
            return;
    } else {
        const auto last = _lastText.constFind(key);
        // With no last text, "[]" becomes the baseline, but a list with records in it falls
        // through and is marked dirty.
        if (last != _lastText.cend()) {
            if (*last == text)
                return;
        } else if (text == QLatin1String("[]")) {
            // An empty list seen first is not a change.
            _lastText.insert(key, text);
            return;
        }
    }
    markDirty(key);
    async::spawn(meta().markWrite(key), kTag);
    schedulePush();
}

void SyncEngine::markDirty(const QString &key)
{
    if (!_dirtyVersion.contains(key))
        _dirtyOrder.append(key);
    // Marking A, B and A again leaves the order A, B with versions 3 and 2, so a newer mark can be
    // told from the one a push began with. The counter is not reset between runs, so versions do
    // not repeat.
    _dirtyVersion.insert(key, ++_versionCounter);
}

void SyncEngine::schedulePush(bool immediate)
{
    // Each request restarts the wait: edits at 0 and 400 ms lead to one push at 900 ms. An
    // immediate request also drops the waiting timer.
    _pushTimer.cancel();
    if (immediate) {
        async::spawn(doPushWithRetry(0), kTag);
        return;
    }
    _pushTimer = async::Clock::current().schedule(500, this, [this] { async::spawn(doPushWithRetry(0), kTag); });
}

void SyncEngine::requestKvPush(const QString &key)
{
    // Dropped while stopped: nothing is kept for a later run.
    if (!_running || _stopped)
        return;
    markDirty(key);
    async::spawn(meta().markWrite(key), kTag);
    schedulePush();
}

QCoro::Task<> SyncEngine::flushPending()
{
    if (!_running || _stopped)
        co_return;
    const RunGuard g = guard();
    auto loading = meta().pendingKeys();
    const QStringList keys = co_await loading;
    if (!g.ok() || keys.isEmpty())
        co_return;
    // These keys come from the stored marks, so markWrite() is not called again for them.
    for (const QString &key : keys)
        markDirty(key);
    schedulePush(true);
}

// ---- triggers ----------------------------------------------------------------------------------

void SyncEngine::startWsAndTicker()
{
    const std::optional<QString> t = token();
    if (!t)
        return;
    // Armed before the socket setting is checked, so that the periodic pull still runs with the
    // socket switched off. Without a token neither is started.
    armTicker();
    if (!_scope.read(syncWsEnabledProvider))
        return;
    _connId = makeConnectionId();
    _ws = std::make_unique<SyncWsChannel>(buildWsUrl(*t, _connId), [this] { onRemoteSignal(); });
    _ws->start();
}

void SyncEngine::armTicker()
{
    _ticker = async::Clock::current().schedule(60000, this, [this] {
        // Re-armed before the tick's work, so the chain goes on even when onTick() skips a pull in
        // the background.
        armTicker();
        onTick();
    });
}

void SyncEngine::onTick()
{
    if (_foreground && !_stopped && _running)
        async::spawn(pullThenPush(), kTag);
}

QCoro::Task<> SyncEngine::pullThenPush()
{
    // One at a time: a request while busy is dropped, the next trigger will come.
    if (_stopped || !_running || _busy || !token())
        co_return;
    const RunGuard g = guard();
    _busy = true;
    setStatus(SyncPhase::pulling);
    // Kept until the guard has been tested, so that a failure from a run that has since ended does
    // not publish an offline status over the new state.
    std::exception_ptr failure;
    bool unauthorised = false;
    try {
        auto pulling = doPull();
        co_await pulling;
        // Leaves _busy alone: stop() has already cleared it, and by now it may belong to a newer
        // run.
        if (!g.ok())
            co_return;
        // Only a pull that succeeded gets here, so a failed first pull does not claim the local
        // data for this account.
        async::spawn(recordOwner(), kTag);
        // Still busy: this only schedules the push, 500 ms after the pull.
        auto pushing = doPushWithRetry(0);
        co_await pushing;
    } catch (const HttpFailure &e) {
        failure = std::current_exception();
        unauthorised = e.status() == 401;
        qDebug() << "[sync] pull failed:" << httpFailureKindName(e.kind()) << e.status();
    } catch (const std::exception &e) {
        failure = std::current_exception();
        qDebug() << "[sync] pull failed:" << e.what();
    }
    if (!g.ok())
        co_return;
    // An expired login ends here: the server client has signalled it and the sign-out stops us.
    if (failure && !unauthorised)
        enterOffline(syncFailureText(failure));
    _busy = false;
}

void SyncEngine::onRemoteSignal()
{
    if (!_running || _stopped)
        return;
    _signalTimer = async::Clock::current().schedule(300, this, [this] {
        if (_running && !_stopped)
            async::spawn(pullThenPush(), kTag);
    });
}

void SyncEngine::didChangeAppLifecycleState(Qt::ApplicationState appState)
{
    _foreground = appState == Qt::ApplicationActive;
    if (_foreground)
        async::spawn(onAppResumed(), kTag);
}

QCoro::Task<> SyncEngine::onAppResumed()
{
    if (!_running || _stopped)
        co_return;
    const RunGuard g = guard();
    try {
        // Runs before the pull and push so that rows it changes can go out in the same round; if
        // it fails, the synchronisation still takes place.
        auto scanning = db()->scanOverdue();
        co_await scanning;
    } catch (const std::exception &e) {
        qDebug() << "[sync] overdue scan on resume failed:" << e.what();
    }
    if (!g.ok())
        co_return;
    auto syncing = pullThenPush();
    co_await syncing;
}
