// The calendar's rules without widgets: the reducer in both layouts, the shown date, the rota's
// entries, the period titles, the holiday day numbers, the banner texts, the colour code, the
// heat levels and the footer and drill figures.
#include "pages/widgets/calendar/calendar_rules.h"

#include "core/logic/tasks/category_style.h"

#include <gtest/gtest.h>

namespace {

QDate d(int y, int m, int day)
{
    return QDate(y, m, day);
}

CalBoardState st(CalViewMode view, QDate anchor, QDate selected, DrillFocus focus = DrillFocus::day)
{
    CalBoardState s;
    s.view = view;
    s.anchor = anchor;
    s.selected = selected;
    s.focus = focus;
    return s;
}

// Makes an entry with the fields that the titles, colours and figures look at; the rest keep their
// defaults. The colour tests pass no time at all.
DayEntry entry(DayEntryKind kind, QDateTime time, bool mine = false, QString category = {})
{
    DayEntry e;
    e.kind = kind;
    e.time = time;
    e.isMine = mine;
    e.category = category;
    e.title = QStringLiteral("x");
    return e;
}

} // namespace

TEST(CalendarReducer, EveryActionInBothLayouts)
{
    using V = CalViewMode;
    using F = DrillFocus;
    // One action on one state in one layout. The four compared fields must match after it, those
    // the action leaves alone included, so a row also shows what must not change.
    struct Case
    {
        const char *name;
        bool desktop;
        CalBoardState before;
        CalAction action;
        CalBoardState after;
    };
    const QDate sel = d(2026, 9, 8);
    // The rows fix how the layouts differ. A desktop pick keeps the view and moves the anchor to
    // the start of the month or year, 1 October for 2 October, or to the day itself in the week
    // view; on the phone it opens the day. Day steps move anchor and selection together, month and
    // year steps the anchor alone. A week step moves the selection on the desktop and the anchor
    // on the phone. Going to today keeps the view; the phone then anchors a month or year at its
    // start, the desktop at the day.
    const Case cases[] = {
        {"desktop pick in month", true, st(V::month, d(2026, 9, 1), sel), CalAction::pickDay(d(2026, 10, 2)),
            st(V::month, d(2026, 10, 1), d(2026, 10, 2))},
        {"desktop pick in year", true, st(V::year, d(2026, 3, 1), sel, F::month), CalAction::pickDay(d(2026, 5, 2)),
            st(V::year, d(2026, 1, 1), d(2026, 5, 2))},
        {"desktop pick in week", true, st(V::week, sel, sel), CalAction::pickDay(d(2026, 9, 10)),
            st(V::week, d(2026, 9, 10), d(2026, 9, 10))},
        {"phone pick opens the day", false, st(V::month, d(2026, 9, 1), sel), CalAction::pickDay(d(2026, 10, 2)),
            st(V::day, d(2026, 10, 2), d(2026, 10, 2))},
        {"desktop month head", true, st(V::year, d(2027, 1, 1), sel), CalAction::pickMonth(3),
            st(V::year, d(2027, 3, 1), sel, F::month)},
        {"phone month head of 2027", false, st(V::year, d(2027, 1, 1), sel), CalAction::pickMonth(3),
            st(V::month, d(2027, 3, 1), sel)},
        {"desktop switch to month", true, st(V::day, sel, sel), CalAction::switchView(V::month),
            st(V::month, sel, sel, F::month)},
        {"desktop switch to week keeps focus", true, st(V::month, d(2026, 9, 1), sel, F::month),
            CalAction::switchView(V::week), st(V::week, d(2026, 9, 1), sel, F::month)},
        {"phone switch to year", false, st(V::month, d(2026, 9, 1), sel), CalAction::switchView(V::year),
            st(V::year, d(2026, 1, 1), sel)},
        {"phone switch to week", false, st(V::month, d(2026, 9, 1), sel), CalAction::switchView(V::week),
            st(V::week, sel, sel)},
        {"desktop crumb year", true, st(V::month, d(2026, 9, 1), sel, F::month), CalAction::jumpLevel(V::year),
            st(V::year, d(2026, 1, 1), sel, F::month)},
        {"desktop crumb month", true, st(V::year, d(2027, 1, 1), sel), CalAction::jumpLevel(V::month),
            st(V::month, d(2026, 9, 1), sel, F::month)},
        {"desktop crumb day", true, st(V::year, d(2027, 1, 1), sel, F::month), CalAction::jumpLevel(V::day),
            st(V::day, sel, sel)},
        {"desktop day back from 1 March", true, st(V::day, d(2026, 3, 1), d(2026, 3, 1)), CalAction::shift(-1),
            st(V::day, d(2026, 2, 28), d(2026, 2, 28))},
        {"phone day back from 1 March", false, st(V::day, d(2026, 3, 1), d(2026, 3, 1)), CalAction::shift(-1),
            st(V::day, d(2026, 2, 28), d(2026, 2, 28))},
        {"desktop week moves the selection", true, st(V::week, sel, sel), CalAction::shift(1),
            st(V::week, sel, d(2026, 9, 15))},
        {"phone week moves only the anchor", false, st(V::week, sel, sel), CalAction::shift(1),
            st(V::week, d(2026, 9, 15), sel)},
        {"month back from January", true, st(V::month, d(2027, 1, 1), sel), CalAction::shift(-1),
            st(V::month, d(2026, 12, 1), sel)},
        {"month on from December", false, st(V::month, d(2026, 12, 1), sel), CalAction::shift(1),
            st(V::month, d(2027, 1, 1), sel)},
        {"year on", true, st(V::year, d(2026, 1, 1), sel), CalAction::shift(1), st(V::year, d(2027, 1, 1), sel)},
        {"desktop today", true, st(V::year, d(2027, 1, 1), d(2027, 5, 5), F::month), CalAction::backToday(sel),
            st(V::year, sel, sel)},
        {"phone today in month", false, st(V::month, d(2027, 1, 1), d(2027, 5, 5)), CalAction::backToday(sel),
            st(V::month, d(2026, 9, 1), sel)},
        {"phone today in year", false, st(V::year, d(2027, 1, 1), d(2027, 5, 5)), CalAction::backToday(sel),
            st(V::year, d(2026, 1, 1), sel)},
        {"phone today in week", false, st(V::week, d(2027, 1, 1), d(2027, 5, 5)), CalAction::backToday(sel),
            st(V::week, sel, sel)},
    };
    for (const Case &c : cases) {
        const CalBoardState got = reduceCalBoard(c.before, c.action, c.desktop);
        EXPECT_EQ(got.view, c.after.view) << c.name;
        EXPECT_EQ(got.anchor, c.after.anchor) << c.name;
        EXPECT_EQ(got.selected, c.after.selected) << c.name;
        EXPECT_EQ(got.focus, c.after.focus) << c.name;
    }
    // Both calls start from a state with weekMode off: the phone ignores the toggle, the desktop
    // turns the mode on.
    CalBoardState weekly = st(V::month, d(2026, 9, 1), sel);
    EXPECT_FALSE(reduceCalBoard(weekly, CalAction::toggleWeek(), false).weekMode);
    EXPECT_TRUE(reduceCalBoard(weekly, CalAction::toggleWeek(), true).weekMode);
}

