// The database file: its schema as created and as upgraded from older files, the storage rules,
// the overdue scan and the removal of all local data.

#include "core/db/app_database.h"
#include "core/files/platform_fs_native.h"

#include "core/local_time.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include "platform/async/clock.h"
#include "platform/paths/standard_paths.h"
#include "platform/sql/sql_error.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using sql::Connection;

namespace {

// A file in the test's own folder, apart from the one the application would open, so a test can
// prepare it before AppDatabase sees it.
QString rawPath()
{
    return testsupport::testDir() + QStringLiteral("/old.sqlite3");
}

// One row of PRAGMA table_info as text: name type notnull default pk.
QStringList tableInfo(Connection &c, const QString &table)
{
    QStringList out;
    for (const auto &r : c.select(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"), {table}))
        out << QStringLiteral("%1 %2 %3 %4 %5").arg(r.at(0).toText(), r.at(1).toText(), r.at(2).toText(),
                   r.at(3).isNull() ? QStringLiteral("-") : r.at(3).toText(), r.at(4).toText());
    return out;
}

// The one moment is passed for both dates, so tests vary only what they are about. Columns not
// named here are left to the defaults of the table.
TasksCompanion newTask(const QString &name, const QDateTime &deadline, TaskStatus status = TaskStatus::progress)
{
    return TasksCompanion::insert(name, TaskSource::oral, deadline, deadline, status, TaskPriority::mid);
}

void writeRaw(const QString &script)
{
    // Goes past AppDatabase, so the script alone decides the tables and the user_version. The
    // connection ends with this function, before the application's code opens the file.
    Connection raw(rawPath(), {});
    raw.executeScript(script);
}

// Version 4 as an earlier release left it: no department, deleted_at or repetition on tasks, the old
// seven-column attachments, no folders.
const char *kVersion4 = R"(
CREATE TABLE tasks ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL,
  "category" TEXT NOT NULL DEFAULT '任务', "source" TEXT NOT NULL, "assign_date" INTEGER NOT NULL,
  "deadline" INTEGER NOT NULL, "assigner" TEXT NOT NULL DEFAULT '', "partners" TEXT NOT NULL DEFAULT '[]',
  "stages" TEXT NOT NULL DEFAULT '[]', "status" TEXT NOT NULL, "priority" TEXT NOT NULL,
  "remark" TEXT NOT NULL DEFAULT '', "work_summary" TEXT NOT NULL DEFAULT '', "progress" INTEGER NOT NULL DEFAULT 0,
  "code" TEXT NOT NULL DEFAULT '', "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL,
  "completed_at" INTEGER NULL, "checklist" TEXT NULL);
CREATE TABLE task_logs ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "task_id" INTEGER NOT NULL,
  "timestamp" INTEGER NOT NULL, "type" TEXT NOT NULL, "content" TEXT NOT NULL);
CREATE TABLE attachments ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "task_id" INTEGER NULL,
  "name" TEXT NOT NULL, "path" TEXT NOT NULL, "tags" TEXT NOT NULL DEFAULT '[]',
  "is_image" INTEGER NOT NULL DEFAULT 0 CHECK ("is_image" IN (0, 1)), "created_at" INTEGER NOT NULL);
CREATE TABLE cabinet_tags ("name" TEXT NOT NULL, "created_at" INTEGER NOT NULL, PRIMARY KEY ("name"));
CREATE TABLE module_items ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "module" TEXT NOT NULL,
  "title" TEXT NOT NULL, "date" INTEGER NOT NULL, "status" TEXT NOT NULL, "detail" TEXT NOT NULL DEFAULT '{}',
  "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL);
CREATE TABLE deleted_records ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "kind" TEXT NOT NULL,
  "remote_id" INTEGER NOT NULL, "deleted_at" INTEGER NOT NULL);
CREATE TABLE app_settings ("key" TEXT NOT NULL, "value" TEXT NOT NULL, PRIMARY KEY ("key"));
INSERT INTO tasks (name, source, assign_date, deadline, status, priority, created_at, updated_at)
  VALUES ('旧任务', 'oral', 1700000000, 1700000000, 'progress', 'mid', 1700000000, 1700000500);
