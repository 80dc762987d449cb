// What a user is told when the store fails, against real files: each kind of SQLite failure maps to
// its Chinese text (SQLite's English stays in the error's detail for the log), and a file or folder
// that cannot be written is recognised before any side file is made beside it.

#include "platform/sql/database.h"
#include "platform/sql/sql_error.h"

#include "support/await_task.h"
#include "support/damaged_db.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

using sql::Connection;
using sql::Database;
using sql::SqlFailure;

namespace {

QString folder()
{
    return testsupport::testDir() + QStringLiteral("/store");
}
QString dbPath()
{
    return folder() + QStringLiteral("/notes.sqlite3");
}

// The index on body gives the file a second tree beside the table, which lets a test damage one
// and leave the other whole.
sql::Schema notesSchema()
{
    sql::Schema s;
    s.version = 1;
    s.create = [](Connection &c) {
        c.executeScript(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL);"
                                       "CREATE INDEX idx_notes_body ON notes (body);"));
    };
    return s;
}

// A closed file of notes, several pages long.
void makeNotes(int rows)
{
    // SQLite creates a missing file but not a missing folder, and the tests delete the folder
    // between cases.
    QDir().mkpath(folder());
    Database db([] { return dbPath(); }, notesSchema());
    // All rows go in as one transaction. The database object ends with the function, so the caller
    // may then overwrite pages or change permissions.
    testsupport::await(db.transaction([rows](Connection &c) {
        for (int i = 0; i < rows; ++i)
            c.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QStringLiteral("笔记 %1").arg(i, 5)});
    }));
}

int countNotes(Connection &c)
{
    // NOT INDEXED forces a scan of the table. SQLite may otherwise count through the index, and
    // the count would then miss a damaged table or stumble over a damaged index.
    return int(c.selectFirst(QStringLiteral("SELECT COUNT(*) FROM notes NOT INDEXED"))->at(0).toInteger());
}

// The SqlError the callable's run ends with.
sql::SqlError failureOf(Database &db, std::function<void(Connection &)> work, bool transactional = false)
{
    try {
        if (transactional)
            testsupport::await(db.transaction(work));
        else
            testsupport::await(db.run(work));
    } catch (const sql::SqlError &e) {
        return e;
    }
    // Thrown, not returned, so work that unexpectedly succeeds fails the test. Exceptions other
    // than SqlError pass through unchanged.
    throw std::runtime_error("the run did not fail");
}

// Matches names such as the -journal, -wal and -shm files that SQLite puts beside a database.
QStringList sideFiles()
{
    return QDir(folder()).entryList({QStringLiteral("notes.sqlite3-*")}, QDir::Files);
}

} // namespace

// Extended codes must map like their primary code, which SQLite keeps in the low byte:
// SQLITE_CORRUPT_INDEX gives the same text as SQLITE_CORRUPT. Whatever has no text of its own,
// such as a constraint failure or 0, falls back to the general one.
TEST(SqlFailureMapping, EveryResultCodeHasOneChineseText)
{
    struct Case
    {
        int code;
        SqlFailure kind;
        const char *text;
    };
    const Case cases[] = {
        {SQLITE_CORRUPT, SqlFailure::corrupt, "数据库文件已损坏"},
        {SQLITE_CORRUPT_INDEX, SqlFailure::corrupt, "数据库文件已损坏"},
        {SQLITE_NOTADB, SqlFailure::corrupt, "数据库文件已损坏"},
        {SQLITE_CANTOPEN, SqlFailure::cannotOpen, "无法打开数据库文件"},
        {SQLITE_READONLY, SqlFailure::readOnly, "数据库文件只读，无法写入"},
        {SQLITE_READONLY_DIRECTORY, SqlFailure::readOnly, "数据库文件只读，无法写入"},
        {SQLITE_BUSY, SqlFailure::busy, "数据库正被另一个程序占用，请稍后再试"},
        {SQLITE_LOCKED, SqlFailure::busy, "数据库正被另一个程序占用，请稍后再试"},
        {SQLITE_FULL, SqlFailure::full, "磁盘空间已满，无法写入"},
        {SQLITE_IOERR_WRITE, SqlFailure::io, "读写数据库文件时出错"},
        {SQLITE_CONSTRAINT_NOTNULL, SqlFailure::general, "数据库操作失败"},
        {0, SqlFailure::general, "数据库操作失败"},
    };
    for (const Case &c : cases) {
        const sql::SqlError e(QStringLiteral("english detail"), c.code);
        EXPECT_EQ(e.kind(), c.kind) << c.code;
        EXPECT_EQ(e.message(), QString::fromUtf8(c.text)) << c.code;
        EXPECT_EQ(e.detail(), QStringLiteral("english detail"));
    }
}

