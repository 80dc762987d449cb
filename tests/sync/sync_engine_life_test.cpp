// The engine's life with the account state, its dirty tracking and push schedule, the settings rows
// it sends, and the guard that keeps one account's data out of another account.
#include "core/local_time.h"
#include "core/network/server_config.h"
#include "support/loopback_server.h"
#include "sync_device.h"
#include "sync_server_clock.h"

#include <gtest/gtest.h>

using synctest::Device;
using testsupport::ServerFault;
using testsupport::waitUntil;

namespace {

const QString kAlice = QStringLiteral("alice");
const QString kBob = QStringLiteral("bob");

// Every test gets one device with its own database, a server holding both accounts, and a clock
// that starts at 09:05 and moves only when a test moves it.
struct SyncLifeTest : synctest::ServerClock
{
    Device a {QStringLiteral("a")};

    SyncLifeTest()
        : ServerClock(at(2025, 5, 9, 9, 5))
    {
        server.createAccount(kAlice, QStringLiteral("secret1"));
        server.createAccount(kBob, QStringLiteral("secret1"));
    }

    // Both halves are needed, as the phase alone does not show that the engine has finished its
    // work. Dirty keys are not looked at: the settings test settles with task_fields still marked.
    bool settled() { return a.status().phase == SyncPhase::synced && !a.engine().isBusy(); }
    void online(const QString &user = kAlice)
    {
        a.signIn(user);
        // A failed ASSERT returns from this helper only, so the calling test carries on after it.
        ASSERT_TRUE(pump([&] { return settled(); }, 2000));
    }
    // Pulls use the same path with GET, hence the check of the method. The list grows from the
    // start of the test, so callers compare with an earlier size or rely on a first sync that
    // sends nothing.
    QList<testsupport::RecordedRequest> posts()
    {
        QList<testsupport::RecordedRequest> out;
        for (const auto &r : server.requests()) {
            if (r.method == "POST" && r.path == QLatin1String("/api/data"))
                out.append(r);
        }
        return out;
    }
    QStringList sentKeys(const testsupport::RecordedRequest &r)
    {
        QStringList keys;
        // begin and end in the loop must come from one object, so the parsed body is held in a
        // local.
        const Json body = r.json();
        for (auto it = body["data"].begin(); it != body["data"].end(); ++it)
            keys << QString::fromStdString(it.key());
        return keys;
    }
};

} // namespace

TEST_F(SyncLifeTest, RunsOnlyWhileASignedInUserWhoIsNoGuestIsThere)
{
    testsupport::await(a.auth().enterAsGuest());
    // The condition is never true, so this spends the full 50 ms and gives a wrongly started
    // engine time to show itself before the checks that nothing happened.
    waitUntil([] { return false; }, 50);
    EXPECT_FALSE(a.engine().isRunning());
    EXPECT_EQ(a.status().badgeText(), QStringLiteral("本地模式"));
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/data")), 0);

    online();
    EXPECT_TRUE(a.engine().isRunning());
    EXPECT_EQ(a.status().badgeText(), QStringLiteral("已同步 09:05"));

    testsupport::await(a.auth().logout());
    // Checked straight after the awaited logout, without pumping: the engine has to be stopped by
    // the time logout completes. The server notices the closed socket later, which is why that
    // check waits.
    EXPECT_FALSE(a.engine().isRunning());
    EXPECT_EQ(a.status(), SyncStatus());
    EXPECT_EQ(a.status().badgeText(), QStringLiteral("本地模式"));
    ASSERT_TRUE(waitUntil([&] { return server.webSocketCount(kAlice) == 0; }));
    // Stopped, a request to push is dropped.
    a.engine().requestKvPush(QStringLiteral("departments"));
    EXPECT_TRUE(a.engine().dirtyKeys().isEmpty());
}

