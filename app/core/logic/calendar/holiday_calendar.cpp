/*
 * Answers whether a day is worked or free from a fixed table of holidays and make-up days, falling
 * back on the plain weekend rule for days the table lacks. Lookups go through holidayOf, and the
 * workday counts rest on isRestDay, so a change to the table reaches badges and counts alike.
 */
#include "core/logic/calendar/holiday_calendar.h"

#include "core/logic/calendar/day_key.h"

namespace {

// Both ends are included: range(1, 1, 3) gives January 1, 2 and 3.
QList<std::pair<int, int>> range(int month, int firstDay, int lastDay)
{
    QList<std::pair<int, int>> out;
    for (int d = firstDay; d <= lastDay; ++d)
        out.append({month, d});
    return out;
}

QMap<int, QHash<QString, HolidayDay>> buildTable()
{
    QMap<int, QHash<QString, HolidayDay>> table;
    // Work days go in after days off and insert replaces an equal key, so a date given in both
    // lists would end up as worked.
    const auto add = [&table](int year, const char *name, const QList<std::pair<int, int>> &off,
                         const QList<std::pair<int, int>> &work) {
        auto &days = table[year];
        const QString n = QString::fromUtf8(name);
        for (const auto &[m, d] : off)
            days.insert(dayKey(QDate(year, m, d)), HolidayDay {n, false});
        for (const auto &[m, d] : work)
            days.insert(dayKey(QDate(year, m, d)), HolidayDay {n, true});
    };
    add(2026, "元旦", range(1, 1, 3), {{1, 4}});
    add(2026, "春节", range(2, 15, 23), {{2, 14}, {2, 28}});
    add(2026, "清明", range(4, 4, 6), {});
    add(2026, "五一", range(5, 1, 5), {{5, 9}});
    add(2026, "端午", range(6, 19, 21), {});
    add(2026, "中秋", range(9, 25, 27), {});
    add(2026, "国庆", range(10, 1, 7), {{9, 20}, {10, 10}});

    add(2027, "元旦", range(1, 1, 3), {});
    add(2027, "春节", range(2, 5, 13), {{2, 14}, {2, 20}});
    add(2027, "清明", range(4, 3, 5), {});
    add(2027, "五一", range(5, 1, 5), {{5, 8}});
    add(2027, "端午", range(6, 9, 9), {});
    add(2027, "中秋", range(9, 15, 15), {});
    add(2027, "国庆", range(10, 1, 7), {{9, 26}, {10, 9}});
    return table;
}

bool isWeekend(const QDate &day)
{
    const int w = day.dayOfWeek();
    return w == Qt::Saturday || w == Qt::Sunday;
}

} // namespace

// Built on the first call and kept until the program ends, so references into it stay valid.
const QMap<int, QHash<QString, HolidayDay>> &holidayTable()
{
    static const auto table = buildTable();
    return table;
}

std::optional<HolidayDay> holidayOf(const QDate &day)
{
    const auto &table = holidayTable();
    const auto year = table.constFind(day.year());
    if (year == table.constEnd())
        return std::nullopt;
    const auto it = year->constFind(dayKey(day));
    if (it == year->constEnd())
        return std::nullopt;
    return *it;
}

bool isMakeupWorkday(const QDate &day)
{
    const auto h = holidayOf(day);
    return h && h->makeupWorkday;
}

// The table outranks the weekday: Saturday 2026-02-14 is worked, and Friday 2026-01-02 is free.
bool isRestDay(const QDate &day)
{
    const auto h = holidayOf(day);
    if (h)
        return !h->makeupWorkday;
    return isWeekend(day);
}

std::optional<QString> holidayBadgeText(const QDate &day)
{
    const auto h = holidayOf(day);
    if (!h)
        return std::nullopt;
    // Must come before the weekend test, since make-up days fall on weekends and would lose their
    // badge.
    if (h->makeupWorkday)
        return QStringLiteral("班");
    if (isWeekend(day))
        return std::nullopt;
    return h->name;
}

int legalWorkdayCount(const QDate &from, const QDate &to)
{
    if (!from.isValid() || !to.isValid() || to < from)
        return 0;
    int count = 0;
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        if (!isRestDay(d))
            ++count;
    }
    return count;
}

// January 2026 has 22 weekdays; the 1st and 2nd are off and Sunday the 4th is worked, which gives
// 21.
int monthLegalWorkdays(const QDate &anyDayOfMonth)
{
    const QDate first(anyDayOfMonth.year(), anyDayOfMonth.month(), 1);
    return legalWorkdayCount(first, first.addDays(first.daysInMonth() - 1));
}

// For January 2026 and the 6th the result is 3: the 4th, 5th and 6th. A day before the month gives
// 0.
int monthPassedWorkdays(const QDate &anyDayOfMonth, const QDate &day)
{
    const QDate first(anyDayOfMonth.year(), anyDayOfMonth.month(), 1);
    const QDate last = first.addDays(first.daysInMonth() - 1);
    if (day < first)
        return 0;
    if (day > last)
        return monthLegalWorkdays(anyDayOfMonth);
    return legalWorkdayCount(first, day);
}