INSERT INTO attachments (task_id, name, path, is_image, created_at) VALUES (1, 'a.pdf', '/x/a.pdf', 0, 1700000100);
INSERT INTO attachments (task_id, name, path, is_image, created_at) VALUES (NULL, 'loose.pdf', '', 1, 1700000200);
PRAGMA user_version = 4;
)";

} // namespace

TEST(AppDatabase, AFreshStartWritesTheSchemaExactly)
{
    AppDatabase db(openAppDatabaseConnection());
    const QString file = QDir(paths::applicationSupportDirectory()).filePath(QStringLiteral("veldo.sqlite3"));
    // Creating the database object touches no file. It appears with the first run(), as the check
    // after the await shows.
    EXPECT_FALSE(QFile::exists(file));

    // All the facts are collected as plain text in a single job on the connection, so the checks
    // below need no further access to the database.
    const auto info = testsupport::await(db.run([](Connection &c) {
        QMap<QString, QStringList> out;
        for (const QString &t : AppDatabase::allSchemaEntities())
            out[t] = tableInfo(c, t);
        // The version and the list of objects share the map with the tables, under keys that no
        // table uses.
        out[QStringLiteral("version")] = {QString::number(c.userVersion())};
        QStringList objects;
        // Leaves out SQLite's own tables, such as the sqlite_sequence that AUTOINCREMENT brings.
        // The order by rowid is the order of creation, so the list below also fixes that order.
        for (const auto &r : c.select(QStringLiteral(
                 "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid")))
            objects << r.at(0).toText();
        out[QStringLiteral("objects")] = objects;
        return out;
    }));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(info[QStringLiteral("version")], QStringList {QStringLiteral("10")});
    EXPECT_EQ(info[QStringLiteral("objects")],
        (QStringList {QStringLiteral("table tasks"), QStringLiteral("table task_logs"), QStringLiteral("table attachments"),
            QStringLiteral("table cabinet_tags"), QStringLiteral("table module_items"),
            QStringLiteral("table deleted_records"), QStringLiteral("table app_settings"), QStringLiteral("table folders"),
            QStringLiteral("index idx_tasks_deleted_at_deadline"), QStringLiteral("index idx_tasks_deadline"),
            QStringLiteral("index idx_attachments_task_id"), QStringLiteral("index idx_attachments_module_item_id"),
            QStringLiteral("index idx_module_items_module_date")}))
        << "the indexes of the watched lists, no triggers or views";
    // The default of the time columns: seconds since 1970 as an integer. strftime gives text,
    // hence the cast. SQLite reports a default as its source text, so a different spelling of the
    // same expression fails here.
    const QString now = QStringLiteral("CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)");
    // Order counts as well as content, since the lists are compared position by position. "id
    // INTEGER 1 - 1" is the key, and "checklist TEXT 0 - 0" may be null and has no default.
    EXPECT_EQ(info[QStringLiteral("tasks")],
        (QStringList {"id INTEGER 1 - 1", "name TEXT 1 - 0", "category TEXT 1 '任务' 0", "source TEXT 1 - 0",
            "assign_date INTEGER 1 - 0", "deadline INTEGER 1 - 0", "assigner TEXT 1 '' 0", "partners TEXT 1 '[]' 0",
            "stages TEXT 1 '[]' 0", "checklist TEXT 0 - 0", "status TEXT 1 - 0", "priority TEXT 1 - 0",
            "remark TEXT 1 '' 0", "work_summary TEXT 1 '' 0", "progress INTEGER 1 0 0", "code TEXT 1 '' 0",
            "department TEXT 0 - 0", "deleted_at INTEGER 0 - 0", "created_at INTEGER 1 " + now + " 0",
            "updated_at INTEGER 1 " + now + " 0", "completed_at INTEGER 0 - 0", "repeat_rule TEXT 0 - 0",
            "repeat_count INTEGER 0 - 0"}));
    EXPECT_EQ(info[QStringLiteral("attachments")],
        (QStringList {"id INTEGER 1 - 1", "task_id INTEGER 0 - 0", "name TEXT 1 - 0", "path TEXT 1 - 0",
            "tags TEXT 1 '[]' 0", "is_image INTEGER 1 0 0", "created_at INTEGER 1 " + now + " 0",
            "remote_url TEXT 0 - 0", "updated_at INTEGER 1 " + now + " 0", "module_item_id INTEGER 0 - 0",
            "folder_id TEXT 0 - 0", "due_date INTEGER 0 - 0", "star_flag INTEGER 1 0 0", "red_flag INTEGER 1 0 0",
            "opens INTEGER 1 0 0", "last_open_at INTEGER 0 - 0", "done_flag INTEGER 1 0 0", "ignore_flag INTEGER 1 0 0",
            "due_source TEXT 1 'manual' 0"}));
    EXPECT_EQ(info[QStringLiteral("cabinet_tags")],
        (QStringList {"name TEXT 1 - 1", "created_at INTEGER 1 " + now + " 0"}));
    EXPECT_EQ(info[QStringLiteral("folders")],
        (QStringList {"id TEXT 1 - 1", "parent_id TEXT 0 - 0", "name TEXT 1 - 0", "sort_order INTEGER 1 0 0",
            "red_flag INTEGER 1 0 0", "created_at INTEGER 1 - 0", "updated_at INTEGER 1 - 0"}));
    // For these three tables only the number of columns is fixed.
    EXPECT_EQ(info[QStringLiteral("task_logs")].size(), 5);
    EXPECT_EQ(info[QStringLiteral("module_items")].size(), 8);
    EXPECT_EQ(info[QStringLiteral("deleted_records")].size(), 4);
    EXPECT_EQ(info[QStringLiteral("app_settings")], (QStringList {"key TEXT 1 - 1", "value TEXT 1 - 0"}));

    // A new database is not quite empty: it starts with the root folder of the cabinet, which has
    // no parent.
    const auto root = testsupport::await(db.run([](Connection &c) { return foldersTable.select(c); }));
    ASSERT_EQ(root.size(), 1);
    EXPECT_EQ(root[0].id, QStringLiteral("cabinet-root"));
    EXPECT_EQ(root[0].name, QStringLiteral("文件柜"));
    EXPECT_FALSE(root[0].parentId.has_value());
    EXPECT_EQ(root[0].createdAt, root[0].updatedAt);
}

