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
inline const auto syncStatusProvider = state::NotifierProvider<SyncStatusNotifier>();

// None, or the account that has signed in on a device holding another account's data; the engine
// waits until SyncEngine::confirmAccountSwitch or declineAccountSwitch answers it.
inline const auto syncAccountSwitchProvider = state::NotifierProvider<SyncAccountSwitchNotifier>();

// Whether the engine opens the change-notice socket; always true.
inline const auto syncWsEnabledProvider = state::Provider<bool>([](state::Ref &) { return syncWsEnabled(); });

// Rebuilt with the server client.
inline const auto syncApiProvider = state::Provider<std::shared_ptr<SyncApi>>([](state::Ref &ref) {
    std::shared_ptr<HttpClient> client = ref.watch(httpClientProvider);
    return std::shared_ptr<SyncApi>(new HttpSyncApi(client));
});

inline const auto syncEngineProvider = state::Provider<std::shared_ptr<SyncEngine>>([](state::Ref &ref) {
    auto engine = std::make_shared<SyncEngine>(ref.container());
    SyncEngine *e = engine.get();
    ref.onDispose([e] { e->stop(false); });

    // A change between two signed-in accounts neither stops nor restarts the engine.
    auto previous = std::make_shared<std::optional<AuthState>>();
    ref.listen(authStateProvider, [e, previous](const AuthState &next) {
        const std::optional<AuthState> before = *previous;
        *previous = next;
        e->onAuthChanged(before, next);
    });

    // Once the current frame's work is done: follow the application's life cycle, and start for an
    // account that is already signed in.
    QMetaObject::invokeMethod(
        e,
        [e, previous, scope = &ref.container()] {
            if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
                QObject::connect(app, &QGuiApplication::applicationStateChanged, e,
                    [e](Qt::ApplicationState s) { e->didChangeAppLifecycleState(s); });
            }
            try {
                const AuthState now = scope->read(authStateProvider);
                if (!previous->has_value())
                    *previous = now;
                e->onAuthChanged(std::nullopt, now);
            } catch (const std::exception &) {
            }
        },
        Qt::QueuedConnection);
    return engine;
});
