// The server client against the loopback server: the status table, the "error" text winning,
// the bearer header, the 401 signal, time-outs on our own timers, redirects.
#include "core/network/auth_event_bus.h"
#include "core/network/friendly_http_error.h"
#include "core/network/http_client.h"
#include "core/network/server_config.h"
#include "platform/async/clock.h"
#include "support/loopback_server.h"
#include "support/task_probe.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using testsupport::LoopbackServer;
using testsupport::ServerFault;
using testsupport::TaskProbe;

namespace {

// The client keeps a pointer to the bus and a callback that reads the token. Both members are
// declared before it, so they are destroyed after it.
struct ClientFixture : ::testing::Test
{
    LoopbackServer server;
    AuthEventBus bus;
    std::optional<QString> token;
    int expiredCount = 0;
    AuthEventBus::Listener listener = AuthEventBus::makeListener([this](AuthEvent) { ++expiredCount; });
    // The token is read through the callback and not copied here, so a test can assign it later
    // and the next request carries it.
    HttpClient client {[this] { return token; }, &bus};

    ClientFixture()
    {
        client.setBaseUrlForTesting(server.baseUrl());
        bus.addListener(listener);
    }

    // Runs one request to its end and returns the failure (or none for a success).
    std::optional<HttpFailure> failureOf(QCoro::Task<HttpReply> task)
    {
        TaskProbe<HttpReply> probe(std::move(task));
        // An EXPECT and not an ASSERT, because ASSERT returns without a value and this function
        // has to return one.
        EXPECT_TRUE(probe.waitDone());
        if (auto f = probe.errorAs<HttpFailure>())
            return *f;
        // Reached when there was no HttpFailure. Another kind of exception fails the test here, so
        // an empty result really stands for a success.
        EXPECT_FALSE(probe.failed());
        return std::nullopt;
    }
};

// One reply to plant and the message it must give. "error" becomes the server's error text, while
// "rawBody" sets the body itself, for shapes that an error text cannot produce.
struct StatusCase
{
    int status;
    std::optional<QString> error;
    std::optional<QByteArray> rawBody;
    QString message;
};

} // namespace

TEST_F(ClientFixture, StatusCodesMapToTheirMessages)
{
    // 400, 401 and 409 have messages of their own. The other 4xx codes share one text with the
    // number in it, and 500 and 503 share another.
    const StatusCase cases[] = {
        {400, std::nullopt, std::nullopt, QStringLiteral("请求参数有误")},
        {401, std::nullopt, std::nullopt, QStringLiteral("用户名或密码错误")},
        {409, std::nullopt, std::nullopt, QStringLiteral("用户名已存在")},
        {403, std::nullopt, std::nullopt, QStringLiteral("请求失败（403）")},
        {404, std::nullopt, std::nullopt, QStringLiteral("请求失败（404）")},
        {418, std::nullopt, std::nullopt, QStringLiteral("请求失败（418）")},
        {429, std::nullopt, std::nullopt, QStringLiteral("请求失败（429）")},
        {500, std::nullopt, std::nullopt, QStringLiteral("服务器开小差了（500），请稍后重试")},
        {503, std::nullopt, std::nullopt, QStringLiteral("服务器开小差了（503），请稍后重试")},
        // A non-empty "error" text wins, unchanged (not trimmed).
        {400, QStringLiteral(" 名称太长 "), std::nullopt, QStringLiteral(" 名称太长 ")},
        {401, QStringLiteral("账号已被停用"), std::nullopt, QStringLiteral("账号已被停用")},
        {503, QStringLiteral("维护中"), std::nullopt, QStringLiteral("维护中")},
        // An empty text, a text that is no text, or a body that is no object: the table again.
        {409, QString(), std::nullopt, QStringLiteral("用户名已存在")},
        {400, std::nullopt, QByteArray(R"({"error": 12})"), QStringLiteral("请求参数有误")},
        {400, std::nullopt, QByteArray(R"(["error"])"), QStringLiteral("请求参数有误")},
        {400, std::nullopt, QByteArray("error: bad"), QStringLiteral("请求参数有误")},
    };
    for (const auto &c : cases) {
        // The path is the same in each round, so the previous fault has to go first.
        server.clearFaults();
        ServerFault f;
        f.status = c.status;
        f.error = c.error;
        f.body = c.rawBody;
        server.addFault(QStringLiteral("/api/data"), f);
        auto failure = failureOf(client.get(QStringLiteral("/api/data")));
        ASSERT_TRUE(failure) << c.status;
        EXPECT_EQ(failure->kind(), HttpFailureKind::badResponse);
        EXPECT_EQ(failure->status(), c.status);
        EXPECT_EQ(failure->message(), c.message) << c.status;
        // The message must be the same whether it is asked of the failure or of the general
        // translation.
        EXPECT_EQ(friendlyHttpError(*failure), c.message);
    }
}

