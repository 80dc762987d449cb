/*
 * Checks the timing and contents of a weekly reminder against fixed dates, mostly around Monday 9
 * March 2026. Window check and week key are tested separately first, then the firing rule that
 * needs both a time inside the window and a key unlike the last one fired. The last test covers
 * which tasks a week's list holds and in what order.
 */
#include "core/logic/tasks/weekly_reminder.h"

#include "core/local_time.h"
#include "core/task_samples.h"

#include <gtest/gtest.h>

TEST(WeeklyReminder, TheWindowIsMondayFromEightToNoon)
{
    struct Case
    {
        QDateTime t;
        bool inside;
    };
    // The window is half open: 08:00:00.000 is inside and 12:00:00.000 is outside, with the
    // millisecond before each edge giving the opposite answer.
    const Case cases[] = {
        {at(2026, 3, 9, 7, 59, 59, 999), false},
        {at(2026, 3, 9, 8, 0, 0, 0), true},
        {at(2026, 3, 9, 10, 30), true},
        {at(2026, 3, 9, 11, 59, 59, 999), true},
        {at(2026, 3, 9, 12, 0, 0, 0), false},
        {at(2026, 3, 10, 9, 0), false}, // Tuesday
        {at(2026, 3, 15, 9, 0), false}, // Sunday
        {at(2026, 3, 16, 8, 0), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(inWeeklyReminderWindow(c.t), c.inside) << c.t.toString(Qt::ISODateWithMs).toStdString();
}

TEST(WeeklyReminder, WeekKeysFollowTheIsoWeekAcrossTheYearBoundary)
{
    struct Case
    {
        QDateTime t;
        QString key;
        int year;
        int week;
    };
    // An ISO week belongs to the year of its Thursday. 29 December 2025 is a Monday whose Thursday
    // is 1 January 2026, so its key is 2026-W01, while Friday 1 January 2027 still falls in
    // 2026-W53.
    const Case cases[] = {
        {at(2025, 12, 28, 23, 59), "2025-W52", 2025, 52},
        {at(2025, 12, 29), "2026-W01", 2026, 1},
        {at(2026, 1, 1, 12, 0), "2026-W01", 2026, 1},
        {at(2026, 1, 4, 23, 59, 59), "2026-W01", 2026, 1},
        {at(2026, 1, 5), "2026-W02", 2026, 2},
        {at(2026, 1, 12), "2026-W03", 2026, 3},
        {at(2026, 12, 31), "2026-W53", 2026, 53},
        {at(2027, 1, 1), "2026-W53", 2026, 53},
        {at(2027, 1, 3, 22, 0), "2026-W53", 2026, 53},
        {at(2027, 1, 4), "2027-W01", 2027, 1},
        {at(2021, 1, 3), "2020-W53", 2020, 53},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(weekKeyOf(c.t), c.key) << c.t.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(isoYearWeek(c.t), std::make_pair(c.year, c.week));
        int qtYear = 0;
        const int qtWeek = c.t.date().weekNumber(&qtYear);
        EXPECT_EQ(std::make_pair(qtYear, qtWeek), std::make_pair(c.year, c.week)) << "Qt's own ISO week agrees";
    }
}

TEST(WeeklyReminder, FiresOncePerWeekInsideTheWindow)
{
    const QDateTime monday = at(2026, 3, 9, 9, 0);
    const QString thisWeek = QStringLiteral("2026-W11");
    ASSERT_EQ(weekKeyOf(monday), thisWeek);
    struct Case
    {
        QDateTime now;
        std::optional<QString> last;
        bool fires;
    };
    // A missing or empty last key does not block firing. A Monday that was missed is not made up
    // on Tuesday, and 16 March fires because its week is W12, not W11.
    const Case cases[] = {
        {monday, std::nullopt, true},
        {monday, QStringLiteral("2026-W10"), true},
        {monday, QString(), true},
        {monday, thisWeek, false},
        {at(2026, 3, 9, 11, 59, 59), thisWeek, false},
        {at(2026, 3, 9, 7, 0), std::nullopt, false},
        {at(2026, 3, 10, 9, 0), QStringLiteral("2026-W10"), false},
        {at(2026, 3, 16, 8, 0), thisWeek, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shouldFireWeeklyReminder(c.now, c.last), c.fires) << c.now.toString(Qt::ISODate).toStdString();
}

TEST(WeeklyReminder, ListsTheOpenTasksDueThisWeekByDeadline)
{
    const QList<Task> tasks {
        dueTask(1, at(2026, 3, 15, 23, 59)), // Sunday evening: in
        dueTask(2, at(2026, 3, 16, 0, 0)), // next Monday: out
        dueTask(3, at(2026, 3, 9, 0, 0)), // Monday midnight: in
        dueTask(4, at(2026, 3, 11, 18, 0), TaskStatus::done), // done: out
        dueTask(5, at(2026, 3, 8, 23, 59, 59)), // last Sunday: out
        dueTask(6, at(2026, 3, 11, 18, 0), TaskStatus::overdue), // overdue this week: in
        dueTask(7, at(2026, 3, 11, 18, 0)), // same deadline as 6: after it
    };
    // Any moment of the week gives the same list, here Monday morning and late Sunday.
    EXPECT_EQ(idsOf(weeklyDueTasks(tasks, at(2026, 3, 9, 9, 0))), (QList<qint64> {3, 6, 7, 1}));
    EXPECT_EQ(idsOf(weeklyDueTasks(tasks, at(2026, 3, 15, 23, 0))), (QList<qint64> {3, 6, 7, 1}));
    // Once the week turns, only task 2 remains; overdue task 6 is not carried over from the week
    // before.
    EXPECT_EQ(idsOf(weeklyDueTasks(tasks, at(2026, 3, 16, 9, 0))), (QList<qint64> {2}));
    EXPECT_TRUE(weeklyDueTasks({}, at(2026, 3, 9, 9, 0)).isEmpty());
}
