// The SQL layer against a real file: results and failures reach the awaiting coroutine, the schema is
// made once, and watched queries re-run only after committed writes to the tables they read.

#include "platform/sql/database.h"
#include "platform/sql/sql_error.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

using sql::Connection;
using sql::Database;

namespace {

// Both paths have to end at the same tables: create lays down the whole version 2 layout for a new
// file, while upgrade adds only what a version 1 file lacks. A new table therefore goes into both,
// together with a higher version.
sql::Schema notesSchema()
{
    sql::Schema s;
    s.version = 2;
    s.create = [](Connection &c) {
        c.executeScript(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL);"
                                       "CREATE TABLE tags (name TEXT NOT NULL, PRIMARY KEY (name));"));
    };
    s.upgrade = [](Connection &c, int from, int) {
        // from is the version the file was left at: a file at 1 gets the tags table here, and one
        // already at 2 would have nothing to do.
        if (from < 2)
            c.executeScript(QStringLiteral("CREATE TABLE IF NOT EXISTS tags (name TEXT NOT NULL, PRIMARY KEY (name));"));
    };
    return s;
}

// The tests that use this path expect no leftovers from one another (one creates notes without IF
// NOT EXISTS, others count rows from zero), so testDir() has to be empty when each starts.
QString dbPath()
{
    return testsupport::testDir() + QStringLiteral("/data/notes.sqlite3");
}

// Takes db by reference, so the Database must outlive the returned task.
QCoro::Task<> insertNotes(Database &db, int n)
{
    // All n inserts share one transaction and so one commit, which is what lets the watch test
    // expect a single re-run for five rows.
    auto t = db.transaction([n](Connection &c) {
        for (int i = 0; i < n; ++i)
            c.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QStringLiteral("n%1").arg(i)});
    });
    co_await t;
}

// COUNT(*) gives one row even for an empty table, so the first row can be dereferenced unchecked.
// The signature fits both run() and watch(), which take this function directly.
int countNotes(Connection &c)
{
    return int(c.selectFirst(QStringLiteral("SELECT COUNT(*) FROM notes"))->at(0).toInteger());
}

} // namespace

TEST(SqlDatabase, OpensLazilyCreatesTheSchemaAndStoresTheVersion)
{
    Database db([] { return dbPath(); }, notesSchema());
    EXPECT_FALSE(QFile::exists(dbPath())) << "making the object must touch no file";

    // The first run() is what opens the file. SQLite starts a new file at user_version 0, so
    // reading 2 shows that the schema's version was written.
    const int version = testsupport::await(db.run([](Connection &c) { return c.userVersion(); }));
    EXPECT_EQ(version, 2);
    EXPECT_TRUE(QFile::exists(dbPath()));
    const auto cols = testsupport::await(db.run([](Connection &c) { return c.columnNames(QStringLiteral("notes")); }));
    EXPECT_EQ(cols, (QStringList {QStringLiteral("id"), QStringLiteral("body")}));
}

TEST(SqlDatabase, UpgradesFromTheStoredVersionAndRollsBackAFailedStep)
{
    {
        // SQLite creates a missing file but not a missing directory.
        QDir().mkpath(testsupport::testDir() + QStringLiteral("/data"));
        Connection raw(dbPath(), {});
        // Builds a version 1 file by hand: one row in notes and no tags table. The enclosing block
        // closes this connection before a Database opens the same file.
        raw.executeScript(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL);"
                                         "INSERT INTO notes (body) VALUES ('kept'); PRAGMA user_version = 1;"));
    }
    sql::Schema broken = notesSchema();
    // The first statement succeeds and the second fails on a missing table, so the step breaks off
    // with work already done.
    broken.upgrade = [](Connection &c, int, int) {
        c.executeScript(QStringLiteral("CREATE TABLE tags (name TEXT NOT NULL, PRIMARY KEY (name));"));
        c.execute(QStringLiteral("INSERT INTO no_such_table VALUES (1)"));
    };
    {
        Database db([] { return dbPath(); }, broken);
        // The callable itself is harmless; the error comes from the upgrade that its first use of
        // the database sets off.
        EXPECT_THROW(testsupport::await(db.run([](Connection &c) { return c.userVersion(); })), sql::SqlError);
    }
    Database db([] { return dbPath(); }, notesSchema());
    const auto state = testsupport::await(db.run([](Connection &c) {
        // -1 marks a missing tags table, so a second value of 1 shows both the new table and the
        // surviving row.
        return std::make_pair(c.userVersion(), c.tableExists(QStringLiteral("tags")) ? countNotes(c) : -1);
    }));
    EXPECT_EQ(state.first, 2);
    EXPECT_EQ(state.second, 1) << "the retried upgrade keeps the rows and adds the table";
}