TEST_F(ClientFixture, SuccessDecodesTheJsonBody)
{
    token = server.createAccount(QStringLiteral("alice"), QStringLiteral("secret1"));
    server.setData(QStringLiteral("alice"), QStringLiteral("work_tasks_data"), QStringLiteral("[]"));
    TaskProbe<HttpReply> probe(client.get(QStringLiteral("/api/data")));
    ASSERT_TRUE(probe.waitDone());
    ASSERT_FALSE(probe.failed());
    EXPECT_EQ(probe.value().status, 200);
    // The stored value is itself a text that holds JSON. It comes back as the string "[]" and is
    // not decoded a second time.
    EXPECT_EQ(probe.value().data["data"]["work_tasks_data"], "[]");
    EXPECT_EQ(probe.value().data["ok"], true);
}

TEST_F(ClientFixture, TheBearerTokenTravelsOnlyWhenThereIsOne)
{
    const QString t = server.createAccount(QStringLiteral("alice"), QStringLiteral("secret1"));
    // The result is dropped because only the header of the request matters here.
    failureOf(client.get(QStringLiteral("/api/data")));
    EXPECT_FALSE(server.lastRequest()->hasHeader("Authorization"));

    // A token that is present but empty has to count as none; otherwise the header would say
    // "Bearer" with nothing behind it.
    token = QString();
    failureOf(client.get(QStringLiteral("/api/data")));
    EXPECT_FALSE(server.lastRequest()->hasHeader("Authorization"));

    token = t;
    EXPECT_FALSE(failureOf(client.get(QStringLiteral("/api/data"))));
    EXPECT_EQ(server.lastRequest()->header("Authorization"), "Bearer " + t.toUtf8());
    EXPECT_EQ(server.lastRequest()->header("Content-Type"), "application/json");
}

TEST_F(ClientFixture, JsonBodiesAndQueriesAreSentEncoded)
{
    token = server.createAccount(QStringLiteral("alice"), QStringLiteral("secret1"));
    // b_key stands before a_key on purpose: an object that sorted its keys would turn them round
    // and fail the comparison of the body.
    Json body = {{"data", {{"b_key", "[1]"}, {"a_key", "中文"}}}};
    // The plus sign in the query must be escaped, because a server may decode a bare one as a
    // space. The value has to arrive as "a+b/c d".
    EXPECT_FALSE(failureOf(client.post(
        QStringLiteral("/api/data"), HttpBody::json(body), {{QStringLiteral("q"), QStringLiteral("a+b/c d")}})));
    const auto r = server.lastRequest(QStringLiteral("/api/data"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, QByteArray(R"({"data":{"b_key":"[1]","a_key":"中文"}})"));
    EXPECT_EQ(r->queryValue(QStringLiteral("q")), QStringLiteral("a+b/c d"));
    // Shows that the server also decoded the text as UTF-8, beyond receiving the right bytes.
    EXPECT_EQ(server.data(QStringLiteral("alice")).value(QStringLiteral("a_key")), QStringLiteral("中文"));
}

// A 401 has two effects that must both happen: the caller gets the failure, and the bus gets the
// signal that the login has ended.
TEST_F(ClientFixture, A401OnAnyRequestRaisesTheExpiredSignalAndStillFails)
{
    token = server.createAccount(QStringLiteral("alice"), QStringLiteral("secret1"));
    // The account stays and only its token stops being accepted, so the 401 comes from the
    // server's own check and not from a planted fault.
    server.rejectToken(*token);
    auto failure
        = failureOf(client.post(QStringLiteral("/api/auth/phone"), HttpBody::json({{"phone", "13800000000"}})));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->status(), 401);
    EXPECT_EQ(expiredCount, 1);

    // The sign-in itself is no exception.
    failure = failureOf(
        client.post(QStringLiteral("/api/auth/login"), HttpBody::json({{"username", "alice"}, {"password", "wrong"}})));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), QStringLiteral("用户名或密码错误"));
    EXPECT_EQ(expiredCount, 2);

    // Other failures raise nothing.
    server.failWith(QStringLiteral("/api/data"), 500);
    failureOf(client.get(QStringLiteral("/api/data")));
    EXPECT_EQ(expiredCount, 2);
}

