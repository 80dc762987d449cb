// The account state against the loopback server, in a root scope of its own: restore at start,
// sign-in and registration, guest entry, sign-out, the forced sign-out of a 401, account deletion
// with its local wipe, phone binding and the profile kept in the preferences.
#include "core/network/server_config.h"
#include "platform/async/clock.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/plugins/testing/memory_secure_store.h"
#include "providers/auth_providers.h"
#include "support/await_task.h"
#include "support/loopback_server.h"
#include "support/task_probe.h"

#include <gtest/gtest.h>

using testsupport::await;

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// AuthState and not in the anonymous one below, where a failed comparison would no longer use it.
// An unset token or phone prints as "-".
void PrintTo(const AuthState &s, std::ostream *os)
{
    *os << "{loggedIn " << s.loggedIn << ", guest " << s.guest << ", name " << s.name.toStdString() << ", org "
        << s.org.toStdString() << ", role " << s.role.toStdString() << ", avatar " << s.avatar.toStdString()
        << ", userId " << s.userId << ", token " << s.token.value_or(QStringLiteral("-")).toStdString() << ", phone "
        << s.phone.value_or(QStringLiteral("-")).toStdString() << ", expired " << s.expired << "}";
}
using testsupport::LoopbackServer;
using testsupport::ServerFault;

namespace {

// The same key names the token in the secure store and, for a legacy login, in the preferences, so
// a test that asks where the token lies has to look in both.
const QString kToken = QStringLiteral("auth_token");
const QString kUserJson = QStringLiteral("auth_user_json");
const QString kGuest = QStringLiteral("auth_guest");
const QString kName = QStringLiteral("auth_name");

// A credential store that answers only on a later turn of the event loop, as a keychain does.
class SlowSecureStore final : public plugins::SecureStore
{
public:
    QMap<QString, QString> entries;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // The lookup comes after the suspension and sees the entries as they are when the timer
        // fires. The key is taken by value, since a reference could dangle by then.
        co_await async::delay(1);
        auto it = entries.constFind(key);
        if (it == entries.cend())
            co_return std::nullopt;
        co_return *it;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        entries.remove(key);
        co_return;
    }
};

// The member order counts, because destruction runs backwards: the scope goes first, while the
// stores it points at and the server still exist, and the origin goes before the server whose
// address it was built from.
struct AuthControllerTest : ::testing::Test
{
    LoopbackServer server;
    ScopedServerBaseUrlForTesting origin {server.baseUrl()};
    plugins::MemoryPreferencesStore prefs;
    plugins::MemorySecureStore secure;
    // A test that needs another store points this at it before start(), which reads the pointer
    // when it builds the overrides.
    plugins::SecureStore *secureStore = &secure;
    int wipes = 0;
    std::optional<AuthState> stateAtWipe;
    std::unique_ptr<state::ProviderContainer> scope;

    // The start-up: a root scope over the device's stores, the token read before the first screen.
    void start(bool loadFirst = true)
    {
        // The assignment destroys the old container only after the new one is built. Tests that
        // restart call scope.reset() first, so that two scopes do not share the stores.
        scope = std::make_unique<state::ProviderContainer>(std::vector<state::Override> {
            prefsProvider.overrideWithValue(&prefs),
            secureStoreProvider.overrideWithValue(secureStore),
            localDataWipeProvider.overrideWithValue(LocalDataWipe([this] { return recordWipe(); })),
        });
        if (loadFirst)
            await(scope->read(tokenStoreProvider)->load());
    }
    QCoro::Task<> recordWipe()
    {
        // This runs inside deleteAccount(), so the state read here shows how far the controller
        // had got when it asked for the wipe.
        ++wipes;
        stateAtWipe = scope->read(authStateProvider);
        co_return;
    }

    AuthState current() { return scope->read(authStateProvider); }
    // The reference belongs to the current scope, so fetch it again after a restart.
    AuthController &auth() { return scope->read(authStateProvider.notifier()); }