TEST_F(SyncLifeTest, BadgeTexts)
{
    SyncStatus s;
    EXPECT_EQ(s.badgeText(), QStringLiteral("本地模式"));
    s.phase = SyncPhase::pulling;
    EXPECT_EQ(s.badgeText(), QStringLiteral("正在同步…"));
    s.phase = SyncPhase::pushing;
    EXPECT_EQ(s.badgeText(), QStringLiteral("正在同步…"));
    s.phase = SyncPhase::synced;
    EXPECT_EQ(s.badgeText(), QStringLiteral("已同步"));
    // The seconds are cut, not rounded: 09:05:59 still reads 09:05.
    s.lastSyncAt = at(2025, 5, 9, 9, 5, 59);
    EXPECT_EQ(s.badgeText(), QStringLiteral("已同步 09:05"));
    s.phase = SyncPhase::offline;
    // lastSyncAt is still set from the step before, so this also shows that the offline text gives
    // the count and leaves out the time.
    s.pendingCount = 3;
    EXPECT_EQ(s.badgeText(), QStringLiteral("离线待同步 3 条"));
}

// The clock stands still throughout, so the millisecond part stays equal and only the counter part
// can tell the ids apart.
TEST_F(SyncLifeTest, ConnectionIdsDifferWithinOneMillisecondAndWrapAfter65536)
{
    const QString first = SyncEngine::makeConnectionId();
    const QString second = SyncEngine::makeConnectionId();
    const QString ms = QString::number(clock.nowMs());
    ASSERT_TRUE(first.startsWith(QLatin1Char('c') + ms));
    EXPECT_NE(first, second);
    // Two ids are already taken, so 65534 more use up all 65536 counter values and the next one
    // repeats the first. This holds wherever the counter stood when the test began.
    for (int i = 0; i < 65536 - 2; ++i)
        SyncEngine::makeConnectionId();
    EXPECT_EQ(SyncEngine::makeConnectionId(), first);
}

TEST_F(SyncLifeTest, TenEditsWithinHalfASecondLeadToOnePushAfterTheLast)
{
    online();
    const int before = posts().size();
    const qint64 id = a.addTask(QStringLiteral("v0"));
    // Nine renames 40 ms apart span 360 ms, less than the 500 ms delay, so no push may fall
    // between them.
    for (int i = 1; i < 10; ++i) {
        // Each snapshot arrives before the clock moves on, so each one restarts the schedule.
        waitUntil([] { return false; }, 30);
        clock.advance(40);
        a.renameTask(id, QStringLiteral("v%1").arg(i));
    }
    waitUntil([] { return false; }, 30);
    ASSERT_EQ(a.engine().dirtyKeys(), QStringList {QStringLiteral("work_tasks_data")});
    // One millisecond short of the 500 ms delay nothing may have gone out. The pump below then
    // moves in steps of 1 ms across the limit.
    clock.advance(499);
    waitUntil([] { return false; }, 40);
    EXPECT_EQ(posts().size(), before);
    ASSERT_TRUE(pump([&] { return posts().size() == before + 1 && settled(); }, 100, 1));
    pump([] { return false; }, 1500);
    EXPECT_EQ(posts().size(), before + 1);
    EXPECT_TRUE(server.data(kAlice).value(QStringLiteral("work_tasks_data")).contains(QStringLiteral("\"v9\"")));
}

TEST_F(SyncLifeTest, AKeyChangedDuringItsOwnPushIsPushedAgain)
{
    online();
    ServerFault slow;
    slow.method = "POST";
    slow.delayMs = 300;
    // Only the first post is held up; the second push is answered at once.
    slow.times = 1;
    server.addFault(QStringLiteral("/api/data"), slow);
    const qint64 id = a.addTask(QStringLiteral("第一版"));
    ASSERT_TRUE(pump([&] { return posts().size() == 1; }, 600));
    // The post is on its way; the task changes again before it is answered.
    clock.advance(1000);
    // Stored times keep whole seconds, so the full second added above is what gives this rename a
    // later change time than the first version.
    a.renameTask(id, QStringLiteral("第二版"));
    ASSERT_TRUE(pump(
        [&] {
            return server.data(kAlice).value(QStringLiteral("work_tasks_data")).contains(QStringLiteral("第二版"))
                && settled() && a.engine().dirtyKeys().isEmpty();
        },
        3000));
    EXPECT_EQ(posts().size(), 2);
    // The mark in the database has to be cleared too, not just the engine's own list, or the key
    // would count as pending at the next start.
    EXPECT_TRUE(testsupport::await(a.engine().meta().pendingKeys()).isEmpty());
}