TEST_F(ClientFixture, ALargeBodyIsDecodedTheSameAwayFromTheEventLoop)
{
    // Past the size from which the body is decoded on a pool thread.
    token = server.createAccount(QStringLiteral("alice"), QStringLiteral("secret1"));
    // 300 × 1024 letters and the four characters around them make 307,204 characters.
    const QString big = QStringLiteral("[\"") + QString(300 * 1024, QLatin1Char('x')) + QStringLiteral("\"]");
    server.setData(QStringLiteral("alice"), QStringLiteral("work_tasks_data"), big);
    TaskProbe<HttpReply> probe(client.get(QStringLiteral("/api/data")));
    ASSERT_TRUE(probe.waitDone());
    ASSERT_FALSE(probe.failed());
    // The whole text is compared, so a body that was cut or changed on its way between the threads
    // would show.
    EXPECT_EQ(probe.value().data["data"]["work_tasks_data"], big.toStdString());

}

TEST_F(ClientFixture, AMalformedBodyReachesTheCallerAsText)
{
    ServerFault f;
    f.malformedBody = true;
    server.addFault(QStringLiteral("/api/data"), f);
    token = server.createAccount(QStringLiteral("alice"), QStringLiteral("secret1"));
    TaskProbe<HttpReply> probe(client.get(QStringLiteral("/api/data")));
    ASSERT_TRUE(probe.waitDone());
    ASSERT_FALSE(probe.failed());
    // The status was a success, so a body that is no JSON does not fail the request. It is handed
    // over as a JSON string, and the caller has to check the shape before reading fields.
    EXPECT_TRUE(probe.value().data.is_string());
}

// The connection opens and then ends without a reply. This is kept apart from the refused
// connection in the next test, which has its own kind and message.
TEST_F(ClientFixture, AClosedConnectionIsANetworkFailure)
{
    ServerFault f;
    f.closeConnection = true;
    server.addFault(QStringLiteral("/api/data"), f);
    auto failure = failureOf(client.get(QStringLiteral("/api/data")));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::other);
    EXPECT_EQ(failure->message(), QStringLiteral("网络异常，请稍后重试"));
}

TEST_F(ClientFixture, ARefusedConnectionIsAConnectionError)
{
    // Port 0 lets the system choose a free port. After close() nobody listens on that number, so a
    // connection to it is refused at once.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 deadPort = probe.serverPort();
    probe.close();
    client.setBaseUrlForTesting(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(deadPort)));
    auto failure = failureOf(client.get(QStringLiteral("/api/data")));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::connectionError);
    EXPECT_EQ(failure->message(), QStringLiteral("网络连接失败，请检查网络"));
}

TEST_F(ClientFixture, AReceiveTimeOutIsItsOwnFailureNotACancellation)
{
    // Time on this clock moves only through advance(). It has to be installed before the request
    // starts, so that the client's timers run on it.
    async::ManualClock clock;
    async::ScopedClock scope(&clock);
    ServerFault f;
    f.delayMs = 60000; // the answer would come long after the time-out
    server.addFault(QStringLiteral("/api/data"), f);
    TaskProbe<HttpReply> probe(client.get(QStringLiteral("/api/data")));
    // The request must have arrived first: only then is the client waiting for the reply, which is
    // the phase this limit belongs to.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount() == 1; }));
    testsupport::waitUntil([] { return false; }, 50); // let the client see its request go out
    // The default limit is 15000 ms. At 14999 the request must still be open, and the single
    // millisecond further down ends it.
    clock.advance(14999);
    // A short real wait lets the event loop deliver a time-out that came too early, which the next
    // line would then notice.
    testsupport::waitUntil([] { return false; }, 20);
    EXPECT_FALSE(probe.done());
    clock.advance(1);
    ASSERT_TRUE(probe.waitDone());
    auto f2 = probe.errorAs<HttpFailure>();
    ASSERT_TRUE(f2);
    EXPECT_EQ(f2->kind(), HttpFailureKind::receiveTimeout);
    EXPECT_EQ(f2->message(), QStringLiteral("连接超时，请检查网络后重试"));
}

