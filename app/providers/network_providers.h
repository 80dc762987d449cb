// The server client of the root state scope and what it is built from: the credential store, the
// token store, the expired-login signal and the agent-key client. Each is made on first use and
// kept for the whole run; users borrow them and never close them. The objects are shared, so one
// that another still points to (the client to the bus, a service to the client) outlives it
// whatever order the scope lets them go in.
#pragma once

#include "core/network/agent_key_service.h"
#include "core/network/auth_event_bus.h"
#include "core/network/http_client.h"
#include "core/network/token_store.h"
#include "platform/plugins/secure_store.h"
#include "providers/core_providers.h"

#include <memory>

namespace providers_detail {
// Owns object and keeps what it points to alive for as long as it lives.
template<typename T, typename... Kept> std::shared_ptr<T> sharedKeeping(T *object, Kept... kept)
{
    return std::shared_ptr<T>(object, [kept...](T *o) { delete o; });
}
} // namespace providers_detail

// The system's credential store, which the start-up overrides with the host's. Without one the
// login lasts for this session only (the token store says so on the debug console).
extern const state::Provider<plugins::SecureStore *> secureStoreProvider;

extern const state::Provider<std::shared_ptr<TokenStore>> tokenStoreProvider;

// Created empty; when the scope lets it go, its listeners are forgotten.
extern const state::Provider<std::shared_ptr<AuthEventBus>> authEventBusProvider;

// The token is asked of the token store at the start of every request; a 401 raises the bus.
extern const state::Provider<std::shared_ptr<HttpClient>> httpClientProvider;

extern const state::Provider<std::shared_ptr<AgentKeyService>> agentKeyServiceProvider;
