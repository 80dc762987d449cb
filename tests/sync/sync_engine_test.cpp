// Two copies of the application, each with its own database file, synchronising through the real
// loopback server: records created, edited and deleted on one reach the other; edits on both sides
// end with the newer one everywhere. Timings run on the test clock.
#include "core/local_time.h"
#include "core/network/server_config.h"
#include "core/sync/sync_merge.h"
#include "core/utils/json_util.h"
#include "support/loopback_server.h"
#include "sync_device.h"
#include "sync_server_clock.h"

#include <gtest/gtest.h>

using synctest::Device;
using testsupport::waitUntil;

namespace {

const QString kAlice = QStringLiteral("alice");

struct SyncEngineTest : synctest::ServerClock
{

    SyncEngineTest()
        : ServerClock(at(2025, 5, 9, 9))
    {
        server.createAccount(kAlice, QStringLiteral("secret1"));
    }

    // Signed in, first sync done and the notice socket open.
    void online(Device &d, const QString &user = kAlice)
    {
        const int sockets = server.webSocketCount(user);
        d.signIn(user);
        ASSERT_TRUE(pump([&] { return d.status().phase == SyncPhase::synced && !d.engine().isBusy(); }, 2000));
        ASSERT_TRUE(waitUntil([&] { return server.webSocketCount(user) == sockets + 1; }));
    }
    QString serverText(const QString &key, const QString &user = kAlice) { return server.data(user).value(key); }
    int posts(const QString &conn = {})
    {
        int n = 0;
        for (const auto &r : server.requests()) {
            if (r.method == "POST" && r.path == QLatin1String("/api/data")
                && (conn.isEmpty() || r.header("x-ws-conn") == conn.toUtf8()))
                ++n;
        }
        return n;
    }
    int pulls()
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.method == "GET" && r.path == QLatin1String("/api/data");
        return n;
    }
};

} // namespace

TEST_F(SyncEngineTest, ATaskCreatedOnOneCopyAppearsOnTheOther)
{
    Device a(QStringLiteral("a")), b(QStringLiteral("b"));
    online(a);
    online(b);

    const qint64 id = a.addTask(QStringLiteral("报送季度材料"));
    ASSERT_TRUE(pump([&] { return b.task(id).has_value(); }, 1500));
    const Task mine = *a.task(id);
    const Task theirs = *b.task(id);
    EXPECT_EQ(jsonutil::dump(encodeTask(theirs)), jsonutil::dump(encodeTask(mine)));
    EXPECT_EQ(serverText(QStringLiteral("work_tasks_data")), encodeTasks({mine}));
    // The push carried the pushing copy's connection, so only the other copy was told.
    EXPECT_EQ(posts(a.engine().connectionId()), 1);
    ASSERT_TRUE(pump([&] { return a.status().phase == SyncPhase::synced; }, 0));
}

TEST_F(SyncEngineTest, AnEditReachesTheOtherCopyWithinASecondThroughTheNotice)
{
    Device a(QStringLiteral("a")), b(QStringLiteral("b"));
    online(a);
    online(b);
    const qint64 id = a.addTask(QStringLiteral("初稿"));
    ASSERT_TRUE(pump([&] { return b.task(id).has_value(); }, 1500));
    ASSERT_TRUE(pump([&] { return !a.engine().isBusy() && !b.engine().isBusy(); }, 1000));

    clock.advance(1000);
    a.renameTask(id, QStringLiteral("定稿"));
    // 500 ms to the push, 300 ms from the notice to the pull: well within the second, and far
    // from the 60-s ticker.
    EXPECT_TRUE(pump([&] { return b.task(id) && b.task(id)->name == QStringLiteral("定稿"); }, 1000));
    EXPECT_EQ(b.task(id)->updatedAt, a.task(id)->updatedAt);
}