TEST_F(ClientFixture, APerRequestReceiveTimeOutReplacesTheDefault)
{
    async::ManualClock clock;
    async::ScopedClock scope(&clock);
    ServerFault f;
    f.delayMs = 60000;
    server.addFault(QStringLiteral("/api/upload"), f);
    HttpRequestOptions options;
    // Twice the default, so the first advance of 15000 would end the request if the default still
    // applied. The second one reaches 30000.
    options.receiveTimeoutMs = 30000;
    TaskProbe<HttpReply> probe(client.post(QStringLiteral("/api/upload"), HttpBody::bytes("abc"), {}, options));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount() == 1; }));
    testsupport::waitUntil([] { return false; }, 50);
    clock.advance(15000);
    testsupport::waitUntil([] { return false; }, 20);
    EXPECT_FALSE(probe.done());
    clock.advance(15000);
    ASSERT_TRUE(probe.waitDone());
    ASSERT_TRUE(probe.errorAs<HttpFailure>());
    EXPECT_EQ(probe.errorAs<HttpFailure>()->kind(), HttpFailureKind::receiveTimeout);
}

TEST_F(ClientFixture, AConnectionThatNeverOpensTimesOutAfterTenSeconds)
{
    // A listener that accepts nothing, with its queue already full: the next connection hangs.
    QTcpServer blackhole;
    blackhole.setListenBacklogSize(0);
    ASSERT_TRUE(blackhole.listen(QHostAddress::LocalHost, 0));
    blackhole.pauseAccepting();
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    // These connections fill the queue. The vector keeps the sockets alive, because destroying
    // them would close the connections and could make room again.
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, blackhole.serverPort());
    }
    // Real time for the event loop to carry out the connects; they do not depend on the manual
    // clock.
    testsupport::waitUntil([] { return false; }, 100);

    async::ManualClock clock;
    async::ScopedClock scope(&clock);
    client.setBaseUrlForTesting(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(blackhole.serverPort())));
    TaskProbe<HttpReply> probe(client.get(QStringLiteral("/api/data")));
    // The client has to have started its connection timer before the clock moves, or the advance
    // would not count towards it.
    testsupport::waitUntil([] { return false; }, 100);
    ASSERT_FALSE(probe.done());
    // The limit for connecting is 10000 ms, shorter than the 15000 for sending and receiving, so
    // neither of those can be the one that fires here.
    clock.advance(10000);
    ASSERT_TRUE(probe.waitDone());
    ASSERT_TRUE(probe.errorAs<HttpFailure>());
    EXPECT_EQ(probe.errorAs<HttpFailure>()->kind(), HttpFailureKind::connectionTimeout);
    EXPECT_EQ(probe.errorAs<HttpFailure>()->message(), QStringLiteral("连接超时，请检查网络后重试"));
}

