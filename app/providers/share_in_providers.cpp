/*
 * Brings what the host has received into the inbox store and publishes the store's items as the
 * holder's state. The store and the busy flag live in Shared, which each running pull holds, so a
 * pull that outlasts the holder can still finish storing and merely skips the reload.
 */
#include "providers/share_in_providers.h"

#include "core/logic/host/share_in_channel_native.h"
#include "providers/core_providers.h"

#include "platform/async/spawn.h"

#include <QTimer>

const state::NotifierProvider<ShareInController> shareInProvider = state::NotifierProvider<ShareInController>();


// What outlives a pull that is still running when the holder goes.
struct ShareInController::Shared
{
    ShareInController *owner = nullptr; // null once the holder is disposed
    std::unique_ptr<ShareInStore> store;
    bool busy = false;
};

ShareInController::ShareInController()
    : ShareInController(StoreFactory())
{
}

ShareInController::ShareInController(StoreFactory storeFactory)
    : _storeFactory(std::move(storeFactory))
    , _shared(std::make_shared<Shared>())
{
    _shared->owner = this;
}

ShareInController::~ShareInController()
{
    // A pull or removal still waiting tests this pointer before it reloads; left set, it would
    // lead to a destroyed holder.
    _shared->owner = nullptr;
}

QList<ShareInItem> ShareInController::build()
{
    // A repeated build keeps the store it has, so a running pull never loses the one it is using.
    if (!_shared->store) {
        std::unique_ptr<ShareInStore> store = _storeFactory ? _storeFactory() : nullptr;
        if (!store)
            store = std::make_unique<ShareInStore>(ref().read(prefsProvider));
        _shared->store = std::move(store);
    }
    std::weak_ptr<Shared> weak = _shared;
    // The callback can be called after the holder has gone; the weak pointer then makes it do
    // nothing.
    setShareInIncomingCallback([weak] {
        if (auto shared = weak.lock())
            async::spawn(pull(shared), QStringLiteral("[share-in]"));
    });
    // Right after the build, when the holder has its first state.
    QTimer::singleShot(0, [weak] {
        if (auto shared = weak.lock())
            async::spawn(pull(shared), QStringLiteral("[share-in]"));
    });
    return _shared->store->items();
}

QCoro::Task<> ShareInController::pullFromPlatform()
{
    return pull(_shared);
}

QCoro::Task<> ShareInController::pull(std::shared_ptr<Shared> shared)
{
    // Nothing suspends between this test and setting the flag, so a second call on the same thread
    // cannot slip in between.
    if (shared->busy || !shared->store)
        co_return;
    shared->busy = true;
    try {
        auto taking = takeShareInIncoming();
        const QVariantList raw = co_await taking;
        const QList<ShareInIncoming> incoming = parseShareInPayload(raw);
        if (!incoming.isEmpty()) {
            auto absorbing = shared->store->absorb(incoming);
            co_await absorbing;
        }
        // Tested only now because the holder may have gone during either wait above. An empty
        // payload still reloads.
        if (shared->owner)
            shared->owner->reload();
    } catch (const std::exception &e) {
        qDebug() << "[share-in] pull ended:" << e.what();
    }
    // Stands after the catch, so a pull that ended in a caught exception does not block later
    // ones.
    shared->busy = false;
}

void ShareInController::reload()
{
    if (_shared->store)
        state = _shared->store->items();
}

QCoro::Task<> ShareInController::removeIds(QStringList ids)
{
    // The holder may be destroyed during the wait, so from here on only this local share is used,
    // not the members.
    std::shared_ptr<Shared> shared = _shared;
    if (!shared->store)
        co_return;
    auto removing = shared->store->removeIds(std::move(ids));
    co_await removing;
    if (shared->owner)
        shared->owner->reload();
}

bool ShareInController::isPulling() const
{
    return _shared->busy;
}
