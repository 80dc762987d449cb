// The watched task lists re-use the records of rows that did not change: after every kind of write
// each list still holds exactly what a fresh read gives, and untouched records are the ones made
// before. Also the indexes those lists stand on, on a new file and after every upgrade, and the
// conversion of local date-times to stored seconds.

#include "core/db/task_dao.h"

#include "core/local_time.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include "platform/async/clock.h"

#include <QFile>

#include <stdexcept>

#include <gtest/gtest.h>

using sql::Connection;
using testsupport::await;

namespace {

// The fixture's clock starts here. The seeded deadlines run from 10 to 29 March 2026, so no task
// is overdue until a case moves the clock on.
const QDateTime kNow = at(2026, 3, 9, 10, 0);

// The one date-time fills both date arguments of the insert, so a caller picks a task's place in
// the deadline order with a single value.
TasksCompanion newTask(const QString &name, const QDateTime &deadline)
{
    TasksCompanion c
        = TasksCompanion::insert(name, TaskSource::oral, deadline, deadline, TaskStatus::progress, TaskPriority::mid);
    // Fixed stamps, taken from no clock, make new rows alike but for name and dates.
    c.createdAt = at(2026, 1, 1, 8, 0);
    c.updatedAt = at(2026, 1, 1, 8, 0);
    return c;
}

// Pairs a watch method with the SQL that must give the same rows in the same order. The two have
// to be changed together.
struct Watched
{
    const char *label;
    // A pointer to member, so the table below can be constant and be applied to the dao of
    // whichever fixture is running.
    async::Stream<QList<Task>> (TaskDao::*watch)();
    const char *tail; // the same rows read afresh
};

// Lists are compared in order, so each tail ends in id to settle ties between equal deadlines or
// deletion times.
const Watched kWatched[] = {
    {"watchAll", &TaskDao::watchAll, "WHERE deleted_at IS NULL ORDER BY deadline, id"},
    {"watchAllIncludingDeleted", &TaskDao::watchAllIncludingDeleted, "ORDER BY deadline, id"},
    {"watchDeleted", &TaskDao::watchDeleted, "WHERE deleted_at IS NOT NULL ORDER BY deleted_at DESC, id DESC"},
};

// The order of the members matters: the clock is in place before the database is opened, and dao
// refers into db. Destruction runs the other way, so the database goes before the clock it was
// opened under.
class WatchedDiffTest : public ::testing::Test
{
protected:
    async::ManualClock clock {kNow};
    async::ScopedClock useClock {&clock};
    AppDatabase db {openAppDatabaseConnection()};
    TaskDao &dao = db.taskDao();

    // Reads through the plain select and not through a watch, so the expected rows owe nothing to
    // the re-use of records.
    QList<Task> fresh(const char *tail)
    {
        // The text is copied into a QString first and captured by value, so the job holds its own
        // string while it waits to run.
        const QString t = QString::fromLatin1(tail);
        return await(db.run([t](Connection &c) { return tasksTable.select(c, t); }));
    }
    // Sends an empty job the same way the writes go and waits for its result. It writes nothing,
    // so it gives the watchers no reason to emit.
    void settle()
    {
        await(db.run([](Connection &) { return 0; }));
    }
};

} // namespace

