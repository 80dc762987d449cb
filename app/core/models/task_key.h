// The task key: a task's integer id as decimal text. It keys the stage records, the custom-field
// values and the reminder snoozes of a task.
#pragma once

#include <QString>

inline QString taskKey(qint64 taskId)
{
    return QString::number(taskId);
}
