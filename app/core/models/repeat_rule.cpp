/*
 * Resolves stored rule names and computes the next deadline of a repeating task. nextOccurrence
 * splits the deadline into a local date and a time, moves the date alone by days or months, and
 * joins the two again, so the clock time stays the same even where a day is not 24 hours long.
 */
#include "core/models/repeat_rule.h"

#include <QDate>
#include <QTime>

namespace {

// The deadline cut to whole seconds, as local wall-clock date and time.
std::pair<QDate, QTime> wholeSeconds(const QDateTime &deadline)
{
    const QDateTime local = deadline.toLocalTime();
    const QTime t = local.time();
    return {local.date(), QTime(t.hour(), t.minute(), t.second())};
}

QDate shiftDays(const QDate &date, int n)
{
    return date.addDays(n);
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int monthLength(int year, int month)
{
    switch (month) {
    case 2:
        return isLeapYear(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    default:
        return 31;
    }
}

// The day is held at the target month's length: 31 January 2023 plus 1 gives 28 February, and 29
// February 2024 plus 12 gives 28 February 2025.
QDate shiftMonths(const QDate &date, int n)
{
    const int total = date.month() - 1 + n; // months counted from January of the date's year
    int year = date.year() + total / 12;
    int month0 = total % 12;
    // C++ remainders keep the sign of the dividend, so a shift back needs this: a total of -1
    // becomes month 11, December, of the year before.
    if (month0 < 0) {
        month0 += 12;
        year -= 1;
    }
    const int month = month0 + 1;
    return QDate(year, month, qMin(date.day(), monthLength(year, month)));
}

} // namespace

std::optional<RepeatRule> repeatRuleFromName(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    return enumByName<RepeatRule>(*name);
}

std::optional<QString> repeatRuleLabel(const std::optional<QString> &name)
{
    if (const auto rule = repeatRuleFromName(name))
        return enumLabel(*rule);
    return std::nullopt;
}

QDateTime nextOccurrence(const QDateTime &deadline, RepeatRule rule)
{
    const auto [date, time] = wholeSeconds(deadline);
    QDate next;
    switch (rule) {
    case RepeatRule::daily:
        next = shiftDays(date, 1);
        break;
    case RepeatRule::weekly:
        next = shiftDays(date, 7);
        break;
    case RepeatRule::monthly:
        next = shiftMonths(date, 1);
        break;
    case RepeatRule::quarterly:
        next = shiftMonths(date, 3);
        break;
    case RepeatRule::yearly:
        next = shiftMonths(date, 12);
        break;
    case RepeatRule::workdays:
        next = shiftDays(date, 1);
        // Friday, Saturday and Sunday all lead to Monday. An invalid date has day 0, so the loop
        // ends for it too.
        while (next.dayOfWeek() >= 6) // Saturday, Sunday
            next = shiftDays(next, 1);
        break;
    }
    return QDateTime(next, time, Qt::LocalTime);
}
