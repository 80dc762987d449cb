/*
 * Builds the sync engine and ties it to the account state in two steps. The provider body
 * registers the stop on disposal and the account listener; a queued call then connects the
 * application state and reports the account found at startup. Both steps share the last seen
 * account state.
 */
#include "providers/sync_providers.h"

const state::NotifierProvider<SyncStatusNotifier> syncStatusProvider = state::NotifierProvider<SyncStatusNotifier>();

const state::NotifierProvider<SyncAccountSwitchNotifier> syncAccountSwitchProvider = state::NotifierProvider<SyncAccountSwitchNotifier>();

const state::Provider<bool> syncWsEnabledProvider = state::Provider<bool>([](state::Ref &) { return syncWsEnabled(); });

const state::Provider<std::shared_ptr<SyncApi>> syncApiProvider = state::Provider<std::shared_ptr<SyncApi>>([](state::Ref &ref) {
    std::shared_ptr<HttpClient> client = ref.watch(httpClientProvider);
    return std::shared_ptr<SyncApi>(new HttpSyncApi(client));
});

const state::Provider<std::shared_ptr<SyncEngine>> syncEngineProvider = state::Provider<std::shared_ptr<SyncEngine>>([](state::Ref &ref) {
    auto engine = std::make_shared<SyncEngine>(ref.container());
    // The callbacks hold a plain pointer, so they don't keep the engine alive themselves.
    SyncEngine *e = engine.get();
    ref.onDispose([e] { e->stop(false); });

    // A change between two signed-in accounts neither stops nor restarts the engine.
    auto previous = std::make_shared<std::optional<AuthState>>();
    ref.listen(authStateProvider, [e, previous](const AuthState &next) {
        // The old state is taken and replaced before the call, so a change arriving during
        // onAuthChanged finds the right predecessor.
        const std::optional<AuthState> before = *previous;
        *previous = next;
        e->onAuthChanged(before, next);
    });

    // Once the current frame's work is done: follow the application's life cycle, and start for an
    // account that is already signed in.
    QMetaObject::invokeMethod(
        e,
        [e, previous, scope = &ref.container()] {
            // Without a QGuiApplication there is no state to follow. Having e as context ends the
            // connection with the engine.
            if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
                QObject::connect(app, &QGuiApplication::applicationStateChanged, e,
                    [e](Qt::ApplicationState s) { e->didChangeAppLifecycleState(s); });
            }
            try {
                const AuthState now = scope->read(authStateProvider);
                // A change heard before this queued call has already filled it and is kept.
                if (!previous->has_value())
                    *previous = now;
                e->onAuthChanged(std::nullopt, now);
            } catch (const std::exception &) {
            }
        },
        Qt::QueuedConnection);
    return engine;
});
