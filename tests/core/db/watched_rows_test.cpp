// A watched list re-reads only the rows written since its last read and puts them back at their
// places in its order; wherever the update hook may not have named every row written, it reads the
// table whole. Either way, after every kind of write the list holds exactly what a plain read gives,
// and records of untouched rows are the ones made before.

#include "core/db/table.h"

#include "core/qt_print.h"
#include "support/test_env.h"

#include "platform/sql/sql_error.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using sql::Connection;

namespace {

struct NotesCompanion;

// The record of the test table. Its defaulted comparison covers all four fields, so comparing two
// lists compares contents as well as order.
struct Note
{
    qint64 id = 0;
    QString title;
    QString tag;
    std::optional<qint64> rank;
    bool operator==(const Note &) const = default;
};

// GoogleTest finds this by argument lookup and prints a failing note with it. A missing rank shows
// as NULL and so cannot be taken for 0.
void PrintTo(const Note &n, std::ostream *os)
{
    *os << n.id << ' ' << n.title.toStdString() << " [" << n.tag.toStdString() << "] "
        << (n.rank ? std::to_string(*n.rank) : std::string("NULL"));
}

// Needed as a type by the table and its columns. The tests here write through SQL and fill in none
// of these.
struct NotesCompanion
{
    sql::Value<qint64> id {};
    sql::Value<QString> title {};
    sql::Value<QString> tag {};
    sql::Value<std::optional<qint64>> rank {};
};

// Ties a column name to a member of the record and one of the companion. The order matches the
// columns in the DDL.
inline constexpr auto notesColumns = std::make_tuple(column("id", &Note::id, &NotesCompanion::id),
    column("title", &Note::title, &NotesCompanion::title, true), column("tag", &Note::tag, &NotesCompanion::tag, true),
    column("rank", &Note::rank, &NotesCompanion::rank));
using NotesTable = Table<Note, NotesCompanion, std::remove_cv_t<decltype(notesColumns)>>;
inline constexpr NotesTable notesTable {"notes", notesColumns, "id"};

// The list: the notes ranked under 100 or not ranked, by tag, then highest rank first, then id.
const QString kWhere = QStringLiteral("rank IS NULL OR rank < ?");
// Bound to the question mark in both the condition and the plain tail, so the two reads share one
// limit.
const QList<sql::SqlValue> kArgs {qint64(100)};
// States the condition and the order a second time, as SQL. It must stay in step with kWhere and
// with the keys given in watched, or the comparison means nothing. SQLite sorts NULL below all
// numbers, so in descending order the unranked notes of a tag come last.
const QString kPlainTail = QStringLiteral("WHERE rank IS NULL OR rank < ? ORDER BY tag, rank DESC, id");

// The read under test. The memo carries the records from one read to the next, so a test must pass
// the same memo to follow one list. The flag on rank asks for descending order.
QList<Note> watched(Connection &c, SelectMemo<Note> &memo)
{
    return notesTable.selectWatched(c, memo, kWhere, kArgs, {{"tag"}, {"rank", true}, {"id"}});
}

// Leaves the filtering and the sorting to SQLite and uses no memo, which makes it the measure for
// the watched read.
QList<Note> plain(Connection &c)
{
    return notesTable.select(c, kPlainTail, kArgs);
}

// An INTEGER PRIMARY KEY is the rowid itself, so the rowid SQLite's update hook reports is the
// note's id. AUTOINCREMENT keeps the ids of deleted notes from being given out again.
const char *kNotesDdl = "CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
                        "tag TEXT NOT NULL, rank INTEGER NULL)";

// Tags that sort differently by UTF-16 units than by code points: a full-width letter (U+FF5A)
// and a character beyond U+FFFF.
const QStringList kTags {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("办公室"), QStringLiteral("ｚ"),
    QStringLiteral("𠀀"), QStringLiteral("")};

// Fills the table by a fixed rule, so a case can name a note by id and know its row. Note 1 gets
// rank 37, note 3 gets 111 and so falls outside the list, note 4 gets 148 - 120 = 28, and note 5
// gets NULL. The tags go round by i % 6.
void seed(Connection &c, int count)
{
    // One transaction for all the rows. Without it each INSERT would be a commit of its own.
    c.executeScript(QStringLiteral("BEGIN"));
    for (int i = 1; i <= count; ++i) {
        const sql::SqlValue rank = i % 5 == 0 ? sql::SqlValue() : sql::SqlValue(qint64((i * 37) % 120));
        c.execute(QStringLiteral("INSERT INTO notes (id, title, tag, rank) VALUES (?, ?, ?, ?)"),
            {qint64(i), QStringLiteral("第%1条").arg(i), kTags.at(i % kTags.size()), rank});
    }
    c.executeScript(QStringLiteral("COMMIT"));
}

// Makes the folder first, since SQLite creates a missing file but not a missing directory.
QString filePath(const char *name)
{
    QDir().mkpath(testsupport::testDir());
    return testsupport::testDir() + QLatin1Char('/') + QLatin1String(name);
}

// How much of the table a read took: no row (those written no longer match), only rows written,
// or the whole table.
enum class Read { nothing, written, whole };

// After a read: the same rows as a plain read, as much read as expected, and each record whose row
// is as it was still the one made before.
void expectListAfterRead(Connection &c, const SelectMemo<Note> &memo, const QList<Note> &before, Read read)
{
    const QList<Note> now = memo.records;
    // Read on the same connection, so inside an open transaction both sides see the uncommitted
    // rows.
    EXPECT_EQ(now, plain(c));
    // Checked in both directions: a whole read where a partial one would do fails just as the
    // opposite does.
    EXPECT_EQ(memo.readWhole, read == Read::whole);
    if (read == Read::nothing) {
        EXPECT_EQ(memo.rowsRead, 0);
    }
    if (read == Read::written) {
        EXPECT_GT(memo.rowsRead, 0);
        // The limit lies well below the 40 or 60 seeded rows, so a read of the table in full could
        // not slip through as a partial one.
        EXPECT_LE(memo.rowsRead, 16) << "only the rows written are read again";
    }
    // Applies to whole reads too: even when the table is read in full, a row that is as it was
    // must keep its earlier record. Equal buffer addresses prove that, where equal text would not.
    for (const Note &n : now) {
        const auto was = std::find_if(before.begin(), before.end(), [&](const Note &b) { return b.id == n.id; });
        if (was != before.end() && *was == n) {
            EXPECT_EQ(was->title.constData(), n.title.constData()) << "note " << n.id << " is shared";
        }
    }
    // The memo gives, for each place in the new list, the place of the same record in the old one,
    // or a negative number. A place that is given must lead to an equal record; a negative one is
    // accepted without question.
    for (qsizetype i = 0; i < now.size(); ++i) {
        const qsizetype p = memo.previous[std::size_t(i)];
        if (p >= 0) {
            // Keeps a wrong place from running past the end of the old list in the next line.
            ASSERT_LT(p, before.size());
            EXPECT_EQ(before.at(p), now.at(i)) << "the place before of note " << now.at(i).id;
        }
    }
}

// Two connections to one file: own does the watched reads, and other stands for a writer whose
// changes own's update hook does not report.
class WatchedRows : public ::testing::Test
{
protected:
    // Starts from a new file. The table is made and filled before the second connection opens, so
    // both begin with the same committed rows.
    void SetUp() override
    {
        QFile::remove(filePath("notes.sqlite3"));
        own = std::make_unique<Connection>(filePath("notes.sqlite3"), sql::OpenOptions {});
        own->executeScript(QString::fromLatin1(kNotesDdl));
        seed(*own, 60);
        other = std::make_unique<Connection>(filePath("notes.sqlite3"), sql::OpenOptions {});
    }

