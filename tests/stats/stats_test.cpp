// The statistics holders, page, trend chart and heat map on a real database, at Tuesday
// 10 March 2026, 12:00.
#include "design_system/app_theme.h"
#include "design_system/components/activity_heatmap.h"
#include "design_system/components/app_text.h"
#include "pages/stats/trend_chart.h"
#include "design_system/theme_scope.h"
#include "pages/stats/stats_cards.h"
#include "pages/stats/stats_page.h"
#include "providers/stats_providers.h"

#include "core/local_time.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include "platform/async/clock.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::await;

namespace {

// The StatsTest fixture puts this time in its manual clock and the plain tests pass it as an
// argument, so both agree on today. 9 March is then yesterday, a Monday, and 8 March a Sunday.
const QDateTime kNow = at(2026, 3, 10, 12, 0);

// Builds a row whose status and completion time agree: a given completion time makes the task
// done, none leaves it in progress. The deadline lies ten days after kNow, and updatedAt stays at
// the creation time even for a finished task.
TasksCompanion task(const QString &name, const QString &category, const QDateTime &created,
    std::optional<QDateTime> completed = std::nullopt)
{
    const QDateTime deadline = at(2026, 3, 20, 18, 0);
    TasksCompanion c = TasksCompanion::insert(name, TaskSource::oral, deadline, deadline,
        completed ? TaskStatus::done : TaskStatus::progress, TaskPriority::mid);
    c.category = category;
    c.createdAt = created;
    c.updatedAt = created;
    if (completed)
        c.completedAt = std::optional<QDateTime>(*completed);
    return c;
}

// Each triple is a day, its added count and its completed count, so {9 March, 3, 0} later reads 新增
// 3 · 完成 0 in a tooltip. A day given twice keeps its last triple, because QMap::insert replaces
// the value of an equal key.
QMap<int, DayActivity> activity(std::initializer_list<std::tuple<QDate, int, int>> days)
{
    QMap<int, DayActivity> out;
    for (const auto &[d, a, c] : days)
        out.insert(activityDayKey(d), DayActivity {d, a, c});
    return out;
}

// Scopes and screens made in a test body are destroyed before these members. That order matters,
// because the overrides give them plain pointers to db and prefs.
class StatsTest : public ::testing::Test
{
protected:
    async::ManualClock clock {kNow};
    // Must come after clock, whose address it takes; members are destroyed in reverse order, so
    // this one goes first.
    async::ScopedClock useClock {&clock};
    AppDatabase db {openAppDatabaseConnection()};
    plugins::MemoryPreferencesStore prefs;

    // Scopes built from these overrides share one database and one preference store, yet each has
    // its own container. A test can therefore open a second screen on the same rows.
    std::vector<state::Override> overrides()
    {
        return {dbProvider.overrideWithValue(&db), prefsProvider.overrideWithValue(&prefs)};
    }
    qint64 insert(const TasksCompanion &row) { return await(db.taskDao().insertTask(row)); }
    // Keeps a listener on the holder for the whole wait and reads it again on each check, so a
    // value that arrives through the event loop is seen. The result is false when the predicate
    // does not hold in time.
    template<class H, class P> bool waitFor(state::ProviderContainer &scope, const H &holder, P pred)
    {
        auto sub = scope.listen(holder, [](const auto &) {});
        return testsupport::waitUntil([&] { return pred(scope.read(holder)); });
    }
};

// A page in a themed, navigable window like the app's.
struct Screen
{
    // Only the scope is held by a smart pointer; the theme and the navigator are handed on through
    // setContent and are not deleted here.
    std::unique_ptr<state::ProviderScope> scope;
    ThemeScope *theme = new ThemeScope;
    ui::Navigator *nav = new ui::Navigator;

    // Nests the window from the outside in as scope, theme, navigator and page, so the page finds
    // its providers, colours and routes above it. The page is pushed before the window is shown.
    Screen(std::vector<state::Override> overrides, QWidget *page, QSize size, bool dark = false)
        : scope(std::make_unique<state::ProviderScope>(std::move(overrides)))
    {
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue),
            dark ? AppThemeMode::dark : AppThemeMode::light);
        theme->setContent(nav);
        scope->setContent(theme);
        (void)nav->push(page, {QStringLiteral("/"), {}});
        scope->resize(size);
        scope->show();
        // Runs the event loop briefly so that showing and layout are handled before a test looks
        // up widgets or clicks them.
        QTest::qWait(20);
    }
};