TEST_F(ClientFixture, ABodyThatCannotBeSentTimesOutAsASend)
{
    // A peer that takes the connection and never reads: the body stalls once the buffers are full.
    QTcpServer stall;
    ASSERT_TRUE(stall.listen(QHostAddress::LocalHost, 0));
    std::vector<QTcpSocket *> peers;
    // The sockets belong to the server object, which outlives the vector of plain pointers.
    QObject::connect(&stall, &QTcpServer::newConnection, [&] {
        while (auto *s = stall.nextPendingConnection()) {
            // With a buffer of one byte Qt soon stops reading from the system, whose own buffers
            // then fill up and stall the sender.
            s->setReadBufferSize(1);
            peers.push_back(s);
        }
    });
    async::ManualClock clock;
    async::ScopedClock scope(&clock);
    client.setBaseUrlForTesting(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(stall.serverPort())));
    // 64 << 20 is 67,108,864 bytes, meant to be far more than the socket buffers on both sides can
    // take.
    TaskProbe<HttpReply> probe(client.post(QStringLiteral("/api/upload"), HttpBody::bytes(QByteArray(64 << 20, 'x'))));
    // Bytes at the peer prove that the connection is open and the sending has begun, so the
    // time-out must be that of the send and not of the connect.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !peers.empty() && peers.front()->bytesAvailable() > 0; }));
    testsupport::waitUntil([] { return false; }, 100);
    ASSERT_FALSE(probe.done());
    clock.advance(15000);
    ASSERT_TRUE(probe.waitDone());
    ASSERT_TRUE(probe.errorAs<HttpFailure>());
    EXPECT_EQ(probe.errorAs<HttpFailure>()->kind(), HttpFailureKind::sendTimeout);
    EXPECT_EQ(probe.errorAs<HttpFailure>()->message(), QStringLiteral("连接超时，请检查网络后重试"));
}

// Follows two redirects to the same path on the same server. Only the address differs, so the
// token's presence depends on the origin alone.
TEST_F(ClientFixture, ARedirectKeepsTheTokenOnlyOnTheSameOrigin)
{
    token = server.createAccount(QStringLiteral("alice"), QStringLiteral("secret1"));
    ServerFault same;
    same.redirectTo = QStringLiteral("/api/data");
    server.addFault(QStringLiteral("/api/old-data"), same);
    // No failure here already means that the token went along, since /api/data answers 401 without
    // it.
    EXPECT_FALSE(failureOf(client.get(QStringLiteral("/api/old-data"))));
    EXPECT_EQ(server.lastRequest()->path, QStringLiteral("/api/data"));
    EXPECT_TRUE(server.lastRequest()->hasHeader("Authorization"));

    // "localhost" is another origin than "127.0.0.1", though the same server answers.
    ServerFault other;
    other.redirectTo = QStringLiteral("http://localhost:%1/api/data").arg(server.port());
    server.addFault(QStringLiteral("/api/elsewhere"), other);
    auto failure = failureOf(client.get(QStringLiteral("/api/elsewhere")));
    EXPECT_EQ(server.lastRequest()->path, QStringLiteral("/api/data"));
    EXPECT_FALSE(server.lastRequest()->hasHeader("Authorization"));
    ASSERT_TRUE(failure);
    // The 401 follows from the dropped token: the redirected request arrived, but without a login.
    EXPECT_EQ(failure->status(), 401);
}

namespace {
// qInstallMessageHandler() takes a plain function, which cannot capture anything, so the handler
// reaches the test's list through this pointer. It is null while no test is capturing.
QStringList *capturedLines = nullptr;
void captureLine(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (capturedLines)
        capturedLines->append(text);
}
} // namespace

// Provokes two failures that are reported on different grounds, an error status and a refused
// connection. In both the token is in the header and in the query, so a logged URL would give it
// away.
TEST_F(ClientFixture, NeitherTheTokenNorAUrlCarryingItReachesTheConsole)
{
    const QString secret = server.createAccount(QStringLiteral("alice"), QStringLiteral("secret1"));
    token = secret;
    QStringList lines;
    // Set before the handler goes in, so the first line is caught too.
    capturedLines = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(captureLine);

    server.failWith(QStringLiteral("/api/files/"), 500);
    failureOf(client.get(QStringLiteral("/api/files/f1.png"), {{QStringLiteral("token"), secret}}));
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 deadPort = probe.serverPort();
    probe.close();
    client.setBaseUrlForTesting(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(deadPort)));
    failureOf(client.get(QStringLiteral("/api/files/f1.png"), {{QStringLiteral("token"), secret}}));

    // The handler is restored before the assertions. A failing ASSERT leaves the function at once,
    // and the handler would then still point to the destroyed list.
    qInstallMessageHandler(previous);
    capturedLines = nullptr;
    ASSERT_FALSE(lines.isEmpty()); // the failures were reported
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

