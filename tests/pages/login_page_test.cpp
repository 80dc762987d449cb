// The sign-in page in a root scope of its own, against the loopback server: its two layouts, the
// checks only the page makes, sign-in, registration and guest entry through the account
// controller, the message line, the expired-login notice and the forgot-password dialog.
#include "pages/auth/login_page.h"

#include "core/network/server_config.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/auth/brand_motion.h"
#include "pages/auth/login_widgets.h"
#include "providers/auth_providers.h"

#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/plugins/testing/memory_secure_store.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include "support/await_task.h"
#include "support/loopback_server.h"
#include "support/test_env.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using login::BrandDensity;
using testsupport::await;
using testsupport::waitUntil;

namespace {

// Members are destroyed in reverse order, and their order here matters: the root scope goes before
// the two stores it points to, and the server, whose address the next member takes, is made first
// and goes last.
struct LoginPageTest : ::testing::Test
{
    testsupport::LoopbackServer server;
    ScopedServerBaseUrlForTesting origin {server.baseUrl()};
    plugins::MemoryPreferencesStore prefs;
    plugins::MemorySecureStore secure;
    std::unique_ptr<state::ProviderScope> root;
    // Both are set by start() alone, so the helpers that use the navigator may be called only
    // after start() or open(). When a test resets the root, the next open() sets them anew.
    ThemeScope *theme = nullptr;
    ui::Navigator *nav = nullptr;

    // The root scope, its theme and a navigator whose first route is the sign-in page.
    void start()
    {
        // The stores belong to the fixture, not to the root, so a second root made in the same
        // test gets the same two stores with whatever the first one wrote. The data wipe is
        // replaced by a task that ends at once.
        root = std::make_unique<state::ProviderScope>(std::vector<state::Override> {
            prefsProvider.overrideWithValue(&prefs),
            secureStoreProvider.overrideWithValue(static_cast<plugins::SecureStore *>(&secure)),
            localDataWipeProvider.overrideWithValue(LocalDataWipe([]() -> QCoro::Task<> { co_return; })),
        });
        // Loading ends before a page or navigator exists, so the sign-in page is never built over
        // a token store that is still being read.
        await(root->container().read(tokenStoreProvider)->load());
        theme = new ThemeScope;
        root->setContent(theme);
        nav = new ui::Navigator;
        theme->setContent(nav);
        nav->addRoute(QStringLiteral("/login"), [](const ui::RouteSettings &) { return new LoginPage; });
        nav->addRoute(QStringLiteral("/"), [](const ui::RouteSettings &) {
            auto *home = new QLabel(QStringLiteral("home"));
            home->setObjectName(QStringLiteral("home"));
            return home;
        });
    }
    void open(QSize size, AppThemeMode mode = AppThemeMode::light)
    {
        // A test may call start() itself and work with the account before there is a page; open()
        // then keeps that root. After root.reset() it builds a new one.
        if (!root)
            start();
        // The theme mode is set before the route is pushed, so the page is built in its final
        // colours and needs no theme change afterwards.
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), mode);
        nav->pushNamed(QStringLiteral("/login"));
        root->resize(size);
        root->show();
        settle();
    }
    static void settle()
    {
        // Handling one event can post others, such as a layout request after a resize, so one
        // round may not be enough. This does not wait for timers or server replies that are still
        // to come; waitUntil() is for those.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // Lets every pane-in finish (the last starts 340 ms in and runs 600 ms).
    void waitPanesIn()
    {
        // The pane-ins are looked up afresh at each poll, so those of a layout built in the
        // meantime count too. The result is not passed on: a time-out fails no test here, and the
        // wait serves the screenshots only.
        waitUntil(
            [this] {
                for (auto *in : root->findChildren<login::PaneIn *>())
                    if (in->value() < 1.0)
                        return false;
                return true;
            },
            3000);
        settle();
    }

    // Null when another page is current, so comparing it with nullptr also tells whether the
    // sign-in page is still in front.
    LoginPage *page() const { return qobject_cast<LoginPage *>(nav->currentPage()); }
    AuthController &auth() { return root->container().read(authStateProvider.notifier()); }
    AuthState state() { return root->container().read(authStateProvider); }
    // The key names the outer field, and the line edit inside it is what comes back. It is looked
    // up at each call, so a caller need not care whether a change of layout made new fields.
    QLineEdit *field(const char *key) const
    {
        auto *f = root->findChild<login::DemoField *>(QString::fromLatin1(key));
        return f ? f->edit() : nullptr;
    }
    void type(const char *key, const QString &text)
    {
        // setText() replaces the whole text in one go and sends no key events. A failed ASSERT
        // ends only this helper, not the test that called it.
        QLineEdit *edit = field(key);
        ASSERT_NE(edit, nullptr) << key;
        edit->setFocus();
        edit->setText(text);
    }
    void click(const char *key)
    {
        auto *w = root->findChild<QWidget *>(QString::fromLatin1(key));
        ASSERT_NE(w, nullptr) << key;
        // The mouse events are delivered before this returns, so whatever the button does at once
        // can be checked on the very next line, as the tests do with busy().
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // Neither this nor busy() checks what it finds, so both need the sign-in page to be there.
    // Tests that expect to leave the page wait on atHome() instead.
    QString message() const { return root->findChild<AppText *>(QStringLiteral("login-message"))->text(); }
    bool busy() const { return root->findChild<login::SubmitButton *>(QStringLiteral("login-submit"))->busy(); }
    // The depth of 1 matters as much as the name: home must have taken the place of the sign-in
    // page, not been pushed on top of it, or going back would lead to the form again.
    bool atHome() const { return nav->currentRouteName() == QStringLiteral("/") && nav->depth() == 1; }
};

} // namespace

