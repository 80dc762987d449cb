/*
 * Decides from a passed time whether the weekly reminder is due, and picks the tasks it lists.
 * shouldFireWeeklyReminder only compares week keys and stores nothing, so the caller has to save
 * the key of weekKeyOf after firing, or the reminder stays due until noon.
 */
#include "core/logic/tasks/weekly_reminder.h"

#include "core/db/tasks.h"
#include "core/logic/documents/weekly_material.h"
#include "core/utils/date_util.h"

#include <algorithm>

bool inWeeklyReminderWindow(const QDateTime &t)
{
    const QDateTime local = t.toLocalTime();
    const int hour = local.time().hour();
    return local.date().dayOfWeek() == Qt::Monday && hour >= 8 && hour < 12;
}

bool shouldFireWeeklyReminder(const QDateTime &now, const std::optional<QString> &lastWeekKey)
{
    if (!inWeeklyReminderWindow(now))
        return false;
    return !lastWeekKey || *lastWeekKey != weekKeyOf(now);
}

std::pair<int, int> isoYearWeek(const QDateTime &t)
{
    const QDate day = localDate(t);
    // The week belongs to the year that holds its Thursday.
    const QDate thursday = day.addDays(4 - day.dayOfWeek());
    // Friday 2027-01-01 goes back to Thursday 2026-12-31, which is 364 days after 2026-01-01: 364
    // / 7 + 1 makes it week 53 of 2026.
    const QDate firstOfYear(thursday.year(), 1, 1);
    return {thursday.year(), static_cast<int>(firstOfYear.daysTo(thursday) / 7) + 1};
}

QString weekKeyOf(const QDateTime &t)
{
    const auto [year, week] = isoYearWeek(t);
    return QString::number(year) + QStringLiteral("-W") + p2(week);
}

QList<Task> weeklyDueTasks(const QList<Task> &tasks, const QDateTime &now)
{
    const QDate monday = mondayOf(now).date();
    const QDate nextMonday = monday.addDays(7);
    QList<Task> out;
    for (const Task &t : tasks) {
        if (t.status == TaskStatus::done)
            continue;
        // Whole dates are compared, so a deadline late on Sunday is in and one at 00:00 of the
        // next Monday is out.
        const QDate due = localDate(t.deadline);
        if (due >= monday && due < nextMonday)
            out.append(t);
    }
    std::stable_sort(out.begin(), out.end(), [](const Task &a, const Task &b) { return a.deadline < b.deadline; });
    return out;
}