    void signIn(const QString &username = QStringLiteral("alice"))
    {
        server.createAccount(username, QStringLiteral("secret1"), QStringLiteral("13900000000"));
        ASSERT_EQ(await(auth().login(username, QStringLiteral("secret1"))), std::nullopt);
    }
};

} // namespace

TEST_F(AuthControllerTest, RestoresTheLoginFromTheDevice)
{
    struct Case
    {
        const char *what;
        QMap<QString, QVariant> prefs;
        // Unset leaves the key out of the secure store, while an empty string is stored as an
        // entry. Both have to end signed out.
        std::optional<QString> storedToken;
        AuthState expected;
    };
    AuthState guest;
    guest.loggedIn = guest.guest = true;
    guest.name = QStringLiteral("游客");
    AuthState plainUser;
    plainUser.loggedIn = true;
    plainUser.name = QStringLiteral("用户");
    plainUser.token = QStringLiteral("t-1");
    AuthState cached = plainUser;
    cached.name = QStringLiteral("alice");
    cached.userId = 7;
    cached.phone = QStringLiteral("13800000000");
    AuthState profiled = cached;
    profiled.name = QStringLiteral("王敏");
    profiled.org = QStringLiteral("办公室");
    profiled.role = QStringLiteral("科员");
    profiled.avatar = QStringLiteral("/9j/AAA");
    AuthState named = plainUser;
    named.name = QStringLiteral("bob");
    const QString aliceJson = QStringLiteral(R"({"id":7,"username":"alice","phone":"13800000000"})");
    // The name is stored with blanks around it and expected without them, so restoring has to
    // trim.
    const QMap<QString, QVariant> profile = {{QStringLiteral("profile.name.v1"), QStringLiteral(" 王敏 ")},
        {QStringLiteral("profile.org.v1"), QStringLiteral("办公室")},
        {QStringLiteral("profile.role.v1"), QStringLiteral("科员")},
        {QStringLiteral("profile.avatar.v1"), QStringLiteral("/9j/AAA")}};
    AuthState profiledGuest = guest;
    profiledGuest.name = profiled.name;
    profiledGuest.org = profiled.org;
    profiledGuest.role = profiled.role;
    profiledGuest.avatar = profiled.avatar;

    QMap<QString, QVariant> withUser = {{kUserJson, aliceJson}};
    QMap<QString, QVariant> withUserAndProfile = profile;
    withUserAndProfile.insert(kUserJson, aliceJson);
    QMap<QString, QVariant> guestWithProfile = profile;
    guestWithProfile.insert(kGuest, true);

    // The rows fix what wins: the guest flag over a token, the profile name over the cached
    // username, and "用户" when no name is found. In the unreadable record the id is the text "7"
    // and not a number, so the whole record is dropped: its username "x" is ignored, the stored
    // "bob" is shown and userId keeps its default.
    const Case cases[] = {
        {"nothing stored", {}, std::nullopt, AuthState::signedOut()},
        {"a name but no token", {{kName, QStringLiteral("bob")}}, std::nullopt, AuthState::signedOut()},
        {"an empty token", {}, QString(), AuthState::signedOut()},
        {"guest wins over a token", {{kGuest, true}}, QStringLiteral("t-1"), guest},
        {"guest with a profile", guestWithProfile, std::nullopt, profiledGuest},
        {"a token alone", {}, QStringLiteral("t-1"), plainUser},
        {"a token and the cached user", withUser, QStringLiteral("t-1"), cached},
        {"the profile over the cached user", withUserAndProfile, QStringLiteral("t-1"), profiled},
        {"the stored name", {{kName, QStringLiteral("bob")}}, QStringLiteral("t-1"), named},
        {"an unreadable user record",
            {{kUserJson, QStringLiteral(R"({"id":"7","username":"x"})")}, {kName, QStringLiteral("bob")}},
            QStringLiteral("t-1"), named},
        {"a user record that is no object", {{kUserJson, QStringLiteral("[1]")}}, QStringLiteral("t-1"), plainUser},
    };
    for (const auto &c : cases) {
        // The store is changed in place, so its address stays the one start() passes on, and at a
        // moment when no scope exists that could have read the old contents.
        prefs = plugins::MemoryPreferencesStore(c.prefs);
        secure.entries.clear();
        if (c.storedToken)
            secure.entries.insert(kToken, *c.storedToken);
        start();
        EXPECT_EQ(current(), c.expected) << c.what;
        scope.reset();
    }
}

