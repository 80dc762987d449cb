// The root of the screens: the auth gate at "/" for guests, signed-in users and everybody else, a
// stored session going straight past the sign-in page, the forced sign-out, the too-large toast,
// and the rebuilds on a change of look.
#include "pages/app_navigator.h"
#include "app_root/app_routes.h"
#include "boot/boot_app.h"
#include "core/update/download_host.h"
#include "design_system/app_toast.h"
#include "providers/theme_controllers.h"
#include "design_system/theme_scope.h"
#include "pages/auth/brand_motion.h"
#include "providers/host_providers.h"
#include "providers/upload_providers.h"

#include "root_fixture.h"

#include "platform/async/spawn.h"
#include "platform/channels/binary_messenger.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/testing/recording_plugins.h"

using rootfixture::RootFixture;
using testsupport::await;
using testsupport::waitUntil;

namespace {

// Drives the root through clicks, the auth controller, the auth event bus and the look
// controllers, then checks what the gate shows, how deep the stack is and which toasts or prompts
// were recorded. Four of the tests build the root with the fixture's start; the second-start test
// builds a BootApp twice over the same two stores instead. Many effects arrive through the event
// loop, so the tests poll with waitUntil before they assert. Where a check has to see the state
// before the loop runs again, no wait stands in front of it.
struct VeldoAppTest : RootFixture
{
};

} // namespace

TEST_F(VeldoAppTest, AGuestEntersTheHomeRouteFromTheSignInPage)
{
    start();
    ASSERT_TRUE(gateShowsLogin());
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_EQ(nav()->currentRouteName(), routes::root);
    // The global key has to point at the live navigator here and at nothing once the scope is
    // gone, which the end of this test checks.
    EXPECT_EQ(kAppNavigatorKey.currentState(), nav());
    EXPECT_EQ(app->locale(), QLocale(QLocale::Chinese, QLocale::China));
    // The entrance motion ends before the picture is taken.
    waitUntil(
        [&] {
            // A single pane below 1.0 keeps the wait going; with no panes at all it ends at once.
            for (auto *in : app->findChildren<login::PaneIn *>())
                if (in->value() < 1.0)
                    return false;
            return true;
        },
        3000);
    settle();
    testsupport::saveScreenshot(scope.get(), QStringLiteral("root-sign-in"));

    click(QStringLiteral("login-guest-card"));
    ASSERT_TRUE(waitUntil([&] { return authState().guest && gateShowsHome(); }));
    settle();
    // Still one route, named as before: the gate exchanged its screen in place and pushed nothing.
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_EQ(nav()->currentRouteName(), routes::root);
    auto *shell = qobject_cast<HomeShell *>(gate()->screen());
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->objectName(), QStringLiteral("homeShell"));
    EXPECT_EQ(shell->initialTab(), 0);
    EXPECT_NE(shell->findChild<QWidget *>(QStringLiteral("desktop-shell")), nullptr) << "a 1200-wide window shows the desktop shell";
    EXPECT_TRUE(app->findChildren<LoginPage *>().isEmpty()) << "the sign-in page is gone";
    EXPECT_TRUE(pushes->items.isEmpty()) << "a guest's profile stays on the device";
    testsupport::saveScreenshot(scope.get(), QStringLiteral("root-home-frame"));

    // Reset by hand so that the emptied key can be observed; the reset in the fixture's destructor
    // then finds nothing left to do.
    scope.reset();
    EXPECT_EQ(kAppNavigatorKey.currentState(), nullptr);
}

