// What a pull applies from the server's data: the deletion log with its watermark, records with
// and without change times, tombstones against newer records, malformed keys, pending keys, and the
// overdue scan after writes.
#include "core/local_time.h"
#include "core/network/server_config.h"
#include "support/loopback_server.h"
#include "sync_device.h"
#include "sync_server_clock.h"

#include <gtest/gtest.h>

using synctest::Device;
using testsupport::waitUntil;

namespace {

const QString kAlice = QStringLiteral("alice");

struct SyncPullTest : synctest::ServerClock
{
    Device a {QStringLiteral("a")};

    SyncPullTest()
        : ServerClock(at(2025, 5, 9, 9))
    {
        server.createAccount(kAlice, QStringLiteral("secret1"));
    }

    bool settled() { return a.status().phase == SyncPhase::synced && !a.engine().isBusy(); }
    void set(const QString &key, const char *text) { server.setData(kAlice, key, QString::fromUtf8(text)); }
    // A task record as another copy would have sent it.
    static QString task(
        int id, const char *name, const char *updatedAt, const char *deadline = "2025-05-20T18:00:00.000")
    {
        QString r = QStringLiteral(R"({"id":%1,"name":"%2","deadline":"%3")")
                        .arg(id)
                        .arg(QString::fromUtf8(name), QString::fromUtf8(deadline));
        if (updatedAt)
            r += QStringLiteral(R"(,"updatedAt":"%1")").arg(QString::fromUtf8(updatedAt));
        return r + QLatin1Char('}');
    }
};

} // namespace

TEST_F(SyncPullTest, TheDeletionLogComesFirstAndANewerRecordSurvivesIt)
{
    const qint64 deletedAt = at(2025, 5, 5, 12).toMSecsSinceEpoch();
    set(QStringLiteral("deleted_log_v1"),
        QStringLiteral(R"([{"kind":"task","id":1,"at":%1},{"kind":"task","id":2,"at":%1}])").arg(deletedAt).toUtf8());
    server.setData(kAlice, QStringLiteral("work_tasks_data"),
        QLatin1Char('[') + task(1, "删前改的", "2025-05-05T11:00:00.000") + QLatin1Char(',')
            + task(2, "删后又改的", "2025-05-05T13:00:00.000") + QLatin1Char(',')
            + task(3, "没有时间的", nullptr, "2025-05-01T18:00:00.000") + QLatin1Char(']'));
    a.signIn(kAlice);
    ASSERT_TRUE(pump([&] { return settled(); }, 2000));

    EXPECT_FALSE(a.task(1).has_value());
    ASSERT_TRUE(a.task(2).has_value());
    ASSERT_TRUE(a.task(3).has_value());
    // Without a time it takes now, and the overdue scan after the writes has seen its deadline.
    EXPECT_EQ(a.task(3)->updatedAt, clock.now().addMSecs(-(clock.now().time().msec())));
    EXPECT_EQ(a.task(3)->status, TaskStatus::overdue);
    EXPECT_EQ(testsupport::await(a.engine().meta().deletedLogWatermark()), std::optional<qint64>(deletedAt));

    // At or below the watermark an entry is not applied again: a task 1 made here stays.
    testsupport::await(a.db->transaction([](sql::Connection &c) {
        TasksCompanion t = TasksCompanion::insert(QStringLiteral("本机的一号"), TaskSource::oral, at(2025, 5, 1),
            at(2025, 5, 30), TaskStatus::progress, TaskPriority::mid);
        t.id = 1;
        t.updatedAt = at(2025, 5, 1);
        tasksTable.insert(c, t);
    }));
    server.notify(kAlice, QStringLiteral("changed"));
    ASSERT_TRUE(pump([&] { return settled() && a.engine().dirtyKeys().isEmpty(); }, 2000));
    EXPECT_TRUE(a.task(1).has_value());
    EXPECT_TRUE(server.data(kAlice).value(QStringLiteral("work_tasks_data")).contains(QStringLiteral(R"("id":1,)")));
}

