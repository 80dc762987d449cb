// Public holidays and the weekend days worked to make up for them ("班"), for 2026 and 2027,
// with the rest-day rule and the counts of legal workdays. Outside those years only Saturdays
// and Sundays are rest days.
#pragma once

#include <QDate>
#include <QHash>
#include <QMap>
#include <QString>

#include <optional>

struct HolidayDay
{
    QString name;
    bool makeupWorkday = false; // a weekend day that is worked, not a day off

    bool operator==(const HolidayDay &) const = default;
};

// Year → day key → entry; only 2026 and 2027 are present.
const QMap<int, QHash<QString, HolidayDay>> &holidayTable();

std::optional<HolidayDay> holidayOf(const QDate &day);
bool isMakeupWorkday(const QDate &day);
bool isRestDay(const QDate &day);
// "班" on a make-up workday, the holiday's name on a weekday off, none otherwise (a holiday that
// falls on a weekend shows no badge).
std::optional<QString> holidayBadgeText(const QDate &day);

// Days from `from` to `to`, both included, that are not rest days; 0 when `to` is before `from`.
int legalWorkdayCount(const QDate &from, const QDate &to);
int monthLegalWorkdays(const QDate &anyDayOfMonth);
// Workdays of the month up to and including `day` (all of them once the month is over).
int monthPassedWorkdays(const QDate &anyDayOfMonth, const QDate &day);
