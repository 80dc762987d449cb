/*
 * Steps the calendar board's navigation state and turns entries, lunar dates and holidays into the
 * texts, colours and figures shown around it. reduceCalBoard returns a new state for each action,
 * and calShownDate then picks either the selected day or the anchor as the date to build the view
 * from. The two belong together: a step has to move the date that calShownDate reads for that view
 * and layout, or the page would stay where it is. The text functions take their dates and the
 * entry map as arguments, and nothing is remembered between calls but a constant string.
 */
#include "pages/widgets/calendar/calendar_rules.h"

#include "core/logic/calendar/holiday_calendar.h"
#include "core/logic/calendar/lunar_calendar.h"
#include "core/logic/tasks/category_style.h"
#include "core/utils/date_util.h"

#include <algorithm>

namespace {

QDate firstOfMonth(const QDate &d)
{
    return QDate(d.year(), d.month(), 1);
}

QDate firstOfYear(const QDate &d)
{
    return QDate(d.year(), 1, 1);
}

QString num(qint64 n)
{
    return QString::number(n);
}

} // namespace

// View and focus keep their defaults, month and day, so the anchor is set to the first of the
// month to suit the month view.
CalBoardState calInitialState(const QDate &today, bool weekMode, bool dutyEnabled)
{
    CalBoardState s;
    s.anchor = firstOfMonth(today);
    s.selected = today;
    s.weekMode = weekMode;
    s.dutyEnabled = dutyEnabled;
    return s;
}

// Works on a copy, so the caller's state stays as it was. On desktop a pick keeps the current view
// and turns the drill panel's focus; on the phone, which ignores focus, a pick opens the day or
// month view instead.
CalBoardState reduceCalBoard(const CalBoardState &state, const CalAction &action, bool desktop)
{
    CalBoardState s = state;
    using K = CalAction::Kind;
    switch (action.kind) {
    case K::pickDay:
        s.selected = action.date;
        if (desktop) {
            // The year view keeps its own year even if the picked day lies in another one, while
            // the month view follows the day into its month.
            if (s.view == CalViewMode::year)
                s.anchor = firstOfYear(s.anchor);
            else if (s.view == CalViewMode::month)
                s.anchor = firstOfMonth(action.date);
            else
                s.anchor = action.date;
            s.focus = DrillFocus::day;
        } else {
            s.anchor = action.date;
            s.view = CalViewMode::day;
        }
        break;
    case K::pickMonth:
        // The year comes from the anchor, and an out-of-range month is pulled to the nearest end:
        // 13 gives December, 0 gives January.
        s.anchor = QDate(s.anchor.year(), std::clamp(action.month, 1, 12), 1);
        if (desktop)
            s.focus = DrillFocus::month;
        else
            s.view = CalViewMode::month;
        break;
    case K::switchView:
    case K::jumpLevel: {
        const CalViewMode v = action.view;
        s.view = v;
        // The phone treats switchView and jumpLevel alike: the new period is always taken from the
        // selected day, so weeks paged through without picking a day are dropped here.
        if (!desktop) {
            switch (v) {
            case CalViewMode::day:
            case CalViewMode::week:
                s.anchor = s.selected;
                break;
            case CalViewMode::month:
                s.anchor = firstOfMonth(s.selected);
                break;
            case CalViewMode::year:
                s.anchor = firstOfYear(s.selected);
                // On desktop switchView leaves the anchor alone, and week and year keep the old
                // focus. With the anchor on 1 January and 5 March selected, switching to the month
                // view shows January, while jumpLevel would show March.
                break;
            }
        } else if (action.kind == K::switchView) {
            if (v == CalViewMode::month)
                s.focus = DrillFocus::month;
            else if (v == CalViewMode::day)
                s.focus = DrillFocus::day;
        } else {
            switch (v) {
            // Stays in the year being viewed, unlike the two levels below, which go to the
            // selected day.
            case CalViewMode::year:
                s.anchor = firstOfYear(s.anchor);
                break;
            case CalViewMode::month:
                s.anchor = firstOfMonth(s.selected);
                s.focus = DrillFocus::month;
                break;
            case CalViewMode::day:
            case CalViewMode::week:
                s.anchor = s.selected;
                s.focus = DrillFocus::day;
                break;
            }
        }
        break;
    }
    case K::shift: {
        const int step = action.step;
        switch (s.view) {
        case CalViewMode::day:
            if (desktop) {
                s.selected = s.selected.addDays(step);
                s.anchor = s.selected;
            } else {
                s.anchor = s.anchor.addDays(step);
                s.selected = s.anchor;
            }
            break;
        // Each layout moves the date calShownDate reads for its week view. On desktop the
        // selection travels with the week; on the phone it stays behind while the anchor pages.
        case CalViewMode::week:
            if (desktop)
                s.selected = s.selected.addDays(7 * step);
            else
                s.anchor = s.anchor.addDays(7 * step);
            break;
        case CalViewMode::month:
            // Going to the first before adding months matters because backToday on desktop can
            // leave the anchor in mid-month, and a step from the 31st would be cut to a shorter
            // month's last day.
            s.anchor = firstOfMonth(s.anchor).addMonths(step);
            break;
        case CalViewMode::year:
            s.anchor = QDate(s.anchor.year() + step, 1, 1);
            break;
        }
        break;
    }
    case K::backToday:
        s.selected = action.date;
        if (desktop) {
            s.anchor = action.date;
            s.focus = DrillFocus::day;
        } else if (s.view == CalViewMode::month) {
            s.anchor = firstOfMonth(action.date);
        } else if (s.view == CalViewMode::year) {
            s.anchor = firstOfYear(action.date);
        } else {
            s.anchor = action.date;
        }
        break;
    case K::toggleWeek:
        if (!desktop)
            s.weekMode = !s.weekMode;
        break;
    }
    return s;
}