// Seeds 40 tasks, subscribes to the three lists, then runs the writes one after another on the
// same database. The rows carry over from case to case, so a case may lean on what earlier ones
// left.
TEST_F(WatchedDiffTest, EveryWriteReachesTheWatchersWithExactlyTheRowsOfAFreshRead)
{
    QList<qint64> ids;
    // The day is 10 + i % 20 and the minute is i, so no two deadlines are equal: tasks 0 and 20
    // both fall on 10 March, at 9:00 and 9:20.
    for (int i = 0; i < 40; ++i)
        ids.append(await(dao.insertTask(newTask(QStringLiteral("任务%1").arg(i), at(2026, 3, 10 + i % 20, 9, i)))));
    // Gives the list of deleted tasks a row to begin with. The recycle bin case later restores
    // this same task, so the cases before it must leave ids[5] deleted.
    await(dao.softDeleteTask(ids[5]));

    struct Write
    {
        const char *label;
        std::function<void()> run;
    };
    // Most cases take ids of their own, so one does not hide the effect of another. The postponed
    // ids[0] goes from 10 March to 1 May, past all the other deadlines, which forces a real move
    // in the order.
    const Write writes[] = {
        {"an edit", [&] { await(dao.saveName(ids[3], QStringLiteral("改过的名字"))); }},
        {"an insert", [&] { ids.append(await(dao.insertTask(newTask(QStringLiteral("新来的"), at(2026, 3, 1))))); }},
        {"a delete for good", [&] { await(dao.deleteTask(ids[7])); }},
        {"a move to another place in the order", [&] { await(dao.postponeTask(ids[0], at(2026, 5, 1))); }},
        {"a status change without a new stamp", [&] {
             // At 8:00 on 25 March the deadlines of 10 to 24 March have passed, while those of the
             // 25th, at 9:00 or later, have not. The clock is not set back, so the cases after
             // this one run at the later time.
             clock.setNow(at(2026, 3, 25, 8, 0));
             await(db.scanOverdue());
         }},
        {"a column changed with the stamp left as it was", [&] {
             // Plain SQL goes round the dao and leaves updated_at alone, so a watcher that judged
             // rows by that column would keep the old remark.
             await(db.run([id = ids[9]](Connection &c) {
                 return c.execute(QStringLiteral("UPDATE tasks SET remark = '同一秒里改的' WHERE id = ?"), {id});
             }));
         }},
        {"a whole row replaced with its own stamp", [&] {
             // The row read back brings its updated_at along, and the whole record is then written
             // with it. The dereference needs the row to exist, and no case before this one
             // deletes ids[11].
             Task t = *await(dao.getById(ids[11]));
             t.workSummary = QStringLiteral("整行写回");
             await(dao.updateTask(t));
         }},
        {"into the recycle bin and back", [&] {
             // One task leaves the active list as another enters it, and the opposite happens in
             // the deleted list. The list of all tasks keeps both.
             await(dao.softDeleteTask(ids[12]));
             await(dao.restoreTask(ids[5]));
         }},
        // What an unchanged row is told by is a digest of its bytes: each of these changes a row
        // in a way the digest must see with the stamp left as it was.
        {"a text changed for one of the same length", [&] {
             // Sets a known text first. Both remarks are three characters and nine bytes in UTF-8,
             // so the second write differs from this one in content and not in length.
             await(db.run([id = ids[13]](Connection &c) {
                 c.execute(QStringLiteral("UPDATE tasks SET remark = '甲乙丙' WHERE id = ?"), {id});
                 return 0;
             }));
             // Parts the two writes, so that the watchers can take in the first text before the
             // second replaces it. Run together, they could be seen as a single change from the
             // seeded remark, and the equal lengths would go untested.
             settle();
             await(db.run([id = ids[13]](Connection &c) {
                 return c.execute(QStringLiteral("UPDATE tasks SET remark = '丁戊己' WHERE id = ?"), {id});
             }));
         }},
        {"a text moved from one column to the next", [&] {
             // Before and after, the two columns read together give abc, three characters in
             // total. What changes is where one ends and the other begins, so the border between
             // columns has to count in the digest.
             await(db.run([id = ids[14]](Connection &c) {
                 c.execute(QStringLiteral("UPDATE tasks SET assigner = 'ab', remark = 'c' WHERE id = ?"), {id});
                 return 0;
             }));
             settle();
             await(db.run([id = ids[14]](Connection &c) {
                 return c.execute(QStringLiteral("UPDATE tasks SET assigner = 'a', remark = 'bc' WHERE id = ?"), {id});
             }));
         }},
        {"a blob changed for one of the same length", [&] {
             // SQLite keeps a blob literal as a blob even in a text column. The two values have
             // the same type and the same two-byte length, and differ in the last byte.
             await(db.run([id = ids[15]](Connection &c) {
                 c.execute(QStringLiteral("UPDATE tasks SET code = X'0102' WHERE id = ?"), {id});
                 return 0;
             }));
             settle();
             await(db.run([id = ids[15]](Connection &c) {
                 return c.execute(QStringLiteral("UPDATE tasks SET code = X'0103' WHERE id = ?"), {id});
             }));
         }},
        {"two rows trading their contents but their keys", [&] {
             // The five values fill the question marks in order: the row with id a takes the name
             // read from b, the other takes the name read from a, and the last two limit the
             // statement to this pair. The stamps are not set.
             await(db.run([a = ids[16], b = ids[17]](Connection &c) {
                 return c.execute(QStringLiteral("UPDATE tasks SET name = CASE id WHEN ? THEN (SELECT name FROM tasks "
                                                 "WHERE id = ?) ELSE (SELECT name FROM tasks WHERE id = ?) END "
                                                 "WHERE id IN (?, ?)"),
                     {a, b, a, a, b});
             }));
         }},
        {"many rows in one statement", [&] {
             // Without a WHERE the statement also reaches the tasks in the recycle bin, so all
             // three lists get changed rows at once.
             await(db.run([](Connection &c) { return c.execute(QStringLiteral("UPDATE tasks SET progress = 50")); }));
         }},
        {"a transaction rolled back, then an edit", [&] {
             // The exception leaves the job after an update and a delete have run, and has to come
             // out of await unchanged. Neither write may show in a list afterwards: ids[18] must
             // still be there under its old name.
             EXPECT_THROW(await(db.transaction([id = ids[18]](Connection &c) {
                 c.execute(QStringLiteral("UPDATE tasks SET name = '撤回的' WHERE id = ?"), {id});
                 c.execute(QStringLiteral("DELETE FROM tasks WHERE id = ?"), {id});
                 throw std::runtime_error("undone");
             })),
                 std::runtime_error);
             // A rollback leaves nothing new to read, and the loop below waits for an emission, so
             // a committed edit has to follow it.
             await(dao.saveName(ids[19], QStringLiteral("回滚之后")));
         }},
        {"a write by another connection, then an edit", [&] {
             {
                 // SQLite's update hook reports the writes of its own connection alone, so these
                 // two reach no watcher by that way. The inner scope closes the connection before
                 // the edit that follows.
                 Connection other(db.executor().path(), {});
                 other.execute(QStringLiteral("UPDATE tasks SET name = '别处写的' WHERE id = ?"), {ids[20]});
                 other.execute(QStringLiteral("DELETE FROM tasks WHERE id = ?"), {ids[21]});
             }
             // This edit is what sets off the read. The lists must then show the new name of
             // ids[20] and the loss of ids[21] too, though the edit touched neither.
             await(dao.saveName(ids[22], QStringLiteral("这里写的")));
         }},
        {"every row deleted", [&] {
             // Has to stay last, since the other cases need rows to work on. All three lists must
             // end up empty.
             await(db.run([](Connection &c) { return c.execute(QStringLiteral("DELETE FROM tasks")); }));
         }},
    };

    // Holds the emissions of each list in order of arrival. It gets its full size before anyone
    // subscribes and is declared before the subscriptions, so the callbacks find their element in
    // place until they are gone.
    std::vector<QList<QList<Task>>> seen(std::size(kWatched));
    std::vector<async::Subscription> subs;
    // The index is captured by value, because the loop variable changes and ends while the
    // callbacks live on.
    for (std::size_t i = 0; i < std::size(kWatched); ++i)
        subs.push_back((dao.*kWatched[i].watch)().listen([&seen, i](const QList<Task> &v) { seen[i].append(v); }));
    // The first emission is the starting state. Without waiting for it, a write could fall into
    // that first read and no re-use of records would take place.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return std::all_of(seen.begin(), seen.end(), [](const auto &s) { return !s.isEmpty(); });
    }));
    for (const Write &write : writes) {
        SCOPED_TRACE(write.label);
        // The emission counts before the write, so that a list already right from earlier cannot
        // pass without having emitted again.
        std::vector<qsizetype> before;
        for (const auto &s : seen)
            before.push_back(s.size());
        write.run();
        settle();
        // Waits on the first list alone. The second settle gives the other two time to arrive
        // before they are checked.
        ASSERT_TRUE(testsupport::waitUntil([&] { return seen[0].size() > before[0]; }));
        settle();
        for (std::size_t i = 0; i < std::size(kWatched); ++i) {
            SCOPED_TRACE(kWatched[i].label);
            // Holds for lists whose rows did not change as well: an edit of an active task must
            // also make the deleted list emit.
            EXPECT_GT(seen[i].size(), before[i]);
            // Only the last emission is compared, so a write made of two steps may show its middle
            // state on the way.
            EXPECT_EQ(seen[i].last(), fresh(kWatched[i].tail));
        }
    }
}

