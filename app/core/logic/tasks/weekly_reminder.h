// The Monday-morning reminder of the tasks due this week: when it may fire, the ISO week key that
// lets it fire once a week, and which tasks it lists. Nothing here reads the clock.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

struct Task;

// Monday from 08:00:00.000 to 11:59:59.999, local time.
bool inWeeklyReminderWindow(const QDateTime &t);
// In the window, and the stored key is absent or names another week.
bool shouldFireWeeklyReminder(const QDateTime &now, const std::optional<QString> &lastWeekKey);
// "2026-W03": the ISO week-year and the two-digit ISO week number.
QString weekKeyOf(const QDateTime &t);
// (ISO week-year, ISO week number) of the date's local calendar day.
std::pair<int, int> isoYearWeek(const QDateTime &t);
// The tasks not done whose deadline falls from Monday to Sunday of now's week (overdue ones too),
// by deadline; equal deadlines keep their order.
QList<Task> weeklyDueTasks(const QList<Task> &tasks, const QDateTime &now);
