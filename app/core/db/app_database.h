// The one database of the application: the file "veldo.sqlite3" in the application-support folder,
// its eight tables at schema version 10, their descriptors, and the maintenance that works on the
// whole file. Data-access objects and settings stores run their statements through it.
#pragma once

#include "core/db/app_settings.h"
#include "core/db/attachments.h"
#include "core/db/cabinet_tags.h"
#include "core/db/deleted_records.h"
#include "core/db/folders.h"
#include "core/db/module_items.h"
#include "core/db/table.h"
#include "core/db/task_logs.h"
#include "core/db/tasks.h"

#include "platform/sql/database.h"

#include <memory>

using TasksTable = Table<Task, TasksCompanion, std::remove_cv_t<decltype(tasksColumns)>>;
using TaskLogsTable = Table<TaskLog, TaskLogsCompanion, std::remove_cv_t<decltype(taskLogsColumns)>>;
using AttachmentsTable = Table<Attachment, AttachmentsCompanion, std::remove_cv_t<decltype(attachmentsColumns)>>;
using CabinetTagsTable = Table<CabinetTag, CabinetTagsCompanion, std::remove_cv_t<decltype(cabinetTagsColumns)>>;
using ModuleItemsTable = Table<ModuleItem, ModuleItemsCompanion, std::remove_cv_t<decltype(moduleItemsColumns)>>;
using DeletedRecordsTable
    = Table<DeletedRecord, DeletedRecordsCompanion, std::remove_cv_t<decltype(deletedRecordsColumns)>>;
using AppSettingsTable = Table<AppSetting, AppSettingsCompanion, std::remove_cv_t<decltype(appSettingsColumns)>>;
using FoldersTable = Table<Folder, FoldersCompanion, std::remove_cv_t<decltype(foldersColumns)>>;

inline constexpr TasksTable tasksTable {tasksTableName, tasksColumns, "id"};
inline constexpr TaskLogsTable taskLogsTable {taskLogsTableName, taskLogsColumns, "id"};
inline constexpr AttachmentsTable attachmentsTable {attachmentsTableName, attachmentsColumns, "id"};
inline constexpr CabinetTagsTable cabinetTagsTable {cabinetTagsTableName, cabinetTagsColumns, "name"};
inline constexpr ModuleItemsTable moduleItemsTable {moduleItemsTableName, moduleItemsColumns, "id"};
inline constexpr DeletedRecordsTable deletedRecordsTable {deletedRecordsTableName, deletedRecordsColumns, "id"};
inline constexpr AppSettingsTable appSettingsTable {appSettingsTableName, appSettingsColumns, "key"};
inline constexpr FoldersTable foldersTable {foldersTableName, foldersColumns, "id"};

class TaskDao;
class CabinetDao;

// The executor the database is built on. Lazy: nothing touches the disk until the first statement,
// which resolves the application-support folder and opens (or creates) the file there.
std::unique_ptr<sql::Database> openAppDatabaseConnection();
// The same schema on a file of the caller's choice (tests, tools).
std::unique_ptr<sql::Database> openAppDatabaseConnectionAt(QString path);

class AppDatabase
{
public:
    static constexpr int schemaVersion = 10;
    static constexpr const char *fileName = "veldo.sqlite3";

    explicit AppDatabase(std::unique_ptr<sql::Database> executor);
    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    const TasksTable &tasks() const { return tasksTable; }
    const TaskLogsTable &taskLogs() const { return taskLogsTable; }
    const AttachmentsTable &attachments() const { return attachmentsTable; }
    const CabinetTagsTable &cabinetTags() const { return cabinetTagsTable; }
    const ModuleItemsTable &moduleItems() const { return moduleItemsTable; }
    const DeletedRecordsTable &deletedRecords() const { return deletedRecordsTable; }
    const AppSettingsTable &appSettings() const { return appSettingsTable; }
    const FoldersTable &folders() const { return foldersTable; }

    TaskDao &taskDao();
    CabinetDao &cabinetDao();

    // The eight tables in schema order.
    static QStringList allSchemaEntities();
    static sql::Schema migration();

    sql::Database &executor() { return *_db; }
    template<class F> auto run(F f) { return _db->run(std::move(f)); }
    template<class F> auto transaction(F f) { return _db->transaction(std::move(f)); }
    template<class F> auto watch(QStringList tables, F query) { return _db->watch(std::move(tables), std::move(query)); }

    // Sets overdue on tasks whose deadline's day has passed and back to progress on overdue tasks
    // whose deadline is today or later; only status is written (no updated_at), in one transaction.
    QCoro::Task<> scanOverdue();
    // The same on the worker's connection, as of the day of now; the tasks it changed.
    static int scanOverdue(sql::Connection &c, const QDateTime &now);
    // Deletes every attachment file the app owns, then every row of every table, and puts the
    // cabinet root back.
    QCoro::Task<> deleteAllLocalData();

    // The root folder row unless it exists (worker side, inside the caller's statement sequence).
    static void ensureCabinetRoot(sql::Connection &c);

private:
    std::unique_ptr<sql::Database> _db;
    std::unique_ptr<TaskDao> _taskDao;
    std::unique_ptr<CabinetDao> _cabinetDao;
};