TEST(CalendarReducer, ShownDateOfEachView)
{
    // Anchor and selection differ so that the answer tells which was used. In the week view the
    // desktop shows the selection and the phone the anchor, the same one that a week step moves in
    // the reducer.
    const CalBoardState s = st(CalViewMode::week, d(2026, 9, 1), d(2026, 9, 20));
    EXPECT_EQ(calShownDate(s, true), d(2026, 9, 20));
    EXPECT_EQ(calShownDate(s, false), d(2026, 9, 1));
    EXPECT_EQ(calShownDate(st(CalViewMode::day, d(2026, 9, 1), d(2026, 9, 20)), false), d(2026, 9, 20));
    EXPECT_EQ(calShownDate(st(CalViewMode::year, d(2027, 1, 1), d(2026, 9, 20)), true), d(2027, 1, 1));
}

TEST(CalendarEntries, TheRotaAddsOneDutyPerDayOfTheShownYearOnly)
{
    DutyRosterData roster = DutyRosterData::empty();
    EXPECT_TRUE(engineDutyEntryMap(roster, {d(2026, 9, 8)}).isEmpty());
    roster.config.members
        = {{QStringLiteral("a"), QStringLiteral("张三")}, {QStringLiteral("b"), QStringLiteral("李四")}};
    roster.config.anchor = d(2026, 1, 1);
    roster.config.selfId = QStringLiteral("b");
    // Two members take turns from the anchor: 1 January falls to a, 2 January to b, who is also
    // the self member and so gets isMine.
    const auto rota = engineDutyEntryMap(roster, {d(2026, 1, 1), d(2026, 1, 2)});
    ASSERT_EQ(rota.size(), 2);
    EXPECT_EQ(rota[d(2026, 1, 1)].title, QStringLiteral("值班 · 张三"));
    EXPECT_FALSE(rota[d(2026, 1, 1)].isMine);
    EXPECT_EQ(rota[d(2026, 1, 2)].title, QStringLiteral("值班 · 李四"));
    EXPECT_TRUE(rota[d(2026, 1, 2)].isMine);
    // A rota day has no stored record behind it, hence -1 in place of an id.
    EXPECT_EQ(rota[d(2026, 1, 2)].refId, -1);
    EXPECT_EQ(rota[d(2026, 1, 2)].time, QDateTime(d(2026, 1, 2), QTime(8, 0)));
    EXPECT_EQ(rota[d(2026, 1, 2)].kind, DayEntryKind::duty);

    // A swap with a member who is no longer listed gives a title without a name.
    roster.swaps
        = {{QStringLiteral("s1"), d(2026, 1, 3), DutySwapKind::cover, QStringLiteral("a"), QStringLiteral("gone"), 1}};
    // The third day would be a's turn. The cover names an id that is not among the members, so the
    // entry stays and its title ends after the separator.
    EXPECT_EQ(engineDutyEntryMap(roster, {d(2026, 1, 3)})[d(2026, 1, 3)].title, QStringLiteral("值班 · "));

    // Without a self member no rota day is the user's.
    roster.config.selfId.clear();
    EXPECT_FALSE(engineDutyEntryMap(roster, {d(2026, 1, 2)})[d(2026, 1, 2)].isMine);

    // With no tasks and no records passed in, the 365 keys come from the rota alone.
    const MonthEntryMap map = buildCalendarEntryMap({}, {}, {}, roster, 2026);
    EXPECT_EQ(map.size(), 365);
    EXPECT_FALSE(map.contains(d(2025, 12, 31)));
    EXPECT_FALSE(map.contains(d(2027, 1, 1)));
}

