#include "core/logic/tasks/postponing.h"

#include "core/local_time.h"

#include <gtest/gtest.h>

TEST(Postponing, StatusFollowsTheDeadline)
{
    struct Case
    {
        TaskStatus status;
        QDateTime deadline;
        TaskStatus expected;
    };
    const QDateTime now = at(2026, 3, 9, 10, 0);
    const Case cases[] = {
        {TaskStatus::overdue, at(2026, 3, 9, 0, 0), TaskStatus::progress},
        {TaskStatus::overdue, at(2026, 3, 12), TaskStatus::progress},
        {TaskStatus::done, at(2026, 2, 1), TaskStatus::done},
        {TaskStatus::progress, at(2026, 3, 8, 23, 59, 59), TaskStatus::overdue},
        {TaskStatus::progress, at(2026, 3, 9, 8, 0), TaskStatus::progress}, // passed, but today
        {TaskStatus::overdue, at(2026, 3, 1), TaskStatus::overdue},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolveStatusForDeadline(c.status, c.deadline, now), c.expected)
            << c.deadline.toString().toStdString();
}

TEST(Postponing, PostponedDeadline)
{
    struct Case
    {
        QDateTime deadline;
        int days;
        QDateTime now;
        QDateTime expected;
    };
    const QDateTime now = at(2026, 3, 9, 10, 0);
    const Case cases[] = {
        {at(2026, 3, 6, 9, 0), 1, now, at(2026, 3, 10, 9, 0)}, // three days ago: from today
        {at(2026, 3, 9, 8, 0), 1, now, at(2026, 3, 10, 8, 0)}, // today: from today
        {at(2026, 3, 16, 0, 0), 3, now, at(2026, 3, 19, 18, 0)}, // next week at midnight: 18:00
        {at(2026, 3, 12, 23, 59, 59, 999), 7, now, at(2026, 3, 19, 23, 59, 59)}, // whole-day stays
        {at(2026, 3, 1, 23, 59, 59), 3, now, at(2026, 3, 12, 23, 59, 59)},
        {at(2026, 3, 10, 0, 0, 30), 1, now, at(2026, 3, 11, 0, 0, 30)}, // a second past midnight is kept
        {at(2026, 2, 27, 14, 0), 1, at(2026, 2, 28, 9, 0), at(2026, 3, 1, 14, 0)}, // month end
        {at(2024, 2, 28, 14, 0), 1, at(2024, 2, 27, 9, 0), at(2024, 2, 29, 14, 0)}, // leap day
        {at(2026, 12, 31, 9, 30), 1, at(2026, 12, 1), at(2027, 1, 1, 9, 30)}, // year end
        {at(2026, 3, 8, 0, 0), 1, at(2026, 3, 9, 23, 59, 59), at(2026, 3, 10, 18, 0)}, // late at night
    };
    for (const Case &c : cases)
        EXPECT_EQ(postponedDeadline(c.deadline, c.days, c.now), c.expected) << c.deadline.toString().toStdString();
}

TEST(Postponing, NextMonday)
{
    struct Case
    {
        QDateTime now;
        QDateTime expected;
    };
    const Case cases[] = {
        {at(2026, 3, 9, 10), at(2026, 3, 16)}, // Monday: a week on
        {at(2026, 3, 15, 23, 59), at(2026, 3, 16)}, // Sunday: the next day
        {at(2026, 3, 11, 0, 0), at(2026, 3, 16)}, // Wednesday
        {at(2026, 3, 28, 12), at(2026, 3, 30)}, // Saturday
        {at(2026, 12, 30, 12), at(2027, 1, 4)}, // across the year
    };
    for (const Case &c : cases)
        EXPECT_EQ(nextMonday(c.now), c.expected) << c.now.toString().toStdString();
    // the quick-postpone sheet puts the deadline's time of day on it
    EXPECT_EQ(applyOriginalTime(at(2026, 3, 6, 0, 0), nextMonday(at(2026, 3, 9))), at(2026, 3, 16, 18, 0));
    EXPECT_EQ(applyOriginalTime(at(2026, 3, 6, 23, 59, 59), nextMonday(at(2026, 3, 9))), at(2026, 3, 16, 23, 59, 59));
    EXPECT_EQ(
        applyOriginalTime(at(2026, 3, 6, 9, 15, 20, 500), nextMonday(at(2026, 3, 9))), at(2026, 3, 16, 9, 15, 20));
}

TEST(Postponing, OneDayIsOneCalendarDayAcrossDaylightSavingChanges)
{
    // 11 September 1988 was 25 hours long in Beijing: midnight plus 24 hours is still that day.
    EXPECT_EQ(postponedDeadline(at(1988, 9, 11, 9), 1, at(1988, 9, 11, 8)), at(1988, 9, 12, 9));
    EXPECT_EQ(postponedDeadline(at(1988, 4, 17, 0, 0), 1, at(1988, 4, 16, 8)), at(1988, 4, 18, 18, 0));
    EXPECT_EQ(nextMonday(at(1988, 9, 11, 8)), at(1988, 9, 12));
}