TEST_F(LoginPageTest, LayoutFollowsTheSpaceItIsGiven)
{
    struct Case
    {
        QSize size;
        LoginPage::Layout layout;
        BrandDensity density;
    };
    // Wide needs both width and height: 1000 across is enough and 999 is not, while at 1200 across
    // a height of 540 still gives narrow. Within the wide layout the height picks the density: 560
    // gives the compact pane, 760 the full one.
    const Case cases[] = {
        {{1440, 900}, LoginPage::Layout::wide, BrandDensity::wide},
        {{1000, 560}, LoginPage::Layout::wide, BrandDensity::wideCompact},
        {{1200, 760}, LoginPage::Layout::wide, BrandDensity::wide},
        {{1200, 540}, LoginPage::Layout::narrow, BrandDensity::narrow},
        {{999, 900}, LoginPage::Layout::narrow, BrandDensity::narrow},
        {{390, 844}, LoginPage::Layout::narrow, BrandDensity::narrow},
    };
    // The page opens narrow and the first case is wide, so even that one is a change of layout on
    // a living page. All cases resize this same page, which also covers the way back to narrow.
    open(QSize(390, 844));
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1×%2").arg(c.size.width()).arg(c.size.height()).toStdString());
        root->resize(c.size);
        settle();
        ASSERT_NE(page(), nullptr);
        EXPECT_EQ(page()->currentLayout(), c.layout);
        ASSERT_NE(page()->brandPane(), nullptr);
        EXPECT_EQ(page()->brandPane()->density(), c.density);
        const bool wide = c.layout == LoginPage::Layout::wide;
        // Comparing the find result with the flag checks both sides: the parts of the current
        // layout are there, and those of the layout just left are gone.
        EXPECT_EQ(root->findChild<QWidget *>(QStringLiteral("login-brand-pane")) != nullptr, wide);
        EXPECT_EQ(root->findChild<QWidget *>(QStringLiteral("login-form-pane")) != nullptr, wide);
        EXPECT_EQ(root->findChild<QWidget *>(QStringLiteral("login-brand-header")) != nullptr, !wide);
        EXPECT_EQ(root->findChild<QWidget *>(QStringLiteral("login-form-column")) != nullptr, !wide);
    }
}

TEST_F(LoginPageTest, ALayoutChangeKeepsWhatWasTyped)
{
    open(QSize(1440, 900));
    type("login-username", QStringLiteral("alice"));
    type("login-password", QStringLiteral("secret1"));
    root->resize(390, 844);
    settle();
    EXPECT_EQ(page()->currentLayout(), LoginPage::Layout::narrow);
    EXPECT_EQ(field("login-username")->text(), QStringLiteral("alice"));
    EXPECT_EQ(field("login-password")->text(), QStringLiteral("secret1"));
}