// Searches all levels below root but not root itself, by objectName and type. It returns null when
// no such widget exists, so callers that wait for a widget compare with null first.
template<class W = QWidget> W *find(QWidget *root, const QString &key)
{
    return root->findChild<W *>(key);
}

// Gives a marker instead of failing when the cell does not exist, so a wait can poll before the
// page has built it and a failed comparison tells a missing cell from an empty one.
QString cellValue(QWidget *root, const QString &key)
{
    auto *t = find<AppText>(root, key + QStringLiteral("_value"));
    return t ? t->text() : QStringLiteral("<none>");
}

} // namespace

// ---- holders ------------------------------------------------------------------------------------

TEST_F(StatsTest, EmptyDataGivesThisYearZerosAndTheFourBuiltInTemplates)
{
    state::ProviderContainer scope(overrides());
    // With no rows the year comes from the fixture's clock, which stands in 2026.
    EXPECT_EQ(scope.read(activityYearProvider), 2026);
    const ActivityStats stats = scope.read(activityStatsProvider);
    EXPECT_EQ(stats.totalTasks, 0);
    EXPECT_FALSE(stats.bestDay);
    const QList<DomainCardData> cards = scope.read(domainCardsProvider);
    ASSERT_EQ(cards.size(), 6);
    // The knowledge card counts the four built-in templates, so it is the one card that is not
    // zero on an empty database.
    for (const auto &c : cards)
        EXPECT_EQ(c.total, c.key == QStringLiteral("knowledge") ? 4 : 0) << c.key.toStdString();
}

// The clock stays in 2026, so the year 2027 can come only from the creation date of the inserted
// row. The wait is needed because the row reaches the holder through the event loop.
TEST_F(StatsTest, ATaskOfNextYearMovesTheActivityYear)
{
    state::ProviderContainer scope(overrides());
    insert(task(QStringLiteral("明年"), QStringLiteral("会议"), at(2027, 1, 5, 9, 0)));
    EXPECT_TRUE(waitFor(scope, activityYearProvider, [](int y) { return y == 2027; }));
}

TEST_F(StatsTest, SeriesTogglesMayEmptyTheSetAndChoicesAreSharedInAScope)
{
    state::ProviderContainer scope(overrides());
    // Two toggles leaving an empty set show that both series start switched on. Toggling added
    // again then brings back that series alone.
    auto &series = scope.read(trendSeriesProvider.notifier());
    series.toggle(TrendSeries::added);
    series.toggle(TrendSeries::completed);
    EXPECT_TRUE(scope.read(trendSeriesProvider).isEmpty());
    series.toggle(TrendSeries::added);
    EXPECT_EQ(scope.read(trendSeriesProvider), TrendSeriesSet {TrendSeries::added});

    Screen screen(overrides(), new StatsPage, QSize(390, 844));
    // The screen has a container of its own, so the choices are read from here and not from the
    // scope used above.
    auto &choices = screen.scope->container();
    QTest::mouseClick(find(screen.scope.get(), QStringLiteral("trend_range_1")), Qt::LeftButton);
    EXPECT_EQ(choices.read(trendRangeProvider), TrendRange::last30);
    // A second view in the same scope, as the desktop pane would be, shows the same range.
    auto *second = new StatsView;
    // Placed below the navigator, the view finds the same scope through its parents. A child added
    // to a window already on screen stays hidden until show is called.
    second->setParent(screen.nav);
    second->show();
    QTest::qWait(10);
    auto *card = second->trend();
    ASSERT_NE(card, nullptr);
    // Index 1 is the range chosen by the click on trend_range_1 in the first view, though this
    // switch was never touched.
    EXPECT_EQ(static_cast<CapsuleSwitch *>(find(card, QStringLiteral("trend_range_switch")))->index(), 1);
}

// ---- page ---------------------------------------------------------------------------------------