TEST_F(VeldoAppTest, ASecondStartWithASignedInSessionGoesStraightPastTheSignInPage)
{
    // Only the account is made here. signIn would need the fixture's own scope, which this test
    // never builds.
    createAccount(QStringLiteral("alice"));
    auto boot = [this] {
        auto *b
            = new BootApp(defaultBootSteps(&prefs, &secure, [](state::ProviderContainer &) { return new VeldoApp; }));
        b->resize(1200, 800);
        b->show();
        return std::unique_ptr<BootApp>(b);
    };
    auto gateOf = [](BootApp &b) { return b.findChild<AuthGate *>(QStringLiteral("authGate")); };

    {
        // The block destroys the first app before the second is built, so the session can only
        // reach the second through the stores.
        auto first = boot();
        ASSERT_TRUE(waitUntil([&] { return first->isReady(); }));
        ASSERT_NE(gateOf(*first), nullptr);
        EXPECT_NE(qobject_cast<LoginPage *>(gateOf(*first)->screen()), nullptr);
        AuthController &auth = first->rootScope()->container().read(authStateProvider.notifier());
        ASSERT_EQ(await(auth.login(QStringLiteral("alice"), QStringLiteral("secret1"))), std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return gateOf(*first)->showsHome(); }));
    }
    settle();
    // Without a stored entry the second start would have no session to pick up, and the checks
    // below would say nothing.
    ASSERT_FALSE(secure.entries.isEmpty()) << "the token lives in the credential store";

    auto second = boot();
    bool homeAtFirstScreen = false;
    bool loginEverBuilt = false;
    // Connected before waitUntil runs the event loop, so the signal isn't missed. Both flags are
    // sampled as it fires, because a look after the wait could miss a sign-in page already
    // replaced. homeAtFirstScreen starts false, so a signal that never comes fails the test.
    QObject::connect(second.get(), &BootApp::readyChanged, [&] {
        AuthGate *g = gateOf(*second);
        homeAtFirstScreen = g && g->showsHome();
        loginEverBuilt = !second->findChildren<LoginPage *>().isEmpty();
    });
    ASSERT_TRUE(waitUntil([&] { return second->isReady(); }));
    EXPECT_TRUE(homeAtFirstScreen);
    EXPECT_FALSE(loginEverBuilt);
    const AuthState s = second->rootScope()->container().read(authStateProvider);
    EXPECT_TRUE(s.loggedIn);
    EXPECT_FALSE(s.guest);
    // Destroyed while the flags its signal handler writes to by reference are still alive.
    second.reset();
    settle();
}

TEST_F(VeldoAppTest, AForcedSignOutTurnsTheRootIntoTheSignInPage)
{
    start();
    signIn();
    ASSERT_TRUE(waitUntil([&] { return gateShowsHome(); }));
    async::spawn(nav()->pushNamed(routes::stats), QStringLiteral("[test]"));
    // Read straight after the spawn, so the push must already have put its page on top; otherwise
    // this would be the gate's page and the comparison below would fail.
    QWidget *above = nav()->currentPage();

    // What the server client does on a 401.
    container().read(authEventBusProvider)->emit();
    ASSERT_TRUE(waitUntil([&] { return gateShowsLogin(); }));
    // The expired flag is what marks this state as a forced sign-out.
    EXPECT_TRUE(authState().expired);
    EXPECT_EQ(nav()->depth(), 2) << "screens pushed above \"/\" stay";
    EXPECT_EQ(nav()->currentPage(), above);

    // Signing in again turns "/" back into the home shell.
    ASSERT_EQ(await(auth().login(QStringLiteral("alice"), QStringLiteral("secret1"))), std::nullopt);
    // login was called directly because signIn would first create the account a second time.
    EXPECT_TRUE(waitUntil([&] { return gateShowsHome(); }));
}

TEST_F(VeldoAppTest, TheTooLargeToastShowsOnlyWhileTheGateIsMounted)
{
    AppToast::TestSink toasts;
    start();
    // Holding the service itself lets the test call the same hook before, during and after the
    // gate's absence.
    std::shared_ptr<AttachmentUploadService> uploads = container().read(attachmentUploadProvider);
    ASSERT_TRUE(uploads->onTooLarge);
    uploads->onTooLarge(QStringLiteral("会议录音.m4a"));
    ASSERT_EQ(toasts.shown().size(), 1);
    EXPECT_EQ(toasts.shown()[0].message, QStringLiteral("「会议录音.m4a」超过 20MB 上限，仅保存在本机"));
    EXPECT_EQ(toasts.shown()[0].icon, QStringLiteral("warning"));

    // Sign-out replaces the whole stack with "/login": the gate goes.
    async::spawn(nav()->pushReplacementNamed(routes::login), QStringLiteral("[test]"));
    // gate() searches the app's widgets by object name, so null means the gate was really removed
    // and not just covered.
    ASSERT_TRUE(waitUntil([&] { return gate() == nullptr; }));
    settle();
    toasts.clear();
    // Called with no gate mounted: the hook has to remain callable and show nothing.
    uploads->onTooLarge(QStringLiteral("现场视频.mp4"));
    EXPECT_TRUE(toasts.shown().isEmpty());

    // From "/login" the guest card replaces the stack with "/", whose gate reports again.
    click(QStringLiteral("login-guest-card"));
    // Depth 1 rules out a "/" that was merely pushed on top of "/login".
    ASSERT_TRUE(waitUntil([&] { return gateShowsHome() && nav()->depth() == 1; }));
    uploads->onTooLarge(QStringLiteral("现场视频.mp4"));
    // The whole list is compared, so two toasts for one file would fail as well.
    EXPECT_EQ(toasts.messages(), QStringList {AuthGate::tooLargeMessage(QStringLiteral("现场视频.mp4"))});
}