TEST_F(LoginPageTest, SignInSendsTheTrimmedNameAndTheExactPasswordThenGoesHome)
{
    server.createAccount(QStringLiteral("alice"), QStringLiteral(" pass word "));
    open(QSize(1440, 900));
    // The name has plain spaces in front and an ideographic space (U+3000) behind, and both must
    // go. The password's spaces belong to it: the account was made with them, so a trimmed one
    // would not match.
    type("login-username", QStringLiteral("  alice\u3000"));
    type("login-password", QStringLiteral(" pass word "));
    click("login-submit");
    EXPECT_TRUE(busy());
    ASSERT_TRUE(waitUntil([this] { return atHome(); }));
    const auto sent = server.lastRequest(QStringLiteral("/api/auth/login"));
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(jsonutil::stringOr(sent->json(), "username"), QStringLiteral("alice"));
    EXPECT_EQ(jsonutil::stringOr(sent->json(), "password"), QStringLiteral(" pass word "));
    EXPECT_TRUE(state().loggedIn);
    EXPECT_FALSE(state().guest);
    EXPECT_EQ(state().name, QStringLiteral("alice"));
}

TEST_F(LoginPageTest, AFailureShowsItsMessageAndLeavesTheFormUsable)
{
    server.failWith(QStringLiteral("/api/auth/login"), 401, QStringLiteral("用户名或密码错误"));
    open(QSize(390, 844));
    type("login-username", QStringLiteral("alice"));
    type("login-password", QStringLiteral("wrong-one"));
    // Enter in a field submits as the button does.
    QTest::keyClick(field("login-password"), Qt::Key_Return);
    // Waiting for both conditions keeps the checks below from running while the request is still
    // under way.
    ASSERT_TRUE(waitUntil([this] { return !busy() && !message().isEmpty(); }));
    EXPECT_EQ(message(), QStringLiteral("用户名或密码错误"));
    EXPECT_EQ(field("login-username")->text(), QStringLiteral("alice"));
    EXPECT_EQ(field("login-password")->text(), QStringLiteral("wrong-one"));
    EXPECT_FALSE(state().loggedIn);
    EXPECT_NE(page(), nullptr);
    testsupport::saveScreenshot(root.get(), QStringLiteral("login_narrow_light_failed"));
}

TEST_F(LoginPageTest, EmptyFieldsAreRefusedByTheAccountService)
{
    open(QSize(1440, 900));
    click("login-submit");
    // This answer is waited for, whereas the page's own checks in the registration test are read
    // straight after the click. The count below shows that the refusal came without asking the
    // server.
    ASSERT_TRUE(waitUntil([this] { return !message().isEmpty(); }));
    EXPECT_EQ(message(), QStringLiteral("请输入用户名"));
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/auth")), 0);
}