TEST(CalendarTitles, EachModeWithItsCounts)
{
    MonthEntryMap map;
    // The entries sit on the Monday and the Sunday of one week that crosses into July. The week
    // from 29 June to 5 July therefore counts 3, July counts 2 and the year 3.
    map[d(2026, 6, 29)] = {entry(DayEntryKind::task, QDateTime(d(2026, 6, 29), QTime(9, 0)))};
    map[d(2026, 7, 5)] = {entry(DayEntryKind::task, QDateTime(d(2026, 7, 5), QTime(9, 0))),
        entry(DayEntryKind::schedule, QDateTime(d(2026, 7, 5), QTime(10, 0)))};
    struct Case
    {
        QDate anchor;
        QDate selected;
        CalViewMode mode;
        QString title;
        QString subtitle;
    };
    // The period comes from the anchor: in the first year row a selection in July does not narrow
    // the count of 3. For 2030 no lunar text is given, so the month line keeps just its count.
    const Case cases[] = {
        {d(2026, 7, 1), d(2026, 7, 1), CalViewMode::week, QStringLiteral("6月29日 – 7月5日"),
            QStringLiteral("第 27 周 · 3 项")},
        {d(2026, 7, 1), d(2026, 7, 5), CalViewMode::month, QStringLiteral("2026 年 7 月"),
            QStringLiteral("丙午年 · 五月起 · 2 项")},
        {d(2026, 1, 1), d(2026, 7, 5), CalViewMode::year, QStringLiteral("2026"),
            QStringLiteral("共 3 项 · 密度热力总览")},
        {d(2030, 1, 1), d(2030, 1, 1), CalViewMode::year, QStringLiteral("2030"),
            QStringLiteral("共 0 项 · 密度热力总览")},
        {d(2030, 3, 1), d(2030, 3, 1), CalViewMode::month, QStringLiteral("2030 年 3 月"), QStringLiteral("0 项")},
        {d(2030, 3, 4), d(2030, 3, 4), CalViewMode::day, QStringLiteral("3月4日 · 周一"), QStringLiteral(" · 0 项")},
        {d(2026, 10, 1), d(2026, 10, 1), CalViewMode::day, QStringLiteral("10月1日 · 周四"),
            QStringLiteral("丙午年八月廿一 · 国庆 · 0 项")},
    };
    for (const Case &c : cases) {
        const auto [title, subtitle] = calTitleLines(c.anchor, map, c.selected, c.mode);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(subtitle, c.subtitle) << c.title.toStdString();
    }
    // In the week view the short label is the week's number, in the month view the number of the
    // selected day: 5, not the anchor's 1.
    EXPECT_EQ(calDayLabel(CalViewMode::week, d(2026, 7, 1), d(2026, 7, 5)), QStringLiteral("第 27 周"));
    EXPECT_EQ(calDayLabel(CalViewMode::month, d(2026, 7, 1), d(2026, 7, 5)), QStringLiteral("5 日"));
}

