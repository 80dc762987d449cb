/*
 * Offers the sync engine under the narrower requester interface, which is all the editors need.
 */
#include "providers/kv_push_providers.h"

const state::Provider<std::shared_ptr<KvPushRequester>> kvPushRequesterProvider = state::Provider<std::shared_ptr<KvPushRequester>>(
    [](state::Ref &ref) { return std::shared_ptr<KvPushRequester>(ref.watch(syncEngineProvider)); });
