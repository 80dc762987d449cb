#include "providers/controllers/sync_engine.h"

#include "providers/sync_providers.h"

#include "platform/async/spawn.h"
#include "platform/ui/completer.h"

#include <QCoreApplication>
#include <QPointer>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

bool settled(const SyncStatus &s)
{
    return s.phase == SyncPhase::synced || s.phase == SyncPhase::offline || s.phase == SyncPhase::idle;
}

} // namespace

QCoro::Task<SyncStatus> SyncEngine::syncRound()
{
    // pullThenPush returns before its push (500 ms later) and drops a request while busy, so a
    // caller that reports the outcome follows the published status to the end of the round.
    if (_stopped || !_running || !token())
        co_return _scope.read(syncStatusProvider);
    QPointer<SyncEngine> self(this);
    ui::Completer<SyncStatus> done;
    if (!_busy) {
        auto starting = pullThenPush();
        async::spawn(std::move(starting), QStringLiteral("[sync]"));
    }
    if (!self)
        co_return SyncStatus();
    const SyncStatus now = _scope.read(syncStatusProvider);
    if (settled(now) && !_busy)
        co_return now;
    // A push publishes "synced" a moment before it clears its busy flag: the end is taken on the
    // next turn, when the engine is no longer busy.
    state::ProviderContainer *scope = &_scope;
    async::Subscription watching = _scope.listen(syncStatusProvider, [done, self, scope](const SyncStatus &s) mutable {
        if (!settled(s))
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done, self, scope]() mutable {
                if (!self) {
                    done.complete(SyncStatus());
                    return;
                }
                const SyncStatus current = scope->read(syncStatusProvider);
                if (settled(current) && !self->_busy)
                    done.complete(current);
            },
            Qt::QueuedConnection);
    });
    const SyncStatus end = co_await done;
    co_return end;
}