TEST_F(AuthControllerTest, AStateBuiltBeforeTheTokenIsReadIsRestoredOnceItIs)
{
    SlowSecureStore slow;
    slow.entries.insert(kToken, QStringLiteral("t-9"));
    secureStore = &slow;
    prefs = plugins::MemoryPreferencesStore({{kUserJson, QStringLiteral(R"({"id":9,"username":"carol"})")}});
    start(false);
    // This read builds the state. The slow store needs a turn of the event loop that has not come
    // yet, so no token is known.
    EXPECT_FALSE(current().loggedIn);
    // Nothing in the test touches the state again: waiting runs the event loop, the stored token
    // arrives and the login is restored from it and the cached user.
    ASSERT_TRUE(testsupport::waitUntil([&] { return current().loggedIn; }));
    EXPECT_EQ(current().name, QStringLiteral("carol"));
    EXPECT_EQ(current().token, QStringLiteral("t-9"));
}

TEST_F(AuthControllerTest, ALegacyPreferenceTokenIsRestoredAndMovedOutOfThePreferences)
{
    // The secure store is empty, so "old-1" can come from the preferences alone. After loading it
    // has to lie in one place, the secure store, as the last two checks confirm.
    prefs = plugins::MemoryPreferencesStore({{kToken, QStringLiteral("old-1")}, {kName, QStringLiteral("dave")}});
    start();
    EXPECT_TRUE(current().loggedIn);
    EXPECT_EQ(current().name, QStringLiteral("dave"));
    EXPECT_EQ(current().token, QStringLiteral("old-1"));
    EXPECT_FALSE(prefs.containsKey(kToken));
    EXPECT_EQ(secure.entries.value(kToken), QStringLiteral("old-1"));
}

TEST_F(AuthControllerTest, SignInStoresTheTokenSecurelyAndSignOutForgetsIt)
{
    prefs = plugins::MemoryPreferencesStore({{QStringLiteral("profile.org.v1"), QStringLiteral("办公室")},
        {QStringLiteral("profile.name.v1"), QStringLiteral("王敏")},
        {QStringLiteral("profile.avatar.v1"), QStringLiteral("/9j/AAA")}});
    start();
    signIn();
    // A copy, because its token is compared again after the scope it came from is gone.
    const AuthState s = current();
    EXPECT_TRUE(s.loggedIn);
    EXPECT_FALSE(s.guest);
    // The username and no avatar until the next start or profile change.
    EXPECT_EQ(s.name, QStringLiteral("alice"));
    EXPECT_EQ(s.avatar, QString());
    EXPECT_EQ(s.org, QStringLiteral("办公室"));
    EXPECT_EQ(s.userId, server.userIdOf(QStringLiteral("alice")));
    EXPECT_EQ(s.phone, QStringLiteral("13900000000"));
    ASSERT_TRUE(s.token);
    EXPECT_EQ(secure.entries.value(kToken), *s.token);
    EXPECT_FALSE(prefs.containsKey(kToken));
    EXPECT_EQ(prefs.getString(kName), QStringLiteral("alice"));
    EXPECT_EQ(prefs.getBool(kGuest), false);
    EXPECT_EQ(prefs.getString(kUserJson),
        QStringLiteral(R"({"id":%1,"username":"alice","phone":"13900000000"})").arg(s.userId));

    // From the next request on, the token travels.
    await(scope->read(httpClientProvider)->get(QStringLiteral("/api/data")));
    EXPECT_EQ(server.lastRequest()->header("Authorization"), "Bearer " + s.token->toUtf8());

    // A later start restores it.
    scope.reset();
    start();
    EXPECT_TRUE(current().loggedIn);
    EXPECT_EQ(current().token, s.token);
    // The name changes over the restart: sign-in showed "alice", while restoring puts the profile
    // name above the cached username.
    EXPECT_EQ(current().name, QStringLiteral("王敏"));

    await(auth().logout());
    EXPECT_EQ(current(), AuthState::signedOut());
    EXPECT_TRUE(secure.entries.isEmpty());
    for (const QString &k : {kName, kGuest, kUserJson})
        EXPECT_FALSE(prefs.containsKey(k)) << k.toStdString();
    EXPECT_EQ(prefs.getString(QStringLiteral("profile.name.v1")), QStringLiteral("王敏"));
    // The check after this reads the last request the server saw, so this one has to go out and be
    // refused there, not be stopped on the device.
    EXPECT_THROW(await(scope->read(httpClientProvider)->get(QStringLiteral("/api/data"))), HttpFailure);
    EXPECT_FALSE(server.lastRequest()->hasHeader("Authorization"));
}

