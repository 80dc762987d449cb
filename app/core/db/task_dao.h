// Data access for tasks and the rows that belong to them, on the one AppDatabase: the tasks
// themselves; attachments, work-module records, cabinet tags and the deletion log; and the
// settings rows. It holds only the database and no state of its own.
#pragma once

#include "core/db/app_database.h"
#include "core/db/remote_time.h"
#include "core/models/checklist_item.h"
#include "core/models/partner_unit.h"

#include "platform/async/stream.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>


class TaskDao
{
public:
    explicit TaskDao(AppDatabase &db)
        : _db(db)
    {
    }

    AppDatabase &database() const { return _db; }

    // ---- tasks (task_dao.cpp) -------------------------------------------------------------------
    //
    // Active tasks have no deleted_at; the recycle bin holds the rest. "Now" is the current clock's
    // time when the operation starts, unless the caller passes one (a batch passes one for all).
    // Database errors are not caught: they fail the returned task. An id without a row changes
    // nothing, except that deleteTask still logs the deletion.

    QCoro::Task<std::optional<Task>> getById(qint64 id);
    // Emits none while no row has the id.
    async::Stream<std::optional<Task>> watchById(qint64 id);
    // Active tasks, earliest deadline first.
    async::Stream<QList<Task>> watchAll();
    // Every row, the recycle bin included, earliest deadline first (synchronisation reads these).
    async::Stream<QList<Task>> watchAllIncludingDeleted();
    QCoro::Task<QList<Task>> getActiveTasks();
    QCoro::Task<QList<Task>> getAllTasks();
    // The recycle bin, most recently deleted first.
    async::Stream<QList<Task>> watchDeleted();
    // Active tasks of the department, counted in memory.
    QCoro::Task<int> countByDepartment(QString department);

    // updated_at is the companion's, or the insertion time when it leaves it out.
    QCoro::Task<qint64> insertTask(TasksCompanion row);
    // Writes the whole row as given, updated_at included, with the status made to fit the deadline.
    QCoro::Task<bool> updateTask(Task row);
    QCoro::Task<> saveName(qint64 id, QString name);
    QCoro::Task<> saveRemark(qint64 id, QString remark);
    QCoro::Task<> saveWorkSummary(qint64 id, QString summary);
    QCoro::Task<> savePartners(qint64 id, QList<PartnerUnit> partners);
    // Items with a blank text are not stored.
    QCoro::Task<> saveChecklist(qint64 id, QList<ChecklistItem> items);
    // Read-change-write of the task's checklist: change gets the stored rows and gives the rows to
    // store (blank texts dropped, updated_at = now), or none to leave the task as it is. Read and
    // write share one transaction, so two changes started close together never lose one another.
    // change runs on the database's worker thread and must compute from its argument only. True
    // when the rows were written; false for a missing task or no change.
    using ChecklistChange = std::function<std::optional<QList<ChecklistItem>>(const QList<ChecklistItem> &)>;
    QCoro::Task<bool> updateChecklist(qint64 id, ChecklistChange change);
    // Done on a repeating task moves it to its next occurrence instead (never stored as done).
    QCoro::Task<> updateStatus(qint64 id, TaskStatus status, std::optional<QDateTime> now = std::nullopt);
    // False when there is no such task; a done task stays done.
    QCoro::Task<bool> postponeTask(qint64 id, QDateTime newDeadline, std::optional<QDateTime> now = std::nullopt);
    // Into the recycle bin; a task already there starts its 30 days again.
    QCoro::Task<> softDeleteTask(qint64 id);
    // Active tasks of the categories (and due at or before latestDeadline, when given) into the
    // recycle bin in one statement; returns how many moved.
    QCoro::Task<int> softDeleteRange(QStringList categories, std::optional<QDateTime> latestDeadline = std::nullopt);
    // Out of the recycle bin with the status made to fit the deadline; false when there is no such task.
    QCoro::Task<bool> restoreTask(qint64 id);
    // Batches over many tasks, each in one transaction: every task of the batch is written, or
    // (on any failure) none, and the failure is thrown. Ids are taken once each, in their order;
    // the ids returned are those that changed, for an undo that touches only them.
    // Done at one "now" for every task outside the recycle bin that is not done yet.
    QCoro::Task<QList<qint64>> completeTasks(QList<qint64> ids, QDateTime now);
    // Back to in progress, every task outside the recycle bin.
    QCoro::Task<QList<qint64>> resumeTasks(QList<qint64> ids, QDateTime now);
    // Into the recycle bin, every task not there yet.
    QCoro::Task<QList<qint64>> softDeleteTasks(QList<qint64> ids, QDateTime now);
    // Out of the recycle bin, every task that still exists, its status made to fit its deadline.
    QCoro::Task<QList<qint64>> restoreTasks(QList<qint64> ids, QDateTime now);
    // Deletes for good, one transaction each, the tasks that entered the recycle bin more than
    // 30 days ago; returns how many. Stops at the first failure.
    QCoro::Task<int> purgeExpiredRecycleBin();
    // Deletes the task, its logs and its attachment rows for good and logs the task and each
    // attachment in deleted_records, in one transaction; the attachment files go after the commit.
    QCoro::Task<> deleteTask(qint64 id);
    // Renames the category on every row, the recycle bin included; returns the rows changed.
    QCoro::Task<int> reassignCategory(QString oldCategory, QString newCategory);
    // Moves every row of the department, the recycle bin included, to the trimmed new one; none or
    // blank clears it. Returns the rows changed.
    QCoro::Task<int> reassignDepartment(QString oldDepartment, std::optional<QString> newDepartment);