TEST_F(SyncLifeTest, SettingsRowsTravelAsStoredAndOnlyServerKeysAreSent)
{
    online();
    // The row name is the server key with sync_kv_ in front. The text is compared unchanged
    // further down, so the engine must not reformat it.
    synctest::setSetting(*a.db, QStringLiteral("sync_kv_departments"), QStringLiteral(R"({"items":["办公室"]})"));
    a.engine().requestKvPush(QStringLiteral("departments"));
    a.engine().requestKvPush(QStringLiteral("notify_party_templates")); // no row: an empty list travels
    a.engine().requestKvPush(QStringLiteral("task_fields")); // no server key: never sent
    ASSERT_TRUE(pump([&] { return posts().size() == 1 && settled(); }, 600));
    EXPECT_EQ(sentKeys(posts().last()),
        (QStringList {QStringLiteral("departments"), QStringLiteral("notify_party_templates")}));
    EXPECT_EQ(server.data(kAlice).value(QStringLiteral("departments")), QStringLiteral(R"({"items":["办公室"]})"));
    EXPECT_EQ(server.data(kAlice).value(QStringLiteral("notify_party_templates")), QStringLiteral(R"({"items":[]})"));
    // The key without a server counterpart stays dirty and counts as one pending item, yet does
    // not keep the phase from reaching synced.
    EXPECT_EQ(a.engine().dirtyKeys(), QStringList {QStringLiteral("task_fields")});
    EXPECT_EQ(a.status().pendingCount, 1);
}

TEST_F(SyncLifeTest, TheTaskStagesRowIsWatchedButAnEmptiedRowIsNoChange)
{
    online();
    const QString row = QStringLiteral("sync_kv_task_stages");
    // No push is requested here; writing the row has to be enough to start one.
    synctest::setSetting(*a.db, row, QStringLiteral(R"({"v":1,"tasks":{"1":{}}})"));
    ASSERT_TRUE(pump([&] { return posts().size() == 1 && settled(); }, 600));
    EXPECT_EQ(sentKeys(posts().last()), QStringList {QStringLiteral("task_stages")});

    synctest::setSetting(*a.db, row, QStringLiteral("  "));
    // 800 ms is well past the 500 ms push delay, so a push wrongly scheduled by the blank row
    // would have shown up.
    pump([] { return false; }, 800);
    EXPECT_EQ(posts().size(), 1);
    EXPECT_TRUE(a.engine().dirtyKeys().isEmpty());

    // Marked by hand while the row is empty: nothing goes, and the mark is gone.
    a.engine().requestKvPush(QStringLiteral("task_stages"));
    ASSERT_TRUE(pump([&] { return a.engine().dirtyKeys().isEmpty() && settled(); }, 600));
    EXPECT_EQ(posts().size(), 1);
}

TEST_F(SyncLifeTest, StagesTheServerLacksArePushedAfterThePull)
{
    // Written before sign-in, while no engine is running to see the change. Only the comparison
    // with the pulled data can reveal that the server lacks this key.
    synctest::setSetting(*a.db, QStringLiteral("sync_kv_task_stages"), QStringLiteral(R"({"v":1,"tasks":{}})"));
    online();
    ASSERT_TRUE(pump([&] { return server.data(kAlice).contains(QStringLiteral("task_stages")) && settled(); }, 1000));
    EXPECT_EQ(server.data(kAlice).value(QStringLiteral("task_stages")), QStringLiteral(R"({"v":1,"tasks":{}})"));
}

TEST_F(SyncLifeTest, APulledStagesTextIsHandedToTheStageCache)
{
    QStringList handed;
    // Listening starts before sign-in, because the first pull already hands the text over.
    auto sub = a.engine().pulledTaskStages().listen([&](const QString &t) { handed << t; });
    server.setData(kAlice, QStringLiteral("task_stages"), QStringLiteral(R"({"v":1,"tasks":{"5":{}}})"));
    server.setData(kAlice, QStringLiteral("departments"), QStringLiteral(R"({"items":["综合科"]})"));
    online();
    EXPECT_EQ(handed, QStringList {QStringLiteral(R"({"v":1,"tasks":{"5":{}}})")});
    EXPECT_EQ(synctest::setting(*a.db, QStringLiteral("sync_kv_departments")),
        std::optional<QString>(QStringLiteral(R"({"items":["综合科"]})")));
    pump([] { return false; }, 800);
    // Rows written by a pull must not come back as local changes, or each pull would cause a push.
    EXPECT_TRUE(posts().isEmpty());
}