TEST_F(StatsTest, ThePageShowsTheCountersMetricsDomainsAndYearTotal)
{
    // Sunday has one task added; Monday has one added and completed. That gives 2 tasks, a peak of
    // 2 on 9 March (one added plus one completed) and a streak of 2 days.
    insert(task(QStringLiteral("周日会"), QStringLiteral("会议"), at(2026, 3, 8, 9, 0)));
    insert(task(QStringLiteral("周一会"), QStringLiteral("会议"), at(2026, 3, 9, 9, 0), at(2026, 3, 9, 17, 0)));
    Screen screen(overrides(), new StatsPage, QSize(390, 844));
    QWidget *root = screen.scope.get();
    ASSERT_TRUE(testsupport::waitUntil([&] { return cellValue(root, QStringLiteral("stats_metric_total_tasks")) == "2"; }));
    EXPECT_EQ(cellValue(root, QStringLiteral("stats_metric_peak")), QStringLiteral("2"));
    EXPECT_EQ(find<AppText>(root, QStringLiteral("stats_metric_peak_sub"))->text(), QStringLiteral("3月9日"));
    // Today, Tuesday, has no activity, yet the current streak still counts Sunday and Monday: a
    // day without activity so far does not end it.
    EXPECT_EQ(cellValue(root, QStringLiteral("stats_metric_current_streak")), QStringLiteral("2"));
    EXPECT_EQ(cellValue(root, QStringLiteral("stats_metric_longest_streak")), QStringLiteral("2"));
    // The task counters are computed on a worker and may come a moment after the figures.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return cellValue(root, QStringLiteral("stats_active_in_progress")) == QStringLiteral("1"); }));
    // Two additions and one completion make three activities, while the task total above counts
    // the two rows.
    EXPECT_EQ(find<AppText>(root, QStringLiteral("stats_heatmap_year_total"))->text(), QStringLiteral("2026 年共 3 项活动"));

    auto *meeting = find<StatsDomainCard>(root, QStringLiteral("stats_domain_meeting"));
    ASSERT_NE(meeting, nullptr);
    // One of two tasks is done, which gives the ring its 50%. The badge shows here with one task
    // in progress and is hidden on the trip card, which has none.
    EXPECT_EQ(meeting->subLine(), QStringLiteral("办结 1 · 在办 1"));
    EXPECT_TRUE(find(meeting, QStringLiteral("stats_domain_badge_meeting"))->isVisible());
    EXPECT_EQ(find<DoneRing>(meeting, QStringLiteral("stats_domain_ring"))->centreText(), QStringLiteral("50%"));
    auto *trip = find<StatsDomainCard>(root, QStringLiteral("stats_domain_trip"));
    EXPECT_EQ(trip->footerLine(), QStringLiteral("最近 · 暂无记录"));
    EXPECT_FALSE(find(trip, QStringLiteral("stats_domain_badge_trip"))->isVisible());
    // A domain without tasks has no share to divide, and its ring stays at a sweep of zero.
    EXPECT_EQ(find<DoneRing>(trip, QStringLiteral("stats_domain_ring"))->sweepRadians(), 0.0);
    auto *cabinet = find<StatsDomainCard>(root, QStringLiteral("stats_domain_cabinet"));
    // Bars without data keep a height of 2, so the empty card still shows five short bars.
    EXPECT_EQ(find<MiniBars>(cabinet, QStringLiteral("stats_domain_mini_bars"))->barHeights(),
        (QList<double> {2, 2, 2, 2, 2}));
    QTest::qWait(300); // layout settled and bars grown in
    testsupport::saveScreenshot(screen.scope.get(), QStringLiteral("stats_page_390x844_light"));
    auto *scroll = find<QScrollArea>(root, QStringLiteral("stats_scroll"));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QTest::qWait(10);
    testsupport::saveScreenshot(screen.scope.get(), QStringLiteral("stats_page_390x844_light_bottom"));
}

// Tests both sides of the breakpoint: at 619 the cards stand two in a row and the metrics take two
// rows, at 620 it is three cards and one row.
TEST_F(StatsTest, CardsAndMetricsBreakAtSixHundredTwentyPixels)
{
    struct Case
    {
        int cardWidth;
        int perRow;
        int metricRows;
    };
    for (const Case c : {Case {619, 2, 2}, Case {620, 3, 1}}) {
        auto *view = new StatsView;
        Screen screen(overrides(), view, QSize(1000, 800));
        // The width is set directly and checked without running the event loop, so the window's
        // own 1000 pixels do not decide the result.
        view->metricsRow()->setAvailableWidth(c.cardWidth);
        view->cockpit()->setAvailableWidth(c.cardWidth);
        EXPECT_EQ(view->cockpit()->perRow(), c.perRow) << c.cardWidth;
        EXPECT_EQ(view->metricsRow()->rowCount(), c.metricRows) << c.cardWidth;
    }
}