TEST(SqlDatabase, AnExceptionInTheCallableReachesTheAwaiterAndRollsBack)
{
    Database db([] { return dbPath(); }, notesSchema());
    auto failing = db.transaction([](Connection &c) {
        // This insert succeeds before the throw, so the count of 0 further down can only come from
        // a rollback.
        c.execute(QStringLiteral("INSERT INTO notes (body) VALUES ('gone')"));
        throw AppError(QStringLiteral("中途失败"));
    });
    try {
        testsupport::await(std::move(failing));
        FAIL() << "the exception was lost";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("中途失败"));
    }
    EXPECT_EQ(testsupport::await(db.run(countNotes)), 0);

    // SQLite's own refusal arrives as an SqlError, and the connection goes on working.
    EXPECT_THROW(testsupport::await(db.run([](Connection &c) {
        return c.execute(QStringLiteral("INSERT INTO notes (body) VALUES (NULL)"));
    })),
        sql::SqlError);
    testsupport::await(insertNotes(db, 1));
    EXPECT_EQ(testsupport::await(db.run(countNotes)), 1);
}

TEST(SqlDatabase, AnOpenFailureReachesTheAwaiter)
{
    QDir().mkpath(testsupport::testDir() + QStringLiteral("/blocked"));
    QFile file(testsupport::testDir() + QStringLiteral("/blocked/notes.sqlite3"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a database file, only text that SQLite will refuse to read as one");
    // Closing flushes the text to disk. SQLite takes an empty file for a new database, so without
    // the text the open would succeed.
    file.close();
    Database db([] { return testsupport::testDir() + QStringLiteral("/blocked/notes.sqlite3"); }, notesSchema());
    EXPECT_THROW(testsupport::await(db.run(countNotes)), sql::SqlError);
}

TEST(SqlWatch, ReRunsOnceAfterACommittedTransactionAndNeverForARollback)
{
    Database db([] { return dbPath(); }, notesSchema());
    QList<int> seen;
    auto sub = db.watch({QStringLiteral("notes")}, countNotes).listen([&](const int &n) { seen.append(n); });
    // The first value comes without any write. Waiting for it pins the 0 before the inserts;
    // otherwise the first run could already count 5.
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen.size() == 1; }));

    testsupport::await(insertNotes(db, 5));
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QList<int> {0, 5})) << "five inserts in one transaction are one re-run";

    auto rolledBack = db.transaction([](Connection &c) {
        c.execute(QStringLiteral("INSERT INTO notes (body) VALUES ('x')"));
        throw AppError(QStringLiteral("撤销"));
    });
    EXPECT_THROW(testsupport::await(std::move(rolledBack)), AppError);
    // A write to another table does not concern this watcher either.
    testsupport::await(db.run([](Connection &c) { return c.execute(QStringLiteral("INSERT INTO tags VALUES ('a')")); }));
    testsupport::await(db.run(countNotes)); // everything queued so far has come back
    // Gives a wrongly triggered re-run its chance to be delivered before the size is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 2);

    // A DELETE without WHERE is seen too (SQLite would otherwise clear the table past the hook).
    testsupport::await(db.run([](Connection &c) { return c.execute(QStringLiteral("DELETE FROM notes")); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen.last(), 0);
}

TEST(SqlWatch, ABurstOfCommitsCoalesces)
{
    Database db([] { return dbPath(); }, notesSchema());
    int runs = 0;
    int last = -1;
    auto sub = db.watch({QStringLiteral("notes")}, countNotes).listen([&](const int &n) {
        ++runs;
        last = n;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return runs == 1; }));

    // QCoro tasks start when called, so keeping them here gets 100 separate transactions under way
    // before the first is awaited.
    std::vector<QCoro::Task<>> burst;
    for (int i = 0; i < 100; ++i)
        burst.push_back(insertNotes(db, 1));
    for (auto &t : burst)
        testsupport::await(std::move(t));
    // Waits for the value, not for a number of runs, since how the commits group depends on
    // timing; 100 means the last commit was seen.
    ASSERT_TRUE(testsupport::waitUntil([&] { return last == 100; }));
    // The initial run counts too, so at most eight re-runs may follow it.
    EXPECT_LT(runs, 10) << "100 commits gave " << runs << " re-runs";
}

TEST(SqlWatch, AQueryErrorArrivesAsAStreamErrorAndCancellingStopsDelivery)
{
    Database db([] { return dbPath(); }, notesSchema());
    bool failed = false;
    auto bad = db.watch({QStringLiteral("notes")}, [](Connection &c) {
        return c.select(QStringLiteral("SELECT nope FROM notes")).size();
    }).listen([](const qsizetype &) {}, [&](std::exception_ptr) { failed = true; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return failed; }));

    int runs = 0;
    auto sub = db.watch({QStringLiteral("notes")}, countNotes).listen([&](const int &) { ++runs; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return runs == 1; }));
    // Cancelled before the insert, whose commit would otherwise bring runs to 2.
    sub.cancel();
    testsupport::await(insertNotes(db, 1));
    testsupport::await(db.run(countNotes));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}