    // ---- attachments, work-module records, cabinet tags, deletion log (task_dao_records.cpp) -----

    // Attachments. A cabinet file is an attachment with neither task nor module record.
    QCoro::Task<qint64> insertAttachment(AttachmentsCompanion row);
    QCoro::Task<std::optional<Attachment>> getAttachment(qint64 id);
    QCoro::Task<QList<Attachment>> getAllAttachments();
    QCoro::Task<QList<Attachment>> getTaskAttachments(qint64 taskId);
    async::Stream<QList<Attachment>> watchTaskAttachments(qint64 taskId);
    // Newest first.
    async::Stream<QList<Attachment>> watchModuleAttachments(qint64 moduleItemId);
    // Task, module and cabinet files together, newest first.
    async::Stream<QList<Attachment>> watchAllAttachments();
    // The name only: a rename is no edit that synchronisation weighs, so updated_at stays.
    QCoro::Task<> renameAttachment(qint64 id, QString name);
    // tags as a JSON array of texts; updated_at = now.
    QCoro::Task<> updateAttachmentTags(qint64 id, QStringList tags);
    // The server's file name after an upload (none writes NULL); updated_at = now.
    QCoro::Task<> updateAttachmentRemoteUrl(qint64 id, std::optional<QString> remoteUrl);
    // The deletion record and the removal of the row, in one transaction; the file is the caller's.
    QCoro::Task<> deleteAttachment(qint64 id);

    // Cabinet tags. Adding a name that exists leaves its row (and its place) as it was; the row id of
    // the tag is returned either way. Removing a tag leaves it in the attachments that carry it.
    QCoro::Task<qint64> addCabinetTag(QString name);
    QCoro::Task<int> removeCabinetTag(QString name);
    // Oldest first.
    async::Stream<QList<CabinetTag>> watchCabinetTags();

    // Work-module records; ids come from one sequence for all seven modules.
    QCoro::Task<qint64> insertModuleItem(ModuleItemsCompanion row);
    // The whole row by id, updated_at as the caller's row carries it.
    QCoro::Task<bool> updateModuleItem(ModuleItem item);
    QCoro::Task<std::optional<ModuleItem>> getModuleItem(qint64 id);
    QCoro::Task<QList<ModuleItem>> getAllModuleItems();
    async::Stream<QList<ModuleItem>> watchAllModuleItems();
    // The records of one module, latest date first.
    async::Stream<QList<ModuleItem>> watchModuleDesc(WorkModule module);
    async::Stream<std::optional<ModuleItem>> watchModuleItemById(qint64 id);
    // Deletes the record and its attachments for good, with their deletion records (none for a duty
    // record, which never travels); the attachments' files go after the commit.
    QCoro::Task<> deleteModuleItem(ModuleItem item);

    // The deletion log: one record per synchronised row deleted for good, until the sync engine has
    // passed it on and clears it.
    QCoro::Task<QList<DeletedRecord>> pendingDeletes();
    // Pair by pair (kind, remote id), each its own statement: a failure leaves the later pairs.
    QCoro::Task<> clearDeletes(QList<std::pair<QString, qint64>> pairs);