TEST_F(SyncLifeTest, InTheBackgroundTheTickerWaitsAndReturningPullsAndPushes)
{
    online();
    // Requests to the path less the posts leaves the pulls.
    auto gets = [&] { return server.requestCount(QStringLiteral("/api/data")) - int(posts().size()); };
    const int before = gets();
    a.engine().didChangeAppLifecycleState(Qt::ApplicationInactive);
    // A full ticker period passes in the background without a pull. Returning then causes one at
    // once, and the next 60 s bring the ticker's own, hence before + 1 and before + 2.
    clock.advance(60000);
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(gets(), before);
    a.engine().didChangeAppLifecycleState(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return gets() == before + 1 && !a.engine().isBusy(); }));
    clock.advance(60000);
    ASSERT_TRUE(waitUntil([&] { return gets() == before + 2; }));
}

TEST_F(SyncLifeTest, AnotherAccountWaitsForTheRemovalOfTheLocalDataOfTheFirst)
{
    online(kAlice);
    a.addTask(QStringLiteral("甲的任务"));
    ASSERT_TRUE(pump([&] { return posts().size() == 1 && settled(); }, 600));
    testsupport::await(a.auth().logout());

    // Declining signs the other account out again; nothing of it was started.
    a.signIn(kBob);
    ASSERT_TRUE(waitUntil([&] { return a.scope->read(syncAccountSwitchProvider).has_value(); }));
    EXPECT_EQ(a.scope->read(syncAccountSwitchProvider)->incomingName, kBob);
    EXPECT_FALSE(a.engine().isRunning());
    testsupport::await(a.engine().declineAccountSwitch());
    EXPECT_FALSE(a.account().loggedIn);
    // Declining must leave the first account's task in place.
    EXPECT_EQ(a.tasks().size(), 1);

    a.signIn(kBob);
    // The question has to come up again, so an earlier refusal is not remembered as an answer.
    ASSERT_TRUE(waitUntil([&] { return a.scope->read(syncAccountSwitchProvider).has_value(); }));
    testsupport::await(a.engine().confirmAccountSwitch());
    ASSERT_TRUE(pump([&] { return settled(); }, 2000));
    EXPECT_FALSE(a.scope->read(syncAccountSwitchProvider).has_value());
    EXPECT_TRUE(a.tasks().isEmpty());
    a.addTask(QStringLiteral("乙的任务"));
    ASSERT_TRUE(pump([&] { return server.data(kBob).contains(QStringLiteral("work_tasks_data")) && settled(); }, 600));
    EXPECT_FALSE(server.data(kBob).value(QStringLiteral("work_tasks_data")).contains(QStringLiteral("甲的任务")));
    EXPECT_FALSE(server.data(kAlice).value(QStringLiteral("work_tasks_data")).contains(QStringLiteral("乙的任务")));
    // The owner is stored as the server's user id in text form, not as the account name.
    EXPECT_EQ(synctest::setting(*a.db, QString::fromLatin1(SyncEngine::kOwnerKey)),
        std::optional<QString>(QString::number(server.userIdOf(kBob))));

    // The same account again needs no question.
    testsupport::await(a.auth().logout());
    online(kBob);
    EXPECT_FALSE(a.scope->read(syncAccountSwitchProvider).has_value());
}

TEST_F(SyncLifeTest, DemoRowsOfAnUntouchedDatabaseNeverReachTheServer)
{
    const qint64 id = a.addTask(QStringLiteral("示例任务"));
    // The seed row lists the ids of the demo records; with id 1 it reads "tasks":[1]. It has to be
    // there before sign-in, when the engine decides what local data to keep.
    synctest::setSetting(
        *a.db, QStringLiteral("seed_rows_v1"), QStringLiteral(R"({"tasks":[%1],"logs":[],"modules":[]})").arg(id));
    online();
    pump([] { return false; }, 800);
    EXPECT_TRUE(a.tasks().isEmpty());
    EXPECT_FALSE(server.data(kAlice).value(QStringLiteral("work_tasks_data")).contains(QStringLiteral("示例任务")));
    EXPECT_TRUE(posts().isEmpty());
}
