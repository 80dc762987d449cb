/*
 * Checks a table of public holidays and make-up workdays for 2026 and 2027, and the day and month
 * queries that go with it. Each sampled date runs through four lookups at once (holiday entry,
 * make-up flag, rest flag, badge), so they have to agree with each other. The later tests add such
 * days up over a range or a month. Dates in other years fall back to plain Monday-to-Friday weeks.
 */
#include "core/logic/calendar/holiday_calendar.h"

#include "core/qt_print.h"

#include <gtest/gtest.h>

TEST(HolidayCalendar, TableHoldsEveryListedDay)
{
    // The key list is compared in order, so a third year fails too. The sizes catch a dropped or
    // extra row that the sampled dates in the next test do not touch.
    const auto &table = holidayTable();
    EXPECT_EQ(table.keys(), (QList<int> {2026, 2027}));
    EXPECT_EQ(table.value(2026).size(), 39);
    EXPECT_EQ(table.value(2027).size(), 34);
}

TEST(HolidayCalendar, DaysOffMakeupWorkdaysAndBadges)
{
    // A make-up day has a holiday entry but is not a rest day, and its badge is 班 instead of the
    // holiday's name. A day off shows the name on weekdays; on a weekend it keeps its entry but
    // has no badge.
    struct Case
    {
        QDate day;
        const char *holiday; // nullptr: no entry
        bool makeup;
        bool rest;
        const char *badge; // nullptr: no badge
    };
    const Case cases[] = {
        {QDate(2026, 1, 1), "元旦", false, true, "元旦"}, // Thursday off
        {QDate(2026, 1, 3), "元旦", false, true, nullptr}, // Saturday off: no badge
        {QDate(2026, 1, 4), "元旦", true, false, "班"}, // Sunday worked
        {QDate(2026, 2, 14), "春节", true, false, "班"}, // Saturday worked
        {QDate(2026, 2, 16), "春节", false, true, "春节"}, // Monday off
        {QDate(2026, 2, 21), "春节", false, true, nullptr}, // Saturday inside the break
        {QDate(2026, 2, 22), "春节", false, true, nullptr}, // Sunday inside the break
        {QDate(2026, 2, 23), "春节", false, true, "春节"},
        {QDate(2026, 2, 24), nullptr, false, false, nullptr},
        {QDate(2026, 2, 28), "春节", true, false, "班"},
        {QDate(2026, 4, 6), "清明", false, true, "清明"},
        {QDate(2026, 5, 9), "五一", true, false, "班"},
        {QDate(2026, 6, 19), "端午", false, true, "端午"},
        {QDate(2026, 9, 20), "国庆", true, false, "班"},
        {QDate(2026, 9, 25), "中秋", false, true, "中秋"},
        {QDate(2026, 10, 7), "国庆", false, true, "国庆"},
        {QDate(2026, 10, 10), "国庆", true, false, "班"},
        {QDate(2026, 10, 11), nullptr, false, true, nullptr}, // plain Sunday
        {QDate(2027, 1, 4), nullptr, false, false, nullptr}, // no make-up day after 元旦 2027
        {QDate(2027, 2, 5), "春节", false, true, "春节"},
        {QDate(2027, 2, 13), "春节", false, true, nullptr},
        {QDate(2027, 2, 14), "春节", true, false, "班"},
        {QDate(2027, 2, 20), "春节", true, false, "班"},
        {QDate(2027, 5, 8), "五一", true, false, "班"},
        {QDate(2027, 6, 9), "端午", false, true, "端午"},
        {QDate(2027, 9, 15), "中秋", false, true, "中秋"},
        {QDate(2027, 9, 26), "国庆", true, false, "班"},
        {QDate(2027, 10, 9), "国庆", true, false, "班"},
        {QDate(2025, 10, 1), nullptr, false, false, nullptr}, // no holidays outside 2026 and 2027
        {QDate(2028, 1, 1), nullptr, false, true, nullptr}, // a Saturday, rest by weekday alone
        {QDate(2026, 3, 4), nullptr, false, false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        const auto h = holidayOf(c.day);
        // ASSERT, not EXPECT: past this line a filled h means c.holiday is not null and can be
        // converted.
        ASSERT_EQ(h.has_value(), c.holiday != nullptr);
        if (h) {
            EXPECT_EQ(h->name, QString::fromUtf8(c.holiday));
            EXPECT_EQ(h->makeupWorkday, c.makeup);
        }
        EXPECT_EQ(isMakeupWorkday(c.day), c.makeup);
        EXPECT_EQ(isRestDay(c.day), c.rest);
        const auto badge = holidayBadgeText(c.day);
        ASSERT_EQ(badge.has_value(), c.badge != nullptr);
        if (badge) {
            EXPECT_EQ(*badge, QString::fromUtf8(c.badge));
        }
    }
}

TEST(HolidayCalendar, WorkdayCounts)
{
    struct Case
    {
        const char *label;
        QDate from;
        QDate to;
        int count;
    };
    // Both ends count. From 14 to 28 February 2026 the six are the two worked Saturdays plus 24 to
    // 27. Across the year, 29 to 31 December give three and the worked Sunday, 4 January, the
    // fourth.
    const Case cases[] = {
        {"one weekday", QDate(2026, 3, 4), QDate(2026, 3, 4), 1},
        {"to one day before from", QDate(2026, 3, 4), QDate(2026, 3, 3), 0},
        {"a plain week", QDate(2026, 3, 2), QDate(2026, 3, 8), 5},
        {"the 春节 week with its make-up Saturday", QDate(2026, 2, 14), QDate(2026, 2, 28), 6},
        {"across the year", QDate(2025, 12, 29), QDate(2026, 1, 4), 4},
        {"2025 has no holidays", QDate(2025, 10, 1), QDate(2025, 10, 7), 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(legalWorkdayCount(c.from, c.to), c.count);
    }
}

TEST(HolidayCalendar, MonthWorkdays)
{
    struct Case
    {
        QDate month;
        int legal;
    };
    // October 2026 has 22 weekdays; 1, 2, 5, 6 and 7 are off and Saturday the 10th is worked: 22 -
    // 5 + 1 = 18. Any day may stand for its month, here the 15th, the 1st or the 31st.
    const Case cases[] = {{QDate(2026, 10, 15), 18}, {QDate(2026, 2, 1), 16}, {QDate(2026, 3, 31), 22},
        {QDate(2027, 2, 10), 16}, {QDate(2027, 10, 1), 17}, {QDate(2025, 10, 1), 23}};
    for (const auto &c : cases)
        EXPECT_EQ(monthLegalWorkdays(c.month), c.legal) << c.month.toString(Qt::ISODate).toStdString();

    const QDate oct(2026, 10, 20);
    // The second date is itself counted: 8 and 9 October give 2, and the worked Saturday makes 3.
    // A date before the month gives 0, one after it the full 18.
    EXPECT_EQ(monthPassedWorkdays(oct, QDate(2026, 10, 9)), 2);
    EXPECT_EQ(monthPassedWorkdays(oct, QDate(2026, 10, 7)), 0);
    EXPECT_EQ(monthPassedWorkdays(oct, QDate(2026, 10, 10)), 3);
    EXPECT_EQ(monthPassedWorkdays(oct, QDate(2026, 9, 30)), 0);
    EXPECT_EQ(monthPassedWorkdays(oct, QDate(2026, 11, 2)), 18);
    EXPECT_EQ(monthPassedWorkdays(oct, QDate(2026, 10, 31)), 18);
}