    // Remote records from synchronisation and the merging import: the newer side wins. Nothing is
    // written when a local row exists whose updated_at is not strictly before remoteUpdatedAt; else
    // the row is written whole (absent columns take their defaults) and true is returned.
    //
    // A task keeps its local repeat_rule and repeat_count unless the record carries them: the server
    // never does, and repetition is this device's own.
    QCoro::Task<bool> upsertTaskFromSync(TasksCompanion row, qint64 id, RemoteTime remoteUpdatedAt);
    QCoro::Task<bool> upsertModuleItemFromSync(ModuleItemsCompanion row, qint64 id, RemoteTime remoteUpdatedAt);
    // Merged with the local row first (mergeSyncedAttachment). The path is stored as data only: no
    // file is read, written or deleted here.
    QCoro::Task<bool> upsertAttachmentFromSync(AttachmentsCompanion row, qint64 id, RemoteTime remoteUpdatedAt);
    // A deletion made elsewhere: "task", "attachment" or a travelling module's name. The local row
    // goes, through the ordinary deletion, unless it was edited after deletedAt; true when it went.
    QCoro::Task<bool> applyDeletedTombstone(QString kind, qint64 id, RemoteTime deletedAt);

    // Worker side of the four above, inside the caller's transaction (a pull writes a batch of
    // records in one). applyTombstoneRows gives none when the row stays, else the files to remove
    // (removeDeletedFiles) once the transaction has committed.
    static bool upsertTaskRow(sql::Connection &c, const TasksCompanion &row, qint64 id, RemoteTime remoteUpdatedAt);
    static bool upsertModuleItemRow(
        sql::Connection &c, const ModuleItemsCompanion &row, qint64 id, RemoteTime remoteUpdatedAt);
    static bool upsertAttachmentRow(
        sql::Connection &c, const AttachmentsCompanion &row, qint64 id, RemoteTime remoteUpdatedAt);
    // The same when the caller has just found, in the same transaction, that no row has the id: the
    // record is written as it came, without reading for a local row again (a row with the id after
    // all makes the insert fail).
    static void insertAbsentTaskRow(sql::Connection &c, const TasksCompanion &row, qint64 id);
    static void insertAbsentModuleItemRow(sql::Connection &c, const ModuleItemsCompanion &row, qint64 id);
    static void insertAbsentAttachmentRow(sql::Connection &c, const AttachmentsCompanion &row, qint64 id);
    // Those inserts made ready on any thread, and one written (a pull makes them on the thread pool,
    // so that the worker only binds and steps).
    static EncodedInsert encodeAbsentTaskRow(const TasksCompanion &row, qint64 id);
    static EncodedInsert encodeAbsentModuleItemRow(const ModuleItemsCompanion &row, qint64 id);
    static EncodedInsert encodeAbsentAttachmentRow(const AttachmentsCompanion &row, qint64 id);
    static void insertEncoded(sql::Connection &c, const EncodedInsert &insert);
    static std::optional<QStringList> applyTombstoneRows(
        sql::Connection &c, const QString &kind, qint64 id, RemoteTime deletedAt);
    static void removeDeletedFiles(const QStringList &paths);

    // What upsertAttachmentFromSync writes for an incoming record over the local row (none when
    // there is none): this device keeps its own path, server name, module link and openings.
    static AttachmentsCompanion mergeSyncedAttachment(
        AttachmentsCompanion incoming, const std::optional<Attachment> &local);

    // ---- settings rows (task_dao_settings.cpp) -------------------------------------------------

    // Any settings row by key. A watch emits at once and after every write to app_settings.
    QCoro::Task<std::optional<QString>> getSetting(QString key);
    async::Stream<std::optional<QString>> watchSetting(QString key);
    // Inserts the row, or updates the value of an existing one in the same statement.
    QCoro::Task<> putSetting(QString key, QString value);
    QCoro::Task<> removeSetting(QString key);
    // Read-modify-write of one row: change gets the stored text (none when there is no row) and
    // gives the text to store, or none to leave the row as it is. Read and write share one
    // transaction, so two changes of the same key never interleave and neither is lost. change runs
    // on the database's worker thread: it must compute from its argument only. Returns what the row
    // holds afterwards.
    QCoro::Task<std::optional<QString>> updateSetting(
        QString key, std::function<std::optional<QString>(const std::optional<QString> &)> change);

    // The row written and every task of the old name (the recycle bin included) moved to the new
    // one, in one transaction, so that neither is left done without the other. Returns the tasks
    // changed. A department moved to none or a blank name is cleared.
    QCoro::Task<int> putSettingAndReassignCategory(QString key, QString value, QString oldCategory, QString newCategory);
    QCoro::Task<int> putSettingAndReassignDepartment(
        QString key, QString value, QString oldDepartment, std::optional<QString> newDepartment);

    // Worker side of deleting a task for good: deletion records, the attachments and logs of the
    // task and the row, inside the caller's transaction. Returns the files to remove after the commit.
    static QStringList removeTaskRows(sql::Connection &c, qint64 id);

private:
    AppDatabase &_db;
};
