// The batch operations on task rows and the question before deleting. Each operation works through
// the ids one after the other, awaiting each write; an id whose task is gone or whose write fails is
// skipped and not counted, and nothing is rolled back. The counts say how many tasks changed.
#pragma once

#include "core/logic/tasks/task_selection.h"

#include <qcoro/qcorotask.h>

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

// "删除任务" with the count in the text; true only for "删除" (key "batch-delete-ok"). "取消" (key
// "batch-delete-cancel") and any other way of closing answer false.
QCoro::Task<bool> confirmDeleteTasks(QWidget *context, int count);