TEST_F(AuthControllerTest, ARefusedSignInOrRegistrationChangesNothing)
{
    start();
    server.createAccount(QStringLiteral("alice"), QStringLiteral("secret1"));
    EXPECT_EQ(
        await(auth().login(QStringLiteral("alice"), QStringLiteral("wrong"))), QStringLiteral("用户名或密码错误"));
    EXPECT_EQ(await(auth().registerAccount(QStringLiteral("alice"), QStringLiteral("secret1"))),
        QStringLiteral("用户名已存在"));
    // Taken after the two refusals that did reach the server. The three calls below must not add
    // to it.
    const int sent = server.requestCount();
    // Input checks answer locally.
    EXPECT_EQ(await(auth().login(QStringLiteral(" \u3000"), QStringLiteral("x"))), QStringLiteral("请输入用户名"));
    // The values miss their rule by one: "12345" has 5 characters where 6 are needed, and the
    // phone number below has 10 digits where 11 are needed. The username above is a space and
    // U+3000, and both count as blank.
    EXPECT_EQ(
        await(auth().registerAccount(QStringLiteral("bob"), QStringLiteral("12345"))), QStringLiteral("密码至少 6 位"));
    EXPECT_EQ(
        await(auth().setPhone(QStringLiteral("1380000000"))), QStringLiteral("手机号格式不正确（1 开头 11 位数字）"));
    EXPECT_EQ(server.requestCount(), sent);
    // The 401 of the failed sign-in raised the signal, and nobody was signed in to end.
    testsupport::waitUntil([] { return false; }, 20);
    EXPECT_EQ(current(), AuthState::signedOut());
    EXPECT_TRUE(prefs.keys().isEmpty());

    // Registration signs in at once, without a login() call, and the trimmed name is what both the
    // state and the server hold.
    EXPECT_EQ(await(auth().registerAccount(QStringLiteral(" bob "), QStringLiteral("secret1"))), std::nullopt);
    EXPECT_EQ(current().name, QStringLiteral("bob"));
    EXPECT_TRUE(server.hasAccount(QStringLiteral("bob")));
}

TEST_F(AuthControllerTest, GuestEntryClearsTheLoginAndKeepsTheProfile)
{
    prefs = plugins::MemoryPreferencesStore({{QStringLiteral("profile.role.v1"), QStringLiteral(" 科员 ")},
        {QStringLiteral("profile.avatar.v1"), QStringLiteral("/9j/AAA")}});
    start();
    signIn();
    await(auth().enterAsGuest());
    // The preferences may still be in the middle of their clean-up when enterAsGuest() returns, so
    // the checks below wait for it.
    testsupport::waitUntil([&] { return !prefs.containsKey(kName); });
    AuthState expected;
    expected.loggedIn = expected.guest = true;
    expected.name = QStringLiteral("游客");
    // The expected avatar stays empty although one is stored: entering as a guest takes over the
    // role, trimmed, but not the picture. A restart as a guest does show it, as the restore table
    // has it.
    expected.role = QStringLiteral("科员");
    EXPECT_EQ(current(), expected);
    EXPECT_TRUE(secure.entries.isEmpty());
    EXPECT_EQ(prefs.getBool(kGuest), true);
    EXPECT_FALSE(prefs.containsKey(kName));
    EXPECT_FALSE(prefs.containsKey(kUserJson));
    // Empty parts leave no separator behind: without an org the line is the role and the guest
    // label alone.
    EXPECT_EQ(current().subtitle(), QStringLiteral("科员 · 游客"));

    // A guest who signs in is a user again.
    EXPECT_EQ(await(auth().login(QStringLiteral("alice"), QStringLiteral("secret1"))), std::nullopt);
    EXPECT_FALSE(current().guest);
    EXPECT_EQ(prefs.getBool(kGuest), false);
}