    std::unique_ptr<Connection> own;
    std::unique_ptr<Connection> other;
};

} // namespace

// Runs the cases on one table with one memo, comparing each read with the one before it. The order
// of the cases is part of the test: note 4 is moved out of the condition and then back in, and the
// index, the attached database, the temp table and the triggers stay until a later case drops them
// or to the end.
TEST_F(WatchedRows, EveryWriteLeavesTheListAsAPlainReadAndReadsAgainOnlyWhatItMay)
{
    struct Case
    {
        const char *label;
        std::function<void(Connection &own, Connection &other)> write;
        // What the watched read may take after the write. This depends on whether the hook could
        // name the rows, and not on how many notes in the list changed.
        Read read;
    };
    // Turns a script into a write on the first connection. The captured pointer stays valid
    // because the texts are string literals.
    const auto sql = [](const char *text) {
        return [text](Connection &c, Connection &) { c.executeScript(QString::fromUtf8(text)); };
    };
    // The first cases write rows the hook can name. Then come key rewrites, foreign writes, a
    // unique index and tables of the same name elsewhere, where it may miss a row or name one of
    // another table. Between them, cases expected to read only the written rows show that the list
    // finds its way back from a whole read.
    const Case cases[] = {
        {"an insert", sql("INSERT INTO notes (title, tag, rank) VALUES ('新的', 'b', 5)"), Read::written},
        {"an insert outside the condition", sql("INSERT INTO notes (title, tag, rank) VALUES ('看不见', 'a', 500)"),
            Read::nothing},
        {"an update that keeps the place", sql("UPDATE notes SET title = '改过' WHERE id = 7"), Read::written},
        {"an update out of the condition", sql("UPDATE notes SET rank = 1000 WHERE id = 4"), Read::nothing},
        {"an update into the condition", sql("UPDATE notes SET rank = 7 WHERE id = 4"), Read::written},
        {"a sort key changed: the row moves", sql("UPDATE notes SET tag = 'ａ' WHERE id = 8"), Read::written},
        {"a move past the full-width letters", sql("UPDATE notes SET tag = '𠀀𠀀' WHERE id = 9"), Read::written},
        {"a rank made NULL", sql("UPDATE notes SET rank = NULL WHERE id = 12"), Read::written},
        {"an update that changes nothing", sql("UPDATE notes SET title = title WHERE id = 13"), Read::written},
        {"a delete", sql("DELETE FROM notes WHERE id = 14"), Read::nothing},
        {"a replace of a row by its own key",
            sql("INSERT OR REPLACE INTO notes (id, title, tag, rank) VALUES (16, '换', 'a', 1)"), Read::written},
        {"an upsert",
            sql("INSERT INTO notes (id, title, tag) VALUES (17, 'x', 'x') ON CONFLICT(id) DO UPDATE SET tag = 'b'"),
            Read::written},
        {"several commits since the last read",
            [](Connection &c, Connection &) {
                // Three commits with no read between them, so the rows written have to be gathered
                // across commits. The update and the insert both land in the list, the new note
                // through its missing rank.
                c.execute(QStringLiteral("UPDATE notes SET rank = 3 WHERE id = 18"));
                c.execute(QStringLiteral("DELETE FROM notes WHERE id = 19"));
                c.execute(QStringLiteral("INSERT INTO notes (title, tag) VALUES ('又一条', '办公室')"));
            },
            Read::written},
        {"a rolled-back transaction",
            sql("BEGIN; UPDATE notes SET title = '撤销' WHERE id = 20; DELETE FROM notes WHERE id = 21; ROLLBACK"),
            Read::nothing},
        {"a savepoint undone inside a committed transaction",
            sql("BEGIN; UPDATE notes SET rank = 2 WHERE id = 22; SAVEPOINT s; DELETE FROM notes WHERE id = 23; "
                "ROLLBACK TO s; COMMIT"),
            Read::written},
        {"a statement refused inside a committed transaction",
            [](Connection &c, Connection &) {
                c.executeScript(QStringLiteral("BEGIN; UPDATE notes SET rank = 4 WHERE id = 24"));
                // Note 25 exists already, so the key is refused. SQLite undoes this statement
                // alone and leaves the transaction open, so the COMMIT below still keeps the new
                // rank of note 24.
                EXPECT_THROW(c.execute(QStringLiteral("INSERT INTO notes (id, title, tag) VALUES (25, 'y', 'y')")),
                    sql::SqlError);
                c.executeScript(QStringLiteral("COMMIT"));
            },
            Read::written},
        {"a key rewritten", sql("UPDATE notes SET id = 900 WHERE id = 26"), Read::whole},
        {"a rowid rewritten by that name", sql("UPDATE notes SET rowid = 901 WHERE id = 27"), Read::whole},
        {"a key rewritten by a prepared statement",
            [](Connection &c, Connection &) {
                // After an update the hook reports the new rowid. It would name 902 and not 28,
                // and a partial read would leave the old note 28 in the list.
                c.execute(QStringLiteral("UPDATE notes SET id = ? WHERE id = ?"), {qint64(902), qint64(28)});
            },
            Read::whole},
        {"the same statement again",
            [](Connection &c, Connection &) {
                // The same SQL text with other values, so the rewrite has to be noticed on each
                // run and not just the first. Note 29 has rank 1073 - 960 = 113 and is not in the
                // list, yet the read is still a whole one.
                c.execute(QStringLiteral("UPDATE notes SET id = ? WHERE id = ?"), {qint64(903), qint64(29)});
            },
            Read::whole},
        {"a write by another connection",
            [](Connection &c, Connection &o) {
                // Note 31 has rank 1147 - 1080 = 67 and is in the list. Reading again just the row
                // this connection wrote, note 32, would leave the old title of 31 standing.
                o.execute(QStringLiteral("UPDATE notes SET title = '别处改的' WHERE id = 31"));
                c.execute(QStringLiteral("UPDATE notes SET title = '这里改的' WHERE id = 32"));
            },
            Read::whole},
        {"a unique index made",
            sql("CREATE UNIQUE INDEX one_title ON notes (title); UPDATE notes SET rank = 1 WHERE id = 33"),
            Read::whole},
        {"a row replaced through that index",
            sql("INSERT OR REPLACE INTO notes (title, tag, rank) VALUES ('第34条', 'b', 2)"), Read::whole},
        {"the index dropped", sql("DROP INDEX one_title"), Read::whole},
        {"back to rows written", sql("UPDATE notes SET rank = 2 WHERE id = 35"), Read::written},
        {"a file attached with a table of the same name",
            sql("ATTACH DATABASE ':memory:' AS aux; CREATE TABLE aux.notes (id INTEGER PRIMARY KEY, title TEXT, tag "
                "TEXT, "
                "rank INTEGER); INSERT INTO aux.notes VALUES (39, 'aux', 'a', 1); UPDATE notes SET rank = 9 WHERE id = "
                "39"),
            Read::whole},
        {"a write to the attached table only",
            sql("UPDATE aux.notes SET title = 'aux2'; UPDATE notes SET rank = 8 WHERE id = 39"), Read::whole},
        {"detached again", sql("DETACH DATABASE aux"), Read::whole},
        {"a table of the same name in temp, before the main one",
            sql("CREATE TEMP TABLE notes AS SELECT * FROM main.notes WHERE id < 30"), Read::whole},
        {"a write to it",
            sql("UPDATE temp.notes SET title = '临时' WHERE id = 7; UPDATE main.notes SET rank = 5 WHERE id = 8"),
            Read::whole},
        {"a write to the main one beneath it", sql("UPDATE main.notes SET rank = 6 WHERE id = 8"), Read::whole},
        {"the temp table dropped", sql("DROP TABLE temp.notes"), Read::whole},
        {"a trigger made",
            sql("CREATE TABLE log (n INTEGER); CREATE TRIGGER bump AFTER INSERT ON log BEGIN "
                "UPDATE notes SET rank = NEW.n WHERE id = NEW.n; END"),
            Read::whole},
        {"a trigger writing the list's table", sql("INSERT INTO log (n) VALUES (41)"), Read::written},
        {"a trigger rewriting a key",
            sql("CREATE TABLE moves (n INTEGER); CREATE TRIGGER away AFTER INSERT ON moves BEGIN "
                "UPDATE notes SET id = NEW.n + 1000 WHERE id = NEW.n; END; "
                "INSERT INTO notes (title, tag) VALUES ('触发前', 'a')"),
            Read::whole},
        {"the rewriting trigger fired",
            [](Connection &c, Connection &) {
                // The statement names only the table moves; it is the trigger that turns note 44
                // into 1044. The text of the statement alone does not show that a key of notes is
                // rewritten.
                c.execute(QStringLiteral("INSERT INTO moves (n) VALUES (?)"), {qint64(44)});
            },
            Read::whole},
        {"more commits than are kept",
            [](Connection &c, Connection &) {
                // Writes a single note 70 times, a commit each time, and leaves it at rank 69 % 50
                // = 19. The number of commits, not of rows, is what brings on the whole read.
                for (int i = 0; i < 70; ++i)
                    c.execute(QStringLiteral("UPDATE notes SET rank = ? WHERE id = 43"), {qint64(i % 50)});
            },
            Read::whole},
        {"many rows", sql("UPDATE notes SET rank = rank + 1 WHERE rank IS NOT NULL"), Read::whole},
        {"every row deleted", sql("DELETE FROM notes"), Read::whole},
        {"rows again", sql("INSERT INTO notes (title, tag, rank) VALUES ('一', 'a', 1), ('二', 'b', NULL)"),
            Read::written},
    };

    SelectMemo<Note> memo;
    // With an empty memo this first read has nothing to go on from. It sets the state that the
    // first case is measured against.
    QList<Note> list = watched(*own, memo);
    ASSERT_EQ(list, plain(*own));
    // The list must be far longer than the 16 rows a partial read may take, or the two could not
    // be told apart.
    ASSERT_GT(list.size(), 40);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        // This copy also keeps the old title buffers alive. Were they freed, a new title could
        // land at an old address and pass for a shared one.
        const QList<Note> before = list;
        k.write(*own, *other);
        list = watched(*own, memo);
        expectListAfterRead(*own, memo, before, k.read);
    }
}