TEST_F(StatsTest, TappingADomainOpensItByDefaultOrThroughTheHostsCallback)
{
    Screen screen(overrides(), new StatsPage, QSize(390, 844));
    bool cabinetPushed = false;
    // The route has to be known before the cabinet card is tapped, since the default action goes
    // there by name. The builder records the call and returns an empty page.
    screen.nav->addRoute(QStringLiteral("/cabinet"), [&](const ui::RouteSettings &) {
        cabinetPushed = true;
        return new QWidget;
    });
    QWidget *root = screen.scope.get();
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(root, QStringLiteral("stats_domain_meeting")) != nullptr; }));
    auto *meeting = find(root, QStringLiteral("stats_domain_meeting"));
    QTest::mouseClick(meeting, Qt::LeftButton, {}, meeting->rect().center());
    // One tap changes both the live filter and the stored preference; the two are checked apart
    // because either could be left behind.
    EXPECT_EQ(screen.scope->container().read(categoryFilterProvider), std::optional<QString>(QStringLiteral("会议")));
    EXPECT_EQ(prefs.getString(QString::fromLatin1(taskCategoryFilterPrefKey)), std::optional<QString>(QStringLiteral("会议")));
    auto *cabinet = find(root, QStringLiteral("stats_domain_cabinet"));
    QTest::mouseClick(cabinet, Qt::LeftButton, {}, cabinet->rect().center());
    EXPECT_TRUE(cabinetPushed);

    // Declared before the desktop screen so that it outlives the view whose callback writes to it.
    QString opened;
    // With a callback the host decides what a tap does. It receives the bare domain key, seal,
    // without the stats_domain_ prefix of the widget's name.
    Screen desktop(overrides(), new StatsView([&](QWidget *, const QString &key) { opened = key; }), QSize(1280, 800));
    auto *seal = find(desktop.scope.get(), QStringLiteral("stats_domain_seal"));
    ASSERT_NE(seal, nullptr);
    QTest::mouseClick(seal, Qt::LeftButton, {}, seal->rect().center());
    EXPECT_EQ(opened, QStringLiteral("seal"));
    QTest::qWait(300);
    testsupport::saveScreenshot(desktop.scope.get(), QStringLiteral("stats_view_1280x800_light"));
}

TEST_F(StatsTest, ScreenshotsInBothThemes)
{
    // Creation days repeat after 20 tasks: task 19 is 57 days old, and task 20 gives -60 % 60,
    // which is today. Completion lies i % 20 days back, so it never precedes creation: 57 against
    // 19 days for task 19. Multiples of three stay open, which leaves 14 of the 40 in progress.
    for (int i = 0; i < 40; ++i)
        insert(task(QStringLiteral("任务%1").arg(i), i % 2 ? QStringLiteral("公文") : QStringLiteral("会议"),
            kNow.addDays(-(i * 3) % 60), i % 3 ? std::optional<QDateTime>(kNow.addDays(-(i % 20))) : std::nullopt));
    for (bool dark : {false, true}) {
        auto *page = new StatsPage;
        Screen screen(overrides(), page, QSize(1280, 800), dark);
        // Each theme gets a new scope on the same rows, so the figures have to arrive again before
        // the picture is taken.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return cellValue(screen.scope.get(), QStringLiteral("stats_metric_total_tasks")) == "40"; }));
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        QTest::qWait(300);
        testsupport::saveScreenshot(screen.scope.get(), QStringLiteral("stats_page_1280x800_") + theme);
        ActivityHeatmap *map = page->view()->heatmap();
        for (HeatmapGranularity g : enumValues<HeatmapGranularity>()) {
            screen.scope->container().read(heatmapGranularityProvider.notifier()).state = g;
            QTest::qWait(5);
            // Hits today's square: todayWeek gives the column, and 20 pixels down is 4 pixels into
            // the second row at a row pitch of 16, which is Tuesday.
            map->tapAt(QPointF(heatgeo::kLeft + heatgeo::kStep * map->snapshot().todayWeek + 4, heatgeo::kTop + 20));
            auto *scroll = find<QScrollArea>(screen.scope.get(), QStringLiteral("stats_scroll"));
            // The heat map may lie below the visible part of the scroll area, and a screenshot
            // shows just what is in view.
            scroll->ensureWidgetVisible(map);
            QTest::qWait(10);
            testsupport::saveScreenshot(
                screen.scope.get(), QStringLiteral("stats_heatmap_") + enumName(g) + QStringLiteral("_") + theme);
            // A second tap on the same square takes the pin off again, so the next granularity
            // starts without an open tooltip.
            map->tapAt(QPointF(heatgeo::kLeft + heatgeo::kStep * map->snapshot().todayWeek + 4, heatgeo::kTop + 20));
        }
    }
}

