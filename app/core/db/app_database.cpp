/*
 * Defines the tables of the app's SQLite database, brings older files up to the current form, and
 * runs the work that spans whole tables. migration hands createAll and upgrade to sql::Database;
 * both use the same DDL helpers and end with the same indexes, and both see to the cabinet root
 * folder. AppDatabase owns the connection and makes its DAOs on first use. scanOverdue and
 * deleteAllLocalData change rows inside a transaction on that connection.
 */
#include "core/db/app_database.h"

#include "core/db/cabinet_dao.h"
#include "core/db/task_dao.h"
#include "core/files/platform_fs_native.h"

#include "platform/async/clock.h"
#include "platform/paths/standard_paths.h"

#include <QDir>

namespace {

// The current time in whole seconds since 1970, in UTC. strftime returns text, hence the cast. The
// outer parentheses are needed because SQLite accepts an expression as a default only inside them.
const QString kNow = QStringLiteral("DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))");

// For star_flag this gives: star_flag INTEGER NOT NULL DEFAULT 0 CHECK (star_flag IN (0, 1)), with
// the name quoted. The constant default also lets the column be added to a table that already has
// rows.
QString boolColumn(const char *name)
{
    const QString q = dbdetail::quoted(name);
    return q + QStringLiteral(" INTEGER NOT NULL DEFAULT 0 CHECK (") + q + QStringLiteral(" IN (0, 1))");
}

// The rest is decoded as UTF-8 because some defaults are Chinese text, such as the category of a
// task. A caller that appends kNow must end it with a space.
QString col(const char *name, const char *rest)
{
    return dbdetail::quoted(name) + QLatin1Char(' ') + QString::fromUtf8(rest);
}

QString idKey()
{
    // AUTOINCREMENT keeps SQLite from giving out the id of a deleted row again: after row 7 is
    // deleted, the next one is 8 even if 7 was the highest.
    return col("id", "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
}

QString createTable(const char *table, const QStringList &defs)
{
    // IF NOT EXISTS leaves a table that is already there untouched, older columns included.
    // Changing a definition therefore affects new tables only; existing ones need a step in
    // upgrade.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + dbdetail::quoted(table) + QStringLiteral(" (")
        + defs.join(QStringLiteral(", ")) + QStringLiteral(");");
}

QString tasksDdl()
{
    return createTable("tasks",
        {idKey(), col("name", "TEXT NOT NULL"), col("category", "TEXT NOT NULL DEFAULT '任务'"),
            col("source", "TEXT NOT NULL"), col("assign_date", "INTEGER NOT NULL"), col("deadline", "INTEGER NOT NULL"),
            col("assigner", "TEXT NOT NULL DEFAULT ''"), col("partners", "TEXT NOT NULL DEFAULT '[]'"),
            col("stages", "TEXT NOT NULL DEFAULT '[]'"), col("checklist", "TEXT NULL"), col("status", "TEXT NOT NULL"),
            col("priority", "TEXT NOT NULL"), col("remark", "TEXT NOT NULL DEFAULT ''"),
            col("work_summary", "TEXT NOT NULL DEFAULT ''"), col("progress", "INTEGER NOT NULL DEFAULT 0"),
            col("code", "TEXT NOT NULL DEFAULT ''"), col("department", "TEXT NULL"), col("deleted_at", "INTEGER NULL"),
            col("created_at", "INTEGER NOT NULL ") + kNow, col("updated_at", "INTEGER NOT NULL ") + kNow,
            col("completed_at", "INTEGER NULL"), col("repeat_rule", "TEXT NULL"), col("repeat_count", "INTEGER NULL")});
}

QString taskLogsDdl()
{
    return createTable("task_logs",
        {idKey(), col("task_id", "INTEGER NOT NULL"), col("timestamp", "INTEGER NOT NULL ") + kNow,
            col("type", "TEXT NOT NULL"), col("content", "TEXT NOT NULL")});
}

// The cabinet columns that the version-9 upgrade adds, in the order it adds them.
QList<std::pair<QString, QString>> cabinetColumns()
{
    // Used for new tables by attachmentsDdl and for old ones by the version-9 step. A column added
    // only here would not reach a database already at version 9 or later. NOT NULL columns need a
    // constant default, since SQLite will not add them to a table with rows otherwise.
    return {{QStringLiteral("folder_id"), col("folder_id", "TEXT NULL")},
        {QStringLiteral("due_date"), col("due_date", "INTEGER NULL")},
        {QStringLiteral("star_flag"), boolColumn("star_flag")}, {QStringLiteral("red_flag"), boolColumn("red_flag")},
        {QStringLiteral("opens"), col("opens", "INTEGER NOT NULL DEFAULT 0")},
        {QStringLiteral("last_open_at"), col("last_open_at", "INTEGER NULL")},
        {QStringLiteral("done_flag"), boolColumn("done_flag")}, {QStringLiteral("ignore_flag"), boolColumn("ignore_flag")},
        {QStringLiteral("due_source"), col("due_source", "TEXT NOT NULL DEFAULT 'manual'")}};
}

QString attachmentsDdl()
{
    QStringList defs {idKey(), col("task_id", "INTEGER NULL"), col("name", "TEXT NOT NULL"), col("path", "TEXT NOT NULL"),
        col("tags", "TEXT NOT NULL DEFAULT '[]'"), boolColumn("is_image"), col("created_at", "INTEGER NOT NULL ") + kNow,
        col("remote_url", "TEXT NULL"), col("updated_at", "INTEGER NOT NULL ") + kNow,
        col("module_item_id", "INTEGER NULL")};
    for (const auto &c : cabinetColumns())
        defs.append(c.second);
    return createTable("attachments", defs);
}

QString cabinetTagsDdl()
{
    return createTable("cabinet_tags",
        {col("name", "TEXT NOT NULL"), col("created_at", "INTEGER NOT NULL ") + kNow, QStringLiteral("PRIMARY KEY (\"name\")")});
}

QString moduleItemsDdl()
{
    return createTable("module_items",
        {idKey(), col("module", "TEXT NOT NULL"), col("title", "TEXT NOT NULL"), col("date", "INTEGER NOT NULL"),
            col("status", "TEXT NOT NULL"), col("detail", "TEXT NOT NULL DEFAULT '{}'"),
            col("created_at", "INTEGER NOT NULL ") + kNow, col("updated_at", "INTEGER NOT NULL ") + kNow});
}

QString deletedRecordsDdl()
{
    return createTable("deleted_records",
        {idKey(), col("kind", "TEXT NOT NULL"), col("remote_id", "INTEGER NOT NULL"),
            col("deleted_at", "INTEGER NOT NULL ") + kNow});
}

QString appSettingsDdl()
{
    return createTable(
        "app_settings", {col("key", "TEXT NOT NULL"), col("value", "TEXT NOT NULL"), QStringLiteral("PRIMARY KEY (\"key\")")});
}

QString foldersDdl()
{
    // The time columns have no default, so each insert must supply them. ensureCabinetRoot writes
    // milliseconds here, while kNow gives other tables seconds.
    return createTable("folders",
        {col("id", "TEXT NOT NULL"), col("parent_id", "TEXT NULL"), col("name", "TEXT NOT NULL"),
            col("sort_order", "INTEGER NOT NULL DEFAULT 0"), boolColumn("red_flag"), col("created_at", "INTEGER NOT NULL"),
            col("updated_at", "INTEGER NOT NULL"), QStringLiteral("PRIMARY KEY (\"id\")")});
}

void addColumn(sql::Connection &c, const char *table, const QString &definition)
{
    c.executeScript(QStringLiteral("ALTER TABLE ") + dbdetail::quoted(table) + QStringLiteral(" ADD COLUMN ") + definition);
}

// Adds the column unless the table has it: a retried upgrade must not fail on a column that an
// earlier, interrupted run of the same step already added.
void addColumnIfAbsent(sql::Connection &c, const char *table, const QString &name, const QString &definition)
{
    // Compares the column name only. A column that exists with another type or default is left as
    // it is.
    if (!c.columnNames(QLatin1String(table)).contains(name))
        addColumn(c, table, definition);
}

// Indexes of the orders and filters the watched lists use (the active list by deadline, the recycle
// bin, a task's and a record's files, a module's records by date). Each is created only when its
// table and columns are there, so the same step serves a new file and the upgrade of any old one.
void createIndexes(sql::Connection &c)
{
    struct Index
    {
        const char *table;
        QStringList columns;
    };
    const Index indexes[] {
        {"tasks", {QStringLiteral("deleted_at"), QStringLiteral("deadline")}},
        {"tasks", {QStringLiteral("deadline")}},
        {"attachments", {QStringLiteral("task_id")}},
        {"attachments", {QStringLiteral("module_item_id")}},
        {"module_items", {QStringLiteral("module"), QStringLiteral("date")}},
    };
    for (const Index &index : indexes) {
        const QString table = QLatin1String(index.table);
        // An empty list stands for a missing table, so no separate check for the table is needed.
        const QStringList present = c.columnNames(table);
        bool complete = !present.isEmpty();
        QStringList quotedColumns;
        for (const QString &column : index.columns) {
            // One missing column skips the whole index; it is never built on fewer columns.
            complete = complete && present.contains(column);
            quotedColumns.append(QLatin1Char('"') + column + QLatin1Char('"'));
        }
        if (!complete)
            continue;
        // The name is made of table and columns, for example idx_tasks_deleted_at_deadline. IF NOT
        // EXISTS compares names, so a changed column list yields a new index and leaves the old
        // one in place.
        const QString name = QStringLiteral("idx_") + table + QLatin1Char('_') + index.columns.join(QLatin1Char('_'));
        c.executeScript(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + dbdetail::quoted(name.toLatin1().constData())
            + QStringLiteral(" ON ") + dbdetail::quoted(index.table) + QStringLiteral(" (")
            + quotedColumns.join(QStringLiteral(", ")) + QStringLiteral(")"));
    }
}

// Tables come first because the indexes look up their columns, and the root row needs the folders
// table.
void createAll(sql::Connection &c)
{
    for (const QString &ddl : {tasksDdl(), taskLogsDdl(), attachmentsDdl(), cabinetTagsDdl(), moduleItemsDdl(),
             deletedRecordsDdl(), appSettingsDdl(), foldersDdl()})
        c.executeScript(ddl);
    createIndexes(c);
    AppDatabase::ensureCabinetRoot(c);
}

// Takes a file from version from to the current one by running every step above it; the target
// version is not used. The DDL helpers always create the present form of a table, so later steps
// must expect columns to exist already. From version 1, for instance, step 2 creates attachments
// with all the cabinet columns, and steps 6 and 9 then find nothing to add. From version 10 on,
// only the indexes are made.
void upgrade(sql::Connection &c, int from, int)
{
    const QString tasks = QStringLiteral("tasks");
    const QString attachments = QStringLiteral("attachments");
    if (from < 2) {
        c.executeScript(taskLogsDdl());
        c.executeScript(attachmentsDdl());
        c.executeScript(cabinetTagsDdl());
    }
    if (from < 3)
        c.executeScript(deletedRecordsDdl());
    if (from < 4)
        addColumnIfAbsent(c, "tasks", QStringLiteral("checklist"), col("checklist", "TEXT NULL"));
    // The table is rebuilt because updated_at has an expression as its default, which ADD COLUMN
    // does not accept on a table with rows.
    if (from < 5) {
        if (!c.tableExists(attachments)) {
            c.executeScript(attachmentsDdl());
        } else {
            c.executeScript(QStringLiteral("ALTER TABLE \"attachments\" RENAME TO \"attachments_v4\""));
            c.executeScript(attachmentsDdl());
            // Ids are copied as they are, so references to attachments stay valid. Old rows get no
            // remote_url and take created_at as their updated_at; the columns not named receive
            // their defaults.
            c.executeScript(QStringLiteral(
                "INSERT INTO attachments (id, task_id, name, path, tags, is_image, created_at, remote_url, updated_at) "
                "SELECT id, task_id, name, path, tags, is_image, created_at, NULL, created_at FROM attachments_v4"));
            c.executeScript(QStringLiteral("DROP TABLE \"attachments_v4\""));
        }
    }
    if (from < 6 && !c.columnNames(attachments).contains(QStringLiteral("module_item_id")))
        addColumn(c, "attachments", col("module_item_id", "INTEGER NULL"));
    // Here and in the steps for versions 8 and 10, a database without a tasks table is passed
    // over, since there is nothing to alter.
    if (from < 7 && c.tableExists(tasks))
        addColumnIfAbsent(c, "tasks", QStringLiteral("department"), col("department", "TEXT NULL"));
    if (from < 8 && c.tableExists(tasks))
        addColumnIfAbsent(c, "tasks", QStringLiteral("deleted_at"), col("deleted_at", "INTEGER NULL"));
    // Stands before the version-9 step but touches only tasks, while that one touches folders and
    // attachments, so their order makes no difference.
    if (from < 10 && c.tableExists(tasks)) {
        addColumnIfAbsent(c, "tasks", QStringLiteral("repeat_rule"), col("repeat_rule", "TEXT NULL"));
        addColumnIfAbsent(c, "tasks", QStringLiteral("repeat_count"), col("repeat_count", "INTEGER NULL"));
    }
    if (from < 9) {
        c.executeScript(foldersDdl());
        const bool hasAttachments = c.tableExists(attachments);
        if (hasAttachments) {
            const QStringList present = c.columnNames(attachments);
            for (const auto &column : cabinetColumns()) {
                if (!present.contains(column.first))
                    addColumn(c, "attachments", column.second);
            }
        }
        // Runs after foldersDdl, whose table it writes to, and before the files below are given
        // this folder.
        AppDatabase::ensureCabinetRoot(c);
        if (hasAttachments) {
            // Files that belong to neither a task nor a module record move into the root folder.
            // The last condition keeps any folder already assigned, so running the step again
            // changes nothing. The id must match the one in ensureCabinetRoot.
            c.execute(QStringLiteral("UPDATE attachments SET folder_id = 'cabinet-root' "
                                     "WHERE task_id IS NULL AND module_item_id IS NULL AND folder_id IS NULL"));
        }
    }
    // Last, because the steps above may have just added the columns an index needs, and the table
    // rebuild in step 5 drops any index of the old table.
    createIndexes(c);
}

} // namespace

std::unique_ptr<sql::Database> openAppDatabaseConnectionAt(QString path)
{
    return std::make_unique<sql::Database>([path] { return path; }, AppDatabase::migration());
}

std::unique_ptr<sql::Database> openAppDatabaseConnection()
{
    // The path is worked out when the database calls this function, not when the object is
    // created.
    return std::make_unique<sql::Database>(
        [] { return QDir(paths::applicationSupportDirectory()).filePath(QLatin1String(AppDatabase::fileName)); },
        AppDatabase::migration());
}

AppDatabase::AppDatabase(std::unique_ptr<sql::Database> executor)
    : _db(std::move(executor))
{
}

// Defined here, where TaskDao and CabinetDao are complete types, as unique_ptr requires in order
// to destroy them.
AppDatabase::~AppDatabase() = default;

// Created on first use and then kept, so every caller shares one object. The reference is valid
// only as long as this AppDatabase, which the DAO itself refers to.
TaskDao &AppDatabase::taskDao()
{
    if (!_taskDao)
        _taskDao = std::make_unique<TaskDao>(*this);
    return *_taskDao;
}

CabinetDao &AppDatabase::cabinetDao()
{
    if (!_cabinetDao)
        _cabinetDao = std::make_unique<CabinetDao>(*this);
    return *_cabinetDao;
}

QStringList AppDatabase::allSchemaEntities()
{
    // The same eight tables that createAll makes. deleteAllLocalData empties exactly these, so a
    // table missing from the list would keep its rows through a wipe.
    return {QStringLiteral("tasks"), QStringLiteral("task_logs"), QStringLiteral("attachments"),
        QStringLiteral("cabinet_tags"), QStringLiteral("module_items"), QStringLiteral("deleted_records"),
        QStringLiteral("app_settings"), QStringLiteral("folders")};
}

sql::Schema AppDatabase::migration()
{
    sql::Schema s;
    s.version = schemaVersion;
    s.create = createAll;
    s.upgrade = upgrade;
    return s;
}

void AppDatabase::ensureCabinetRoot(sql::Connection &c)
{
    const qint64 now = async::Clock::current().now().toMSecsSinceEpoch();
    // OR IGNORE makes repeated calls harmless: an existing root keeps its name, flags and times.
    // Both time columns receive the same value.
    c.execute(QStringLiteral("INSERT OR IGNORE INTO folders (id, parent_id, name, sort_order, red_flag, created_at, "
                             "updated_at) VALUES ('cabinet-root', NULL, '文件柜', 0, 0, ?, ?)"),
        {now, now});
}

QCoro::Task<> AppDatabase::scanOverdue()
{
    // Read once and passed in, so the whole pass works with a single moment.
    const QDateTime now = async::Clock::current().now();
    auto work = _db->transaction([now](sql::Connection &c) { return scanOverdue(c, now); });
    co_await work;
}

int AppDatabase::scanOverdue(sql::Connection &c, const QDateTime &now)
{
    // Local midnight of the given date, in seconds like the deadline column. A task due today at
    // any hour is not overdue: with midnight at 1000, a deadline of 999 is overdue and one of 1000
    // is not.
    const qint64 today = QDateTime(now.date(), QTime(0, 0)).toSecsSinceEpoch();
    // One pass over the table: between them, a task moved to a later day and one past its deadline
    // cover every dated row, so the deadline indexes would only add a lookup of each row (the unary
    // plus keeps the planner off them).
    return c.execute(QStringLiteral("UPDATE tasks SET status = CASE WHEN deadline < ?1 THEN 'overdue' ELSE 'progress' END "
                                    "WHERE +deleted_at IS NULL AND ((status = 'overdue' AND +deadline >= ?1) "
                                    "OR (status NOT IN ('done', 'overdue') AND +deadline < ?1))"),
        {today});
}

QCoro::Task<> AppDatabase::deleteAllLocalData()
{
    // The paths are collected before the wipe, because afterwards no row tells which files
    // belonged to the app.
    auto readPaths = _db->run([](sql::Connection &c) {
        QStringList out;
        c.forEachRow(QStringLiteral("SELECT path FROM attachments"), {}, [&out](const sql::Row &r) {
            const QString p = r.at(0).toText();
            if (!p.isEmpty())
                out.append(p);
        });
        return out;
    });
    const QStringList filePaths = co_await readPaths;
    // Files first; deleteAttachmentFile passes over missing files and anything outside our folders.
    for (const QString &p : filePaths)
        deleteAttachmentFile(p);
    auto wipe = _db->transaction([](sql::Connection &c) {
        // No table declares a foreign key, so the order of deletion is free. app_settings is
        // emptied too. Id counters are not reset, so new rows continue after the old numbers.
        for (const QString &table : allSchemaEntities())
            c.execute(QStringLiteral("DELETE FROM ") + dbdetail::quoted(table.toLatin1().constData()));
        // In the same transaction as the deletes, so the database is never committed without its
        // root folder.
        ensureCabinetRoot(c);
    });
    co_await wipe;
}
