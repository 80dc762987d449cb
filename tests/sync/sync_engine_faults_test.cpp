// The engine against a failing server: retries after 1, 3 and 10 s, offline with a push every 20 s
// and recovery; time-outs, a malformed pull, a merging pull that fails (nothing goes unmerged), a
// dropped notice socket and an expired login. No local change is lost in any of them, and the
// offline status says what went wrong.
#include "core/local_time.h"
#include "core/network/server_config.h"
#include "core/utils/json_util.h"
#include "support/loopback_server.h"
#include "sync_device.h"
#include "sync_server_clock.h"

#include <gtest/gtest.h>

using synctest::Device;
using testsupport::ServerFault;
using testsupport::waitUntil;

namespace {

const QString kAlice = QStringLiteral("alice");
const QString kRetry = QStringLiteral("推送失败，即将重试");
const QString kOffline = QStringLiteral("网络不可用");

struct SyncFaultsTest : synctest::ServerClock
{
    Device a {QStringLiteral("a")};

    SyncFaultsTest()
        : ServerClock(at(2025, 5, 9, 9))
    {
        server.createAccount(kAlice, QStringLiteral("secret1"));
    }

    void online()
    {
        a.signIn(kAlice);
        ASSERT_TRUE(pump([&] { return a.status().phase == SyncPhase::synced && !a.engine().isBusy(); }, 2000));
        ASSERT_TRUE(waitUntil([&] { return server.webSocketCount(kAlice) == 1; }));
    }
    int count(const QByteArray &method)
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.method == method && r.path == QLatin1String("/api/data");
        return n;
    }
    bool idleWith(SyncPhase phase, const std::optional<QString> &error)
    {
        const SyncStatus s = a.status();
        return !a.engine().isBusy() && s.phase == phase && s.lastError == error;
    }
    // Nothing is sent before delayMs has passed; exactly then the next post goes out.
    void expectPostAfter(qint64 delayMs)
    {
        const int before = count("POST");
        clock.advance(delayMs - 1);
        waitUntil([] { return false; }, 30);
        EXPECT_EQ(count("POST"), before) << delayMs;
        clock.advance(1);
        EXPECT_TRUE(waitUntil([&] { return count("POST") == before + 1; })) << delayMs;
    }
    bool serverHas(const QString &text)
    {
        return server.data(kAlice).value(QStringLiteral("work_tasks_data")).contains(text);
    }
};

} // namespace

TEST_F(SyncFaultsTest, FourFailedPushesRetryAfter1_3And10SecondsThenGoOfflineAndRecover)
{
    online();
    ServerFault f;
    f.method = "POST";
    f.status = 500;
    f.times = 4;
    server.addFault(QStringLiteral("/api/data"), f);
    a.history.clear();

    a.addTask(QStringLiteral("断网时记下的"));
    ASSERT_TRUE(pump([&] { return idleWith(SyncPhase::pushing, kRetry); }, 600));
    for (const qint64 delay : {1000, 3000, 10000}) {
        expectPostAfter(delay);
        ASSERT_TRUE(waitUntil([&] { return !a.engine().isBusy(); }));
    }
    // Offline with what the server did, not a lost network.
    ASSERT_TRUE(waitUntil([&] { return idleWith(SyncPhase::offline, QStringLiteral("服务器返回错误（500）")); }));
    EXPECT_EQ(a.status().pendingCount, 1);
    EXPECT_EQ(a.status().badgeText(), QStringLiteral("离线待同步 1 条"));

    int retries = 0;
    int offline = 0;
    for (const SyncStatus &s : a.history) {
        retries += s.phase == SyncPhase::pushing && s.lastError == kRetry;
        offline += s.phase == SyncPhase::offline;
        EXPECT_NE(s.lastError, std::optional<QString>(kOffline));
    }
    EXPECT_EQ(retries, 3);
    EXPECT_EQ(offline, 1);

    // The fault has run out: the offline timer's next push, 20 s on, goes through.
    expectPostAfter(20000);
    ASSERT_TRUE(waitUntil([&] { return idleWith(SyncPhase::synced, std::nullopt); }));
    EXPECT_TRUE(serverHas(QStringLiteral("断网时记下的")));
    EXPECT_TRUE(a.engine().dirtyKeys().isEmpty());
    EXPECT_TRUE(testsupport::await(a.engine().meta().pendingKeys()).isEmpty());
}