TEST(CalendarHolidays, SeqIndexAndBannerTexts)
{
    EXPECT_EQ(holidaySeqIndex(d(2026, 9, 8)), 0); // an ordinary weekday
    EXPECT_EQ(holidaySeqIndex(d(2026, 2, 14)), 0); // a make-up workday
    EXPECT_EQ(holidaySeqIndex(d(2026, 2, 15)), 1); // first day, after a make-up day of the same name
    EXPECT_EQ(holidaySeqIndex(d(2026, 10, 3)), 3);
    EXPECT_EQ(lunarBannerTexts(d(2026, 10, 3)).holiday, QStringLiteral("国庆假期 第 3 天"));
    // Both this date and 12 September are Saturdays. 10 October is a make-up workday and must not
    // be called a day off, while 12 September is an ordinary weekend.
    EXPECT_EQ(lunarBannerTexts(d(2026, 10, 10)).holiday, QStringLiteral("调休上班"));
    EXPECT_EQ(lunarBannerTexts(d(2026, 9, 12)).holiday, QStringLiteral("休息日"));
    EXPECT_TRUE(lunarBannerTexts(d(2026, 9, 8)).holiday.isEmpty());
    const LunarBannerTexts t = lunarBannerTexts(d(2026, 9, 8));
    EXPECT_EQ(t.head, QStringLiteral("公历 2026-09-08 星期二 · 农历 "));
    // For 2030 there is no lunar date to show: that field becomes a dash and the term stays empty.
    EXPECT_EQ(lunarBannerTexts(d(2030, 9, 8)).lunar, QStringLiteral("—"));
    EXPECT_TRUE(lunarBannerTexts(d(2030, 9, 8)).term.isEmpty());
    // A term day and the day before it.
    const QDate term = d(2026, 9, 23);
    const LunarBannerTexts on = lunarBannerTexts(term);
    EXPECT_TRUE(on.isTermDay);
    EXPECT_TRUE(on.term.startsWith(QStringLiteral("今日节气 "))) << on.term.toStdString();
    const LunarBannerTexts before = lunarBannerTexts(term.addDays(-1));
    // mid(5) drops the four characters of the lead and the space, leaving the term's name, so the
    // test need not spell it out. The day before gives the distance as 1.
    EXPECT_EQ(before.term, QStringLiteral("距 ") + on.term.mid(5) + QStringLiteral(" 1 天"));
}