// The week view is the one case where the layouts differ, matching the shift step in
// reduceCalBoard.
QDate calShownDate(const CalBoardState &state, bool desktop)
{
    switch (state.view) {
    case CalViewMode::day:
        return state.selected;
    case CalViewMode::week:
        return desktop ? state.selected : state.anchor;
    case CalViewMode::month:
    case CalViewMode::year:
        break;
    }
    return state.anchor;
}

int calDayCount(const MonthEntryMap &map, const QDate &day)
{
    const auto it = map.constFind(day);
    return it == map.cend() ? 0 : int(it->size());
}

QString calWeekdayChar(const QDate &day)
{
    static const QString chars = QStringLiteral("一二三四五六日");
    const int w = day.dayOfWeek();
    // An invalid date has weekday 0, which the range check turns into an empty string. Thursday is
    // 4 and takes the character at index 3, 四.
    return w >= 1 && w <= 7 ? chars.mid(w - 1, 1) : QString();
}

// The day title is built from the selected day and ignores the anchor; the other three use the
// anchor and ignore the selection.
std::pair<QString, QString> calTitleLines(
    const QDate &anchor, const MonthEntryMap &map, const QDate &selected, CalViewMode mode)
{
    switch (mode) {
    case CalViewMode::day: {
        const QString title = num(selected.month()) + QStringLiteral("月") + num(selected.day())
            + QStringLiteral("日 · 周") + calWeekdayChar(selected);
        const auto info = lunarOf(selected);
        QString sub = info ? info->full() : QString();
        const auto h = holidayOf(selected);
        // A make-up workday has a holiday entry too, but it is a working day, so its name is left
        // out.
        if (h && !h->makeupWorkday)
            sub += QStringLiteral(" · ") + h->name;
        sub += QStringLiteral(" · ") + num(calDayCount(map, selected)) + QStringLiteral(" 项");
        return {title, sub};
    }
    case CalViewMode::week: {
        const QList<QDate> days = weekDatesOf(anchor);
        int n = 0;
        // Counts by date, so a week that spans two months includes days of both, as far as the map
        // holds them.
        for (const QDate &d : days)
            n += calDayCount(map, d);
        const QDate &a = days.first();
        const QDate &b = days.last();
        const QString title = num(a.month()) + QStringLiteral("月") + num(a.day()) + QStringLiteral("日 – ")
            + num(b.month()) + QStringLiteral("月") + num(b.day()) + QStringLiteral("日");
        return {title,
            QStringLiteral("第 ") + num(isoWeekOf(anchor)) + QStringLiteral(" 周 · ") + num(n) + QStringLiteral(" 项")};
    }
    case CalViewMode::month: {
        const QString title = num(anchor.year()) + QStringLiteral(" 年 ") + num(anchor.month()) + QStringLiteral(" 月");
        QString sub;
        if (const auto start = lunarMonthStartOf(anchor.year(), anchor.month()))
            sub = start->yearGanzhi + QStringLiteral("年 · ") + start->monthName + QStringLiteral("起 · ");
        sub += num(monthTotalCount(map, anchor.year(), anchor.month())) + QStringLiteral(" 项");
        return {title, sub};
    }
    case CalViewMode::year: {
        int n = 0;
        for (int m = 1; m <= 12; ++m)
            n += monthTotalCount(map, anchor.year(), m);
        return {num(anchor.year()), QStringLiteral("共 ") + num(n) + QStringLiteral(" 项 · 密度热力总览")};
    }
    }
    return {};
}