TEST_F(SyncFaultsTest, APushThatFailsIsRetriedWithTheWholeMergedText)
{
    online();
    // A record only the server holds, long enough to be read from its reply apart and merged and
    // sent on the pool.
    const QString serverOnly = QString(150000, QChar(u'服'));
    const QString key = QStringLiteral("work_tasks_data");
    server.setData(kAlice, key,
        QStringLiteral(R"([{"id":900001,"name":"%1","remark":"\"引号\" \\ 与\n换行","updatedAt":"2025-05-01T08:00:00.000"}])")
            .arg(serverOnly));
    ServerFault f;
    f.method = "POST";
    f.status = 500;
    f.times = 1;
    server.addFault(QStringLiteral("/api/data"), f);
    server.clearRequests();

    const qint64 id = a.addTask(QStringLiteral("重试时合并的"));
    ASSERT_TRUE(pump([&] { return idleWith(SyncPhase::pushing, kRetry); }, 600));
    expectPostAfter(1000);
    ASSERT_TRUE(waitUntil([&] { return idleWith(SyncPhase::synced, std::nullopt); }));
    QList<QByteArray> bodies;
    for (const auto &r : server.requests()) {
        if (r.method == "POST" && r.path == QLatin1String("/api/data"))
            bodies.append(r.body);
    }
    ASSERT_EQ(bodies.size(), 2);
    // The retry sends again the very bytes of the failed push: nothing of it was let go of before
    // it went through.
    EXPECT_EQ(bodies[1], bodies[0]);
    const std::optional<Json> sent = jsonutil::parse(bodies[1]);
    ASSERT_TRUE(sent.has_value());
    const QString text = jsonutil::toQ(sent->at("data").at(key.toStdString()).get<std::string>());
    EXPECT_EQ(text, server.data(kAlice).value(key));
    const std::optional<Json> records = jsonutil::parse(text);
    ASSERT_TRUE(records && records->is_array());
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ(records->at(0).at("id").get<qint64>(), id);
    EXPECT_EQ(records->at(1).at("name").get<std::string>(), serverOnly.toStdString());
    EXPECT_EQ(records->at(1).at("remark").get<std::string>(), std::string("\"引号\" \\ 与\n换行"));
    EXPECT_TRUE(a.engine().dirtyKeys().isEmpty());
}

TEST_F(SyncFaultsTest, AnUnansweredPushTimesOutAndIsRetried)
{
    online();
    ServerFault f;
    f.method = "POST";
    f.delayMs = 60000; // answered long after the client has given up
    f.times = 1;
    server.addFault(QStringLiteral("/api/data"), f);

    a.addTask(QStringLiteral("等了很久的"));
    ASSERT_TRUE(pump([&] { return count("POST") == 1; }, 600));
    EXPECT_EQ(a.status().phase, SyncPhase::pushing);
    clock.advance(15000); // the receive time-out
    ASSERT_TRUE(waitUntil([&] { return idleWith(SyncPhase::pushing, kRetry); }));
    expectPostAfter(1000);
    ASSERT_TRUE(waitUntil([&] { return idleWith(SyncPhase::synced, std::nullopt); }));
    EXPECT_TRUE(serverHas(QStringLiteral("等了很久的")));
}

TEST_F(SyncFaultsTest, AMalformedPullFailsThePushIntoItsRetries)
{
    online();
    ServerFault f;
    f.method = "GET";
    f.malformedBody = true;
    f.times = 1;
    server.addFault(QStringLiteral("/api/data"), f);

    a.addTask(QStringLiteral("格式错误时记下的"));
    ASSERT_TRUE(pump([&] { return idleWith(SyncPhase::pushing, kRetry); }, 600));
    EXPECT_EQ(count("POST"), 0); // nothing was sent unmerged
    expectPostAfter(1000);
    ASSERT_TRUE(waitUntil([&] { return idleWith(SyncPhase::synced, std::nullopt); }));
    EXPECT_TRUE(serverHas(QStringLiteral("格式错误时记下的")));
}