TEST(AppDatabase, StorageRules)
{
    AppDatabase db(openAppDatabaseConnection());
    const QDateTime deadline = at(2026, 5, 2, 10, 15, 30, 750);
    // Taken in whole seconds, like the stored times. A value with milliseconds could lie after a
    // row created within the same second.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // Inserted and read back in one job. selectOne gives an optional, which can be opened without
    // a check because the row was written just before.
    const Task t = testsupport::await(db.run([deadline](Connection &c) {
        const qint64 id = tasksTable.insert(c, newTask(QStringLiteral("起草通知"), deadline));
        return *tasksTable.selectOne(c, QStringLiteral("WHERE id = ?"), {id});
    }));
    EXPECT_EQ(t.category, QStringLiteral("任务"));
    EXPECT_EQ(t.partners, QStringLiteral("[]"));
    EXPECT_EQ(t.stages, QStringLiteral("[]"));
    EXPECT_EQ(t.remark, QString());
    EXPECT_EQ(t.progress, 0);
    EXPECT_EQ(t.deadline, at(2026, 5, 2, 10, 15, 30)) << "the fraction of a second is dropped";
    EXPECT_GE(t.createdAt.toSecsSinceEpoch(), before);
    // Neither time was given, so both come from the column defaults within one INSERT and agree to
    // the second.
    EXPECT_EQ(t.createdAt, t.updatedAt);

    // A required column left out is refused before SQLite sees it.
    TasksCompanion noName = newTask(QStringLiteral("x"), deadline);
    // An absent value, which is not the same as an empty text: a present empty name would be a
    // value like any other.
    noName.name = Value<QString>();
    // The error is raised inside the job and travels through the task to await(), where the test
    // can catch it.
    EXPECT_THROW(testsupport::await(db.run([noName](Connection &c) { return tasksTable.insert(c, noName); })),
        sql::InvalidDataError);

    // Status: any text but done/overdue reads as progress. Priority: a non-member fails the query.
    testsupport::await(db.run([](Connection &c) { return c.execute(QStringLiteral("UPDATE tasks SET status = ''")); }));
    // The empty text put in the column above is read without an error, so a row with an odd status
    // stays usable.
    EXPECT_EQ(testsupport::await(db.run([](Connection &c) { return tasksTable.select(c); }))[0].status,
        TaskStatus::progress);
    testsupport::await(db.run([](Connection &c) { return c.execute(QStringLiteral("UPDATE tasks SET priority = 'urgent'")); }));
    // One bad row makes the whole select throw, and not merely drop that row.
    EXPECT_THROW(testsupport::await(db.run([](Connection &c) { return tasksTable.select(c); })), AppError);

    // Booleans accept only 0 and 1.
    EXPECT_THROW(testsupport::await(db.run([](Connection &c) {
        // Refused by SQLite itself through the CHECK of the column, so the error is an SqlError
        // and not the InvalidDataError of the missing name.
        return c.execute(QStringLiteral("INSERT INTO attachments (name, path, is_image) VALUES ('a', '', 2)"));
    })),
        sql::SqlError);

    // Ids are never reused, also after the highest row went.
    const auto ids = testsupport::await(db.run([deadline](Connection &c) {
        // Gives the first row a priority that can be read again; while it says 'urgent', a select
        // of it throws.
        c.execute(QStringLiteral("UPDATE tasks SET priority = 'mid'"));
        const qint64 a = tasksTable.insert(c, newTask(QStringLiteral("b"), deadline));
        // Removes the highest id before the next insert. With a plain rowid the next row would get
        // the same number again; AUTOINCREMENT remembers the highest one used. Here the ids are 2
        // and then 3.
        tasksTable.remove(c, QStringLiteral("id = ?"), {a});
        return std::make_pair(a, tasksTable.insert(c, newTask(QStringLiteral("c"), deadline)));
    }));
    EXPECT_GT(ids.second, ids.first);
}