// ---- trend chart --------------------------------------------------------------------------------

TEST(TrendChart, TheBodyIsEmptyWithoutSeriesOrRecentActivityAndALineWhenNarrow)
{
    // Seven days back from 10 March reach 4 March, so activity on 20 February leaves the chart
    // empty although the map has an entry.
    const QMap<int, DayActivity> old = activity({{QDate(2026, 2, 20), 4, 1}});
    const QMap<int, DayActivity> recent = activity({{QDate(2026, 3, 9), 0, 2}});
    const TrendSeriesSet both {TrendSeries::added, TrendSeries::completed};
    struct Case
    {
        QMap<int, DayActivity> daily;
        TrendSeriesSet series;
        TrendGranularity granularity;
        double width;
        TrendBodyKind expected;
    };
    // In the third case the chosen series is added while the day has completions only, yet bars
    // are expected: the body is empty when no series is chosen or the window has no activity of
    // either kind. At 60 pixels the daily setting gives way to the weekly line.
    const Case cases[] = {
        {recent, {}, TrendGranularity::daily, 600, TrendBodyKind::empty},
        {old, both, TrendGranularity::daily, 600, TrendBodyKind::empty},
        {recent, {TrendSeries::added}, TrendGranularity::daily, 600, TrendBodyKind::dailyBars},
        {recent, both, TrendGranularity::daily, 60, TrendBodyKind::weeklyLine},
        {recent, both, TrendGranularity::weekly, 600, TrendBodyKind::weeklyLine},
    };
    for (const auto &c : cases)
        EXPECT_EQ(trendBodyKind(trendDays(c.daily, kNow, 7), c.series, c.granularity, c.width), c.expected);
}

TEST(TrendChart, AxisMaximaStepsAndWeeks)
{
    // The maximum leaves headroom above the peak: 35.4 is 30 times 1.18. For a peak of 1 the
    // result 2.36 is 2 times 1.18, which keeps a very low chart from filling its whole height.
    EXPECT_DOUBLE_EQ(trendAxisMax(1), 2.36);
    EXPECT_DOUBLE_EQ(niceInterval(trendAxisMax(1)), 1);
    EXPECT_DOUBLE_EQ(trendAxisMax(30), 35.4);
    EXPECT_DOUBLE_EQ(niceInterval(trendAxisMax(30)), 20);
    EXPECT_DOUBLE_EQ(niceInterval(5000), 1000);
    // Today a Monday: the last week holds today alone.
    const QList<TrendPoint> weeks = aggregateWeeks(trendDays(activity({{QDate(2026, 3, 9), 3, 1}}), at(2026, 3, 9, 8), 7));
    // The window runs from 3 to 9 March. Its first six days, Tuesday to Sunday, fall in the week
    // of Monday 2 March, so a week is dated by its Monday even when that day lies outside the
    // window. Monday the 9th adds 3 and 1 to make 4.
    ASSERT_EQ(weeks.size(), 2);
    EXPECT_EQ(weeks.last().first, QDate(2026, 3, 9));
    EXPECT_EQ(weeks.last().second.sum(), 4);
    EXPECT_EQ(weeks.first().first, QDate(2026, 3, 2));
}

