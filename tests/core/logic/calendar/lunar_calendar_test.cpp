/*
 * Checks the conversion from solar to lunar dates, and the 24 solar terms, against a fixed table
 * of lunar months. The first test proves that the table's rows join up without gaps, which the
 * date lookups depend on; the next ones read single days, the edges of the range and the start of
 * a solar month. The term tests cover 2026 and 2027, a shorter range than the month table, which
 * starts in December 2025 and ends in February 2028.
 */
#include "core/logic/calendar/lunar_calendar.h"

#include "core/qt_print.h"

#include <gtest/gtest.h>

TEST(LunarCalendar, TableRunsWithoutGapsFromFirstToLastDay)
{
    const auto &rows = lunarMonthTable();
    ASSERT_EQ(rows.size(), 27);
    EXPECT_EQ(QDate(rows.first().year, rows.first().month, rows.first().day), QDate(2025, 12, 20));
    // Each row gives the solar date on which a lunar month begins and its length, so start plus
    // length must be the next row's start. A wrong length or start would shift every lunar day
    // looked up in that month.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const auto &prev = rows.at(i - 1);
        const auto &row = rows.at(i);
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(prev.days == 29 || prev.days == 30);
        EXPECT_EQ(QDate(prev.year, prev.month, prev.day).addDays(prev.days), QDate(row.year, row.month, row.day));
    }
    // The loop tests the length of prev alone, so the last row's length is settled here. One is
    // subtracted because the first day counts: a month of 30 days ends 29 days after its start.
    const auto &last = rows.last();
    EXPECT_EQ(QDate(last.year, last.month, last.day).addDays(last.days - 1), QDate(2028, 2, 24));
}

TEST(LunarCalendar, LunarDatesOfChosenDays)
{
    struct Case
    {
        QDate day;
        int lunarDay;
        const char *month;
        const char *year;
        const char *full;
        const char *cell;
    };
    // The lunar year changes on 正月初一, not on 1 January or at 立春: 4 February 2026 is still 乙巳, and
    // 丙午 starts on the 17th. The cell shows the term if the day has one, the month's name on lunar
    // day 1, and otherwise the day's name. The lunar day counts from the month's start as 1, so
    // with 五月 starting on 15 June 2026, 19 June is day 5.
    const Case cases[] = {
        {QDate(2025, 12, 20), 1, "十一月", "乙巳", "乙巳年十一月初一", "十一月"}, // first day covered
        {QDate(2026, 2, 16), 29, "十二月", "乙巳", "乙巳年十二月廿九", "廿九"}, // last day of 乙巳
        {QDate(2026, 2, 17), 1, "正月", "丙午", "丙午年正月初一", "正月"}, // first day of 丙午
        {QDate(2026, 2, 4), 17, "十二月", "乙巳", "乙巳年十二月十七", "立春"}, // a term is shown
        {QDate(2026, 6, 19), 5, "五月", "丙午", "丙午年五月初五", "初五"}, // 端午 2026
        {QDate(2026, 7, 14), 1, "六月", "丙午", "丙午年六月初一", "六月"},
        {QDate(2026, 9, 25), 15, "八月", "丙午", "丙午年八月十五", "十五"}, // 中秋 2026
        {QDate(2026, 12, 9), 1, "十一月", "丙午", "丙午年十一月初一", "十一月"},
        {QDate(2027, 1, 8), 1, "十二月", "丙午", "丙午年十二月初一", "十二月"},
        {QDate(2027, 2, 5), 29, "十二月", "丙午", "丙午年十二月廿九", "廿九"}, // 除夕 2027
        {QDate(2027, 2, 6), 1, "正月", "丁未", "丁未年正月初一", "正月"}, // first day of 丁未
        {QDate(2027, 6, 9), 5, "五月", "丁未", "丁未年五月初五", "初五"}, // 端午 2027
        {QDate(2027, 9, 15), 15, "八月", "丁未", "丁未年八月十五", "十五"}, // 中秋 2027
        {QDate(2027, 10, 29), 1, "十月", "丁未", "丁未年十月初一", "十月"},
        {QDate(2027, 10, 28), 29, "九月", "丁未", "丁未年九月廿九", "廿九"},
        {QDate(2027, 12, 22), 25, "十一月", "丁未", "丁未年十一月廿五", "冬至"},
        {QDate(2028, 1, 26), 1, "正月", "戊申", "戊申年正月初一", "正月"}, // first day of 戊申
        {QDate(2028, 2, 24), 30, "正月", "戊申", "戊申年正月三十", "三十"}, // last day covered
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        const auto info = lunarOf(c.day);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->day, c.lunarDay);
        EXPECT_EQ(info->monthName, QString::fromUtf8(c.month));
        EXPECT_EQ(info->yearGanzhi, QString::fromUtf8(c.year));
        EXPECT_EQ(info->full(), QString::fromUtf8(c.full));
        EXPECT_EQ(info->cellText(), QString::fromUtf8(c.cell));
    }
}