TEST(AppDatabase, UpgradesFromVersion4KeepingRowsAndMovingLooseFilesToTheRoot)
{
    writeRaw(QString::fromUtf8(kVersion4));
    AppDatabase db(openAppDatabaseConnectionAt(rawPath()));
    // One job reads everything the checks need. The first access opens the file, so the upgrade
    // from 4 to 10 has run before this code gets the connection.
    const auto result = testsupport::await(db.run([](Connection &c) {
        return std::make_tuple(c.userVersion(), tasksTable.select(c), attachmentsTable.select(c, QStringLiteral("ORDER BY id")),
            foldersTable.select(c), c.tableExists(QStringLiteral("attachments_v4")));
    }));
    const auto &[version, tasks, atts, folders, leftover] = result;
    // The upgrade ends at the same version that a fresh database gets.
    EXPECT_EQ(version, 10);
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].name, QStringLiteral("旧任务"));
    // Columns that version 4 did not have are empty in old rows; nothing is made up for them.
    EXPECT_FALSE(tasks[0].department.has_value());
    EXPECT_FALSE(tasks[0].repeatRule.has_value());
    ASSERT_EQ(atts.size(), 2);
    // The old attachments had no updated_at, so it takes the row's own created_at, here
    // 1700000100, and not the time of the upgrade.
    EXPECT_EQ(atts[0].updatedAt, atts[0].createdAt);
    EXPECT_FALSE(atts[0].remoteUrl.has_value());
    EXPECT_FALSE(atts[0].folderId.has_value()) << "a task's file stays out of the cabinet";
    // This row has no task, so it is a loose file and goes to the root folder, where the cabinet
    // can show it. The row above belongs to task 1 and gets no folder.
    EXPECT_EQ(atts[1].folderId, QStringLiteral("cabinet-root"));
    // Its old value 1 survives the change of the table, while the columns checked next are new and
    // start from their defaults.
    EXPECT_TRUE(atts[1].isImage);
    EXPECT_EQ(atts[1].dueSource, QStringLiteral("manual"));
    EXPECT_EQ(atts[1].opens, 0);
    EXPECT_FALSE(atts[1].starFlag);
    // Just the root folder, put in by the upgrade, as the old file had no folders at all.
    ASSERT_EQ(folders.size(), 1);
    // No table of that name may stay behind once the attachments have their new form.
    EXPECT_FALSE(leftover);
}

