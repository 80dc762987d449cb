// The change-notice socket against the loopback server: its address, which frames are notices, and
// the reconnect delays on the test clock.
#include "core/sync/sync_ws_channel.h"

#include "core/local_time.h"
#include "core/network/server_config.h"
#include "support/loopback_server.h"
#include "support/test_env.h"

#include "platform/async/clock.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using testsupport::waitUntil;

// Checks how the socket address is built, then drives a channel against an in-process server and a
// clock the test moves by hand. Socket events are real and arrive while waitUntil turns the event
// loop, but a reconnect delay passes only when the clock is advanced. A test therefore waits for
// the connection to drop first and moves the clock second. The callback given to each channel
// counts the accepted notices in the fixture.
TEST(SyncWsUrl, SchemeHostPortAndEncodedQuery)
{
    {
        // The path /base/ is dropped from the result, while the host and port 8443 stay and https
        // turns into wss.
        ScopedServerBaseUrlForTesting base(QUrl(QStringLiteral("https://sync.example.cn:8443/base/")));
        // Inside a query a bare + can be read as a space, so the token must arrive
        // percent-encoded: + is %2B, / is %2F and = is %3D.
        EXPECT_EQ(buildWsUrl(QStringLiteral("a+b/c="), QStringLiteral("c17")),
            QStringLiteral("wss://sync.example.cn:8443/ws?token=a%2Bb%2Fc%3D&conn=c17"));
        // An empty connection id leaves out the conn parameter altogether.
        EXPECT_EQ(buildWsUrl(QStringLiteral("t"), QString()), QStringLiteral("wss://sync.example.cn:8443/ws?token=t"));
    }
    {
        ScopedServerBaseUrlForTesting base(QUrl(QStringLiteral("http://127.0.0.1:5000")));
        EXPECT_EQ(buildWsUrl(QStringLiteral("t"), QStringLiteral("c1")),
            QStringLiteral("ws://127.0.0.1:5000/ws?token=t&conn=c1"));
    }
    // Both scoped overrides have ended here, so this sees the default server.
    EXPECT_TRUE(buildWsUrl(QStringLiteral("t"), QString()).startsWith(QStringLiteral("wss://api.tolvane.com/ws?")));
    EXPECT_TRUE(syncWsEnabled());
}

namespace {

struct SyncWsChannelTest : ::testing::Test
{
    // Members are built in this order and destroyed in reverse: the clock must outlive its scope,
    // and base and token need the running server.
    async::ManualClock clock {at(2025, 5, 9, 9)};
    async::ScopedClock scoped {&clock};
    testsupport::LoopbackServer server;
    ScopedServerBaseUrlForTesting base {server.baseUrl()};
    QString token = server.createAccount(QStringLiteral("alice"), QStringLiteral("secret1"));
    int signals = 0;

    std::unique_ptr<SyncWsChannel> channel(const QString &url)
    {
        // The callback captures the fixture, so a channel must not outlive it.
        return std::make_unique<SyncWsChannel>(url, [this] { ++signals; });
    }

    // The next connection opens exactly delayMs after the failure, not a millisecond earlier.
    void expectReconnectAfter(SyncWsChannel &ch, qint64 delayMs)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return !ch.hasConnection(); })) << delayMs;
        const int before = ch.connectCount();
        // For 3000 the clock moves 2999 ms with no new connection, then 1 ms more brings it.
        clock.advance(delayMs - 1);
        EXPECT_EQ(ch.connectCount(), before) << delayMs;
        clock.advance(1);
        EXPECT_EQ(ch.connectCount(), before + 1) << delayMs;
    }
};

QString closedPortUrl()
{
    // Listening without a port lets the system pick a free one. It is read before close(), and
    // connecting to it afterwards is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("ws://127.0.0.1:%1/ws?token=t").arg(port);
}

} // namespace