TEST(SqlFailure, RealDamageReachesTheCallerAsItsKindWithSQLitesWordsOnlyInTheDetail)
{
    struct Case
    {
        const char *name;
        std::function<void()> damage;
        std::function<void(Connection &)> work;
        SqlFailure kind;
        QString text;
    };
    const auto read = [](Connection &c) { countNotes(c); };
    const Case cases[] = {
        {"not a database",
            [] {
                // The loop below has just removed the folder, so each damage step builds its own.
                QDir().mkpath(folder());
                QFile f(dbPath());
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                // Long enough to hold a header, but it does not begin with SQLite's signature, so
                // it is refused as no database.
                f.write(QByteArray(8192, 'x'));
            },
            read, SqlFailure::corrupt, QStringLiteral("数据库文件已损坏")},
        {"damaged page",
            [] {
                // The rows must be written and the file closed before a page is overwritten. The
                // page hit is the root of the table's tree, which any read of the table passes
                // through.
                makeNotes(3000);
                testsupport::overwritePage(dbPath(), testsupport::rootPageOf(dbPath(), QStringLiteral("notes")));
            },
            read, SqlFailure::corrupt, QStringLiteral("数据库文件已损坏")},
        {"damaged index",
            [] {
                makeNotes(3000);
                testsupport::overwritePage(dbPath(), testsupport::rootPageOf(dbPath(), QStringLiteral("idx_notes_body")));
            },
            [](Connection &c) {
                // The table itself still reads; what goes through the index does not.
                EXPECT_EQ(countNotes(c), 3000);
                // INDEXED BY makes SQLite use this index or fail, so the query cannot quietly go
                // round the damage by scanning the table. The condition matches every note, as
                // none is empty.
                c.select(QStringLiteral("SELECT id FROM notes INDEXED BY idx_notes_body WHERE body > '' ORDER BY body"));
            },
            SqlFailure::corrupt, QStringLiteral("数据库文件已损坏")},
        {"directory in its place", [] { QDir().mkpath(dbPath()); }, read, SqlFailure::cannotOpen,
            QStringLiteral("无法打开数据库文件")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left, including the directory that stands in the file's
        // place.
        QDir(folder()).removeRecursively();
        c.damage();
        Database db([] { return dbPath(); }, notesSchema());
        const sql::SqlError e = failureOf(db, c.work);
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(e.message(), c.text);
        EXPECT_FALSE(e.detail().isEmpty()) << "SQLite's own text is kept for the log";
        // The user's message must not carry the English text, which belongs in the detail alone.
        EXPECT_FALSE(e.message().contains(e.detail()));
    }
}

// The message names what has to be changed: the file when only the file is read-only, the folder
// when it is the folder. Even a plain read is refused in both cases.
TEST(SqlFailure, AReadOnlyFileOrFolderIsToldWithItsPathAndLeavesNoSideFile)
{
    struct Case
    {
        const char *name;
        bool folderOnly;
        QString text;
    };
    const Case cases[] = {
        {"read-only file", false, QStringLiteral("数据库文件只读，无法写入：") + dbPath()},
        {"read-only folder", true, QStringLiteral("数据文件夹只读，无法写入：") + folder()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        makeNotes(10);
        // The starting point for the check below; a side file left over from makeNotes would be
        // blamed on the read-only opening.
        ASSERT_TRUE(sideFiles().isEmpty());
        {
            // Declared before the database, so it is destroyed after it and the permissions come
            // back only once the database is closed.
            testsupport::ReadOnlyPath readOnly(c.folderOnly ? folder() : dbPath());
            Database db([] { return dbPath(); }, notesSchema());
            const sql::SqlError e = failureOf(db, [](Connection &c) { countNotes(c); });
            EXPECT_EQ(e.kind(), SqlFailure::readOnly);
            EXPECT_EQ(e.message(), c.text);
            EXPECT_TRUE(sideFiles().isEmpty()) << sideFiles().join(QLatin1Char(' ')).toStdString();
        }
        // Write permission given back is all it takes.
        Database db([] { return dbPath(); }, notesSchema());
        EXPECT_EQ(testsupport::await(db.run(countNotes)), 10);
    }
}

TEST(SqlFailure, AFullFileRefusesTheWriteAndKeepsWhatWasThere)
{
    makeNotes(10);
    Database db([] { return dbPath(); }, notesSchema());
    // The file may not grow by another page: the same refusal as a full disk.
    testsupport::await(db.run([](Connection &c) {
        const qint64 pages = c.selectFirst(QStringLiteral("PRAGMA page_count"))->at(0).toInteger();
        c.executeScript(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    }));
    const sql::SqlError e = failureOf(
        db,
        [](Connection &c) {
            // 200 rows of 500 characters make 100,000 characters, and the index holds them again.
            // That is far more than the free room left in pages filled by ten short notes, so an
            // insert along the way must fail.
            for (int i = 0; i < 200; ++i)
                c.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {QString(500, QChar(u'满'))});
        },
        true);
    EXPECT_EQ(e.kind(), SqlFailure::full);
    EXPECT_EQ(e.message(), QStringLiteral("磁盘空间已满，无法写入"));
    EXPECT_EQ(testsupport::await(db.run(countNotes)), 10) << "the transaction rolled back whole";
}

TEST(SqlFailure, ALockHeldByAnotherConnectionIsBusy)
{
    makeNotes(10);
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath()).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, and the open transaction holds it until the
    // rollback further down.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO notes (body) VALUES ('theirs');", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sql::OpenOptions quick;
    // The lock is not released while the test waits, so a short timeout only makes the refusal
    // come sooner.
    quick.busyTimeoutMs = 50;
    Database db([] { return dbPath(); }, notesSchema(), quick);
    const sql::SqlError e = failureOf(
        db, [](Connection &c) { c.execute(QStringLiteral("INSERT INTO notes (body) VALUES ('mine')")); }, true);
    EXPECT_EQ(e.kind(), SqlFailure::busy);
    EXPECT_EQ(e.message(), QStringLiteral("数据库正被另一个程序占用，请稍后再试"));
    // Lets go of the lock and drops the other connection's row, so a count of 10 shows that
    // neither insert was kept.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(testsupport::await(db.run(countNotes)), 10);
}