TEST(AppDatabase, UpgradesFromVersion1AndFromVersion9)
{
    // Version 1 has three tables only, so the upgrade must create attachments, folders, logs, tags
    // and deleted records, and must also add the later columns to tasks, among them the checklist.
    writeRaw(QStringLiteral(
        "CREATE TABLE tasks (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, \"name\" TEXT NOT NULL, "
        "\"category\" TEXT NOT NULL DEFAULT '任务', \"source\" TEXT NOT NULL, \"assign_date\" INTEGER NOT NULL, "
        "\"deadline\" INTEGER NOT NULL, \"assigner\" TEXT NOT NULL DEFAULT '', \"partners\" TEXT NOT NULL DEFAULT '[]', "
        "\"stages\" TEXT NOT NULL DEFAULT '[]', \"status\" TEXT NOT NULL, \"priority\" TEXT NOT NULL, "
        "\"remark\" TEXT NOT NULL DEFAULT '', \"work_summary\" TEXT NOT NULL DEFAULT '', \"progress\" INTEGER NOT NULL "
        "DEFAULT 0, \"code\" TEXT NOT NULL DEFAULT '', \"created_at\" INTEGER NOT NULL, \"updated_at\" INTEGER NOT NULL, "
        "\"completed_at\" INTEGER NULL);"
        "CREATE TABLE module_items (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, \"module\" TEXT NOT NULL, "
        "\"title\" TEXT NOT NULL, \"date\" INTEGER NOT NULL, \"status\" TEXT NOT NULL, \"detail\" TEXT NOT NULL DEFAULT "
        "'{}', \"created_at\" INTEGER NOT NULL, \"updated_at\" INTEGER NOT NULL);"
        "CREATE TABLE app_settings (\"key\" TEXT NOT NULL, \"value\" TEXT NOT NULL, PRIMARY KEY (\"key\"));"
        "INSERT INTO tasks (name, source, assign_date, deadline, status, priority, created_at, updated_at) "
        "VALUES ('一号', 'oral', 1, 1, 'progress', 'mid', 1, 1);"
        "PRAGMA user_version = 1;"));
    {
        // The inner scope ends this database before the file is removed and written anew below.
        AppDatabase db(openAppDatabaseConnectionAt(rawPath()));
        const auto cols = testsupport::await(db.run([](Connection &c) {
            QMap<QString, QStringList> out;
            // Asks for the columns of each table by the application's own list, so a table that
            // the upgrade failed to create shows up as a difference below.
            for (const QString &t : AppDatabase::allSchemaEntities())
                out[t] = c.columnNames(t);
            out[QStringLiteral("v")] = {QString::number(c.userVersion())};
            out[QStringLiteral("rows")] = {QString::number(tasksTable.select(c).size()),
                QString::number(foldersTable.select(c).size())};
            return out;
        }));
        EXPECT_EQ(cols[QStringLiteral("v")], QStringList {QStringLiteral("10")});
        // The one old task is kept, and the root folder was added.
        EXPECT_EQ(cols[QStringLiteral("rows")], (QStringList {QStringLiteral("1"), QStringLiteral("1")}));
        // Every column of version 10 is there (added ones at the end, which readers by name ignore).
        for (const auto &[table, expected] :
            std::vector<std::pair<QString, QStringList>> {{QStringLiteral("tasks"), tasksTable.columnNames()},
                {QStringLiteral("attachments"), attachmentsTable.columnNames()},
                {QStringLiteral("folders"), foldersTable.columnNames()},
                {QStringLiteral("deleted_records"), deletedRecordsTable.columnNames()},
                {QStringLiteral("cabinet_tags"), cabinetTagsTable.columnNames()},
                {QStringLiteral("task_logs"), taskLogsTable.columnNames()}}) {
            // Both lists are sorted before they are compared. An upgraded table has its added
            // columns at the end, so the order differs from a fresh one although the names are the
            // same.
            QStringList have = cols[table];
            QStringList want = expected;
            have.sort();
            want.sort();
            EXPECT_EQ(have, want) << table.toStdString();
        }
    }

    // Version 9 with repeat_rule but not repeat_count gets only the missing column.
    QFile::remove(rawPath());
    // A version 9 file is made in two steps: the version 4 file is upgraded to 10 by the
    // application's own code, then one column is dropped and the number set back.
    writeRaw(QString::fromUtf8(kVersion4));
    {
        AppDatabase db(openAppDatabaseConnectionAt(rawPath()));
        testsupport::await(db.run([](Connection &c) {
            // Leaves repeat_rule in place and takes only repeat_count away, so the file is halfway
            // between the two states that an upgrade step might expect.
            c.executeScript(QStringLiteral("ALTER TABLE tasks DROP COLUMN repeat_count; PRAGMA user_version = 9;"));
            return 0;
        }));
        // Closed by hand, so that the next database opens the file itself and checks the version
        // from the start.
        db.executor().close();
    }
    AppDatabase again(openAppDatabaseConnectionAt(rawPath()));
    const auto tasksCols = testsupport::await(again.run([](Connection &c) { return c.columnNames(QStringLiteral("tasks")); }));
    // SQLite refuses to add a column that exists, so a step that added both without looking would
    // fail. A count of 1 for each shows that the present one was left alone.
    EXPECT_EQ(tasksCols.count(QStringLiteral("repeat_rule")), 1);
    EXPECT_EQ(tasksCols.count(QStringLiteral("repeat_count")), 1);
}

