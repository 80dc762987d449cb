/*
 * Turns a Gregorian day into its lunar date and solar term by table lookup, with no astronomy at
 * run time. lunarOf finds the month row that holds the day, counts from its start and attaches the
 * term from solarTermOf; the texts are then put together from that result. The term tables are
 * expanded once into a dated list, which nextTermOf scans and from which the day-key index is
 * made.
 */
#include "core/logic/calendar/lunar_calendar.h"

#include "core/logic/calendar/day_key.h"

#include <QHash>

#include <array>

// lunarOf depends on the ascending order and on rows that meet without a gap: the row of
// 2026-02-17 has 30 days and ends on 03-18, and the next starts on 03-19.
const QList<LunarMonthRow> &lunarMonthTable()
{
    static const QList<LunarMonthRow> rows = {
        {2025, 12, 20, "十一月", 30, "乙巳"},
        {2026, 1, 19, "十二月", 29, "乙巳"},
        {2026, 2, 17, "正月", 30, "丙午"},
        {2026, 3, 19, "二月", 29, "丙午"},
        {2026, 4, 17, "三月", 30, "丙午"},
        {2026, 5, 17, "四月", 29, "丙午"},
        {2026, 6, 15, "五月", 29, "丙午"},
        {2026, 7, 14, "六月", 30, "丙午"},
        {2026, 8, 13, "七月", 29, "丙午"},
        {2026, 9, 11, "八月", 29, "丙午"},
        {2026, 10, 10, "九月", 30, "丙午"},
        {2026, 11, 9, "十月", 30, "丙午"},
        {2026, 12, 9, "十一月", 30, "丙午"},
        {2027, 1, 8, "十二月", 29, "丙午"},
        {2027, 2, 6, "正月", 30, "丁未"},
        {2027, 3, 8, "二月", 30, "丁未"},
        {2027, 4, 7, "三月", 29, "丁未"},
        {2027, 5, 6, "四月", 30, "丁未"},
        {2027, 6, 5, "五月", 29, "丁未"},
        {2027, 7, 4, "六月", 29, "丁未"},
        {2027, 8, 2, "七月", 30, "丁未"},
        {2027, 9, 1, "八月", 29, "丁未"},
        {2027, 9, 30, "九月", 29, "丁未"},
        {2027, 10, 29, "十月", 30, "丁未"},
        {2027, 11, 28, "十一月", 30, "丁未"},
        {2027, 12, 28, "十二月", 29, "丁未"},
        {2028, 1, 26, "正月", 30, "戊申"},
    };
    return rows;
}

namespace {

// The position links a name to its date in both year tables: index 4, 惊蛰, is March 5 in 2026 and
// March 6 in 2027. Reordering one array alone would misname terms.
constexpr std::array<const char *, 24> kTermNames = {
    "小寒",
    "大寒",
    "立春",
    "雨水",
    "惊蛰",
    "春分",
    "清明",
    "谷雨",
    "立夏",
    "小满",
    "芒种",
    "夏至",
    "小暑",
    "大暑",
    "立秋",
    "处暑",
    "白露",
    "秋分",
    "寒露",
    "霜降",
    "立冬",
    "小雪",
    "大雪",
    "冬至",
};

struct MonthDay
{
    int month;
    int day;
};

// The day of each term, in the order of the names above.
constexpr std::array<MonthDay, 24> kTerms2026 = {{
    {1, 5},
    {1, 20},
    {2, 4},
    {2, 18},
    {3, 5},
    {3, 20},
    {4, 5},
    {4, 20},
    {5, 5},
    {5, 21},
    {6, 5},
    {6, 21},
    {7, 7},
    {7, 23},
    {8, 7},
    {8, 23},
    {9, 7},
    {9, 23},
    {10, 8},
    {10, 23},
    {11, 7},
    {11, 22},
    {12, 7},
    {12, 22},
}};
constexpr std::array<MonthDay, 24> kTerms2027 = {{
    {1, 5},
    {1, 20},
    {2, 4},
    {2, 19},
    {3, 6},
    {3, 21},
    {4, 5},
    {4, 20},
    {5, 6},
    {5, 21},
    {6, 6},
    {6, 21},
    {7, 7},
    {7, 23},
    {8, 8},
    {8, 23},
    {9, 8},
    {9, 23},
    {10, 8},
    {10, 23},
    {11, 7},
    {11, 22},
    {12, 7},
    {12, 22},
}};

struct TermDay
{
    QDate date;
    QString name;
};

// Covering another year takes a further table and one more add call; the index and nextTermOf then
// pick it up from this list.
const QList<TermDay> &termDays()
{
    static const QList<TermDay> terms = [] {
        QList<TermDay> out;
        const auto add = [&out](int year, const std::array<MonthDay, 24> &days) {
            for (std::size_t i = 0; i < days.size(); ++i)
                out.append({QDate(year, days[i].month, days[i].day), QString::fromUtf8(kTermNames[i])});
        };
        add(2026, kTerms2026);
        add(2027, kTerms2027);
        return out;
    }();
    return terms;
}

const QHash<QString, QString> &termByDayKey()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> out;
        for (const auto &t : termDays())
            out.insert(dayKey(t.date), t.name);
        return out;
    }();
    return map;
}

} // namespace

