// The global search's matching of tasks: one typed text against a task's name, remark, code,
// category and checklist items, results in deadline order.
#pragma once

#include "core/db/tasks.h"

#include <QList>
#include <QString>

// The tasks that hold the trimmed, lower-cased query as a substring of their name, remark, code,
// category or the text of a checklist item (an unreadable checklist has no items); a blank query
// keeps them all. Earliest deadline first. Partner units, assigner and work summary are not read.
QList<Task> filterTasksByKeyword(const QList<Task> &tasks, const QString &query);