// The week number follows the shown date, which on the phone may be weeks away from the selected
// day.
QString calDayLabel(CalViewMode mode, const QDate &shown, const QDate &selected)
{
    if (mode == CalViewMode::week)
        return QStringLiteral("第 ") + num(isoWeekOf(shown)) + QStringLiteral(" 周");
    return num(selected.day()) + QStringLiteral(" 日");
}

// Walks back a day at a time until the name changes, a make-up workday turns up or a day has no
// entry. If a run starts on the 1st, the 3rd passes the 2nd and the 1st, stops at the day before
// and gives 3. The count is capped at 60, which bounds the lookups.
int holidaySeqIndex(const QDate &day)
{
    const auto entry = holidayOf(day);
    if (!entry || entry->makeupWorkday)
        return 0;
    int n = 1;
    QDate d = day;
    while (n < 60) {
        d = d.addDays(-1);
        const auto before = holidayOf(d);
        if (!before || before->name != entry->name || before->makeupWorkday)
            break;
        ++n;
    }
    return n;
}

LunarBannerTexts lunarBannerTexts(const QDate &day)
{
    LunarBannerTexts t;
    t.head = QStringLiteral("公历 ") + num(day.year()) + QLatin1Char('-') + p2(day.month()) + QLatin1Char('-')
        + p2(day.day()) + QStringLiteral(" 星期") + calWeekdayChar(day) + QStringLiteral(" · 农历 ");
    const auto info = lunarOf(day);
    t.lunar = info ? info->full() : QStringLiteral("—");
    // A term falling on the day itself wins over the countdown to the next one; with neither, the
    // text stays empty.
    if (info && info->term) {
        t.term = QStringLiteral("今日节气 ") + *info->term;
        t.isTermDay = true;
    } else if (const auto next = nextTermOf(day)) {
        t.term = QStringLiteral("距 ") + next->name + QLatin1Char(' ') + num(next->days) + QStringLiteral(" 天");
    }
    // The holiday entry is asked first, so a named holiday shows its name and day number rather
    // than the plain rest-day text.
    if (const auto h = holidayOf(day)) {
        t.holiday = h->makeupWorkday
            ? QStringLiteral("调休上班")
            : h->name + QStringLiteral("假期 第 ") + num(holidaySeqIndex(day)) + QStringLiteral(" 天");
    } else if (isRestDay(day)) {
        t.holiday = QStringLiteral("休息日");
    }
    return t;
}

QColor entryTypeColor(const DayEntry &entry)
{
    switch (entry.kind) {
    case DayEntryKind::schedule:
        return argb(0xFF5856D6);
    case DayEntryKind::duty:
        return argb(entry.isMine ? 0xFFC9A227 : 0xFFAF52DE);
    case DayEntryKind::task:
        break;
    }
    // A task with a blank category, or one of spaces alone, takes the colour of 任务.
    const QString category = entry.category.trimmed();
    return argb(CategoryStyle::colorOf(category.isEmpty() ? QStringLiteral("任务") : category));
}

// Fills are shades of the palette's primary colour and so follow the theme. Text turns light from
// level 3, where the fill gets strong; level 0 and unknown levels get no fill.
HeatLevelStyle heatLevelStyle(int level, const AppPalette &palette)
{
    switch (level) {
    case 1:
        return {false, withOpacity(palette.primary, 0.15)};
    case 2:
        return {false, withOpacity(palette.primary, 0.3)};
    case 3:
        return {true, withOpacity(palette.primary, 0.48)};
    case 4:
        return {true, palette.primary};
    default:
        return {false, QColor(Qt::transparent)};
    }
}