TEST_F(SyncFaultsTest, AKeyWhoseMergingPullFailedWaitsForTheNextMergedPushAndTheErrorSaysWhy)
{
    online();
    // A record only the server holds: an unmerged push would take it away on a server that
    // replaces the whole key.
    const QString serverOnly = QStringLiteral("服务器独有");
    server.setData(kAlice, QStringLiteral("work_tasks_data"),
        QStringLiteral(R"([{"id":900001,"name":"%1","updatedAt":"2025-05-01T08:00:00.000"}])").arg(serverOnly));
    struct Case
    {
        const char *what;
        ServerFault fault;
        QString error;
    };
    const auto fault = [](auto set) {
        ServerFault f;
        f.method = "GET";
        set(f);
        return f;
    };
    const Case cases[] = {
        {"dropped connection", fault([](ServerFault &f) { f.closeConnection = true; }), kOffline},
        {"time-out", fault([](ServerFault &f) { f.delayMs = 600000; }), QStringLiteral("连接服务器超时")},
        {"web page", fault([](ServerFault &f) {
            f.status = 200;
            f.body = QByteArray("<html><body>502 Bad Gateway</body></html>");
        }),
            QStringLiteral("服务器响应格式错误")},
        {"500", fault([](ServerFault &f) { f.status = 500; }), QStringLiteral("服务器返回错误（500）")},
        {"cut-off JSON", fault([](ServerFault &f) {
            f.status = 200;
            f.body = QByteArray(R"({"ok":true,"data":{"work_tasks_data":"[{)");
        }),
            QStringLiteral("服务器响应格式错误")},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server.clearFaults();
        server.addFault(QStringLiteral("/api/data"), c.fault);
        server.clearRequests();
        a.history.clear();
        const QString name = QStringLiteral("未合并%1").arg(++round);
        a.addTask(name);
        // Four pushes, each failing at its merging pull, then offline with what went wrong.
        ASSERT_TRUE(pump([&] { return idleWith(SyncPhase::offline, c.error); }, 120000, 500));
        EXPECT_GE(count("GET"), 4); // the network stack may send a dropped request once more
        EXPECT_EQ(count("POST"), 0) << "nothing goes unmerged";
        EXPECT_TRUE(a.engine().dirtyKeys().contains(QStringLiteral("work_tasks_data")));
        EXPECT_EQ(a.status().badgeText(), QStringLiteral("离线待同步 1 条"));
        EXPECT_TRUE(serverHas(serverOnly));
        EXPECT_FALSE(serverHas(name));

        // The server answers again: the next push merges first, and both records are there.
        server.clearFaults();
        ASSERT_TRUE(pump([&] { return idleWith(SyncPhase::synced, std::nullopt); }, 21000, 500));
        EXPECT_EQ(count("POST"), 1);
        EXPECT_TRUE(serverHas(name));
        EXPECT_TRUE(serverHas(serverOnly));
        EXPECT_TRUE(a.engine().dirtyKeys().isEmpty());
    }
}

TEST_F(SyncFaultsTest, AFailedPullGoesOfflineAndTheTickerRecovers)
{
    online();
    ServerFault f;
    f.method = "GET";
    f.malformedBody = true;
    f.times = 1;
    server.addFault(QStringLiteral("/api/data"), f);
    server.notify(kAlice, QStringLiteral("changed"));
    ASSERT_TRUE(pump([&] { return idleWith(SyncPhase::offline, QStringLiteral("服务器响应格式错误")); }, 600));
    // Nothing waits to be pushed, yet the badge counts one.
    EXPECT_EQ(a.status().pendingCount, 1);
    ASSERT_TRUE(pump([&] { return idleWith(SyncPhase::synced, std::nullopt); }, 61000, 1000));
}

TEST_F(SyncFaultsTest, ADroppedNoticeSocketComesBackAndNoticesArriveAgain)
{
    online();
    EXPECT_TRUE(a.engine().wsConnected());
    server.closeWebSockets(kAlice);
    ASSERT_TRUE(waitUntil([&] { return !a.engine().wsConnected(); }));
    clock.advance(999);
    waitUntil([] { return false; }, 30);
    EXPECT_EQ(server.webSocketCount(kAlice), 0);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return server.webSocketCount(kAlice) == 1; }));
    EXPECT_EQ(server.webSocketConnIds(kAlice), QStringList {a.engine().connectionId()});

    const int before = count("GET");
    server.notify(kAlice, QStringLiteral("sync"));
    server.notify(kAlice, QStringLiteral("changed"));
    server.notify(kAlice, QStringLiteral("sync"));
    waitUntil([] { return false; }, 50);
    clock.advance(299);
    waitUntil([] { return false; }, 30);
    EXPECT_EQ(count("GET"), before);
    clock.advance(1);
    // Three notices, one pull.
    ASSERT_TRUE(waitUntil([&] { return count("GET") == before + 1; }));
    clock.advance(1000);
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(count("GET"), before + 1);
}

TEST_F(SyncFaultsTest, AnExpiredLoginLeavesTheEngineIdleWithItsTextAndKeepsTheChange)
{
    online();
    server.rejectAllTokens(true);
    a.addTask(QStringLiteral("过期前记下的"));
    ASSERT_TRUE(pump([&] { return !a.account().loggedIn; }, 600));
    ASSERT_TRUE(waitUntil([&] { return !a.engine().isRunning(); }));
    EXPECT_TRUE(a.account().expired);
    EXPECT_EQ(a.status().phase, SyncPhase::idle);
    EXPECT_EQ(a.status().lastError, std::optional<QString>(QStringLiteral("登录已过期")));
    EXPECT_EQ(a.status().badgeText(), QStringLiteral("本地模式"));
    const int requests = server.requestCount(QStringLiteral("/api/data"));
    clock.advance(90000);
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/data")), requests);

    // Still on the device and still marked as written: the next sign-in pushes it.
    EXPECT_EQ(a.tasks().size(), 1);
    server.rejectAllTokens(false);
    a.signIn(kAlice);
    ASSERT_TRUE(pump([&] { return serverHas(QStringLiteral("过期前记下的")); }, 2000));
}

TEST_F(SyncFaultsTest, APushMeetingAnExpiredLoginSchedulesNoRetry)
{
    online();
    ServerFault f;
    f.method = "POST";
    f.status = 401;
    f.times = 1;
    server.addFault(QStringLiteral("/api/data"), f);
    a.history.clear();
    a.addTask(QStringLiteral("x"));
    ASSERT_TRUE(pump([&] { return !a.engine().isRunning(); }, 600));
    bool sawExpired = false;
    for (const SyncStatus &s : a.history) {
        EXPECT_NE(s.lastError, std::optional<QString>(kRetry));
        sawExpired = sawExpired || (s.phase == SyncPhase::idle && s.lastError == QStringLiteral("登录已过期"));
    }
    EXPECT_TRUE(sawExpired);
    EXPECT_EQ(count("POST"), 1);
}