TEST_F(SyncEngineTest, ATaskDeletedForGoodOnOneCopyGoesFromTheOtherThroughTheDeletionLog)
{
    Device a(QStringLiteral("a")), b(QStringLiteral("b"));
    online(a);
    online(b);
    const qint64 id = a.addTask(QStringLiteral("临时任务"));
    const qint64 kept = a.addTask(QStringLiteral("长期任务"));
    ASSERT_TRUE(pump([&] { return b.task(id) && b.task(kept); }, 1500));
    ASSERT_TRUE(pump([&] { return !a.engine().isBusy() && !b.engine().isBusy(); }, 1000));

    clock.advance(2000);
    // The deletion record keeps whole seconds, as every time column does.
    const qint64 at = clock.nowMs() / 1000 * 1000;
    b.deleteTaskForGood(id);
    ASSERT_TRUE(pump([&] { return !a.task(id).has_value(); }, 1500));
    EXPECT_TRUE(a.task(kept).has_value());

    const QList<DeletedLogEntry> log = decodeDeletedLog(serverText(QStringLiteral("deleted_log_v1")));
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), (DeletedLogEntry {QStringLiteral("task"), id, at}));
    EXPECT_FALSE(serverText(QStringLiteral("work_tasks_data")).contains(QStringLiteral("临时任务")));
    EXPECT_TRUE(b.outbox().isEmpty());
    ASSERT_TRUE(pump([&] { return !a.engine().isBusy(); }, 1000));
    EXPECT_EQ(testsupport::await(a.engine().meta().deletedLogWatermark()), std::optional<qint64>(at));
}

TEST_F(SyncEngineTest, ARecordEditedOnBothSidesEndsWithTheNewerVersionOnBoth)
{
    Device a(QStringLiteral("a")), b(QStringLiteral("b"));
    online(a);
    online(b);
    const qint64 id = a.addTask(QStringLiteral("原稿"));
    ASSERT_TRUE(pump([&] { return b.task(id).has_value(); }, 1500));
    ASSERT_TRUE(pump([&] { return !a.engine().isBusy() && !b.engine().isBusy(); }, 1000));

    // Both edit before either has pushed; B's edit is the later one. Both pushes then race.
    clock.setNow(clock.now().addSecs(1));
    a.renameTask(id, QStringLiteral("甲的修改"));
    clock.setNow(clock.now().addSecs(2));
    b.renameTask(id, QStringLiteral("乙的修改"));
    const QString newer = QStringLiteral("乙的修改");
    ASSERT_TRUE(pump(
        [&] {
            return a.task(id)->name == newer && b.task(id)->name == newer && !a.engine().isBusy()
                && !b.engine().isBusy() && a.engine().dirtyKeys().isEmpty() && b.engine().dirtyKeys().isEmpty();
        },
        5000));
    EXPECT_EQ(a.task(id)->updatedAt, b.task(id)->updatedAt);
    EXPECT_TRUE(serverText(QStringLiteral("work_tasks_data")).contains(newer));
    EXPECT_FALSE(serverText(QStringLiteral("work_tasks_data")).contains(QStringLiteral("甲的修改")));
}

TEST_F(SyncEngineTest, TextsTooLongToMakeInAFrameAreMergedAndSentWhole)
{
    Device a(QStringLiteral("a")), b(QStringLiteral("b"));
    online(a);
    online(b);
    const qint64 theirs = b.addTask(QStringLiteral("乙的任务"));
    ASSERT_TRUE(pump([&] { return a.task(theirs).has_value(); }, 1500));
    ASSERT_TRUE(pump([&] { return !a.engine().isBusy() && !b.engine().isBusy(); }, 1000));

    // Some 600 KB of UTF-8: the push is merged and its body made on the pool.
    const QString longName = QString(200000, QChar(u'长'));
    const qint64 mine = a.addTask(longName);
    ASSERT_TRUE(pump([&] { return b.task(mine).has_value(); }, 3000));
    EXPECT_EQ(b.task(mine)->name, longName);
    EXPECT_TRUE(b.task(theirs).has_value());
    const QString onServer = serverText(QStringLiteral("work_tasks_data"));
    EXPECT_TRUE(onServer.contains(longName));
    EXPECT_TRUE(onServer.contains(QStringLiteral("乙的任务")));
}