TEST_F(AuthControllerTest, A401OnAnyRequestSignsOutAUserKeepingTheName)
{
    struct Case
    {
        const char *what;
        // The lambdas are coroutines without captures and get the fixture as a parameter.
        // Parameters are copied into the coroutine frame, while captures live in the lambda object
        // and could be gone after a suspension.
        std::function<QCoro::Task<bool>(AuthControllerTest *)> request; // true when it failed
    };
    const Case cases[] = {
        {"a pull",
            [](AuthControllerTest *t) -> QCoro::Task<bool> {
                std::shared_ptr<HttpClient> client = t->scope->read(httpClientProvider);
                const QString path = QStringLiteral("/api/data");
                try {
                    co_await client->get(path);
                } catch (const HttpFailure &f) {
                    // Another status gives false, so the row fails instead of passing for the
                    // wrong reason.
                    co_return f.status() == 401;
                }
                co_return false;
            }},
        {"the agent keys",
            [](AuthControllerTest *t) -> QCoro::Task<bool> {
                std::shared_ptr<AgentKeyService> keys = t->scope->read(agentKeyServiceProvider);
                auto listing = keys->list();
                const auto answer = co_await listing;
                // list() reports a failure in its result and does not throw, so the row recognises
                // the 401 by its message.
                co_return answer.error == QStringLiteral("用户名或密码错误");
            }},
        {"a phone binding",
            [](AuthControllerTest *t) -> QCoro::Task<bool> {
                const QString phone = QStringLiteral("13800000000");
                auto binding = t->auth().setPhone(phone);
                const auto message = co_await binding;
                co_return message == QStringLiteral("用户名或密码错误");
            }},
    };
    for (const auto &c : cases) {
        prefs = plugins::MemoryPreferencesStore({{QStringLiteral("profile.name.v1"), QStringLiteral("王敏")}});
        start();
        // One server serves all the rows, so each needs an account of its own: "a pull" signs in
        // as "a-pull", "the agent keys" as "the-agent-keys".
        signIn(QString::fromLatin1(c.what).replace(u' ', u'-'));
        // The shown name is what the sign-in page keeps: the profile name after a restart.
        scope.reset();
        start();
        ASSERT_EQ(current().name, QStringLiteral("王敏"));
        // The token is refused by the server from here on, but the device still holds and sends
        // it, which is what turns the next request into a 401.
        server.rejectToken(*current().token);

        EXPECT_TRUE(await(c.request(this))) << c.what << ": the failure still reaches the caller";
        // The caller can have its answer before the forced sign-out is done, so the state is
        // waited for separately.
        ASSERT_TRUE(testsupport::waitUntil([&] { return current().expired; })) << c.what;
        AuthState expected;
        expected.name = QStringLiteral("王敏");
        expected.expired = true;
        EXPECT_EQ(current(), expected) << c.what;
        // Sign-in had stored the username, such as "a-pull", under this key; the shown name
        // replaces it. The write may come after the state change, hence the wait.
        ASSERT_TRUE(testsupport::waitUntil([&] { return prefs.getString(kName) == QStringLiteral("王敏"); }));
        EXPECT_TRUE(secure.entries.isEmpty()) << c.what;
        EXPECT_FALSE(prefs.containsKey(kUserJson));
        EXPECT_FALSE(prefs.containsKey(kGuest));
        // token() answers without an await, so an emptied secure store does not prove that the
        // token store has forgotten the token as well.
        EXPECT_FALSE(scope->read(tokenStoreProvider)->token());
        scope.reset();
    }
}

