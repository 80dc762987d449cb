/*
 * Chains the parts of the server client: the token store supplies the client's token, the client
 * is given the bus, and the agent-key service works over the client. Client and service receive
 * raw pointers, so each is wrapped with a share of the object it points to.
 */
#include "providers/network_providers.h"

const state::Provider<plugins::SecureStore *> secureStoreProvider = state::Provider<plugins::SecureStore *>([](state::Ref &) -> plugins::SecureStore * { return nullptr; });

const state::Provider<std::shared_ptr<TokenStore>> tokenStoreProvider = state::Provider<std::shared_ptr<TokenStore>>([](state::Ref &ref) {
    return std::make_shared<TokenStore>(ref.watch(prefsProvider), ref.watch(secureStoreProvider));
});

const state::Provider<std::shared_ptr<AuthEventBus>> authEventBusProvider = state::Provider<std::shared_ptr<AuthEventBus>>([](state::Ref &ref) {
    auto bus = std::make_shared<AuthEventBus>();
    // The hook holds its own share, so the bus still exists when it runs.
    ref.onDispose([bus] { bus->dispose(); });
    return bus;
});

const state::Provider<std::shared_ptr<HttpClient>> httpClientProvider = state::Provider<std::shared_ptr<HttpClient>>([](state::Ref &ref) {
    std::shared_ptr<TokenStore> tokens = ref.watch(tokenStoreProvider);
    std::shared_ptr<AuthEventBus> bus = ref.watch(authEventBusProvider);
    // The deleter deletes the client first and gives up its share of the bus only afterwards.
    return providers_detail::sharedKeeping(new HttpClient([tokens] { return tokens->token(); }, bus.get()), bus);
});

const state::Provider<std::shared_ptr<AgentKeyService>> agentKeyServiceProvider = state::Provider<std::shared_ptr<AgentKeyService>>([](state::Ref &ref) {
    std::shared_ptr<HttpClient> client = ref.watch(httpClientProvider);
    return providers_detail::sharedKeeping(new AgentKeyService(client.get()), client);
});