TEST(LunarCalendar, NoLeapMonthFallsInTheCoveredRange)
{
    // 2026 and 2027 have no intercalary month; every month name appears in its normal place.
    for (const auto &row : lunarMonthTable())
        EXPECT_FALSE(QString::fromUtf8(row.name).startsWith(QStringLiteral("闰"))) << row.name;
}

TEST(LunarCalendar, DaysOutsideTheTableHaveNoLunarDate)
{
    // One day before the first row and one day after the last, then a far date and an invalid
    // QDate; each gives an empty result instead of the nearest month.
    EXPECT_FALSE(lunarOf(QDate(2025, 12, 19)).has_value());
    EXPECT_FALSE(lunarOf(QDate(2028, 2, 25)).has_value());
    EXPECT_FALSE(lunarOf(QDate(1999, 1, 1)).has_value());
    EXPECT_FALSE(lunarOf(QDate()).has_value());
}

TEST(LunarCalendar, MonthStartIsTheLunarDateOfTheFirst)
{
    // The result describes the first day of the solar month. The 十二月 of 乙巳 begins on 19 January
    // 2026, so 1 February is its day 14.
    const auto feb = lunarMonthStartOf(2026, 2);
    ASSERT_TRUE(feb.has_value());
    EXPECT_EQ(feb->monthName, QStringLiteral("十二月"));
    EXPECT_EQ(feb->yearGanzhi, QStringLiteral("乙巳"));
    EXPECT_EQ(feb->day, 14);
    const auto mar = lunarMonthStartOf(2026, 3);
    ASSERT_TRUE(mar.has_value());
    EXPECT_EQ(mar->monthName, QStringLiteral("正月"));
    EXPECT_EQ(mar->yearGanzhi, QStringLiteral("丙午"));
    // December 2025 is partly in the table, but its first day is before 20 December, so there is
    // no result. Month 13 has no valid first day.
    EXPECT_FALSE(lunarMonthStartOf(2025, 12).has_value());
    EXPECT_FALSE(lunarMonthStartOf(2026, 13).has_value());
}

TEST(LunarCalendar, DayNames)
{
    struct Case
    {
        int day;
        const char *name;
    };
    // The prefix changes at the tens: 初 up to 10, 十 from 11, 廿 from 21, while 20 and 30 have names
    // of their own. Numbers outside 1 to 30 come back as plain digits.
    const Case cases[] = {{1, "初一"}, {9, "初九"}, {10, "初十"}, {11, "十一"}, {19, "十九"}, {20, "二十"},
        {21, "廿一"}, {29, "廿九"}, {30, "三十"}, {0, "0"}, {31, "31"}, {-2, "-2"}};
    for (const auto &c : cases)
        EXPECT_EQ(lunarDayCn(c.day), QString::fromUtf8(c.name)) << c.day;
}