TEST_F(AuthControllerTest, A401ChangesNothingForAGuestOrWhenSignedOut)
{
    start();
    server.createAccount(QStringLiteral("alice"), QStringLiteral("secret1"));
    await(auth().enterAsGuest());
    const AuthState guest = current();
    const auto prefsBefore = prefs.keys();
    int seen = 0;
    // Counting notifications also catches a change that was made and then undone, which comparing
    // the states at the end would miss.
    auto sub = scope->listen(authStateProvider, [&](const AuthState &) { ++seen; });

    EXPECT_EQ(
        await(auth().login(QStringLiteral("alice"), QStringLiteral("wrong"))), QStringLiteral("用户名或密码错误"));
    server.failWith(QStringLiteral("/api/data"), 401);
    EXPECT_THROW(await(scope->read(httpClientProvider)->get(QStringLiteral("/api/data"))), HttpFailure);
    // The condition never holds, so this just runs the event loop for its time limit and gives a
    // late reaction to the 401 the chance to show.
    testsupport::waitUntil([] { return false; }, 30);
    EXPECT_EQ(current(), guest);
    EXPECT_EQ(prefs.keys(), prefsBefore);
    EXPECT_EQ(seen, 0);

    await(auth().logout());
    EXPECT_THROW(await(scope->read(httpClientProvider)->get(QStringLiteral("/api/data"))), HttpFailure);
    testsupport::waitUntil([] { return false; }, 30);
    EXPECT_EQ(current(), AuthState::signedOut());
}