TEST_F(WatchedDiffTest, UnchangedRecordsAreTheOnesMadeBefore)
{
    // The deadlines put a at index 0 and b at index 1, which the checks below rely on.
    const qint64 a = await(dao.insertTask(newTask(QStringLiteral("不动的"), at(2026, 3, 10))));
    const qint64 b = await(dao.insertTask(newTask(QStringLiteral("要改的"), at(2026, 3, 11))));
    QList<QList<Task>> seen;
    async::Subscription sub = dao.watchAll().listen([&](const QList<Task> &v) { seen.append(v); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen.size() == 1; }));
    await(dao.saveName(b, QStringLiteral("改好了")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen.size() == 2; }));
    // Leaves time for a surplus third emission, which the size check that follows would then
    // catch.
    settle();
    ASSERT_EQ(seen.size(), 2) << "one emission per committed write";
    ASSERT_EQ(seen[1].size(), 2);
    EXPECT_EQ(seen[1][0].id, a);
    // QString shares its buffer between copies, so equal pointers show that the record was copied
    // from the earlier list. A record built again from the row would hold equal text in a buffer
    // of its own.
    EXPECT_EQ(seen[1][0].name.constData(), seen[0][0].name.constData()) << "the untouched record is shared";
    EXPECT_EQ(seen[1][1].name, QStringLiteral("改好了"));
}

