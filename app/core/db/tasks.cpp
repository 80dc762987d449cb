/*
 * Converts, hashes and merges task rows by handing tasksColumns to the shared column helpers, so
 * these functions name no column themselves; only insert does.
 */
#include "core/db/tasks.h"

ColumnMap Task::toColumns(bool nullToAbsent) const
{
    return columns::recordToColumns(*this, nullToAbsent, tasksColumns);
}

Task Task::fromColumns(const ColumnMap &map)
{
    return columns::recordFromColumns<Task>(map, tasksColumns);
}

Task Task::copyWith(const TasksCompanion &changes) const
{
    return columns::applyCompanion(*this, changes, tasksColumns);
}

std::size_t qHash(const Task &record, std::size_t seed)
{
    return columns::hashRecord(record, seed, tasksColumns);
}

TasksCompanion TasksCompanion::insert(QString name, TaskSource source, QDateTime assignDate, QDateTime deadline, TaskStatus status, TaskPriority priority)
{
    // These six fields are the ones flagged true in tasksColumns. Flagging another column there
    // needs a parameter here too, or missingRequired will list it for every row built this way.
    // Everything else, updatedAt included, stays absent.
    TasksCompanion c;
    c.name = std::move(name);
    c.source = std::move(source);
    c.assignDate = std::move(assignDate);
    c.deadline = std::move(deadline);
    c.status = std::move(status);
    c.priority = std::move(priority);
    return c;
}

TasksCompanion TasksCompanion::copyWith(const TasksCompanion &changes) const
{
    return columns::applyCompanion(*this, changes, tasksColumns);
}

ColumnMap TasksCompanion::toColumns() const
{
    return columns::companionToColumns(*this, tasksColumns);
}

QStringList TasksCompanion::missingRequired() const
{
    return columns::missingRequiredColumns(*this, tasksColumns);
}
