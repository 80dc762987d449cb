// The root of the screens as the start-up builds it: a root scope over a real SQLite file, the
// preferences and credential-store doubles and the loopback server, with VeldoApp as its content.
// The sync engine's push requests and the self-update hooks are recorded.
#pragma once

#include "app_root/auth_gate.h"
#include "app_root/startup_update.h"
#include "app_root/veldo_app.h"
#include "core/db/app_database.h"
#include "core/network/server_config.h"
#include "pages/auth/login_page.h"
#include "pages/home/guest_first_run_guide.h"
#include "pages/home/home_shell.h"
#include "pages/settings/update_hooks.h"
#include "providers/auth_providers.h"
#include "providers/kv_push_providers.h"

#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/plugins/testing/memory_secure_store.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include "support/await_task.h"
#include "support/loopback_server.h"
#include "support/test_doubles.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace rootfixture {

using testsupport::RecordingKvPush;

struct RootFixture : ::testing::Test
{
    testsupport::LoopbackServer server;
    ScopedServerBaseUrlForTesting origin {server.baseUrl()};
    plugins::MemoryPreferencesStore prefs;
    plugins::MemorySecureStore secure;
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(openAppDatabaseConnection());
    std::shared_ptr<RecordingKvPush> pushes = std::make_shared<RecordingKvPush>();
    // What the start-up prompt was asked with, one entry per run of the update step.
    QList<UpdateCheckState> prompts;
    std::unique_ptr<state::ProviderScope> scope;
    VeldoApp *app = nullptr;

    ~RootFixture() override
    {
        scope.reset();
        settle();
    }

    // Root values a test adds (the host's engine context of the update check).
    std::vector<state::Override> extraOverrides;

    // The start-up: the stored login is read before the root is built.
    // The guest's first-run guide counts as seen, so that it covers no screen under test; a test of
    // the guide turns this off.
    bool guideSeen = true;
    // The ready-update prompt around the gate's screens, as the host builds it; off unless a test
    // of the prompt asks for it.
    bool updateReadyPrompt = false;

    void start(QSize size = QSize(1200, 800))
    {
        if (guideSeen && !prefs.getBool(GuestFirstRunGuide::kDoneKey))
            testsupport::await(prefs.setBool(GuestFirstRunGuide::kDoneKey, true));
        std::vector<state::Override> overrides;
        overrides.push_back(dbProvider.overrideWithValue(db.get()));
        overrides.push_back(prefsProvider.overrideWithValue(&prefs));
        overrides.push_back(secureStoreProvider.overrideWithValue(static_cast<plugins::SecureStore *>(&secure)));
        overrides.push_back(kvPushRequesterProvider.overrideWithValue(std::shared_ptr<KvPushRequester>(pushes)));
        StartupUpdateHooks hooks;
        // A coroutine that never suspends, so the captured fixture is all it needs.
        hooks.startupPrompt = [this](plugins::PreferencesStore *, UpdateCheckState checked,
                                  StartupUpdateHooks::PromptCallback) -> QCoro::Task<bool> {
            prompts << checked;
            co_return false;
        };
        if (updateReadyPrompt)
            hooks.updateReadyPrompt = builtStartupUpdateHooks().updateReadyPrompt;
        overrides.push_back(startupUpdateHooksProvider.overrideWithValue(hooks));
        for (auto &o : extraOverrides)
            overrides.push_back(std::move(o));
        extraOverrides.clear();
        scope = std::make_unique<state::ProviderScope>(std::move(overrides));
        testsupport::await(container().read(tokenStoreProvider)->load());
        app = new VeldoApp;
        scope->setContent(app);
        scope->resize(size);
        scope->show();
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    state::ProviderContainer &container() { return scope->container(); }
    AuthController &auth() { return container().read(authStateProvider.notifier()); }
    AuthState authState() { return container().read(authStateProvider); }
    ui::Navigator *nav() const { return app->navigator(); }

    // The auth gate at the bottom of the stack ("/").
    AuthGate *gate() const { return app->findChild<AuthGate *>(QStringLiteral("authGate")); }
    bool gateShowsLogin() const { return gate() && qobject_cast<LoginPage *>(gate()->screen()); }
    bool gateShowsHome() const { return gate() && qobject_cast<HomeShell *>(gate()->screen()); }

    void createAccount(const QString &username) { server.createAccount(username, QStringLiteral("secret1"), {}); }
    void signIn(const QString &username = QStringLiteral("alice"))
    {
        createAccount(username);
        ASSERT_EQ(testsupport::await(auth().login(username, QStringLiteral("secret1"))), std::nullopt);
        settle();
    }

    void click(const QString &key)
    {
        auto *w = app->findChild<QWidget *>(key);
        ASSERT_NE(w, nullptr) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
};

} // namespace rootfixture