TEST(AppDatabase, AVersionAbove10RunsNoStepAndIsStoredAs10)
{
    {
        // Opening creates a complete version 10 file; only its number is then raised to 11, so the
        // tables still fit the code.
        AppDatabase db(openAppDatabaseConnectionAt(rawPath()));
        testsupport::await(db.run([](Connection &c) {
            c.executeScript(QStringLiteral("PRAGMA user_version = 11"));
            return 0;
        }));
        // The version is looked at when a file is opened, so this connection must end before the
        // second one begins.
        db.executor().close();
    }
    AppDatabase db(openAppDatabaseConnectionAt(rawPath()));
    // The higher number is not kept: the file says 10 again after it was opened.
    EXPECT_EQ(testsupport::await(db.run([](Connection &c) { return c.userVersion(); })), 10);
}

TEST(AppDatabase, OverdueScanJudgesByTheDayAndWritesOnlyTheStatus)
{
    async::ManualClock clock(at(2026, 5, 2, 9, 0));
    // Makes the manual clock the one that code asks for the time until the scope ends, so "today"
    // is 2 May 2026 for the scan.
    async::ScopedClock scoped(&clock);
    AppDatabase db(openAppDatabaseConnection());
    // A task before the scan and the status expected after it. The name serves as the task's name
    // and as the message of a failed check.
    struct Case
    {
        const char *name;
        QDateTime deadline;
        TaskStatus status;
        bool deleted;
        TaskStatus expected;
    };
    // The line is the start of today and not the present moment: at 09:00 a deadline of 00:00
    // today is nine hours past and still in progress, while 23:59 yesterday is overdue. The scan
    // also goes back, from overdue to progress, when the deadline has moved ahead. Done and binned
    // tasks keep their status.
    const std::vector<Case> cases {
        {"yesterday 23:59", at(2026, 5, 1, 23, 59), TaskStatus::progress, false, TaskStatus::overdue},
        {"today 00:00", at(2026, 5, 2, 0, 0), TaskStatus::progress, false, TaskStatus::progress},
        {"moved to the 3rd", at(2026, 5, 3, 9, 0), TaskStatus::overdue, false, TaskStatus::progress},
        {"done in April", at(2026, 4, 10), TaskStatus::done, false, TaskStatus::done},
        {"binned in April", at(2026, 4, 10), TaskStatus::progress, true, TaskStatus::progress},
    };
    // Months before the clock's time, so a scan that touched updated_at would be seen at once.
    const QDateTime stamp = at(2026, 1, 1, 8, 0);
    // The cases are captured by reference. That holds because await() does not return before the
    // job has finished.
    testsupport::await(db.run([&cases, stamp](Connection &c) {
        for (const Case &k : cases) {
            TasksCompanion row = newTask(QString::fromUtf8(k.name), k.deadline, k.status);
            row.updatedAt = stamp;
            if (k.deleted)
                row.deletedAt = std::optional<QDateTime>(stamp);
            tasksTable.insert(c, row);
        }
        // An empty status text counts as progress.
        c.execute(QStringLiteral("INSERT INTO tasks (name, source, assign_date, deadline, status, priority, updated_at) "
                                 "VALUES ('empty', 'oral', 0, ?, '', 'mid', ?)"),
            {at(2026, 4, 1).toSecsSinceEpoch(), stamp.toSecsSinceEpoch()});
        return 0;
    }));
    // One scan has to handle all the rows, in both directions.
    testsupport::await(db.scanOverdue());
    const auto rows = testsupport::await(db.run([](Connection &c) { return tasksTable.select(c, QStringLiteral("ORDER BY id")); }));
    // One row more than the cases, for the one written with plain SQL. Ordered by id the rows
    // stand in the order of insertion, so index i belongs to case i.
    ASSERT_EQ(rows.size(), int(cases.size()) + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rows[int(i)].status, cases[i].expected) << cases[i].name;
        // Checked for changed and unchanged rows alike: a new status by the scan does not count as
        // an edit by the user.
        EXPECT_EQ(rows[int(i)].updatedAt, stamp) << cases[i].name;
    }
    // The row with the empty status: its deadline of 1 April has passed, so it is treated like a
    // task in progress.
    EXPECT_EQ(rows.last().status, TaskStatus::overdue);
}