TEST_F(SyncWsChannelTest, EachNoticeCallsBackOnceAndAnythingElseIsIgnored)
{
    auto ch = channel(buildWsUrl(token, QStringLiteral("c1")));
    ch->start();
    ASSERT_TRUE(waitUntil([&] { return server.webSocketCount(QStringLiteral("alice")) == 1; }));
    EXPECT_EQ(server.webSocketConnIds(QStringLiteral("alice")), QStringList {QStringLiteral("c1")});

    server.notify(QStringLiteral("alice"), QStringLiteral("changed"));
    ASSERT_TRUE(waitUntil([&] { return signals == 1; }));
    server.notify(QStringLiteral("alice"), QStringLiteral("sync"));
    ASSERT_TRUE(waitUntil([&] { return signals == 2; }));

    // None of these four may count: another type, a JSON string, text that is not JSON, and a
    // binary frame.
    server.notify(QStringLiteral("alice"), QStringLiteral("hello"));
    server.sendTextToAll(QStringLiteral("alice"), QStringLiteral("\"changed\""));
    server.sendTextToAll(QStringLiteral("alice"), QStringLiteral("changed"));
    server.sendBinaryToAll(QStringLiteral("alice"), R"({"type":"changed"})");
    // A last notice that does count marks the end of the ones before it.
    server.notify(QStringLiteral("alice"), QStringLiteral("changed"));
    ASSERT_TRUE(waitUntil([&] { return signals == 3; }));
    // Had an ignored frame counted, the total would touch 3 early and then pass it; 50 ms more of
    // events lets that show.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(signals, 3);
    EXPECT_TRUE(ch->hasConnection());
}

TEST_F(SyncWsChannelTest, AnUnreachableServerIsTriedAfter1_3_10AndThenEvery60Seconds)
{
    auto ch = channel(closedPortUrl());
    ch->start();
    EXPECT_EQ(ch->connectCount(), 1);
    // The second 60000 shows that the last delay repeats.
    for (const qint64 delay : {1000, 3000, 10000, 60000, 60000})
        expectReconnectAfter(*ch, delay);
}

TEST_F(SyncWsChannelTest, AReadyConnectionStartsTheDelaysAgain)
{
    auto ch = channel(buildWsUrl(token, QStringLiteral("c1")));
    ch->start();
    // Without the reset the three rounds would wait 1, 3 and 10 s.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(waitUntil([&] { return server.webSocketCount(QStringLiteral("alice")) == 1; })) << round;
        // The server may list the socket before the client has finished its handshake, so the
        // reset is awaited before closing.
        ASSERT_TRUE(waitUntil([&] { return ch->attempt() == 0; })) << round;
        server.closeWebSockets(QStringLiteral("alice"));
        // Each drop after a ready connection waits 1 s, never 3 or 10.
        expectReconnectAfter(*ch, 1000);
    }
}

TEST_F(SyncWsChannelTest, AfterStopNothingIsScheduled)
{
    auto ch = channel(buildWsUrl(token, QStringLiteral("c1")));
    ch->start();
    ASSERT_TRUE(waitUntil([&] { return server.webSocketCount(QStringLiteral("alice")) == 1; }));
    ch->stop();
    EXPECT_FALSE(ch->hasConnection());
    // The channel lets go at once, but the server learns of it through the event loop.
    ASSERT_TRUE(waitUntil([&] { return server.webSocketCount(QStringLiteral("alice")) == 0; }));
    // Twice the longest delay, so a forgotten reconnect would fire.
    clock.advance(120000);
    EXPECT_EQ(ch->connectCount(), 1);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(SyncWsChannelTest, ASocketIsOpenOnlyOnceItsHandshakeIsDone)
{
    // A server that takes the connection and never answers the upgrade: the socket stays opening.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    auto ch = channel(QStringLiteral("ws://127.0.0.1:%1/ws").arg(silent.serverPort()));
    ch->start();
    // The connection is accepted at TCP level only; nobody reads the upgrade request.
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }));
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(ch->hasConnection());
    EXPECT_FALSE(ch->isOpen()) << "opening is not connected";
    ch->stop();

    auto ready = channel(buildWsUrl(token, QStringLiteral("c1")));
    ready->start();
    ASSERT_TRUE(waitUntil([&] { return ready->isOpen(); }));
}
