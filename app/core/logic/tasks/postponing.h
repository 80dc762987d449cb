// Moving a task's deadline: postponing by days or to the next Monday while keeping the time of day
// the user chose, and the status that fits a deadline after any change of it.
#pragma once

#include "core/models/task_enums.h"
#include "core/models/task_status.h"

#include <QDateTime>

// The deadline moved n days on from its own date, or from today when that date is not after today
// (a past deadline is postponed from today), at the time of day applyOriginalTime gives.
QDateTime postponedDeadline(const QDateTime &deadline, int days, const QDateTime &now);

// The date of moved at the time of day of before: 23:59:59 stays the whole-day deadline, any other
// time keeps its hour, minute and second, and exactly midnight becomes 18:00:00.
QDateTime applyOriginalTime(const QDateTime &before, const QDateTime &moved);

// Midnight of the next Monday after today (a week on when today is a Monday).
QDateTime nextMonday(const QDateTime &now);