TEST(TrendChart, DenseBarsLabelsAndTooltipsWithBothCounts)
{
    ThemeScope scope;
    auto *plot = new TrendChartPlot(TrendBodyKind::dailyBars);
    scope.setContent(plot);
    scope.resize(600, 180);
    scope.show();
    // Thirty days ending on 10 March start on 9 February, so index 29 is today and index 28 is 9
    // March.
    plot->setData(trendDays(activity({{QDate(2026, 3, 9), 3, 0}}), kNow, 30), {TrendSeries::completed});
    EXPECT_DOUBLE_EQ(plot->barWidth(), 3.5);
    QList<int> labelled;
    for (const auto &[i, text] : plot->bottomLabels())
        labelled << i;
    // At this density every fifth day gets a label; the next would be index 30, one past the last
    // day.
    EXPECT_EQ(labelled, (QList<int> {0, 5, 10, 15, 20, 25}));
    EXPECT_FALSE(plot->leftLabels().contains(0.0));
    // The tooltip names both counts although only the completed series is drawn.
    EXPECT_EQ(plot->tooltipLines(28), (QStringList {QStringLiteral("03-09"), QStringLiteral("新增 3 · 完成 0")}));
}

// ---- heat map -----------------------------------------------------------------------------------

TEST(ActivityHeatmap, WeeksLevelsAndSelectableDays)
{
    // 2026 starts on a Thursday, so 3 leading days and 365 days make 368, which needs 53 weeks.
    // 2040 is a leap year starting on a Sunday: 6 and 366 make 372, which needs 54.
    EXPECT_EQ(buildHeatSnapshot(2026, {}, HeatmapGranularity::daily, kNow).weeks, 53);
    EXPECT_EQ(buildHeatSnapshot(2040, {}, HeatmapGranularity::daily, at(2040, 6, 1)).weeks, 54);
    // The last two pairs are neighbours on purpose: 6 is still level 3 and 7 is level 4. The
    // weekly scale below does the same with 27 and 28.
    const std::pair<int, int> dayLevels[] = {{0, 0}, {1, 1}, {3, 2}, {6, 3}, {7, 4}};
    for (const auto &[v, l] : dayLevels)
        EXPECT_EQ(heatLevelForDay(v), l) << v;
    const std::pair<int, int> weekLevels[] = {{0, 0}, {6, 1}, {13, 2}, {27, 3}, {28, 4}};
    for (const auto &[v, l] : weekLevels)
        EXPECT_EQ(heatLevelForWeek(v), l) << v;
    // A share is measured against a maximum: half of it gives level 3, and the maximum itself the
    // top level.
    EXPECT_EQ(heatLevelForShare(5, 10), 3);
    EXPECT_EQ(heatLevelForShare(0, 10), 0);
    EXPECT_EQ(heatLevelForShare(10, 10), 4);

    // 2026 begins on a Thursday: three days of 2025 stand above it and are not selectable.
    const HeatSnapshot s = buildHeatSnapshot(2026, activity({{QDate(2026, 3, 9), 2, 1}}), HeatmapGranularity::weekly, kNow);
    EXPECT_EQ(s.firstMonday, QDate(2025, 12, 29));
    // Column 0 begins on 29 December, so row 2 is 31 December and row 3 is 1 January.
    EXPECT_FALSE(s.selectable(0, 2));
    EXPECT_TRUE(s.selectable(0, 3));
    EXPECT_FALSE(s.selectable(s.todayWeek, s.todayWeekday + 1)) << "tomorrow";
    EXPECT_EQ(s.yearTotal, 3);
    // The weekly title covers Monday to Sunday, even though this week runs past today.
    EXPECT_EQ(heatTooltipText(s, s.columnOf(QDate(2026, 3, 9)), 0).title, QStringLiteral("3月9日 ~ 3月15日"));
    EXPECT_EQ(heatTooltipText(s, s.columnOf(QDate(2026, 3, 9)), 0).detail, QStringLiteral("本周合计 3"));
    // The tooltip wording follows the granularity field, so changing it on a copy is enough to
    // test another mode with the same counts.
    HeatSnapshot daily = s;
    daily.granularity = HeatmapGranularity::daily;
    EXPECT_EQ(heatTooltipText(daily, s.columnOf(QDate(2026, 3, 9)), 0).title, QStringLiteral("3月9日 · 周一"));
    EXPECT_EQ(heatTooltipText(daily, s.columnOf(QDate(2026, 3, 9)), 0).detail, QStringLiteral("新增 2 · 完成 1"));
    HeatSnapshot running = s;
    running.granularity = HeatmapGranularity::cumulative;
    // The running total is titled with the Sunday that closes the week, not with the day asked
    // for.
    EXPECT_EQ(heatTooltipText(running, s.columnOf(QDate(2026, 3, 9)), 0).title, QStringLiteral("截至 3月15日"));

    // The lower half of a Monday square is still Monday; the row gap belongs to the row above.
    EXPECT_EQ(heatgeo::cellAt(QPointF(20, heatgeo::kTop + 12), 53), std::make_pair(0, 0));
    // A tooltip centred on the first column would reach past the left edge, so its position is
    // held at 0.
    EXPECT_EQ(heatgeo::tooltipTopLeft(53, 0, 0, 48).x(), 0);
    EXPECT_GT(heatgeo::tooltipTopLeft(53, 10, 4, 48).y(), heatgeo::kTop + 16 * 4) << "lower rows open below";
    EXPECT_LT(heatgeo::tooltipTopLeft(53, 10, 1, 48).y(), heatgeo::kTop + 16 * 1) << "upper rows open above";

    const HeatSnapshot future = buildHeatSnapshot(2027, {}, HeatmapGranularity::daily, kNow);
    // Seen from 2026 no column of 2027 holds today; -1 marks that, and its days cannot be
    // selected.
    EXPECT_EQ(future.todayWeek, -1);
    EXPECT_FALSE(future.selectable(10, 2));
}

