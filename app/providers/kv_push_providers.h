// Who takes the push requests of the synchronised settings rows: the sync engine of the run. The
// root watches this holder with its first frame, which creates the engine and keeps it for the whole
// run; the editors of "sync_kv_" rows ask it for a push after they have written their row.
//
// While the engine is stopped (signed out or a guest) a request goes nowhere.
#pragma once

#include "core/sync/kv_push_requester.h"
#include "providers/sync_providers.h"

#include <QString>

#include "platform/state/state.h"

#include <memory>

extern const state::Provider<std::shared_ptr<KvPushRequester>> kvPushRequesterProvider;

// Asks the run's engine to push the item; nothing when there is none.
inline void requestKvPush(const std::shared_ptr<KvPushRequester> &engine, const QString &item)
{
    if (engine)
        engine->requestKvPush(item);
}