TEST_F(AuthControllerTest, AccountDeletionWipesTheDeviceOnlyWhenTheServerAgrees)
{
    prefs = plugins::MemoryPreferencesStore({{QStringLiteral("profile.name.v1"), QStringLiteral("王敏")},
        {QStringLiteral("theme_mode"), QStringLiteral("dark")}});
    start();
    signIn();
    const AuthState signedIn = current();

    // The final 1 limits the failure to one request: the first deletion gets the 500, the second
    // reaches the server's normal answer.
    server.failWith(QStringLiteral("/api/account/delete"), 500, QStringLiteral("稍后再试"), 1);
    EXPECT_EQ(await(auth().deleteAccount()), QStringLiteral("稍后再试"));
    EXPECT_EQ(current(), signedIn);
    // A wipe made before the server agreed would lose the local data of an account that still
    // exists.
    EXPECT_EQ(wipes, 0);
    EXPECT_FALSE(secure.entries.isEmpty());
    EXPECT_TRUE(prefs.containsKey(kUserJson));

    EXPECT_EQ(await(auth().deleteAccount()), std::nullopt);
    EXPECT_FALSE(server.hasAccount(QStringLiteral("alice")));
    EXPECT_EQ(wipes, 1);
    ASSERT_TRUE(stateAtWipe);
    EXPECT_EQ(*stateAtWipe, AuthState::signedOut()) << "the signed-in state is left before the data goes";
    EXPECT_EQ(current(), AuthState::signedOut());
    EXPECT_TRUE(secure.entries.isEmpty());
    for (const QString &k : {kName, kGuest, kUserJson})
        EXPECT_FALSE(prefs.containsKey(k)) << k.toStdString();
    // The wipe in this fixture only records its call, so whatever is missing from the preferences
    // was removed by the controller itself: its login keys, but neither profile nor theme.
    EXPECT_EQ(prefs.getString(QStringLiteral("profile.name.v1")), QStringLiteral("王敏"));
    EXPECT_EQ(prefs.getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
}

TEST_F(AuthControllerTest, WithoutALocalWipeTheAccountIsNotDeleted)
{
    // Built by hand because start() always supplies a wipe. Here localDataWipeProvider keeps its
    // default, and using that throws.
    scope = std::make_unique<state::ProviderContainer>(std::vector<state::Override> {
        prefsProvider.overrideWithValue(&prefs), secureStoreProvider.overrideWithValue(secureStore)});
    signIn();
    const int sent = server.requestCount();
    EXPECT_THROW(await(auth().deleteAccount()), state::UnimplementedError);
    // The unchanged count shows that the wipe is looked up before the request goes out. The other
    // way round, the account would be gone on the server with its data still on the device.
    EXPECT_EQ(server.requestCount(), sent);
    EXPECT_TRUE(server.hasAccount(QStringLiteral("alice")));
    EXPECT_TRUE(current().loggedIn);
}

TEST_F(AuthControllerTest, PhoneBindingUpdatesTheCachedUserAndTheState)
{
    start();
    signIn();
    const qint64 id = current().userId;
    // Trimming comes before the format check, or the blanks would make this number fail it.
    EXPECT_EQ(await(auth().setPhone(QStringLiteral(" 13700000000 "))), std::nullopt);
    EXPECT_EQ(current().phone, QStringLiteral("13700000000"));
    EXPECT_EQ(
        prefs.getString(kUserJson), QStringLiteral(R"({"id":%1,"username":"alice","phone":"13700000000"})").arg(id));

    // Without a cached user record only the state changes.
    await(prefs.remove(kUserJson));
    EXPECT_EQ(await(auth().setPhone(QStringLiteral("13600000000"))), std::nullopt);
    EXPECT_EQ(current().phone, QStringLiteral("13600000000"));
    EXPECT_FALSE(prefs.containsKey(kUserJson));

    // A password change leaves the state as it is.
    const AuthState before = current();
    EXPECT_EQ(await(auth().changePassword(QStringLiteral("secret1"), QStringLiteral("secret2"))), std::nullopt);
    EXPECT_EQ(server.passwordOf(QStringLiteral("alice")), QStringLiteral("secret2"));
    EXPECT_EQ(current(), before);
}

TEST_F(AuthControllerTest, ProfileUpdatesAreKeptOnTheDeviceAndSynchronisedOnlyForAUser)
{
    async::ManualClock clock(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000));
    async::ScopedClock useClock(&clock);
    start();
    await(auth().enterAsGuest());
    ProfileResume resume;
    resume.bio = QStringLiteral("十年办公室工作");
    // An unset result means there is nothing to synchronise, though the values are stored on the
    // device. For a signed-in user the same call returns the profile.
    EXPECT_EQ(await(auth().updateFullProfile(
                  QStringLiteral(" 王敏 "), QStringLiteral(" 办公室 "), QStringLiteral("科员"), resume)),
        std::nullopt);
    EXPECT_EQ(prefs.getString(QStringLiteral("profile.name.v1")), QStringLiteral("王敏"));
    EXPECT_EQ(prefs.getString(QStringLiteral("profile.org.v1")), QStringLiteral("办公室"));
    EXPECT_EQ(prefs.getString(QStringLiteral("profile.resume.v1")), resume.encode());
    EXPECT_EQ(prefs.getInt(QStringLiteral("profile.updatedAt.v1")), 1'700'000'000'000);
    EXPECT_EQ(current().name, QStringLiteral("王敏"));
    EXPECT_EQ(current().subtitle(), QStringLiteral("办公室 · 科员 · 游客"));

    signIn();
    clock.advance(5000);
    // The result is the whole profile from the preferences, not just the avatar: its name is "王敏"
    // from the guest's edit, although sign-in set the shown name to "alice". Its time is the
    // clock's start plus 5000 ms.
    const auto kv = await(auth().updateAvatar(QStringLiteral("/9j/BBB")));
    ASSERT_TRUE(kv);
    EXPECT_EQ(kv->name, QStringLiteral("王敏"));
    EXPECT_EQ(kv->org, QStringLiteral("办公室"));
    EXPECT_EQ(kv->avatar, QStringLiteral("/9j/BBB"));
    EXPECT_EQ(kv->resume, resume);
    EXPECT_EQ(kv->updatedAt, 1'700'000'005'000);
    EXPECT_EQ(current().avatar, QStringLiteral("/9j/BBB"));

    // An empty résumé removes the stored one; blank names fall back to the shown name.
    const auto cleared = await(auth().updateFullProfile(QStringLiteral("  "), QString(), QString(), ProfileResume()));
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("profile.resume.v1")));
    EXPECT_EQ(cleared->name, QStringLiteral("alice"));
    // With org and role blank only the fixed label is left: "负责人" for a signed-in user, where a
    // guest has "游客".
    EXPECT_EQ(current().subtitle(), QStringLiteral("负责人"));
}

