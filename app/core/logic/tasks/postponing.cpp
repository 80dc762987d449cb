/*
 * Works out new deadlines on the local calendar, treating the date and the time of day apart.
 * postponedDeadline chooses the date and leaves the time to applyOriginalTime; nextMonday gives a
 * bare date at midnight, to which the same function can give a time.
 */
#include "core/logic/tasks/postponing.h"

#include "core/utils/date_util.h"

#include <QTime>

QDateTime postponedDeadline(const QDateTime &deadline, int days, const QDateTime &now)
{
    const QDate own = localDate(deadline);
    const QDate today = localDate(now);
    // The later of the two dates: with today the 10th and 2 days, a deadline on the 3rd moves to
    // the 12th and one on the 15th to the 17th.
    const QDate base = own > today ? own : today;
    // Stepped on the calendar, so a 23- or 25-hour day under daylight saving still moves one day.
    const QDateTime moved(base.addDays(days), QTime(0, 0), Qt::LocalTime);
    return applyOriginalTime(deadline, moved);
}

QDateTime applyOriginalTime(const QDateTime &before, const QDateTime &moved)
{
    const QDate date = localDate(moved);
    if (isEndOfDay(before))
        return QDateTime(date, QTime(23, 59, 59), Qt::LocalTime);
    const QTime t = before.toLocalTime().time();
    // Milliseconds are ignored and dropped, so 00:00:00.500 counts as midnight too.
    if (t.hour() != 0 || t.minute() != 0 || t.second() != 0)
        return QDateTime(date, QTime(t.hour(), t.minute(), t.second()), Qt::LocalTime);
    return QDateTime(date, QTime(18, 0), Qt::LocalTime);
}

QDateTime nextMonday(const QDateTime &now)
{
    const QDate today = localDate(now);
    // Gives 6 on a Tuesday, 1 on a Sunday and 0 on a Monday, which the next step turns into 7.
    int days = (8 - today.dayOfWeek()) % 7; // Monday = 1 … Sunday = 7
    if (days == 0)
        days = 7;
    return QDateTime(today.addDays(days), QTime(0, 0), Qt::LocalTime);
}
