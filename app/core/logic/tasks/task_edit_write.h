// What the task edit sheet's save writes to the store, in one transaction: the task row (the stored
// row with the form's columns applied, or a new row), the task's custom fields in their settings
// row, and the staged attachment rows under the task's id. A failure of any write undoes them all,
// so an edit is never half saved (a new name without its fields, a task without its photos).
#pragma once

#include "core/db/attachments.h"
#include "core/db/tasks.h"
#include "core/logic/tasks/task_fields.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppDatabase;

struct TaskEditWrite
{
    // The task edited: its stored row is read inside the transaction and changed by applyForm
    // (which runs on the database's worker and must use only what it captured). None: a new task.
    std::optional<qint64> existingId;
    std::function<void(Task &)> applyForm;
    // The new task's row, when existingId is none.
    std::optional<TasksCompanion> newRow;
    // The custom fields of the category chosen at save time; blank values are dropped.
    TaskFieldValues fields;
    // Rows of files already stored, without a task id yet.
    QList<AttachmentsCompanion> attachments;
};

struct TaskEditWritten
{
    qint64 taskId = 0;
    TaskFieldValues fields; // as stored
    QList<qint64> attachmentIds; // in the order given
};

// Throws an AppError (the task gone: "任务不存在或已被删除"; a store failure: its Chinese text),
// with nothing written.
QCoro::Task<TaskEditWritten> writeTaskEdit(AppDatabase &db, TaskEditWrite write);