// ---- indexes -------------------------------------------------------------------------------------

namespace {

// Kept in alphabetical order, because indexesOf sorts by name and the lists are compared element
// by element.
const QStringList kIndexes {QStringLiteral("idx_attachments_module_item_id"), QStringLiteral("idx_attachments_task_id"),
    QStringLiteral("idx_module_items_module_date"), QStringLiteral("idx_tasks_deadline"),
    QStringLiteral("idx_tasks_deleted_at_deadline")};

QString oldPath()
{
    return testsupport::testDir() + QStringLiteral("/indexes.sqlite3");
}

// Leaves out names beginning with sqlite_, which SQLite gives to the indexes it makes itself, such
// as the one behind the text key of app_settings.
QStringList indexesOf(AppDatabase &db)
{
    return await(db.run([](Connection &c) {
        QStringList out;
        for (const auto &r : c.select(QStringLiteral(
                 "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY name")))
            out.append(r.at(0).toText());
        return out;
    }));
}

// The tables of version 1 with one task in them, by which the test can tell that an upgrade keeps
// its rows. There is no deleted_at column yet, so the upgrade has to add it before an index can
// stand on it.
const char *kTasksV1 = R"(CREATE TABLE tasks ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL,
  "category" TEXT NOT NULL DEFAULT '任务', "source" TEXT NOT NULL, "assign_date" INTEGER NOT NULL,
  "deadline" INTEGER NOT NULL, "assigner" TEXT NOT NULL DEFAULT '', "partners" TEXT NOT NULL DEFAULT '[]',
  "stages" TEXT NOT NULL DEFAULT '[]', "status" TEXT NOT NULL, "priority" TEXT NOT NULL,
  "remark" TEXT NOT NULL DEFAULT '', "work_summary" TEXT NOT NULL DEFAULT '', "progress" INTEGER NOT NULL DEFAULT 0,
  "code" TEXT NOT NULL DEFAULT '', "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL,
  "completed_at" INTEGER NULL);