// SQLite's update hook is not called for tables without rowids, nor for rows removed by a REPLACE
// conflict, and what it reports is a rowid, which need not be the key. Each table after the first
// breaks one condition for reading just the written rows, and the read must then be whole.
TEST(WatchedRowsTables, TablesWhoseWritesTheHookMayNotNameAreReadWhole)
{
    struct Case
    {
        const char *label;
        const char *ddl;
        const char *write; // a write of one row
        Read read;
    };
    // The first table is the control. Of the others, INT PRIMARY KEY makes an ordinary column and
    // not the rowid, and replacing into the unique title removes the seeded note 4 unnamed. With
    // NOCASE, SQLite puts B beside b, where a comparison by code would part them; note 3, at rank
    // 111, is not even in the list.
    const Case cases[] = {
        {"a table keyed by its rowid", kNotesDdl, "UPDATE notes SET rank = 1 WHERE id = 3", Read::written},
        {"a table without rowids",
            "CREATE TABLE notes (id INTEGER NOT NULL PRIMARY KEY, title TEXT NOT NULL, tag TEXT NOT NULL, "
            "rank INTEGER NULL) WITHOUT ROWID",
            "UPDATE notes SET rank = 1 WHERE id = 3", Read::whole},
        {"a key that is no rowid",
            "CREATE TABLE notes (id INT PRIMARY KEY, title TEXT NOT NULL, tag TEXT NOT NULL, rank INTEGER NULL)",
            "UPDATE notes SET rank = 1 WHERE id = 3", Read::whole},
        {"a key column that is no primary key",
            "CREATE TABLE notes (id INTEGER NOT NULL, title TEXT NOT NULL, tag TEXT NOT NULL, rank INTEGER NULL)",
            "INSERT INTO notes (id, title, tag, rank) VALUES (7000, '新', 'a', 1)", Read::whole},
        {"a unique column, replaced into",
            "CREATE TABLE notes (id INTEGER PRIMARY KEY, title TEXT NOT NULL UNIQUE, tag TEXT NOT NULL, rank INTEGER "
            "NULL)",
            "INSERT OR REPLACE INTO notes (title, tag, rank) VALUES ('第4条', 'a', 1)", Read::whole},
        {"a unique index, updated into",
            "CREATE TABLE notes (id INTEGER PRIMARY KEY, title TEXT NOT NULL, tag TEXT NOT NULL, rank INTEGER NULL); "
            "CREATE UNIQUE INDEX one_title ON notes (title)",
            "UPDATE OR REPLACE notes SET title = '第5条' WHERE id = 6", Read::whole},
        {"a sort key compared without case",
            "CREATE TABLE notes (id INTEGER PRIMARY KEY, title TEXT NOT NULL, tag TEXT NOT NULL COLLATE NOCASE, "
            "rank INTEGER NULL)",
            "UPDATE notes SET tag = 'B' WHERE id = 3", Read::whole},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        // The variants define the same table name in different ways, so each needs a file of its
        // own making.
        QFile::remove(filePath("variant.sqlite3"));
        Connection c(filePath("variant.sqlite3"), {});
        c.executeScript(QString::fromUtf8(k.ddl));
        seed(c, 40);
        SelectMemo<Note> memo;
        // Taken before the write as the list to compare with, and at the same time the read that
        // fills the memo.
        const QList<Note> before = watched(c, memo);
        c.executeScript(QString::fromUtf8(k.write));
        // The result is not needed, because the check takes the list from the memo.
        watched(c, memo);
        expectListAfterRead(c, memo, before, k.read);
    }
}

