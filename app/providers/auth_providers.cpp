/*
 * Wires the account service, the local wipe and the account state controller into the state scope.
 */
#include "providers/auth_providers.h"

const state::Provider<std::shared_ptr<AuthService>> authServiceProvider = state::Provider<std::shared_ptr<AuthService>>([](state::Ref &ref) {
    // AuthService is given a bare pointer, so the shared client is handed to sharedKeeping along
    // with it.
    std::shared_ptr<HttpClient> client = ref.watch(httpClientProvider);
    return providers_detail::sharedKeeping(new AuthService(client.get()), client);
});

const state::Provider<LocalDataWipe> localDataWipeProvider = state::Provider<LocalDataWipe>([](state::Ref &ref) -> LocalDataWipe {
    AppDatabase *db = ref.watch(dbProvider);
    return [db] { return db->deleteAllLocalData(); };
});

const state::NotifierProvider<AuthController> authStateProvider = state::NotifierProvider<AuthController>();
