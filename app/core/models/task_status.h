// The status a task's deadline gives it, which every write of a deadline applies.
#pragma once

#include "core/models/task_enums.h"

#include <QDateTime>

// done stays done; a deadline whose date lies before today is overdue; otherwise progress.
TaskStatus resolveStatusForDeadline(TaskStatus status, const QDateTime &deadline, const QDateTime &now);
