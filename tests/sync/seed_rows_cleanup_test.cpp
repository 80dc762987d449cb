// Demo rows go before the first synchronisation only while the user has added nothing.
#include "core/sync/seed_rows_cleanup.h"

#include "core/local_time.h"
#include "sync_fixture.h"

#include <gtest/gtest.h>

using testsupport::await;

namespace {

// Seeds a small database, runs purgeSeedRowsIfUntouched on it and checks its result, the remaining
// rows and the marker. The marker is a JSON setting that lists the ids of the demo rows, so a test
// sets the scene by varying either the marker or the rows. The usual order is seed(), an optional
// change through exec(), the purge, then count() and hasMarker(). Each step is awaited before the
// next, and all of them work on the db member, which one test replaces between rounds.
struct SeedRowsCleanupTest : ::testing::Test
{
    std::unique_ptr<AppDatabase> db = synctest::openDb(QStringLiteral("seed"));

    void exec(const QString &sql)
    {
        await(db->run([sql](sql::Connection &c) { c.executeScript(sql); }));
    }
    // Tasks 1 and 2, log 5, module item 9, and the marker listing them.
    void seed(const QString &marker = QStringLiteral(R"({"tasks":[1,2],"logs":[5],"modules":[9]})"))
    {
        exec(QStringLiteral("INSERT INTO tasks (id,name,source,assign_date,deadline,status,priority) VALUES "
                            "(1,'a','oral',0,0,'progress','mid'),(2,'b','oral',0,0,'progress','mid');"
                            "INSERT INTO task_logs (id,task_id,type,content) VALUES (5,1,'did','x');"
                            "INSERT INTO module_items (id,module,title,date,status) VALUES (9,'seal','s',0,'done');"));
        // The default marker names exactly the ids inserted above, so the two must change
        // together.
        synctest::setSetting(*db, QStringLiteral("seed_rows_v1"), marker);
    }
    qint64 count(const QString &table)
    {
        return await(db->run([table](sql::Connection &c) {
            // A table name cannot be bound as a parameter, hence the concatenation. COUNT(*) gives
            // one row even for an empty table, so there is a row to dereference.
            return c.selectFirst(QStringLiteral("SELECT COUNT(*) FROM ") + table)->at(0).toInteger();
        }));
    }
    bool hasMarker() { return synctest::setting(*db, QStringLiteral("seed_rows_v1")).has_value(); }
};

} // namespace

TEST_F(SeedRowsCleanupTest, NoMarkerNothingHappens)
{
    exec(QStringLiteral("INSERT INTO tasks (id,name,source,assign_date,deadline,status,priority) VALUES "
                        "(1,'a','oral',0,0,'progress','mid')"));
    EXPECT_FALSE(await(purgeSeedRowsIfUntouched(db.get())));
    EXPECT_EQ(count(QStringLiteral("tasks")), 1);
}

TEST_F(SeedRowsCleanupTest, UntouchedDemoRowsGoWithoutDeletionRecords)
{
    seed();
    EXPECT_TRUE(await(purgeSeedRowsIfUntouched(db.get())));
    EXPECT_EQ(count(QStringLiteral("tasks")), 0);
    EXPECT_EQ(count(QStringLiteral("task_logs")), 0);
    EXPECT_EQ(count(QStringLiteral("module_items")), 0);
    // A deletion record would be passed on by synchronisation, so the purge must not leave one.
    EXPECT_EQ(count(QStringLiteral("deleted_records")), 0);
    EXPECT_FALSE(hasMarker());
}

TEST_F(SeedRowsCleanupTest, ADemoRowDeletedByTheUserStillCountsAsUntouched)
{
    seed();
    // The marker still lists task 2. A listed id without a row is no sign of the user's own data.
    exec(QStringLiteral("DELETE FROM tasks WHERE id = 2"));
    EXPECT_TRUE(await(purgeSeedRowsIfUntouched(db.get())));
    EXPECT_EQ(count(QStringLiteral("tasks")), 0);
    EXPECT_EQ(count(QStringLiteral("module_items")), 0);
}

TEST_F(SeedRowsCleanupTest, AnythingOfTheUsersOwnKeepsTheDemoRows)
{
    // Task 3 and module item 10 are not in the marker, and attachments have no list there at all.
    const QString extras[] = {
        QStringLiteral("INSERT INTO tasks (id,name,source,assign_date,deadline,status,priority) VALUES "
                       "(3,'mine','oral',0,0,'progress','mid')"),
        QStringLiteral("INSERT INTO module_items (id,module,title,date,status) VALUES (10,'seal','mine',0,'done')"),
        QStringLiteral("INSERT INTO attachments (id,task_id,name,path) VALUES (1,1,'a.png','')"),
    };
    int n = 0;
    for (const QString &extra : extras) {
        // The previous round kept its rows, and seed() inserts the same fixed ids again, so each
        // round needs its own database.
        db = synctest::openDb(QStringLiteral("seed-touched-%1").arg(n++));
        seed();
        exec(extra);
        EXPECT_FALSE(await(purgeSeedRowsIfUntouched(db.get()))) << extra.toStdString();
        // The first extra makes three tasks, the other two leave two.
        EXPECT_GE(count(QStringLiteral("tasks")), 2) << extra.toStdString();
        EXPECT_FALSE(hasMarker()) << extra.toStdString();
    }
}

TEST_F(SeedRowsCleanupTest, AMalformedMarkerIsDroppedAlone)
{
    // Valid JSON, but an array where an object of id lists is expected.
    seed(QStringLiteral("[1,2]"));
    EXPECT_FALSE(await(purgeSeedRowsIfUntouched(db.get())));
    EXPECT_FALSE(hasMarker());
    EXPECT_EQ(count(QStringLiteral("tasks")), 2);
}

TEST_F(SeedRowsCleanupTest, WithoutDemoTasksOnlyTheModuleItemsGo)
{
    exec(QStringLiteral("INSERT INTO task_logs (id,task_id,type,content) VALUES (5,1,'did','x');"
                        "INSERT INTO module_items (id,module,title,date,status) VALUES (9,'seal','s',0,'done');"));
    synctest::setSetting(
        *db, QStringLiteral("seed_rows_v1"), QStringLiteral(R"({"tasks":[],"logs":[5],"modules":[9]})"));
    EXPECT_TRUE(await(purgeSeedRowsIfUntouched(db.get())));
    EXPECT_EQ(count(QStringLiteral("module_items")), 0);
    // Log 5 stays although the marker lists it; its task 1 does not exist here.
    EXPECT_EQ(count(QStringLiteral("task_logs")), 1);
}