CREATE TABLE module_items ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "module" TEXT NOT NULL,
  "title" TEXT NOT NULL, "date" INTEGER NOT NULL, "status" TEXT NOT NULL, "detail" TEXT NOT NULL DEFAULT '{}',
  "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL);
CREATE TABLE app_settings ("key" TEXT NOT NULL, "value" TEXT NOT NULL, PRIMARY KEY ("key"));
INSERT INTO tasks (name, source, assign_date, deadline, status, priority, created_at, updated_at)
  VALUES ('一号', 'oral', 1, 1, 'progress', 'mid', 1, 1);
)";

// Run after the version 1 script to make version 4, since its first statement alters the tasks
// table made there.
const char *kV4Extra = R"(ALTER TABLE tasks ADD COLUMN "checklist" TEXT NULL;
CREATE TABLE task_logs ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "task_id" INTEGER NOT NULL,
  "timestamp" INTEGER NOT NULL, "type" TEXT NOT NULL, "content" TEXT NOT NULL);
CREATE TABLE attachments ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "task_id" INTEGER NULL,
  "name" TEXT NOT NULL, "path" TEXT NOT NULL, "tags" TEXT NOT NULL DEFAULT '[]',
  "is_image" INTEGER NOT NULL DEFAULT 0 CHECK ("is_image" IN (0, 1)), "created_at" INTEGER NOT NULL);
CREATE TABLE cabinet_tags ("name" TEXT NOT NULL, "created_at" INTEGER NOT NULL, PRIMARY KEY ("name"));
CREATE TABLE deleted_records ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "kind" TEXT NOT NULL,
  "remote_id" INTEGER NOT NULL, "deleted_at" INTEGER NOT NULL);
)";

} // namespace