TEST(CalendarColours, EntriesAndHeatLevels)
{
    EXPECT_EQ(entryTypeColor(entry(DayEntryKind::schedule, {})), argb(0xFF5856D6));
    EXPECT_EQ(entryTypeColor(entry(DayEntryKind::duty, {})), argb(0xFFAF52DE));
    EXPECT_EQ(entryTypeColor(entry(DayEntryKind::duty, {}, true)), argb(0xFFC9A227));
    // A task's category is trimmed before its colour is looked up. Three spaces leave nothing, and
    // the general task category takes over; the next check finds 会议 in spite of the spaces around
    // it.
    EXPECT_EQ(entryTypeColor(entry(DayEntryKind::task, {}, false, QStringLiteral("   "))),
        argb(CategoryStyle::colorOf(QStringLiteral("任务"))));
    EXPECT_EQ(entryTypeColor(entry(DayEntryKind::task, {}, false, QStringLiteral(" 会议 "))),
        argb(CategoryStyle::colorOf(QStringLiteral("会议"))));
    const AppPalette &p = AppPalette::light();
    struct Case
    {
        int level;
        bool light;
        double alpha;
    };
    // Text turns light from level 3 on. Level 9 lies outside 0 to 4 and is drawn like 0, without a
    // fill. The tolerance leaves room for an alpha rounded to 8-bit steps, an error of about 0.002
    // at most.
    for (const Case c :
        {Case {0, false, 0}, {1, false, 0.15}, {2, false, 0.3}, {3, true, 0.48}, {4, true, 1}, {9, false, 0}}) {
        const HeatLevelStyle s = heatLevelStyle(c.level, p);
        EXPECT_EQ(s.lightText, c.light) << c.level;
        EXPECT_NEAR(s.fill.alphaF(), c.alpha, 0.003) << c.level;
    }
    EXPECT_EQ(heatLevelOf(7), 4);
}

TEST(CalendarFooters, MonthYearAndDrillFigures)
{
    MonthEntryMap map;
    // Puts n tasks on a day, one an hour from 9:00. n must not exceed 15, as 9 + i has to stay
    // within 23 for a valid QTime.
    const auto many = [](QDate day, int n) {
        QList<DayEntry> list;
        for (int i = 0; i < n; ++i)
            list.append(entry(DayEntryKind::task, QDateTime(day, QTime(9 + i, 0))));
        return list;
    };
    map[d(2026, 9, 3)] = many(d(2026, 9, 3), 2);
    map[d(2026, 9, 10)] = many(d(2026, 9, 10), 2);
    map[d(2026, 10, 1)] = many(d(2026, 10, 1), 5);
    // Two days tie: the earlier is the busiest; September 2026 has 22 workdays, 6 passed by the 8th.
    EXPECT_EQ(monthFootText(d(2026, 9, 1), map, d(2026, 9, 8), std::nullopt),
        QStringLiteral("本月 4 项 · 最忙 9-3（2 项） · 应上 22 天班 · 已过 6 天"));
    // November lies after today, and its line has no count of passed days; the given hint ends it.
    // August in the next check is over, so its 21 workdays have all passed.
    EXPECT_EQ(monthFootText(d(2026, 11, 1), map, d(2026, 9, 8), QStringLiteral("点日期→右栏日详情")),
        QStringLiteral("本月 0 项 · 最忙 — · 应上 21 天班 · 点日期→右栏日详情"));
    EXPECT_EQ(monthFootText(d(2026, 8, 1), map, d(2026, 9, 8), std::nullopt),
        QStringLiteral("本月 0 项 · 最忙 — · 应上 21 天班 · 已过 21 天"));
    // September has 2 + 2 entries against 5 in October: the total is 9 and October the busiest.
    // The flag switches the closing hint between two wordings.
    EXPECT_EQ(yearFootText(2026, map, false),
        QStringLiteral("2026 年共 9 项 · 最忙月 10 月（5 项）· 点月名→右栏月概览 · 点日期→右栏日详情"));
    // Without entries the twelve months tie at 0 and the earliest is named, whereas the month line
    // shows a dash for its busiest day.
    EXPECT_EQ(
        yearFootText(2030, {}, true), QStringLiteral("2030 年共 0 项 · 最忙月 1 月（0 项）· 点月份名→月 · 点日期→日"));
    // Entries that could not be read: no figure of them, the working days still.
    EXPECT_EQ(monthFootText(d(2026, 9, 1), map, d(2026, 9, 8), QStringLiteral("点日期→右栏日详情"), true),
        QStringLiteral("本月 读取失败 · 应上 22 天班 · 已过 6 天 · 点日期→右栏日详情"));
    // A failed read must not pass for an empty year: the total and the busiest month give way to
    // the failure text, though the map holds entries.
    EXPECT_EQ(yearFootText(2026, map, true, true), QStringLiteral("2026 年 读取失败 · 点月份名→月 · 点日期→日"));

    // October has not begun on 8 September, so no workday has passed. A row is made for a day with
    // entries, and its label joins the weekday, the lunar day and the holiday.
    const DrillMonthFigures october = drillMonthFigures(2026, 10, map, d(2026, 9, 8));
    EXPECT_EQ(october.total, 5);
    EXPECT_EQ(october.passed, 0);
    ASSERT_EQ(october.rows.size(), 1);
    EXPECT_EQ(october.rows[0].label, QStringLiteral("周四 · 廿一 · 国庆"));
    const DrillMonthFigures september = drillMonthFigures(2026, 9, map, d(2026, 9, 8));
    EXPECT_EQ(september.workdays, 22);
    // The six are 1 to 4 September and the 7th and 8th: the weekend is left out and today is
    // counted.
    EXPECT_EQ(september.passed, 6);
    EXPECT_EQ(september.rows.size(), 2);
}

