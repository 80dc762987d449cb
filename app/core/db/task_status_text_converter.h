// How a status is stored in tasks.status and module_items.status: by name when written; when read,
// "done" and "overdue" are themselves and any other text (an empty one too) is progress, so a row
// with an unknown status stays readable.
#pragma once

#include "core/models/task_enums.h"

struct TaskStatusTextConverter {
    static QString toSql(TaskStatus status) { return enumName(status); }
    static TaskStatus fromSql(const QString &text)
    {
        if (text == QLatin1String("done"))
            return TaskStatus::done;
        if (text == QLatin1String("overdue"))
            return TaskStatus::overdue;
        return TaskStatus::progress;
    }
};
