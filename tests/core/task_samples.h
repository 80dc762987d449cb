// Tasks made for the rule tests: only what the rules read (id, name, deadline, status) is set.
#pragma once

#include "core/db/tasks.h"

#include <QDateTime>
#include <QList>

inline Task dueTask(qint64 id, const QDateTime &deadline, TaskStatus status = TaskStatus::progress)
{
    Task t;
    t.id = id;
    t.name = QStringLiteral("任务%1").arg(id);
    t.deadline = deadline;
    t.status = status;
    return t;
}

inline QList<qint64> idsOf(const QList<Task> &tasks)
{
    QList<qint64> out;
    for (const Task &t : tasks)
        out << t.id;
    return out;
}