TEST(AppDatabase, DeleteAllLocalDataRemovesFilesRowsAndKeepsIdsGrowing)
{
    AppDatabase db(openAppDatabaseConnection());
    // Stored through the application's own function, so this file lies in a folder that the wipe
    // is allowed to clear.
    const QString own = testsupport::await(storeAttachmentBytes("bytes", QStringLiteral("a.pdf")));
    const QString outside = testsupport::testDir() + QStringLiteral("/elsewhere.txt");
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // Three kinds of path go in: one of the application's own, one outside and an empty one, which
    // the wipe has to get through without an error. Rows in other tables show that it does not
    // stop at tasks.
    const qint64 firstId = testsupport::await(db.run([own, outside](Connection &c) {
        const qint64 id = tasksTable.insert(c, newTask(QStringLiteral("t"), at(2026, 5, 1)));
        attachmentsTable.insert(c, AttachmentsCompanion::insert(QStringLiteral("a.pdf"), own));
        attachmentsTable.insert(c, AttachmentsCompanion::insert(QStringLiteral("b.txt"), outside));
        attachmentsTable.insert(c, AttachmentsCompanion::insert(QStringLiteral("none"), QString()));
        appSettingsTable.insert(c, AppSettingsCompanion::insert(QStringLiteral("k"), QStringLiteral("v")));
        deletedRecordsTable.insert(c, DeletedRecordsCompanion::insert(QStringLiteral("task"), 9));
        return id;
    }));
    // Counts how often the watched query delivers. It watches two tables that the wipe empties, so
    // a wipe made of separate writes could deliver more than once.
    int emitted = 0;
    auto sub = db.watch({QStringLiteral("tasks"), QStringLiteral("app_settings")}, [](Connection &c) {
                     return tasksTable.select(c).size();
                 }).listen([&](const qsizetype &) { ++emitted; });
    // The first delivery comes from listening itself. Waiting for it keeps it from being mixed up
    // with the one that the wipe causes.
    ASSERT_TRUE(testsupport::waitUntil([&] { return emitted == 1; }));

    testsupport::await(db.deleteAllLocalData());
    EXPECT_FALSE(QFile::exists(own));
    EXPECT_TRUE(QFile::exists(outside)) << "a path outside the app's folders is never deleted";
    const auto counts = testsupport::await(db.run([](Connection &c) {
        QStringList out;
        // Counted in the order of the application's own table list, which the expected numbers
        // below follow.
        for (const QString &t : AppDatabase::allSchemaEntities())
            out << QString::number(c.selectFirst(QStringLiteral("SELECT COUNT(*) FROM ") + t)->at(0).toInteger());
        return out;
    }));
    // The single row left is the cabinet's root folder, which a fresh database has too. The
    // application needs no restart to get it back.
    EXPECT_EQ(counts, (QStringList {"0", "0", "0", "0", "0", "0", "0", "1"}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return emitted == 2; }));
    // The third delivery is caused by this insert, so the total checked at the end is the initial
    // one, the wipe and this.
    const qint64 nextId = testsupport::await(db.run([](Connection &c) {
        return tasksTable.insert(c, newTask(QStringLiteral("after"), at(2026, 5, 1)));
    }));
    // The wipe removes the rows but not SQLite's memory of the highest id, so an id from before is
    // not given to a new task.
    EXPECT_GT(nextId, firstId);
    // An empty job that queues up behind the work already waiting. Once it is done and the events
    // are processed, a surplus delivery would have been counted.
    testsupport::await(db.run([](Connection &) { return 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(emitted, 3) << "the wipe was one transaction and one re-run";
}