TEST_F(LoginPageTest, RegistrationChecksTheNameAndTheConfirmationFirst)
{
    struct Case
    {
        const char *name;
        const char *password;
        const char *confirm;
        const char *pageMessage; // nullptr: the page lets it through to the server
    };
    // The first name has 11 digits and starts with 1, so it is refused. The next three each miss
    // one part of that rule or more: 12345 has 5 digits, 23812345678 has 11 but starts with 2, and
    // 1381234567 has only 10.
    const Case cases[] = {
        {"13812345678", "secret1", "secret1", "用户名不能是 1 开头的 11 位纯数字（与手机号冲突），请换一个"},
        {"12345", "secret1", "secret1", nullptr},
        {"23812345678", "secret1", "secret1", nullptr},
        {"1381234567", "secret1", "secret1", nullptr},
        {"bob", "secret1", "secret2", "两次输入的密码不一致"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A case that passes ends on the home page, so each case gets a root of its own. The
        // server stays the same, with the accounts made so far, which is why the names that get
        // through must differ. Its request log is cleared once the page is open.
        root.reset();
        open(QSize(390, 844));
        server.clearRequests();
        auto *tabs = root->findChild<QWidget *>(QStringLiteral("login-tabs"));
        // Lands on the register tab, 20 pixels in from the right end of the tabs' preferred width:
        // with a hint of 200 the click falls at x = 180. The mode is asserted next, so a miss
        // shows up here and not in the fields.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(tabs->sizeHint().width() - 20, tabs->height() / 2));
        ASSERT_TRUE(page()->formState().registerMode);
        type("login-username", QString::fromUtf8(c.name));
        type("login-password", QString::fromUtf8(c.password));
        type("login-confirm", QString::fromUtf8(c.confirm));
        click("login-submit");
        if (c.pageMessage) {
            // No wait here: the page makes this check within the click and never becomes busy.
            EXPECT_EQ(message(), QString::fromUtf8(c.pageMessage));
            EXPECT_FALSE(busy());
            // Right after the click the count would be 0 in any case; these rounds give a request
            // sent by mistake the chance to go out.
            settle();
            EXPECT_EQ(server.requestCount(QStringLiteral("/api/auth")), 0);
        } else {
            ASSERT_TRUE(waitUntil([this] { return atHome(); }));
            EXPECT_EQ(server.requestCount(QStringLiteral("/api/auth/register")), 1);
            EXPECT_TRUE(server.hasAccount(QString::fromUtf8(c.name)));
        }
    }
}

TEST_F(LoginPageTest, TheConfirmationPlaysNoPartInSignInMode)
{
    server.createAccount(QStringLiteral("carol"), QStringLiteral("secret1"));
    open(QSize(1440, 900));
    EXPECT_EQ(page()->form()->confirmReveal(), 0.0);
    type("login-username", QStringLiteral("carol"));
    type("login-password", QStringLiteral("secret1"));
    // The confirmation field can be found and filled even while it is folded away, so a text that
    // does not match the password can be left in it. Signing in must not compare the two.
    type("login-confirm", QStringLiteral("something else"));
    click("login-submit");
    ASSERT_TRUE(waitUntil([this] { return atHome(); }));
}

TEST_F(LoginPageTest, SwitchingTabsClearsTheMessageButKeepsTheText)
{
    open(QSize(1440, 900));
    auto *tabs = root->findChild<QWidget *>(QStringLiteral("login-tabs"));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(tabs->sizeHint().width() - 20, tabs->height() / 2));
    // Eleven digits starting with 1: the page refuses this name by itself, so a message is there
    // at once, with no password typed and no server reply needed.
    type("login-username", QStringLiteral("13800000000"));
    click("login-submit");
    ASSERT_FALSE(message().isEmpty());
    EXPECT_EQ(root->findChild<AppText *>(QStringLiteral("login-title"))->text(), QStringLiteral("建立账号"));
    EXPECT_EQ(root->findChild<login::SubmitButton *>(QStringLiteral("login-submit"))->label(), QStringLiteral("注 册"));
    // The confirmation field opens over 320 ms.
    EXPECT_TRUE(waitUntil([this] { return page()->form()->confirmReveal() == 1.0; }, 1500));

    // Ten pixels from the left edge is the sign-in tab. The message must be gone at once, while
    // the confirmation field takes time to fold and is waited for below.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(10, tabs->height() / 2));
    EXPECT_FALSE(page()->formState().registerMode);
    EXPECT_TRUE(message().isEmpty());
    EXPECT_EQ(field("login-username")->text(), QStringLiteral("13800000000"));
    EXPECT_EQ(root->findChild<login::SubmitButton *>(QStringLiteral("login-submit"))->label(), QStringLiteral("登 录"));
    EXPECT_TRUE(waitUntil([this] { return page()->form()->confirmReveal() == 0.0; }, 1500));
}

TEST_F(LoginPageTest, WhileBusyNeitherTheButtonNorEnterSendsAgain)
{
    server.createAccount(QStringLiteral("dave"), QStringLiteral("secret1"));
    testsupport::ServerFault slow;
    slow.method = "POST";
    // The late reply holds the page busy long enough for the second click and the Enter key to
    // arrive while the first request is still open. It applies to one request only.
    slow.delayMs = 400;
    slow.times = 1;
    server.addFault(QStringLiteral("/api/auth/login"), slow);
    open(QSize(1440, 900));
    type("login-username", QStringLiteral("dave"));
    type("login-password", QStringLiteral("secret1"));
    click("login-submit");
    ASSERT_TRUE(busy());
    click("login-submit");
    QTest::keyClick(field("login-password"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return atHome(); }));
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/auth/login")), 1);
}