TEST_F(SyncEngineTest, APullThatWritesCausesNoPush)
{
    Device a(QStringLiteral("a")), b(QStringLiteral("b"));
    online(a);
    online(b);
    for (int i = 0; i < 5; ++i)
        a.addTask(QStringLiteral("任务%1").arg(i));
    ASSERT_TRUE(pump([&] { return b.tasks().size() == 5; }, 1500));
    pump([] { return false; }, 2000);
    EXPECT_EQ(posts(b.engine().connectionId()), 0);
    EXPECT_TRUE(b.engine().dirtyKeys().isEmpty());
    EXPECT_EQ(b.status().phase, SyncPhase::synced);
}

TEST_F(SyncEngineTest, LocalDataOfANeverSynchronisedDeviceGoesToTheFirstAccount)
{
    Device a(QStringLiteral("a"));
    const qint64 id = a.addTask(QStringLiteral("游客时记下的"));
    server.setData(kAlice, QStringLiteral("work_tasks_data"),
        QStringLiteral(R"([{"id":900,"name":"服务器上的","deadline":"2025-05-20T18:00:00.000",)"
                       R"("updatedAt":"2025-05-01T08:00:00.000"}])"));
    online(a);
    ASSERT_TRUE(pump(
        [&] { return serverText(QStringLiteral("work_tasks_data")).contains(QStringLiteral("游客时记下的")); }, 1500));
    // Merged, not replaced: the server's own record stays and comes down as well.
    EXPECT_TRUE(serverText(QStringLiteral("work_tasks_data")).contains(QStringLiteral("服务器上的")));
    EXPECT_TRUE(a.task(id).has_value());
    // When the key was already waiting to be pushed, the first pull left it alone; the ticker's
    // next pull brings the server's record down at the latest.
    ASSERT_TRUE(pump([&] { return a.task(900).has_value(); }, 61000, 1000));
    EXPECT_EQ(synctest::setting(*a.db, QString::fromLatin1(SyncEngine::kOwnerKey)),
        std::optional<QString>(QString::number(server.userIdOf(kAlice))));
}

TEST_F(SyncEngineTest, WhatIsRememberedAsPushedIsTheTextSentAndOnlyAChangeFromItGoesOut)
{
    Device a(QStringLiteral("a"));
    online(a);
    const QString key = QStringLiteral("work_tasks_data");
    const qint64 id = a.addTask(QStringLiteral("甲方的任务"));
    const auto settled = [&] { return !a.engine().isBusy() && a.engine().dirtyKeys().isEmpty(); };
    ASSERT_TRUE(pump([&] { return serverText(key).contains(QStringLiteral("甲方的任务")) && settled(); }, 1500));
    const QString held = serverText(key);
    const int sent = posts();
    const auto exec = [&](const QString &sql) {
        testsupport::await(a.db->transaction([sql, id](sql::Connection &c) { c.execute(sql, {id}); }));
    };
    const auto lastBody = [&] {
        QByteArray body;
        for (const auto &r : server.requests()) {
            if (r.method == "POST" && r.path == QLatin1String("/api/data"))
                body = r.body;
        }
        return body;
    };

    // The row goes from this copy without a deletion: the merge gives back the server's text, not
    // the one read here, and that is what is sent.
    exec(QStringLiteral("CREATE TABLE kept_row AS SELECT * FROM tasks WHERE id = ?"));
    exec(QStringLiteral("DELETE FROM tasks WHERE id = ?"));
    ASSERT_TRUE(pump([&] { return posts() == sent + 1 && settled(); }, 1500));
    EXPECT_EQ(jsonutil::parse(lastBody())->at("data").at(key.toStdString()).get<std::string>(), held.toStdString());
    EXPECT_EQ(serverText(key), held);

    // The row back as it was: its table's text is the one sent, so nothing goes.
    exec(QStringLiteral("INSERT INTO tasks SELECT * FROM kept_row WHERE id = ?"));
    pump([] { return false; }, 1500);
    EXPECT_EQ(posts(), sent + 1);
    EXPECT_TRUE(a.engine().dirtyKeys().isEmpty());

    // A change of the same length is a change.
    a.renameTask(id, QStringLiteral("乙方的任务"));
    ASSERT_TRUE(pump([&] { return posts() == sent + 2 && settled(); }, 1500));
    EXPECT_TRUE(serverText(key).contains(QStringLiteral("乙方的任务")));
}