// The year name is the lunar one, so 2027-01-08 still reads 丙午年十二月初一.
QString LunarDayInfo::full() const
{
    return yearGanzhi + QStringLiteral("年") + monthName + lunarDayCn(day);
}

QString LunarDayInfo::cellText() const
{
    // The month name wins over a term on the same day: 2027-05-06 is both the 1st of 四月 and 立夏,
    // and shows 四月.
    if (day == 1)
        return monthName;
    if (term)
        return *term;
    return lunarDayCn(day);
}

std::optional<QString> solarTermOf(const QDate &day)
{
    const auto &map = termByDayKey();
    const auto it = map.constFind(dayKey(day));
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<LunarDayInfo> lunarOf(const QDate &day)
{
    const LunarMonthRow *row = nullptr;
    QDate rowStart;
    // Runs through the whole table without a break, so the last row that starts on or before the
    // day is the one kept.
    for (const auto &r : lunarMonthTable()) {
        const QDate start(r.year, r.month, r.day);
        if (start <= day) {
            row = &r;
            rowStart = start;
        }
    }
    if (!row || !day.isValid())
        return std::nullopt;
    // The first day counts as 1: 2026-03-01 lies 12 days after 02-17, so it is day 13.
    const qint64 n = rowStart.daysTo(day) + 1;
    // As the rows meet, only a day past the last row gets here: 2028-02-25 would be day 31 of a
    // 30-day month.
    if (n > row->days)
        return std::nullopt;
    LunarDayInfo info;
    info.day = static_cast<int>(n);
    info.monthName = QString::fromUtf8(row->name);
    info.yearGanzhi = QString::fromUtf8(row->ganzhi);
    info.term = solarTermOf(day);
    return info;
}

std::optional<LunarDayInfo> lunarMonthStartOf(int year, int month)
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return std::nullopt;
    return lunarOf(first);
}

// Each numeral is a single QChar, so the index picks a whole character: 24 takes digits.at(3) and
// gives 廿四. 20 and 30 do not fit the prefix pattern and have their own branches.
QString lunarDayCn(int day)
{
    static const QString digits = QStringLiteral("一二三四五六七八九十");
    if (day >= 1 && day <= 10)
        return QStringLiteral("初") + digits.at(day - 1);
    if (day >= 11 && day <= 19)
        return QStringLiteral("十") + digits.at(day - 11);
    if (day == 20)
        return QStringLiteral("二十");
    if (day >= 21 && day <= 29)
        return QStringLiteral("廿") + digits.at(day - 21);
    if (day == 30)
        return QStringLiteral("三十");
    return QString::number(day);
}

// Keeps the smallest positive distance, so it does not rely on the list's order. From 2026-12-22,
// itself a term day with distance 0, the answer is 小寒 on 2027-01-05, 14 days on. An invalid day
// has distance 0 to every term and gives none.
std::optional<NextSolarTerm> nextTermOf(const QDate &day)
{
    std::optional<NextSolarTerm> best;
    for (const auto &t : termDays()) {
        const qint64 k = day.daysTo(t.date);
        if (k > 0 && (!best || k < best->days))
            best = NextSolarTerm {static_cast<int>(k), t.name};
    }
    return best;
}
