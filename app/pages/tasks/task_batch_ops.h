// The batch operations on task rows and the question before deleting. Each operation writes all its
// tasks in one transaction: an id whose task is gone (or not in the state the operation starts
// from) is skipped and not counted, and a write that fails undoes the whole batch and is thrown
// (an AppError with the Chinese text), so a batch is never left half done. The counts say how many
// tasks changed.
#pragma once

#include "core/logic/tasks/task_selection.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;
class TaskDao;

class TaskBatchOps
{
public:
    TaskBatchOps() = delete;

    // Closes every task that is not done yet (a repeating task rolls on to its next occurrence) at
    // one "now". A task already done is left as it is and not counted, so its completion time
    // stands. Returns the ids that changed, for an undo that touches only those.
    static QCoro::Task<TaskIdSet> completeEach(TaskDao &dao, TaskIdSet ids);
    static QCoro::Task<int> completeAll(TaskDao &dao, TaskIdSet ids);
    // Back to in progress.
    static QCoro::Task<int> resumeAll(TaskDao &dao, TaskIdSet ids);
    // Into the recycle bin.
    static QCoro::Task<int> deleteAll(TaskDao &dao, TaskIdSet ids);
    // Out of the recycle bin; a task that no longer exists does not count.
    static QCoro::Task<int> restoreAll(TaskDao &dao, TaskIdSet ids);
};

// Awaits a batch and returns its result; a failure is told over context in a toast ("操作失败："
// and the Chinese text, error icon) and gives none, so no caller claims a success it did not have.
QCoro::Task<std::optional<int>> orToastFailure(QWidget *context, QCoro::Task<int> batch);
QCoro::Task<std::optional<TaskIdSet>> orToastFailure(QWidget *context, QCoro::Task<TaskIdSet> batch);

// "删除任务" with the count in the text; true only for "删除" (key "batch-delete-ok"). "取消" (key
// "batch-delete-cancel") and any other way of closing answer false.
QCoro::Task<bool> confirmDeleteTasks(QWidget *context, int count);