// Compares the index names on a new file, then builds a file for each old version, opens it as the
// application does, and checks the indexes, the version number and the surviving task.
TEST(DatabaseIndexes, ANewFileAndEveryUpgradeHaveTheIndexes)
{
    {
        AppDatabase fresh(openAppDatabaseConnection());
        EXPECT_EQ(indexesOf(fresh), kIndexes) << "a new file";
    }
    struct Case
    {
        int version;
        std::function<void(Connection &)> write;
    };
    const Case cases[] = {
        {1, [](Connection &c) { c.executeScript(QString::fromUtf8(kTasksV1)); }},
        {4, [](Connection &c) { c.executeScript(QString::fromUtf8(kTasksV1) + QString::fromUtf8(kV4Extra)); }},
        {9, [](Connection &c) {
             // Version 9 as it was: every table of today but the repetition columns, and no index.
             AppDatabase::migration().create(c);
             // DROP INDEX without IF EXISTS fails on an unknown name, so this also needs create to
             // make all the indexes listed.
             for (const QString &name : kIndexes)
                 c.executeScript(QStringLiteral("DROP INDEX \"%1\"").arg(name));
             // The insert names no created_at or updated_at, unlike the one for version 1, and so
             // relies on the defaults of today's table.
             c.executeScript(QStringLiteral("ALTER TABLE tasks DROP COLUMN repeat_rule; "
                                            "ALTER TABLE tasks DROP COLUMN repeat_count; "
                                            "INSERT INTO tasks (name, source, assign_date, deadline, status, priority) "
                                            "VALUES ('九号', 'oral', 1, 1, 'progress', 'mid')"));
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.version);
        // All cases use one path, and a file left by the case before would make the CREATE TABLE
        // statements fail.
        QFile::remove(oldPath());
        {
            // Scoped so that the raw connection is closed before the application opens the file.
            Connection raw(oldPath(), {});
            k.write(raw);
            raw.setUserVersion(k.version);
        }
        AppDatabase db(openAppDatabaseConnectionAt(oldPath()));
        EXPECT_EQ(indexesOf(db), kIndexes);
        // The current schema version, whatever the file began with. It has to be raised here along
        // with the schema.
        EXPECT_EQ(await(db.run([](Connection &c) { return c.userVersion(); })), 10);
        EXPECT_EQ(await(db.taskDao().getActiveTasks()).size(), 1) << "the old task is still there";
        // Closed by hand so that the next round can remove the file.
        db.executor().close();
    }
}

TEST(DatabaseIndexes, TheActiveListReadsThroughAnIndex)
{
    AppDatabase db(openAppDatabaseConnection());
    // Joins the steps of the query plan into one text, which the two checks below search for
    // words.
    const QString plan = await(db.run([](Connection &c) {
        QStringList out;
        for (const auto &r : c.select(QStringLiteral(
                 "EXPLAIN QUERY PLAN SELECT * FROM tasks WHERE deleted_at IS NULL ORDER BY deadline, id")))
            out.append(r.value(QStringLiteral("detail")).toText());
        return out.join(QLatin1Char('|'));
    }));
    EXPECT_TRUE(plan.contains(QStringLiteral("idx_tasks_deleted_at_deadline"))) << plan.toStdString();
    // With deleted_at fixed at NULL, an index on deleted_at and deadline already yields rows by
    // deadline, and its entries end in the rowid, which is id. SQLite names a temporary B-tree in
    // the plan when it has to sort for itself.
    EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << "no sort of its own: " << plan.toStdString();
}

// ---- date-times on the way in ----------------------------------------------------------------------

TEST(StoredSeconds, LocalDateTimesBecomeTheSecondsQtGives)
{
    // Shanghai kept summer time from 1986 to 1991: the days around each change take Qt's own path,
    // every other day the quick one, and both must name the same instant.
    QList<QDateTime> times;
    // The step is 11831 seconds, which does not divide a day, so the time of day shifts from one
    // day to the next and the samples fall at many hours around the clock changes.
    for (qint64 s = QDateTime(QDate(1985, 12, 1), QTime(0, 0)).toSecsSinceEpoch();
         s < QDateTime(QDate(1992, 2, 1), QTime(0, 0)).toSecsSinceEpoch(); s += 3 * 3600 + 17 * 60 + 11)
        times.append(QDateTime::fromSecsSinceEpoch(s));
    times.append(at(2026, 3, 9, 10, 15, 30, 750));
    // In Shanghai this lies before the epoch with half a second over, so a negative count has to
    // be rounded the way Qt does it.
    times.append(at(1969, 12, 31, 23, 59, 59, 500));
    // The time zone database has Shanghai on local mean time until 1901, so the offset here is not
    // a whole eight hours.
    times.append(at(1900, 1, 1, 0, 0, 0, 0));
    // The same wall time under three other rules: 10:00 UTC is itself, an offset of minus one hour
    // makes it 11:00 UTC, and Berlin, on winter time that day, makes it 09:00 UTC.
    times.append(QDateTime(QDate(2026, 3, 9), QTime(10, 0), Qt::UTC));
    times.append(QDateTime(QDate(2026, 3, 9), QTime(10, 0), Qt::OffsetFromUTC, -3600));
    times.append(QDateTime(QDate(2026, 3, 9), QTime(10, 0), QTimeZone("Europe/Berlin")));
    for (const QDateTime &t : times) {
        // std::get throws if the value holds another type, so this checks that the column gets an
        // integer as well as which one.
        ASSERT_EQ(std::get<qint64>(columns::toColumnValue(t)), t.toSecsSinceEpoch())
            << t.toString(Qt::ISODateWithMs).toStdString();
    }
}
