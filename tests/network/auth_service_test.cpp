/*
 * Runs sign-in, registration, password change, phone and account deletion through AuthService
 * against a local test server. Input is checked first, and a refused one leaves the request count
 * at zero; the rest goes out through the fixture's client, and the reply is read into a user with
 * a token or into an error text. Planted faults supply replies that a test needs in an exact form.
 * The fixture counts the expired-login signal raised by a 401. The last two tests need no server
 * and cover the phone rule and the JSON form of a user.
 */
#include "core/auth/auth_service.h"
#include "network_fixture.h"

using testsupport::ServerFault;

namespace {
struct AuthServiceTest : NetworkFixture
{
    AuthService auth {&client};
};
} // namespace

TEST_F(AuthServiceTest, InputChecksAnswerWithoutSendingAnything)
{
    // Brings calls with different results to one type: login and registration give an AuthResult,
    // from which only the error is taken, while the others already return an optional message.
    struct Case
    {
        std::function<QCoro::Task<std::optional<QString>>()> call;
        QString message;
    } cases[] = {
        {[&]() -> QCoro::Task<std::optional<QString>> {
             co_return (co_await auth.login(QStringLiteral("  "), QStringLiteral("x"))).error;
         },
            QStringLiteral("请输入用户名")},
        {[&]() -> QCoro::Task<std::optional<QString>> {
             // A byte-order mark and an ideographic space must count as blank too.
             // QString::trimmed() alone would leave the byte-order mark, because Qt does not class
             // it as a space.
             co_return (co_await auth.login(QStringLiteral("\uFEFF\u3000"), QStringLiteral("x"))).error;
         },
            QStringLiteral("请输入用户名")},
        {[&]() -> QCoro::Task<std::optional<QString>> {
             co_return (co_await auth.login(QStringLiteral("alice"), QString())).error;
         },
            QStringLiteral("请输入密码")},
        {[&]() -> QCoro::Task<std::optional<QString>> {
             co_return (co_await auth.registerAccount(QStringLiteral(" "), QStringLiteral("secret1"))).error;
         },
            QStringLiteral("请输入用户名")},
        {[&]() -> QCoro::Task<std::optional<QString>> {
             co_return (co_await auth.registerAccount(QStringLiteral("bob"), QStringLiteral("12345"))).error;
         },
            QStringLiteral("密码至少 6 位")},
        {[&] { return auth.changePassword(QString(), QStringLiteral("secret2")); }, QStringLiteral("请输入旧密码")},
        {[&] { return auth.changePassword(QStringLiteral("old"), QStringLiteral("12345")); },
            QStringLiteral("新密码至少 6 位")},
        {[&] { return auth.setPhone(QStringLiteral("23800000000")); },
            QStringLiteral("手机号格式不正确（1 开头 11 位数字）")},
        {[&] { return auth.setPhone(QStringLiteral("1380000000")); },
            QStringLiteral("手机号格式不正确（1 开头 11 位数字）")},
        {[&] { return auth.setPhone(QStringLiteral("138000000001")); },
            QStringLiteral("手机号格式不正确（1 开头 11 位数字）")},
        {[&] { return auth.setPhone(QStringLiteral("1380000000a")); },
            QStringLiteral("手机号格式不正确（1 开头 11 位数字）")},
    };
    // Taken by reference, so the function objects stay in the array while their tasks run. The
    // captures of a coroutine lambda live in the lambda object and not in the coroutine.
    for (auto &c : cases)
        EXPECT_EQ(run(c.call()), c.message);
    // One check after the loop covers the whole table.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(AuthServiceTest, SignInSendsTheTrimmedNameAndThePasswordAsTyped)
{
    // The password has a space on both sides, so the sign-in works only if it is sent untouched
    // while the name is trimmed.
    server.createAccount(QStringLiteral("alice"), QStringLiteral(" pw "));
    const AuthResult r = run(auth.login(QStringLiteral("  alice "), QStringLiteral(" pw ")));
    ASSERT_TRUE(r.ok()) << r.error.value_or(QString()).toStdString();
    EXPECT_EQ(server.lastRequest()->body, QByteArray(R"({"username":"alice","password":" pw "})"));
    EXPECT_EQ(r.user->username, QStringLiteral("alice"));
    EXPECT_EQ(r.user->id, server.userIdOf(QStringLiteral("alice")));
    // The account was created without a phone, which must arrive as no value and not as an empty
    // text.
    EXPECT_FALSE(r.user->phone);
    EXPECT_FALSE(r.token->isEmpty());
    // A five-character password is sent at sign-in; only new passwords need six.
    EXPECT_EQ(
        run(auth.login(QStringLiteral("alice"), QStringLiteral("12345"))).error, QStringLiteral("用户名或密码错误"));
    EXPECT_EQ(expiredCount, 1); // raised, and nobody is signed in to act on it
}

// A conflict is met in three forms: a real duplicate, a 409 with an empty text, which falls back
// to the client's own message, and a 409 whose text is passed on.
TEST_F(AuthServiceTest, RegistrationAndItsConflict)
{
    const AuthResult r = run(auth.registerAccount(QStringLiteral("bob"), QStringLiteral("secret1")));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(server.hasAccount(QStringLiteral("bob")));
    EXPECT_EQ(run(auth.registerAccount(QStringLiteral("bob"), QStringLiteral("secret1"))).error,
        QStringLiteral("用户名已存在"));
    server.failWith(QStringLiteral("/api/auth/register"), 409, QString());
    EXPECT_EQ(run(auth.registerAccount(QStringLiteral("carol"), QStringLiteral("secret1"))).error,
        QStringLiteral("用户名已存在"));
    server.clearFaults();
    server.failWith(QStringLiteral("/api/auth/register"), 409, QStringLiteral("该用户名已被占用"));
    EXPECT_EQ(run(auth.registerAccount(QStringLiteral("carol"), QStringLiteral("secret1"))).error,
        QStringLiteral("该用户名已被占用"));
}

TEST_F(AuthServiceTest, SignInRepliesAreReadStrictly)
{
    // The reply is read in two steps. "ok" must be the boolean true and the token a text,
    // otherwise the answer counts as abnormal. A user that is missing or no object still signs in
    // with id 0, and an id of 7.9 is cut to 7, but a user object with a field of the wrong type
    // fails the whole sign-in.
    struct Case
    {
        QByteArray body;
        std::optional<QString> error; // nothing: success
        qint64 id = 0;
        std::optional<QString> phone;
    } cases[] = {
        {R"({"ok":true,"token":"t1"})", std::nullopt, 0, std::nullopt},
        {R"({"ok":true,"token":"t1","user":{"id":7.9,"username":"x","phone":"13800000000"}})", std::nullopt, 7,
            QStringLiteral("13800000000")},
        {R"({"ok":true,"token":"t1","user":"alice"})", std::nullopt, 0, std::nullopt},
        {R"({"ok":true})", QStringLiteral("服务端返回异常"), 0, std::nullopt},
        {R"({"ok":true,"error":"令牌签发失败"})", QStringLiteral("令牌签发失败"), 0, std::nullopt},
        {R"({"ok":"true","token":"t1"})", QStringLiteral("服务端返回异常"), 0, std::nullopt},
        {R"({"ok":1,"token":"t1"})", QStringLiteral("服务端返回异常"), 0, std::nullopt},
        {R"({"ok":true,"token":5})", QStringLiteral("服务端返回异常"), 0, std::nullopt},
        {R"({"ok":true,"token":"t1","user":{"id":"7"}})", QStringLiteral("登录失败，请重试"), 0, std::nullopt},
        {R"({"ok":true,"token":"t1","user":{"id":7,"phone":138}})", QStringLiteral("登录失败，请重试"), 0,
            std::nullopt},
        {R"(not json)", QStringLiteral("服务端返回异常"), 0, std::nullopt},
    };
    for (const auto &c : cases) {
        server.clearFaults();
        ServerFault f;
        f.status = 200;
        f.body = c.body;
        server.addFault(QStringLiteral("/api/auth/login"), f);
        const AuthResult r = run(auth.login(QStringLiteral("alice"), QStringLiteral("pw")));
        // Both sides are optional, so for a success this line also asserts that there is no error.
        EXPECT_EQ(r.error, c.error) << c.body.constData();
        if (!c.error) {
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(*r.token, QStringLiteral("t1"));
            EXPECT_EQ(r.user->id, c.id);
            EXPECT_EQ(r.user->phone, c.phone);
        }
    }
    // The registration's fallback differs.
    server.clearFaults();
    ServerFault f;
    f.status = 200;
    f.body = QByteArray(R"({"ok":true,"token":"t1","user":{"id":"7"}})");
    server.addFault(QStringLiteral("/api/auth/register"), f);
    // The same body gives 登录失败 in the table above: the text depends on the call, not on the reply.
    EXPECT_EQ(run(auth.registerAccount(QStringLiteral("dave"), QStringLiteral("secret1"))).error,
        QStringLiteral("注册失败，请重试"));
}

TEST_F(AuthServiceTest, PasswordPhoneAndDeletionCarryTheTokenAndReadOk)
{
    signIn();
    EXPECT_EQ(
        run(auth.changePassword(QStringLiteral("wrong"), QStringLiteral("secret2"))), QStringLiteral("旧密码不正确"));
    EXPECT_EQ(run(auth.changePassword(QStringLiteral("secret1"), QStringLiteral("secret2"))), std::nullopt);
    // Asks the server itself, because a missing error only shows that the reply was read as a
    // success.
    EXPECT_EQ(server.passwordOf(QStringLiteral("alice")), QStringLiteral("secret2"));
    EXPECT_EQ(server.lastRequest()->header("Authorization"), "Bearer " + token->toUtf8());

    // The spaces are removed by setPhone() before its check; isValidPhone() on its own refuses a
    // number with a space in front.
    EXPECT_EQ(run(auth.setPhone(QStringLiteral(" 13800000000 "))), std::nullopt);
    EXPECT_EQ(server.lastRequest()->body, QByteArray(R"({"phone":"13800000000"})"));
    EXPECT_EQ(server.phoneOf(QStringLiteral("alice")), QStringLiteral("13800000000"));

    // A 2xx whose "ok" is not true is a refusal.
    ServerFault f;
    f.status = 200;
    f.body = QByteArray(R"({"ok":false})");
    server.addFault(QStringLiteral("/api/account/delete"), f);
    f.times = 1;
    EXPECT_EQ(run(auth.deleteAccount()), QStringLiteral("注销失败，请重试"));
    server.clearFaults();
    // The last argument limits the fault to one request. Nothing clears it afterwards, and yet the
    // next deletion gets through to the account.
    server.failWith(QStringLiteral("/api/account/delete"), 500, std::nullopt, 1);
    EXPECT_EQ(run(auth.deleteAccount()), QStringLiteral("服务器开小差了（500），请稍后重试"));
    EXPECT_TRUE(server.hasAccount(QStringLiteral("alice")));
    EXPECT_EQ(run(auth.deleteAccount()), std::nullopt);
    EXPECT_FALSE(server.hasAccount(QStringLiteral("alice")));
    // The deletion sends no body, so the account is known to the server only by the token.
    EXPECT_TRUE(server.lastRequest()->body.isEmpty());
}

// A 401 without a text of its own gives the message from the status table, whichever call it
// answers. Each one raises the signal again, so the count goes to 1 and then to 2.
TEST_F(AuthServiceTest, ARejectedTokenEndsTheLoginAndGivesTheTableMessage)
{
    signIn();
    server.rejectToken(*token);
    EXPECT_EQ(run(auth.setPhone(QStringLiteral("13800000000"))), QStringLiteral("用户名或密码错误"));
    EXPECT_EQ(expiredCount, 1);
    server.rejectAllTokens(true);
    EXPECT_EQ(run(auth.changePassword(QStringLiteral("secret1"), QStringLiteral("secret2"))),
        QStringLiteral("用户名或密码错误"));
    EXPECT_EQ(expiredCount, 2);
}

TEST(AuthService, APhoneIsAOneAndTenAsciiDigitsAndNothingElse)
{
    // The odd cases are aimed at easy mistakes: a pattern ending in $ would accept the trailing
    // newline, and QChar::isDigit() would accept the full-width and the Arabic-Indic digit.
    const struct
    {
        QString phone;
        bool valid;
    } cases[] = {
        {QStringLiteral("13800000000"), true},
        {QStringLiteral("10000000000"), true},
        {QStringLiteral("23800000000"), false},
        {QStringLiteral("1380000000"), false},
        {QStringLiteral("138000000001"), false},
        {QStringLiteral("13800000000\n"), false},
        {QStringLiteral(" 13800000000"), false},
        {QStringLiteral("1３800000000"), false}, // a full-width digit
        {QStringLiteral("1٣800000000"), false}, // an Arabic-Indic digit
        {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AuthService::isValidPhone(c.phone), c.valid) << c.phone.toStdString();
}

TEST(AuthUser, JsonFormRoundTrips)
{
    AuthUser u {42, QStringLiteral("小王"), QStringLiteral("13800000000")};
    // Comparing the text fixes the order of the fields as well as their values.
    EXPECT_EQ(encodeUser(u), QStringLiteral(R"({"id":42,"username":"小王","phone":"13800000000"})"));
    EXPECT_EQ(AuthUser::fromJson(u.toJson()), u);
    u.phone.reset();
    // A missing phone is left out of the object and not written as null.
    EXPECT_EQ(encodeUser(u), QStringLiteral(R"({"id":42,"username":"小王"})"));
    // Reading is lenient with the name and strict with the id: the number 12 becomes the text "12"
    // and a missing id becomes 0, but an id given as text throws.
    EXPECT_EQ(AuthUser::fromJson(Json {{"username", 12}}), (AuthUser {0, QStringLiteral("12"), std::nullopt}));
    EXPECT_THROW(AuthUser::fromJson(Json {{"id", "1"}}), std::exception);
}