TEST_F(VeldoAppTest, ChangingTheLookRebuildsTheRootWithoutASecondUpdateCheck)
{
    // A newer build is published on the download host; this program is build 107.
    ScopedDownloadBaseUrlForTesting downloads(server.baseUrl().toString());
    // Build 108 against the running 107 is what makes the check report an available update.
    UpdateManifest published;
    published.version = QStringLiteral("2.2.48");
    published.build = 108;
    published.publishedAt = QStringLiteral("2026-10-10");
    published.mac = QStringLiteral("/downloads/tolvane-2.2.48.zip");
    published.apk = published.mac;
    server.serveFile(QStringLiteral("/downloads/manifest.json"),
        testsupport::ServedFile {published.toJson().dump().c_str(), "application/json"});
    // The scope gets pointers to this messenger and registry, both locals of the test. The
    // fixture's destructor runs only after the body has ended, so the scope is reset by hand
    // before that.
    channels::BinaryMessenger messenger;
    plugins::PluginRegistry registry;
    registry.add<plugins::PackageInfoSource>(
        std::make_shared<plugins::FakePackageInfoSource>(plugins::PackageInfo {QStringLiteral("Tolvane"),
            QStringLiteral("com.tolvane.app"), QStringLiteral("2.2.47"), QStringLiteral("107")}));
    // Added before start, which moves these overrides into the scope and clears the list.
    extraOverrides.push_back(
        engineContextProvider.overrideWithValue(ui::EngineContext {&messenger, &registry, nullptr}));

    start();
    // Kept to compare identity at the end; a rebuild that made new widgets would lose the open
    // screens.
    ui::Navigator *navBefore = nav();
    AuthGate *gateBefore = gate();
    EXPECT_EQ(app->buildCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return !prompts.isEmpty(); }));
    EXPECT_EQ(prompts[0].phase, UpdateCheckPhase::available);
    ASSERT_TRUE(prompts[0].manifest);
    EXPECT_EQ(prompts[0].manifest->build, 108);

    container().read(accentControllerProvider.notifier()).set(AppAccent::seal);
    // Read before the event loop runs: the build has already happened within set, while the update
    // step is still waiting, so the counts are 2 builds and 1 prompt.
    EXPECT_EQ(app->buildCount(), 2);
    EXPECT_EQ(prompts.size(), 1) << "the step runs after the build, never inside it";
    ASSERT_TRUE(waitUntil([&] { return prompts.size() == 2; }));
    EXPECT_EQ(app->themeScope()->theme(), buildLightTheme(AppAccent::seal));

    container().read(themeControllerProvider.notifier()).setMode(AppThemeMode::dark);
    ASSERT_TRUE(waitUntil([&] { return prompts.size() == 3; }));
    EXPECT_EQ(app->buildCount(), 3);
    EXPECT_EQ(app->themeScope()->mode(), AppThemeMode::dark);
    // The dark theme still carries the seal accent, so changing the mode must not reset the
    // accent.
    EXPECT_EQ(app->themeScope()->theme(), buildDarkTheme(AppAccent::seal));
    // The prompt is asked again with the same finding; only the first check fetched.
    EXPECT_EQ(prompts[2].phase, UpdateCheckPhase::available);
    // Three prompts from one request: the later runs reuse the first finding.
    EXPECT_EQ(server.requestCount(QStringLiteral("/downloads/manifest.json")), 1);
    // The same navigator and gate: what the user had open stays.
    EXPECT_EQ(nav(), navBefore);
    EXPECT_EQ(gate(), gateBefore);
    EXPECT_EQ(prefs.getString(QStringLiteral("accent_preset")), QStringLiteral("seal"));

    // The host's registry goes with this test.
    scope.reset();
    settle();
}
