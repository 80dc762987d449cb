// The account of the root state scope: the account service, what account deletion wipes on the
// device, and the AuthState with its controller, which every login-dependent part watches.
//
// The token lives in the credential store, which answers asynchronously. The start-up awaits
//     co_await scope.read(tokenStoreProvider)->load();
// before it builds the first screen, so the first AuthState is already the restored one; a state
// built earlier is restored again as soon as the token has been read.
#pragma once

#include "providers/controllers/auth_controller.h"
#include "core/auth/auth_service.h"
#include "core/db/app_database.h"
#include "providers/core_providers.h"
#include "providers/network_providers.h"

#include <functional>

extern const state::Provider<std::shared_ptr<AuthService>> authServiceProvider;

// Deletes every attachment file and every row of the local database and recreates the empty
// file-cabinet root; completes when all is gone, fails when the database refuses.
using LocalDataWipe = std::function<QCoro::Task<>()>;

// The database's own wipe. Account deletion reads it before it asks the server, so a scope without
// a database refuses to delete rather than leave the data behind.
extern const state::Provider<LocalDataWipe> localDataWipeProvider;

extern const state::NotifierProvider<AuthController> authStateProvider;