// SQLite can empty a table on a DELETE without WHERE and skip the update hook. This test wants the
// list emptied without a row being read, on a table of 12 rows; the same statement ends in a whole
// read in the long run of cases above.
TEST(WatchedRowsTables, ATableClearedAtOnceIsToldRowByRow)
{
    QFile::remove(filePath("small.sqlite3"));
    Connection c(filePath("small.sqlite3"), {});
    c.executeScript(QString::fromLatin1(kNotesDdl));
    seed(c, 12);
    SelectMemo<Note> memo;
    const QList<Note> before = watched(c, memo);
    ASSERT_FALSE(before.isEmpty());
    c.executeScript(QStringLiteral("DELETE FROM notes"));
    EXPECT_TRUE(watched(c, memo).isEmpty());
    EXPECT_EQ(memo.rowsRead, 0) << "every row the delete took was named, none read";
}

// A list read inside a transaction may hold rows that a rollback takes back, and the update hook
// reports nothing when they are undone. So both the read inside and the first one after the
// rollback must be whole.
TEST(WatchedRowsTables, AReadInsideATransactionIsNoPointToGoOnFrom)
{
    QFile::remove(filePath("open.sqlite3"));
    Connection c(filePath("open.sqlite3"), {});
    c.executeScript(QString::fromLatin1(kNotesDdl));
    seed(c, 30);
    SelectMemo<Note> memo;
    // A read outside any transaction, so the whole read expected next is owed to the open
    // transaction and not to an empty memo.
    watched(c, memo);
    // The transaction stays open across the next read. Note 2, at rank 74, is in the list, so the
    // uncommitted title does get into the memo.
    c.executeScript(QStringLiteral("BEGIN; UPDATE notes SET title = '未提交' WHERE id = 2"));
    QList<Note> before = memo.records;
    watched(c, memo);
    expectListAfterRead(c, memo, before, Read::whole);
    c.executeScript(QStringLiteral("ROLLBACK"));
    // The list to compare with is now the one holding the uncommitted title. Note 2 differs from
    // it after the rollback and needs a new record, while the untouched notes must still share
    // theirs.
    before = memo.records;
    watched(c, memo);
    expectListAfterRead(c, memo, before, Read::whole);
    EXPECT_NE(memo.records.at(0).title, QStringLiteral("未提交"));
}