TEST(CalendarEntries, TheBoardsBuilderGivesTheSameMapAfterEveryChange)
{
    QList<Task> tasks(2);
    tasks[0].id = 1;
    tasks[0].name = QStringLiteral("报表");
    tasks[0].deadline = QDateTime(d(2026, 9, 8), QTime(18, 0));
    tasks[1].id = 2;
    tasks[1].name = QStringLiteral("材料");
    tasks[1].deadline = QDateTime(d(2026, 9, 9), QTime(23, 59, 59));
    QList<ModuleItem> schedule(1);
    schedule[0].id = 7;
    schedule[0].module = WorkModule::schedule;
    schedule[0].title = QStringLiteral("调研");
    schedule[0].date = QDateTime(d(2026, 9, 8), QTime(0, 0));
    schedule[0].detail = QStringLiteral(R"({"start":"23:30","end":"01:00","person":"王科长"})");
    DutyRosterData roster = DutyRosterData::empty();
    roster.config.members = {{QStringLiteral("a"), QStringLiteral("张三")}};
    roster.config.anchor = d(2026, 1, 1);

    const auto same = [](const MonthEntryMap &a, const MonthEntryMap &b) {
        if (a.keys() != b.keys())
            return false;
        for (auto it = a.cbegin(); it != a.cend(); ++it) {
            if (!calSameEntries(it.value(), b.value(it.key())))
                return false;
        }
        return true;
    };
    // One builder serves the three builds, so something wrongly kept from an earlier one would
    // show as a difference from the free function, which gets the same arguments.
    CalendarEntryBuilder builder;
    EXPECT_TRUE(same(
        builder.build(tasks, schedule, {}, roster, 2026), buildCalendarEntryMap(tasks, schedule, {}, roster, 2026)));
    // The record changes its detail and its day, the roster gains a member and the year moves on,
    // all in one step. The same list is also passed as the duty records, so one record has to
    // appear in both roles.
    schedule[0].detail = QStringLiteral(R"({"start":"9:00","place":"二楼"})");
    schedule[0].date = QDateTime(d(2026, 9, 10), QTime(0, 0));
    roster.config.members.append({QStringLiteral("b"), QStringLiteral("李四")});
    EXPECT_TRUE(same(builder.build(tasks, schedule, schedule, roster, 2027),
        buildCalendarEntryMap(tasks, schedule, schedule, roster, 2027)));
    // Records and roster are gone now and the tasks remain: an entry left over from the builds
    // before would give a surplus day or a longer list.
    EXPECT_TRUE(same(builder.build(tasks, {}, {}, DutyRosterData::empty(), 2027),
        buildCalendarEntryMap(tasks, {}, {}, DutyRosterData::empty(), 2027)));
}