TEST_F(SyncPullTest, AMalformedKeyStopsOnlyItselfAndAPendingKeyIsLeftAlone)
{
    const qint64 mine = a.addTask(QStringLiteral("本机待推送"));
    set(QStringLiteral("work_tasks_data"), R"([{"id":77,"name":"服务器的","deadline":"2025-05-20T18:00:00.000"}])");
    set(QStringLiteral("work_meetings_data"),
        R"([{"id":5,"module":"meeting","title":"周会","date":"2025-05-12"},{"id":"6","module":"meeting","title":"x","date":"2025-05-12"},{"id":7,"module":"meeting","title":"例会","date":"2025-05-13"}])");
    set(QStringLiteral("departments"), R"({"items":["综合科"]})");
    set(QStringLiteral("work_assigners"), R"({"items":["王主任"]})");
    server.setData(kAlice, QStringLiteral("tpl_defs"), QString());
    // The tasks key is pending before the first pull: it has a write never pushed.
    testsupport::await(SyncMetaStore(a.db.get(), kAlice).markWrite(QStringLiteral("work_tasks_data")));

    a.signIn(kAlice);
    ASSERT_TRUE(waitUntil([&] { return synctest::setting(*a.db, QStringLiteral("sync_kv_departments")).has_value(); }));
    EXPECT_FALSE(a.task(77).has_value());
    EXPECT_TRUE(a.task(mine).has_value());
    const QList<ModuleItem> items = testsupport::await(a.dao().getAllModuleItems());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().id, 5);
    EXPECT_EQ(synctest::setting(*a.db, QStringLiteral("sync_kv_work_assigners")),
        std::optional<QString>(QStringLiteral(R"({"items":["王主任"]})")));
    EXPECT_EQ(synctest::setting(*a.db, QStringLiteral("sync_kv_tpl_defs")), std::optional<QString>(QString()));

    // The push that follows merges the pending tasks with the server's.
    ASSERT_TRUE(pump([&] { return settled() && a.engine().dirtyKeys().isEmpty(); }, 2000));
    const QString sent = server.data(kAlice).value(QStringLiteral("work_tasks_data"));
    EXPECT_TRUE(sent.contains(QStringLiteral("本机待推送")));
    EXPECT_TRUE(sent.contains(QStringLiteral("服务器的")));
}

// A first pull's tasks past their deadline are marked overdue here, which the server's copies are
// not: the tasks key goes out once more with them. A pull that marks nothing sends nothing back.
TEST_F(SyncPullTest, TasksThePullFindsOverdueGoOutAgainAndOthersDoNot)
{
    const auto posts = [&] {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.method == "POST" && r.path == QLatin1String("/api/data") ? 1 : 0;
        return n;
    };
    struct Case
    {
        const char *deadline;
        bool pushed;
    };
    const Case cases[] = {{"2025-05-01T18:00:00.000", true}, {"2025-05-20T18:00:00.000", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.deadline);
        Device d {c.pushed ? QStringLiteral("b") : QStringLiteral("c")};
        set(QStringLiteral("work_tasks_data"),
            (QLatin1Char('[') + task(8, "服务器的", "2025-05-05T11:00:00.000", c.deadline) + QLatin1Char(']')).toUtf8());
        const int before = posts();
        d.signIn(kAlice);
        ASSERT_TRUE(pump([&] { return d.status().phase == SyncPhase::synced && !d.engine().isBusy() && d.task(8); }, 2000));
        pump([] { return false; }, 1500);
        ASSERT_TRUE(pump([&] { return !d.engine().isBusy() && d.engine().dirtyKeys().isEmpty(); }, 2000));
        EXPECT_EQ(d.task(8)->status, c.pushed ? TaskStatus::overdue : TaskStatus::progress);
        EXPECT_EQ(posts() > before, c.pushed);
        EXPECT_EQ(server.data(kAlice).value(QStringLiteral("work_tasks_data")).contains(QStringLiteral(R"("status":"overdue")")),
            c.pushed);
    }
}
