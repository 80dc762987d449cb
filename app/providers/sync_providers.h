// The synchronisation of the root state scope: the one sync engine, bound to the account state from
// its first read, the status it publishes, its transport over the shared server client, and the
// pending account switch the sign-in page answers.
//
// The root application creates the engine with its first build, through kvPushRequesterProvider,
// and keeps it for the whole run; editors reach it there as the KvPushRequester.
#pragma once

#include "core/sync/sync_api.h"
#include "providers/controllers/sync_engine.h"
#include "core/sync/sync_status.h"
#include "core/sync/sync_ws_channel.h"
#include "providers/auth_providers.h"
#include "providers/network_providers.h"

#include <QGuiApplication>
#include <QMetaObject>

#include <memory>

// Only the engine writes it.
extern const state::NotifierProvider<SyncStatusNotifier> syncStatusProvider;

// None, or the account that has signed in on a device holding another account's data; the engine
// waits until SyncEngine::confirmAccountSwitch or declineAccountSwitch answers it.
extern const state::NotifierProvider<SyncAccountSwitchNotifier> syncAccountSwitchProvider;

// Whether the engine opens the change-notice socket; always true.
extern const state::Provider<bool> syncWsEnabledProvider;

// Rebuilt with the server client.
extern const state::Provider<std::shared_ptr<SyncApi>> syncApiProvider;

extern const state::Provider<std::shared_ptr<SyncEngine>> syncEngineProvider;