TEST_F(LoginPageTest, TheGuestCardEntersAsGuestAndGoesHome)
{
    open(QSize(390, 844));
    click("login-guest-card");
    ASSERT_TRUE(waitUntil([this] { return atHome() && state().guest; }));
    EXPECT_TRUE(state().loggedIn);
    EXPECT_EQ(state().name, QStringLiteral("游客"));
    // Without a path this counts requests of every kind, so guest entry is shown to need no server
    // at all.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(LoginPageTest, AfterAForcedSignOutThePageSaysSoWithTheNameFilledIn)
{
    // The account is signed in and forced out before the page exists. The page must therefore read
    // the expired state when it is built, as no change of state will come to tell it.
    start();
    server.createAccount(QStringLiteral("erin"), QStringLiteral("secret1"));
    // login() gives back std::nullopt when there is no error to report.
    ASSERT_EQ(await(auth().login(QStringLiteral("erin"), QStringLiteral("secret1"))), std::nullopt);
    await(auth().forceLogout());
    ASSERT_TRUE(state().expired);

    open(QSize(1440, 900));
    ASSERT_TRUE(waitUntil([this] { return !message().isEmpty(); }));
    EXPECT_EQ(message(), QStringLiteral("登录已过期，请重新登录"));
    EXPECT_EQ(field("login-username")->text(), QStringLiteral("erin"));
    EXPECT_TRUE(field("login-password")->text().isEmpty());
    waitPanesIn();
    testsupport::saveScreenshot(root.get(), QStringLiteral("login_wide_light_expired"));
}

TEST_F(LoginPageTest, ForgotPasswordOpensItsDialogWhichClosesItself)
{
    open(QSize(1440, 900));
    click("login-forgot");
    settle();
    auto *content = root->findChild<QWidget *>(QStringLiteral("forgot-password-content"));
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(nav->hasModal());
    testsupport::saveScreenshot(root.get(), QStringLiteral("login_wide_light_forgot_password"));
    click("forgot-password-ok");
    // The button only starts the closing, and the modal may stay for a while after the click, so
    // its end is waited for. The sign-in page must then still be the current one.
    EXPECT_TRUE(waitUntil([this] { return !nav->hasModal(); }, 2000));
    EXPECT_NE(page(), nullptr);
}

TEST_F(LoginPageTest, TheVisibilityToggleShowsAndHidesThePassword)
{
    open(QSize(390, 844));
    auto *password = root->findChild<login::DemoField *>(QStringLiteral("login-password"));
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->edit()->echoMode(), QLineEdit::Password);
    QTest::mouseClick(password->toggle(), Qt::LeftButton);
    EXPECT_EQ(password->edit()->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(page()->formState().passwordHidden);
    // Each field has a hidden flag of its own: showing the password must leave the confirmation
    // hidden.
    EXPECT_TRUE(page()->formState().confirmHidden);
    QTest::mouseClick(password->toggle(), Qt::LeftButton);
    EXPECT_EQ(password->edit()->echoMode(), QLineEdit::Password);
}

TEST_F(LoginPageTest, ScreensWideAndNarrowInLightAndDark)
{
    struct Case
    {
        QSize size;
        AppThemeMode mode;
        const char *name;
    };
    const Case cases[] = {
        {{1440, 900}, AppThemeMode::light, "login_wide_light"},
        {{1440, 900}, AppThemeMode::dark, "login_wide_dark"},
        {{390, 844}, AppThemeMode::light, "login_narrow_light"},
        {{390, 844}, AppThemeMode::dark, "login_narrow_dark"},
        {{1000, 600}, AppThemeMode::light, "login_wide_compact_light"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root.reset();
        open(c.size, c.mode);
        type("login-username", QStringLiteral("林晓"));
        type("login-password", QStringLiteral("secret1"));
        // Without the focus there is no blinking caret, which would make the picture depend on the
        // moment it was taken.
        field("login-password")->clearFocus();
        waitPanesIn();
        EXPECT_FALSE(testsupport::saveScreenshot(root.get(), QString::fromLatin1(c.name)).isEmpty());
    }
    // The register form, narrow and dark.
    auto *tabs = root->findChild<QWidget *>(QStringLiteral("login-tabs"));
    // The root is still that of the loop's last case, 1000 by 600 in light, and the file name
    // below follows from that.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(tabs->sizeHint().width() - 20, tabs->height() / 2));
    waitUntil([this] { return page()->form()->confirmReveal() == 1.0; }, 1500);
    settle();
    testsupport::saveScreenshot(root.get(), QStringLiteral("login_wide_compact_light_register"));
}