// The map made again and again, as after every emit, follows each change of the roster, the year
// and a record's detail: it is at every step the map worked out from nothing.
TEST(CalendarEntries, EveryRebuildFollowsTheRosterTheYearAndTheDetails)
{
    QList<Task> tasks(1);
    tasks[0].id = 1;
    tasks[0].name = QStringLiteral("报表");
    tasks[0].deadline = QDateTime(d(2026, 9, 8), QTime(18, 0));
    QList<ModuleItem> schedule(2);
    for (qsizetype i = 0; i < schedule.size(); ++i) {
        // Ids 7 and 8 fall on 8 and 9 September with the same detail text. The steps change the
        // first record alone, so the second shows that a change of one detail does not reach the
        // other.
        schedule[i].id = 7 + i;
        schedule[i].module = WorkModule::schedule;
        schedule[i].title = QStringLiteral("调研");
        schedule[i].date = QDateTime(d(2026, 9, 8 + int(i)), QTime(0, 0));
        schedule[i].detail = QStringLiteral(R"({"start":"9:30","end":"11:00","person":"王科长"})");
    }
    DutyRosterData first = DutyRosterData::empty();
    first.config.members
        = {{QStringLiteral("a"), QStringLiteral("张三")}, {QStringLiteral("b"), QStringLiteral("李四")}};
    first.config.anchor = d(2026, 1, 1);
    // The three rosters are copies with one change at a time, so a step between neighbours tests
    // that change alone.
    DutyRosterData mine = first;
    mine.config.selfId = QStringLiteral("b");
    DutyRosterData swapped = mine;
    // 8 September is 250 days after the anchor, an even number, so with two members it is a's
    // turn. The cover hands it to b, the self member, and both the name and isMine must change.
    swapped.swaps
        = {{QStringLiteral("s1"), d(2026, 9, 8), DutySwapKind::cover, QStringLiteral("a"), QStringLiteral("b"), 1}};

    // Worked out from nothing: each record's line read from its detail, each day of the year's rota.
    const auto fromNothing = [&](const DutyRosterData &roster, int year) {
        MonthEntryMap map = monthEntryMap(tasks, {}, {});
        for (const ModuleItem &r : schedule) {
            // The fields are given by position: the empty braces are the category and false is
            // isMine. A new field in the middle of DayEntry would shift them.
            map[r.date.date()].append(DayEntry {DayEntryKind::schedule, r.id, r.title, scheduleStartAt(r),
                agendaSubtitle(r), {}, false, moduleDetailField(r, "end").value_or(QString())});
        }
        QList<QDate> days;
        for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1))
            days.append(day);
        const QMap<QDate, DayEntry> rota = engineDutyEntryMap(roster, days);
        for (auto it = rota.cbegin(); it != rota.cend(); ++it)
            map[it.key()].append(it.value());
        return map;
    };
    struct Step
    {
        const char *what;
        const DutyRosterData *roster;
        int year;
        const char *detail; // of the first record; none: as before
    };
    // The steps go away and come back: to 2027 and again to 2026, from the swap to the first
    // roster, and to the detail as at first. A result kept from an earlier step may be used again
    // only where its roster, year and detail still match.
    const Step steps[] = {
        {"first", &first, 2026, nullptr},
        {"the same again", &first, 2026, nullptr},
        {"a self member", &mine, 2026, nullptr},
        {"a swap", &swapped, 2026, nullptr},
        {"another year", &swapped, 2027, nullptr},
        {"the first roster again", &first, 2026, nullptr},
        {"a detail changed", &first, 2026, R"({"start":"14:00","place":"二楼"})"},
        {"a detail emptied", &first, 2026, ""},
        {"the detail as at first", &first, 2026, R"({"start":"9:30","end":"11:00","person":"王科长"})"},
    };
    for (const Step &step : steps) {
        // A null pointer keeps the detail as it is, while an empty text is a change of its own and
        // clears it.
        if (step.detail)
            schedule[0].detail = QString::fromUtf8(step.detail);
        const MonthEntryMap map = buildCalendarEntryMap(tasks, schedule, {}, *step.roster, step.year);
        EXPECT_EQ(map, fromNothing(*step.roster, step.year)) << step.what;
    }
}