// The count is itself the level up to 4: 3 entries give level 3, 9 give level 4.
int heatLevelOf(int count)
{
    return std::clamp(count, 0, 4);
}

QString monthFootText(const QDate &month, const MonthEntryMap &map, const QDate &workdaysAsOf,
    const std::optional<QString> &hint, bool entriesFailed)
{
    const QDate first = firstOfMonth(month);
    int total = 0;
    int busiest = 0;
    QDate busiestDay;
    for (int d = 1; d <= first.daysInMonth(); ++d) {
        const QDate day(first.year(), first.month(), d);
        const int n = calDayCount(map, day);
        total += n;
        // The strict comparison keeps the earliest day on a tie. busiestDay stays invalid in a
        // month without entries, which is why the text below tests busiest before reading it.
        if (n > busiest) {
            busiest = n;
            busiestDay = day;
        }
    }
    const QString busy = busiest < 1 ? QStringLiteral("最忙 —")
                                     : QStringLiteral("最忙 ") + num(busiestDay.month()) + QLatin1Char('-')
            + num(busiestDay.day()) + QStringLiteral("（") + num(busiest) + QStringLiteral(" 项）");
    const int w = monthLegalWorkdays(first);
    const int p = monthPassedWorkdays(first, workdaysAsOf);
    QString line = (entriesFailed ? QStringLiteral("本月 读取失败")
                                  : QStringLiteral("本月 ") + num(total) + QStringLiteral(" 项 · ") + busy)
        + QStringLiteral(" · 应上 ") + num(w) + QStringLiteral(" 天班");
    // The passed part is dropped while no workday has passed, rather than showing 0.
    if (p >= 1)
        line += QStringLiteral(" · 已过 ") + num(p) + QStringLiteral(" 天");
    if (hint)
        line += QStringLiteral(" · ") + *hint;
    return line;
}

QString yearFootText(int year, const MonthEntryMap &map, bool compact, bool entriesFailed)
{
    const QString hint = compact ? QStringLiteral("点月份名→月 · 点日期→日")
                                 : QStringLiteral("点月名→右栏月概览 · 点日期→右栏日详情");
    if (entriesFailed)
        return num(year) + QStringLiteral(" 年 读取失败 · ") + hint;
    int total = 0;
    int best = 1;
    // Starting below zero lets January win even with no entries, so an empty year reads as month 1
    // with 0 entries. On a tie the earlier month stays.
    int bestCount = -1;
    for (int m = 1; m <= 12; ++m) {
        const int t = monthTotalCount(map, year, m);
        total += t;
        if (t > bestCount) {
            bestCount = t;
            best = m;
        }
    }
    return num(year) + QStringLiteral(" 年共 ") + num(total) + QStringLiteral(" 项 · 最忙月 ") + num(best)
        + QStringLiteral(" 月（") + num(bestCount) + QStringLiteral(" 项）· ") + hint;
}

// One pass over the month gathers both the figures and the rows. Today counts as passed, so a past
// month has passed equal to workdays and a future month has 0. An invalid month has no days and
// gives empty figures.
DrillMonthFigures drillMonthFigures(int year, int month, const MonthEntryMap &map, const QDate &today)
{
    DrillMonthFigures f;
    const QDate first(year, month, 1);
    for (int d = 1; d <= first.daysInMonth(); ++d) {
        const QDate day(year, month, d);
        const QList<DayEntry> entries = dayEntries(map, day);
        f.total += int(entries.size());
        // Has to come before the skip of empty days, since a workday without entries still counts.
        if (!isRestDay(day)) {
            ++f.workdays;
            if (day <= today)
                ++f.passed;
        }
        if (entries.isEmpty())
            continue;
        const auto info = lunarOf(day);
        QString label = QStringLiteral("周") + calWeekdayChar(day) + QStringLiteral(" · ")
            + (info ? info->cellText() : QStringLiteral("—"));
        const auto h = holidayOf(day);
        if (h && !h->makeupWorkday)
            label += QStringLiteral(" · ") + h->name;
        f.rows.append({day, label, entries});
    }
    return f;
}

// Reads the clock time in the moment's own time zone, with no conversion to local time.
QString calHm(const QDateTime &time)
{
    return p2(time.time().hour()) + QLatin1Char(':') + p2(time.time().minute());
}
