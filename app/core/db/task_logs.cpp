/*
 * Passes both forms of a log row through the shared column helpers, with taskLogsColumns as the
 * single description of names, order and required flags.
 */
#include "core/db/task_logs.h"

ColumnMap TaskLog::toColumns(bool nullToAbsent) const
{
    return columns::recordToColumns(*this, nullToAbsent, taskLogsColumns);
}

TaskLog TaskLog::fromColumns(const ColumnMap &map)
{
    return columns::recordFromColumns<TaskLog>(map, taskLogsColumns);
}

std::size_t qHash(const TaskLog &record, std::size_t seed)
{
    return columns::hashRecord(record, seed, taskLogsColumns);
}

TaskLogsCompanion TaskLogsCompanion::insert(qint64 taskId, LogType type, QString content)
{
    // Sets exactly the three columns flagged true in taskLogsColumns, so missingRequired has
    // nothing to list; id and timestamp stay absent until the caller sets them.
    TaskLogsCompanion c;
    c.taskId = std::move(taskId);
    c.type = std::move(type);
    c.content = std::move(content);
    return c;
}

TaskLogsCompanion TaskLogsCompanion::copyWith(const TaskLogsCompanion &changes) const
{
    return columns::applyCompanion(*this, changes, taskLogsColumns);
}

ColumnMap TaskLogsCompanion::toColumns() const
{
    return columns::companionToColumns(*this, taskLogsColumns);
}

QStringList TaskLogsCompanion::missingRequired() const
{
    return columns::missingRequiredColumns(*this, taskLogsColumns);
}
