// Data access for tasks and the rows that belong to them, on the one AppDatabase: the tasks
// themselves; attachments, work-module records, cabinet tags and the deletion log; and the
// settings rows. It holds only the database and no state of its own.
#pragma once

#include "core/db/app_database.h"
#include "core/models/checklist_item.h"
#include "core/models/partner_unit.h"

#include "platform/async/stream.h"

#include <qcoro/qcorotask.h>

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

    // ---- settings rows (task_dao_settings.cpp) -------------------------------------------------

private:
    AppDatabase &_db;
};