TEST_F(ClientFixture, TheBaseUrlFollowsTheTestOverrideOnlyWhenAsked)
{
    // A client without setBaseUrlForTesting(), which the fixture's own one has called, so it shows
    // the default address.
    HttpClient plain {[] { return std::optional<QString>(); }, nullptr};
    EXPECT_EQ(plain.baseUrl(), QUrl(QString::fromLatin1(kServerBaseUrl)));
    {
        // The override holds only while this object lives. The client was built before it and
        // still follows it, so the address is looked up at each call and not fixed at
        // construction.
        ScopedServerBaseUrlForTesting scope(server.baseUrl());
        EXPECT_EQ(plain.baseUrl(), server.baseUrl());
        EXPECT_EQ(plain.urlFor(QStringLiteral("/api/data")).toString(), server.baseUrl().toString() + "/api/data");
    }
    EXPECT_EQ(plain.baseUrl(), QUrl(QString::fromLatin1(kServerBaseUrl)));
}

TEST(FriendlyHttpError, TransportKindsAndOtherErrors)
{
    // The same reply with an "error" text goes with several kinds, to show which of them read it.
    // Only "other" does in this table; time-out, certificate, cancellation and connection errors
    // keep their own message.
    HttpReply withMessage;
    withMessage.status = 0;
    withMessage.data = Json {{"error", "代理拒绝"}};
    // The reply is optional because a transport failure may have none. A bad response without one
    // has no status to name and shows 0.
    struct Case
    {
        HttpFailureKind kind;
        std::optional<HttpReply> reply;
        QString message;
    } cases[] = {
        {HttpFailureKind::connectionTimeout, withMessage, QStringLiteral("连接超时，请检查网络后重试")},
        {HttpFailureKind::sendTimeout, std::nullopt, QStringLiteral("连接超时，请检查网络后重试")},
        {HttpFailureKind::receiveTimeout, std::nullopt, QStringLiteral("连接超时，请检查网络后重试")},
        {HttpFailureKind::badCertificate, withMessage, QStringLiteral("安全证书校验失败")},
        {HttpFailureKind::cancelled, withMessage, QStringLiteral("请求已取消")},
        {HttpFailureKind::connectionError, withMessage, QStringLiteral("网络连接失败，请检查网络")},
        {HttpFailureKind::other, withMessage, QStringLiteral("代理拒绝")},
        {HttpFailureKind::other, std::nullopt, QStringLiteral("网络异常，请稍后重试")},
        {HttpFailureKind::badResponse, std::nullopt, QStringLiteral("请求失败（0）")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(friendlyHttpError(HttpFailure(c.kind, c.reply)), c.message) << httpFailureKindName(c.kind);
    // What is no HttpFailure gets the general text, so the "boom" of the exception does not reach
    // the user.
    EXPECT_EQ(friendlyHttpError(std::runtime_error("boom")), QStringLiteral("操作失败，请重试"));
    EXPECT_EQ(friendlyHttpError(std::make_exception_ptr(42)), QStringLiteral("操作失败，请重试"));
    // An empty pointer must be caught before it is rethrown, since rethrowing a null exception_ptr
    // is undefined.
    EXPECT_EQ(friendlyHttpError(std::exception_ptr()), QStringLiteral("操作失败，请重试"));
}

TEST(AuthEventBus, ListenersAreHeldOnceAndCalledInOrder)
{
    AuthEventBus bus;
    QStringList calls;
    // Declared before the first listener, whose lambda refers to it, and filled in afterwards. The
    // reference is first used during emit(), when it is set.
    AuthEventBus::Listener second;
    auto first = AuthEventBus::makeListener([&](AuthEvent) {
        calls << "first";
        bus.removeListener(second); // takes effect from the next emit
    });
    second = AuthEventBus::makeListener([&](AuthEvent) { calls << "second"; });
    bus.addListener(first);
    bus.addListener(second);
    // Adding the same listener again changes nothing: the count stays at two, and it is called
    // once per emit.
    bus.addListener(first);
    EXPECT_EQ(bus.listenerCount(), 2);
    bus.emit();
    EXPECT_EQ(calls, (QStringList {"first", "second"}));
    bus.emit();
    // The second listener was still called in the round that removed it and is missing from this
    // one on.
    EXPECT_EQ(calls, (QStringList {"first", "second", "first"}));
    // After dispose() an emit is allowed but reaches nobody, so the list stays at three calls.
    bus.dispose();
    bus.emit();
    EXPECT_EQ(calls.size(), 3);
}
