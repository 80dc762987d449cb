// Chinese lunar dates and the 24 solar terms from fixed tables. The lunar table covers
// 2025-12-20 to 2028-02-24 and the solar terms cover 2026 and 2027; outside them a day has no
// lunar date and no term. The dates are the Beijing-time days of each new moon and of each 15°
// of solar longitude.
#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

struct LunarMonthRow
{
    int year;
    int month;
    int day; // Gregorian date of the month's first day
    const char *name; // 正月 … 十二月 (UTF-8)
    int days; // 29 or 30
    const char *ganzhi; // the lunar year's sexagenary name, which changes at 正月
};

// The table in ascending order; each row begins the day after the one before it ends.
const QList<LunarMonthRow> &lunarMonthTable();

struct LunarDayInfo
{
    int day = 0; // 1 to 30
    QString monthName;
    QString yearGanzhi;
    std::optional<QString> term;

    // 丙午年正月初一
    QString full() const;
    // What a calendar cell shows: the month name on the 1st, else the solar term, else the day's name.
    QString cellText() const;
};

struct NextSolarTerm
{
    int days = 0;
    QString name;
};

std::optional<LunarDayInfo> lunarOf(const QDate &day);
// The lunar date of the 1st of a Gregorian month.
std::optional<LunarDayInfo> lunarMonthStartOf(int year, int month);
// 初一 … 初十, 十一 … 十九, 二十, 廿一 … 廿九, 三十; any other number as its digits.
QString lunarDayCn(int day);
// The solar term on a day, or none.
std::optional<QString> solarTermOf(const QDate &day);
// The first term strictly after the day; none after the last term of the table.
std::optional<NextSolarTerm> nextTermOf(const QDate &day);
