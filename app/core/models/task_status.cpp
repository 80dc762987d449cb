/*
 * Only done survives from the old status; overdue returns to progress once the deadline moves to
 * today or later.
 */
#include "core/models/task_status.h"

#include "core/utils/date_util.h"

TaskStatus resolveStatusForDeadline(TaskStatus status, const QDateTime &deadline, const QDateTime &now)
{
    if (status == TaskStatus::done)
        return TaskStatus::done;
    if (isBeforeToday(deadline, now))
        return TaskStatus::overdue;
    return TaskStatus::progress;
}