TEST(LunarCalendar, SolarTermsOfBothYears)
{
    // The three arrays are matched by index, so a date added or moved in one of them must keep its
    // place in the others.
    const char *names[] = {"小寒", "大寒", "立春", "雨水", "惊蛰", "春分", "清明", "谷雨", "立夏", "小满", "芒种",
        "夏至", "小暑", "大暑", "立秋", "处暑", "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至"};
    const char *days2026[]
        = {"01-05", "01-20", "02-04", "02-18", "03-05", "03-20", "04-05", "04-20", "05-05", "05-21", "06-05", "06-21",
            "07-07", "07-23", "08-07", "08-23", "09-07", "09-23", "10-08", "10-23", "11-07", "11-22", "12-07", "12-22"};
    const char *days2027[]
        = {"01-05", "01-20", "02-04", "02-19", "03-06", "03-21", "04-05", "04-20", "05-06", "05-21", "06-06", "06-21",
            "07-07", "07-23", "08-08", "08-23", "09-08", "09-23", "10-08", "10-23", "11-07", "11-22", "12-07", "12-22"};
    int count = 0;
    for (int i = 0; i < 24; ++i) {
        for (const auto &[year, md] : {std::pair {2026, days2026[i]}, std::pair {2027, days2027[i]}}) {
            const QDate day = QDate::fromString(QStringLiteral("%1-%2").arg(year).arg(QLatin1String(md)), Qt::ISODate);
            // A mistyped date in the arrays stops the test here, before it can be mistaken for a
            // day without a term.
            ASSERT_TRUE(day.isValid());
            EXPECT_EQ(solarTermOf(day), QString::fromUtf8(names[i])) << year << "-" << md;
            // A term belongs to one day alone. Neighbouring terms are about two weeks apart, so
            // the day after one never has its own.
            EXPECT_FALSE(solarTermOf(day.addDays(1)).has_value()) << year << "-" << md;
            ++count;
        }
    }
    EXPECT_EQ(count, 48);
    EXPECT_FALSE(solarTermOf(QDate(2025, 12, 22)).has_value());
    EXPECT_FALSE(solarTermOf(QDate(2028, 1, 6)).has_value());
    // The days where the corrected table differs from older printed tables.
    EXPECT_FALSE(solarTermOf(QDate(2026, 2, 19)).has_value());
    EXPECT_FALSE(solarTermOf(QDate(2026, 7, 22)).has_value());
    EXPECT_EQ(solarTermOf(QDate(2027, 3, 6)), QStringLiteral("惊蛰"));
}

TEST(LunarCalendar, NextTermCountsDaysAfterTheDay)
{
    struct Case
    {
        QDate day;
        std::optional<int> days;
        const char *name;
    };
    // Days are counted from the given date to the next term: 1 December 2025 to 5 January 2026 is
    // 30 + 5 = 35. The terms of December 2025 are passed over because the table starts in 2026.
    // From the last term, 22 December 2027, onwards nothing is left and the result is empty.
    const Case cases[] = {
        {QDate(2026, 1, 5), 15, "大寒"}, // a term on the day itself does not count
        {QDate(2026, 1, 4), 1, "小寒"},
        {QDate(2025, 12, 1), 35, "小寒"},
        {QDate(2026, 2, 4), 14, "雨水"},
        {QDate(2026, 12, 22), 14, "小寒"}, // across the year
        {QDate(2027, 12, 21), 1, "冬至"},
        {QDate(2027, 12, 22), std::nullopt, ""},
        {QDate(2030, 1, 1), std::nullopt, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        const auto next = nextTermOf(c.day);
        // Stops on a mismatch so that *c.days is not read from an empty optional.
        ASSERT_EQ(next.has_value(), c.days.has_value());
        if (next) {
            EXPECT_EQ(next->days, *c.days);
            EXPECT_EQ(next->name, QString::fromUtf8(c.name));
        }
    }
}
