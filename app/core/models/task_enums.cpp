/*
 * Exact name lookups with two outcomes for an unknown name: source and log type fall back to a
 * default, module and priority throw.
 */
#include "core/models/task_enums.h"

TaskSource taskSourceFromName(const QString &name)
{
    return enumByName<TaskSource>(name).value_or(TaskSource::other);
}

LogType logTypeFromName(const QString &name)
{
    return enumByName<LogType>(name).value_or(LogType::did);
}

WorkModule workModuleFromName(const QString &name)
{
    return enumByNameOrThrow<WorkModule>(name);
}

TaskPriority taskPriorityFromName(const QString &name)
{
    return enumByNameOrThrow<TaskPriority>(name);
}
