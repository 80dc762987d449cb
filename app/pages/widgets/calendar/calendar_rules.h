// The calendar board's rules that need no widget: its navigation state and the one reducer that
// steps it, the entry map with the rota's days, the period titles, the holiday day numbers, the
// colour code of entries and heat levels, and the footer and drill-panel figures. The views call
// these once per change of data, never while painting.
#pragma once

#include "core/logic/calendar/calendar_entries.h"
#include "core/logic/calendar/calendar_entry_map.h"
#include "core/logic/duty/duty_roster_data.h"
#include "design_system/app_palette.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

// What the desktop drill panel shows.
enum class DrillFocus { month, day };

struct CalBoardState
{
    CalViewMode view = CalViewMode::month;
    QDate anchor; // the period of the month and year views (and the phone's week view)
    QDate selected;
    bool weekMode = true; // the phone's month view shows the selected week only
    DrillFocus focus = DrillFocus::day;
    bool dutyEnabled = false;

    bool operator==(const CalBoardState &) const = default;
};

// The board as it starts: the month view of now's month with today selected.
CalBoardState calInitialState(const QDate &today, bool weekMode, bool dutyEnabled);

struct CalAction
{
    enum class Kind { pickDay, pickMonth, switchView, jumpLevel, shift, backToday, toggleWeek };
    Kind kind = Kind::pickDay;
    QDate date {}; // pickDay; backToday: today
    int month = 1; // pickMonth
    CalViewMode view = CalViewMode::month; // switchView, jumpLevel
    int step = 0; // shift: -1 or +1

    static CalAction pickDay(QDate d) { return {Kind::pickDay, d}; }
    static CalAction pickMonth(int m) { return {Kind::pickMonth, {}, m}; }
    static CalAction switchView(CalViewMode v) { return {Kind::switchView, {}, 1, v}; }
    static CalAction jumpLevel(CalViewMode v) { return {Kind::jumpLevel, {}, 1, v}; }
    static CalAction shift(int s) { return {Kind::shift, {}, 1, CalViewMode::month, s}; }
    static CalAction backToday(QDate today) { return {Kind::backToday, today}; }
    static CalAction toggleWeek() { return {Kind::toggleWeek}; }
};

// The state after one action, in the desktop or the phone layout. Day and month steps are
// calendar steps.
CalBoardState reduceCalBoard(const CalBoardState &state, const CalAction &action, bool desktop);

// The date each view is built from.
QDate calShownDate(const CalBoardState &state, bool desktop);

// Number of entries on a day (0 without a key).
int calDayCount(const MonthEntryMap &map, const QDate &day);

// "一" … "日" for Monday … Sunday.
QString calWeekdayChar(const QDate &day);

// The period's title and subtitle.
std::pair<QString, QString> calTitleLines(
    const QDate &anchor, const MonthEntryMap &map, const QDate &selected, CalViewMode mode);

// The breadcrumb's third chip: "第 N 周" in the week view, else "D 日" of the selected day.
QString calDayLabel(CalViewMode mode, const QDate &shown, const QDate &selected);

// The day's place (1 …) within its run of holiday days of one name; 0 off a holiday.
int holidaySeqIndex(const QDate &day);

// The banner's parts beside the Gregorian and lunar date: the term text and whether the day is
// itself a term, and the holiday text.
struct LunarBannerTexts
{
    QString head; // "公历 2026-03-05 星期四 · 农历 "
    QString lunar; // 丙午年正月十七, or "—"
    QString term; // empty without one
    bool isTermDay = false;
    QString holiday; // empty without one
};
LunarBannerTexts lunarBannerTexts(const QDate &day);

QColor entryTypeColor(const DayEntry &entry);

struct HeatLevelStyle
{
    bool lightText = false;
    QColor fill; // transparent for none
};
HeatLevelStyle heatLevelStyle(int level, const AppPalette &palette);
int heatLevelOf(int count);

// The month grid's footer line (without the week toggle). While the entries cannot be read, it
// says so in place of their figures and keeps the working days, which come from no read.
QString monthFootText(const QDate &month, const MonthEntryMap &map, const QDate &workdaysAsOf,
    const std::optional<QString> &hint, bool entriesFailed = false);

// The year board's footer line; while the entries cannot be read, it says so in place of the figures.
QString yearFootText(int year, const MonthEntryMap &map, bool compact, bool entriesFailed = false);

// The figures of the drill panel's month overview.
struct DrillDayRow
{
    QDate day;
    QString label;
    QList<DayEntry> entries; // sorted by time
};
struct DrillMonthFigures
{
    int total = 0; // S
    int workdays = 0; // W
    int passed = 0; // P
    QList<DrillDayRow> rows; // days with entries, in date order (D = rows.size())
};
DrillMonthFigures drillMonthFigures(int year, int month, const MonthEntryMap &map, const QDate &today);

// "HH:mm" of a moment.
QString calHm(const QDateTime &time);
