// The loopback server's change notices: a push through "/api/data" tells every other connection
// of the same account, and nobody else.
#include "core/utils/json_util.h"
#include "network_fixture.h"

#include <QUrlQuery>
#include <QWebSocket>

namespace {

// Records what one connection hears. The lambdas capture this, so the object has to stay where it
// was built.
struct WsClient
{
    QWebSocket socket;
    QStringList messages;
    bool closed = false;

    WsClient()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &m) { messages << m; });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
    }
    void open(const testsupport::LoopbackServer &server, const QString &token, const QString &conn)
    {
        QUrl url(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server.port()));
        // The token is percent-encoded because a character such as "+" or "&" would change meaning
        // in a query. The connection id goes in as it is, so tests should pass plain ones like
        // "c1".
        url.setQuery(QStringLiteral("token=") + QString::fromLatin1(QUrl::toPercentEncoding(token))
            + QStringLiteral("&conn=") + conn);
        socket.open(url);
    }
};

struct WsNoticeTest : NetworkFixture
{
};

} // namespace

TEST_F(WsNoticeTest, APushNotifiesTheOtherConnectionsOfTheAccountOnly)
{
    signIn(QStringLiteral("alice"));
    // Bob's token comes straight from the server, because signIn() would replace Alice's in the
    // shared client.
    const QString bobToken = server.createAccount(QStringLiteral("bob"), QStringLiteral("secret1"));
    WsClient mine, other, stranger;
    mine.open(server, *token, QStringLiteral("c1"));
    // A second token for the same account shows that notices go by account, not by token.
    other.open(server, server.issueToken(QStringLiteral("alice")), QStringLiteral("c2"));
    stranger.open(server, bobToken, QStringLiteral("c3"));
    // All three sockets must be registered before the push, or a missing notice would prove
    // nothing.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.webSocketCount() == 3; }));
    EXPECT_EQ(
        server.webSocketConnIds(QStringLiteral("alice")), (QStringList {QStringLiteral("c1"), QStringLiteral("c2")}));

    HttpRequestOptions options;
    // The header names the pushing connection. It equals the id that "mine" opened with, so that
    // socket is left out.
    options.headers.append(qMakePair(QByteArray("x-ws-conn"), QByteArray("c1")));
    run(client.post(
        QStringLiteral("/api/data"), HttpBody::json(Json {{"data", {{"work_tasks_data", "[]"}}}}), {}, options));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !other.messages.isEmpty(); }));
    EXPECT_EQ(other.messages, QStringList {QStringLiteral(R"({"type":"changed"})")});
    // Silence can't be waited for, so a stray notice gets 50 ms to turn up before the two empty
    // lists are checked.
    testsupport::waitUntil([] { return false; }, 50);
    EXPECT_TRUE(mine.messages.isEmpty());
    EXPECT_TRUE(stranger.messages.isEmpty());

    // Without the header every connection of the account hears it.
    run(client.post(QStringLiteral("/api/data"), HttpBody::json(Json {{"data", {{"task_stages", "{}"}}}})));
    // The lists are never cleared, so the counts add up: "mine" goes from 0 to 1 and "other" from
    // 1 to 2.
    ASSERT_TRUE(testsupport::waitUntil([&] { return mine.messages.size() == 1 && other.messages.size() == 2; }));

    // A notice raised by the server itself has the type "sync", not the "changed" of a push.
    server.notify(QStringLiteral("alice"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return mine.messages.size() == 2; }));
    EXPECT_EQ(mine.messages.last(), QStringLiteral(R"({"type":"sync"})"));
    EXPECT_TRUE(stranger.messages.isEmpty());
}

TEST_F(WsNoticeTest, ARejectedTokenGetsTheSocketClosed)
{
    signIn();
    // The token is rejected before the socket opens, so this covers the check on connecting, not
    // the loss of an open connection.
    server.rejectToken(*token);
    WsClient c;
    c.open(server, *token, QStringLiteral("c1"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return c.closed; }));
    EXPECT_EQ(server.webSocketCount(), 0);
}

TEST_F(WsNoticeTest, HttpAndWebSocketShareThePortAndClosingIsSeen)
{
    signIn();
    WsClient c;
    c.open(server, *token, QString());
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.webSocketCount() == 1; }));
    // HTTP on the same port goes on working while the socket is open.
    const HttpReply reply = run(client.get(QStringLiteral("/api/data")));
    EXPECT_EQ(reply.status, 200);
    server.closeWebSockets(QStringLiteral("alice"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return c.closed; }));
    // The client can see the close before the server has dropped its entry, so each side gets its
    // own wait.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.webSocketCount() == 0; }));
}

TEST_F(WsNoticeTest, UploadedFilesComeBackOnlyWithTheirAccountsToken)
{
    signIn();
    HttpRequestOptions options;
    options.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    const HttpReply up = run(client.post(QStringLiteral("/api/upload"), HttpBody::bytes("PNGDATA"),
        {{QStringLiteral("ext"), QStringLiteral("png")}}, options));
    const QString url = jsonutil::stringOr(up.data, "url");
    ASSERT_TRUE(url.startsWith(QStringLiteral("/api/files/")));
    // "/api/files/" has 11 characters, so mid(11) leaves just the file's name.
    EXPECT_EQ(server.file(QStringLiteral("alice"), url.mid(11)), QByteArray("PNGDATA"));

    const std::optional<QString> mine = token;
    // Without a signed-in token in the client, the one in the query alone has to open the file.
    token.reset();
    const HttpReply file = run(client.get(url, {{QStringLiteral("token"), *mine}}));
    EXPECT_EQ(file.raw, QByteArray("PNGDATA"));
    EXPECT_EQ(file.header("Content-Type"), "image/png");

    const QString bobToken = server.createAccount(QStringLiteral("bob"), QStringLiteral("secret1"));
    // A probe is used directly because run() would count the expected error as a test failure.
    // Another account's token gets 404, as if the file didn't exist.
    testsupport::TaskProbe<HttpReply> other(client.get(url, {{QStringLiteral("token"), bobToken}}));
    ASSERT_TRUE(other.waitDone());
    ASSERT_TRUE(other.errorAs<HttpFailure>());
    EXPECT_EQ(other.errorAs<HttpFailure>()->status(), 404);

    // Signed in again, so that a missing login can't be the reason for the refusal below.
    token = mine;
    testsupport::TaskProbe<HttpReply> refused(client.post(
        QStringLiteral("/api/upload"), HttpBody::bytes("x"), {{QStringLiteral("ext"), QStringLiteral("docx")}}));
    ASSERT_TRUE(refused.waitDone());
    ASSERT_TRUE(refused.errorAs<HttpFailure>());
    EXPECT_EQ(refused.errorAs<HttpFailure>()->status(), 400);
}