TEST(ActivityHeatmap, HoverPinAndUnpinAndTheJumpToToday)
{
    ThemeScope scope;
    auto *map = new ActivityHeatmap;
    scope.setContent(map);
    // Narrow enough that today's week (the eleventh) lies beyond the first view.
    scope.resize(120, 160);
    scope.show();
    map->setData(2026, activity({{QDate(2026, 3, 9), 1, 0}}), HeatmapGranularity::daily, kNow);
    // The jump needs a laid-out strip, so it happens in the event loop after setData and has to be
    // waited for.
    ASSERT_TRUE(testsupport::waitUntil([&] { return map->strip()->horizontalScrollBar()->value() > 0; }));
    const int visible = map->strip()->viewport()->width();
    // Today's column starts at 10 times 16, or 160 pixels, and the jump leaves 40 pixels from
    // there to the right edge. A view 120 pixels wide would scroll to 80.
    EXPECT_EQ(map->strip()->horizontalScrollBar()->value(), map->snapshot().todayWeek * 16 - visible + 40);

    // The point counts from the start of the whole strip, not of the visible part: it lies beyond
    // 160 pixels in a window 120 wide. Row 0 is Monday, 9 March.
    const QPointF monday(heatgeo::kLeft + 16 * map->snapshot().todayWeek + 3, heatgeo::kTop + 3);
    map->hoverAt(monday);
    ASSERT_TRUE(map->selection());
    EXPECT_FALSE(map->selection()->pinned);
    map->pointerLeft();
    EXPECT_FALSE(map->selection());
    map->tapAt(monday);
    ASSERT_TRUE(map->selection() && map->selection()->pinned);
    auto *tooltip = scope.findChild<QWidget *>(QStringLiteral("activity_heatmap_tooltip"));
    ASSERT_NE(tooltip, nullptr);
    EXPECT_TRUE(tooltip->isVisible());
    // The accessible name joins the tooltip's title and detail, so a screen reader gets both
    // lines.
    EXPECT_EQ(tooltip->accessibleName(), QStringLiteral("3月9日 · 周一，新增 1 · 完成 0"));
    map->pointerLeft();
    EXPECT_TRUE(map->selection()) << "a pinned square stays";
    // Tapping the pinned square again clears the selection altogether; it does not fall back to a
    // hover. The pointer leaving afterwards has nothing left to clear.
    map->tapAt(monday);
    EXPECT_FALSE(map->selection());
    map->pointerLeft();
    EXPECT_FALSE(map->selection());
    EXPECT_FALSE(tooltip->isVisible());

    // The same map is reused after it has scrolled, so the offset from 2026 must return to zero.
    map->setData(2027, {}, HeatmapGranularity::daily, kNow);
    QTest::qWait(10);
    EXPECT_EQ(map->strip()->horizontalScrollBar()->value(), 0) << "a future year stays at the start";
}