TEST_F(AuthControllerTest, ACloudProfileIsTakenOnlyWhenNewer)
{
    prefs = plugins::MemoryPreferencesStore({{QStringLiteral("profile.name.v1"), QStringLiteral("王敏")},
        {QStringLiteral("profile.avatar.v1"), QStringLiteral("/9j/LOCAL")},
        {QStringLiteral("profile.updatedAt.v1"), qint64(1000)}});
    start();
    UserProfileKv cloud;
    cloud.name = QStringLiteral("王敏敏");
    cloud.org = QStringLiteral("综合科");
    cloud.role = QStringLiteral("科长");
    // The border case: 1000 is not newer than the local 1000, so the local name, org and role have
    // to stand.
    cloud.updatedAt = 1000;
    ProfileResume resume;
    resume.email = QStringLiteral("wm@example.cn");
    cloud.resume = resume;

    // Nothing happens for anybody but a signed-in user.
    await(auth().applyCloudProfile(cloud));
    // The preferences hold no résumé, and the same call fills that gap once somebody is signed in,
    // so its absence shows that this one was ignored.
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("profile.resume.v1")));

    signIn();
    // As new as the local one: only the missing résumé is filled in.
    const AuthState before = current();
    await(auth().applyCloudProfile(cloud));
    EXPECT_EQ(prefs.getString(QStringLiteral("profile.name.v1")), QStringLiteral("王敏"));
    EXPECT_EQ(prefs.getString(QStringLiteral("profile.resume.v1")), resume.encode());
    EXPECT_EQ(prefs.getInt(QStringLiteral("profile.updatedAt.v1")), 1000);
    EXPECT_EQ(current(), before);

    // Newer: taken, except an empty avatar, which leaves the local one.
    cloud.updatedAt = 2000;
    // A résumé that is present but empty counts as a deletion and removes the local one, unlike an
    // empty avatar.
    cloud.resume = ProfileResume();
    await(auth().applyCloudProfile(cloud));
    EXPECT_EQ(prefs.getString(QStringLiteral("profile.name.v1")), QStringLiteral("王敏敏"));
    EXPECT_EQ(prefs.getString(QStringLiteral("profile.avatar.v1")), QStringLiteral("/9j/LOCAL"));
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("profile.resume.v1")));
    EXPECT_EQ(prefs.getInt(QStringLiteral("profile.updatedAt.v1")), 2000);
    // Sign-in had left the shown name at "alice" and the avatar empty; taking the cloud profile
    // brings both in line with the preferences.
    EXPECT_EQ(current().name, QStringLiteral("王敏敏"));
    EXPECT_EQ(current().org, QStringLiteral("综合科"));
    EXPECT_EQ(current().avatar, QStringLiteral("/9j/LOCAL"));
    EXPECT_EQ(current().subtitle(), QStringLiteral("综合科 · 科长 · 负责人"));

    // The time comes from the argument, 3000, and not from the stored 2000. The removed résumé
    // comes back unset, not as an empty one.
    const UserProfileKv kv = auth().profileKvFromPrefs(&prefs, 3000);
    EXPECT_EQ(kv.name, QStringLiteral("王敏敏"));
    EXPECT_EQ(kv.avatar, QStringLiteral("/9j/LOCAL"));
    EXPECT_FALSE(kv.resume);
    EXPECT_EQ(kv.updatedAt, 3000);
}
