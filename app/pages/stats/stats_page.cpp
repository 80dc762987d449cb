/*
 * Builds the scrolling statistics view and the page that frames it with a title and a tab. The
 * widgets are created empty in the constructor; on being shown, the view connects them to the
 * providers, whose callbacks then push data into the cards. User choices travel the other way: the
 * granularity switch writes to its provider and the heat map follows from there, and a domain card
 * leads either to the given callback or to the default navigation. The breaks of the metrics row
 * and the cockpit are recomputed from the viewport width whenever it changes.
 */
#include "pages/stats/stats_page.h"

#include "core/logic/records/statistics.h"
#include "design_system/app_palette.h"
#include "design_system/components/activity_heatmap.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/app_text.h"
#include "pages/stats/trend_chart.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/stats/stats_cards.h"
#include "providers/home_providers.h"
#include "providers/stats_providers.h"
#include "providers/task_providers.h"

#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Left and right padding of a card. updateBreaks subtracts it twice to find the content width, so
// both uses have to share this constant.
constexpr int kCardPadding = 14;

// Wraps the content in the common glass frame and names the frame by `key`, leaving the content's
// own object name alone.
GlassContainer *card(const QString &key, QWidget *content)
{
    auto *c = new GlassContainer(GlassLevel::g2, 18, QMargins(kCardPadding, 12, kCardPadding, 14), false);
    c->setObjectName(key);
    c->setChild(content);
    return c;
}

AppText *cardTitle(const QString &text)
{
    auto *t = new AppText(text, {14, 700}, paletteRole(&AppPalette::textPrimary));
    t->setAccessibleName(text);
    return t;
}

// The five level colours of the map between "少" and "多".
class HeatLegendSwatches : public QWidget
{
public:
    HeatLegendSwatches()
    {
        // Five swatches at a pitch of 14 px, each a 10 px square set in by 1 px to leave room for
        // its outline.
        setFixedSize(5 * 14, 12);
        setAccessibleName(QStringLiteral("活动等级图例"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int level = 0; level < 5; ++level) {
            const QRectF r(level * 14 + 1, 1, 10, 10);
            // The colour comes from heatLevelColor for levels 0 to 4, so the legend has no colours
            // of its own to maintain.
            p.setBrush(heatLevelColor(palette, level));
            p.setPen(QPen(withOpacity(Qt::white, palette.isDark() ? 0.10 : 0.45), 1));
            p.drawRoundedRect(r, 2.5, 2.5);
        }
    }
};

// Adds up the days of one calendar year by going through the whole list; days of other years are
// skipped, and a year without entries gives 0.
int yearTotalOf(const ActivityStats &stats, int year)
{
    int total = 0;
    for (const DayActivity &d : stats.byDay)
        if (d.date.year() == year)
            total += d.sum();
    return total;
}

// Month and day without leading zeros, such as "3月5日"; empty when there is no best day, which
// leaves the cell without a sub-text.
QString peakSubText(const ActivityStats &stats)
{
    if (!stats.bestDay)
        return {};
    const QDate d = stats.bestDay->date;
    return QString::number(d.month()) + QStringLiteral("月") + QString::number(d.day()) + QStringLiteral("日");
}

} // namespace

// A task domain sets the category filter and goes to the task list; the two stock domains push
// their own page. Any other key does nothing.
void openStatsDomainByDefault(QWidget *view, const QString &domainKey)
{
    auto *nav = ui::Navigator::of(view);
    // Handled before the check for a navigator, because setting the filter works without one.
    if (const auto category = taskCategoryOfDomain(domainKey)) {
        // Without a container the filter and the tab stay as they are, but the step back below is
        // still taken.
        if (auto *container = state::findContainer(view)) {
            container->read(categoryFilterProvider.notifier()).set(*category);
            // On the phone the statistics are a tab of their own: the filtered list is on the task tab.
            container->read(tabIndexProvider.notifier()).set(0);
        }
        // On the pushed page the task list would change unseen beneath it: go back to it first.
        if (nav && nav->currentRouteName() == QStringLiteral("/stats"))
            nav->pop();
        // Task domains end here and never push a route.
        return;
    }
    if (!nav)
        return;
    // The result of the push is discarded on purpose: nothing here waits for the opened page to
    // close.
    if (domainKey == QStringLiteral("cabinet"))
        (void)nav->pushNamed(QStringLiteral("/cabinet"));
    else if (domainKey == QStringLiteral("knowledge"))
        (void)nav->pushNamed(QStringLiteral("/knowledge"));
}

// Only builds the widget tree. Binding waits for showEvent, since the container is looked up from
// the view and may not be reachable while it is still being constructed.
StatsView::StatsView(OpenDomainCallback onOpenDomain, QWidget *parent)
    : QWidget(parent)
    , _onOpenDomain(std::move(onOpenDomain))
{
    setObjectName(QStringLiteral("stats_view"));
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("stats_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, which is why the breaks are worked out from the
    // viewport.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    // The side margins of 16 add up to the 32 that updateBreaks takes off; change them together.
    column->setContentsMargins(16, 8, 16, 96);
    column->setSpacing(12);
    scroll->setWidget(content);

    // Active tasks.
    auto *activeBody = new QWidget;
    auto *activeColumn = new QVBoxLayout(activeBody);
    activeColumn->setContentsMargins(0, 0, 0, 0);
    activeColumn->setSpacing(10);
    activeColumn->addWidget(cardTitle(QStringLiteral("活动任务统计")));
    // Built with the default arguments, so this row never breaks and needs no width from
    // updateBreaks.
    _active = new StatsMetricsRow;
    activeColumn->addWidget(_active);
    column->addWidget(card(QStringLiteral("stats_active_card"), activeBody));

    // Trend.
    _trend = new TrendChartCard;
    auto *trendCard = card(QStringLiteral("stats_trend_card"), _trend);
    column->addWidget(trendCard);

    // Domain cockpit.
    auto *cockpitBody = new QWidget;
    auto *cockpitColumn = new QVBoxLayout(cockpitBody);
    cockpitColumn->setContentsMargins(0, 0, 0, 0);
    cockpitColumn->setSpacing(10);
    auto *cockpitHead = new QHBoxLayout;
    cockpitHead->addWidget(cardTitle(QStringLiteral("分类驾驶舱")), 1);
    auto *hint = new AppText(QStringLiteral("点卡直达 · 实时"), {11, 400}, paletteRole(&AppPalette::textTertiary));
    hint->setAccessibleName(hint->text());
    cockpitHead->addWidget(hint);
    cockpitColumn->addLayout(cockpitHead);
    // Callbacks below hold this guarded pointer instead of `this`; it turns null once the view is
    // destroyed, and they then return without touching it.
    QPointer<StatsView> self(this);
    _cockpit = new StatsDomainCockpit([self](const QString &key) {
        if (!self)
            return;
        // A given callback replaces the default navigation entirely.
        if (self->_onOpenDomain)
            self->_onOpenDomain(self, key);
        else
            openStatsDomainByDefault(self, key);
    });
    cockpitColumn->addWidget(_cockpit);
    auto *note = new AppText(QStringLiteral("存量型域（文件柜/知识库）以近 5 周增量条替代完成率环"), {10.5, 400},
        paletteRole(&AppPalette::textTertiary));
    note->setOverflow(AppText::Overflow::Wrap);
    note->setAccessibleName(note->text());
    cockpitColumn->addWidget(note);
    column->addWidget(card(QStringLiteral("stats_domain_cockpit"), cockpitBody));

    // Metrics.
    _metrics = new StatsMetricsRow(620, 2);
    column->addWidget(card(QStringLiteral("stats_metrics_card"), _metrics));

    // Heat map.
    auto *heatBody = new QWidget;
    auto *heatColumn = new QVBoxLayout(heatBody);
    heatColumn->setContentsMargins(0, 0, 0, 0);
    heatColumn->setSpacing(10);
    auto *heatHead = new QHBoxLayout;
    heatHead->addWidget(cardTitle(QStringLiteral("任务活动")), 1);
    QStringList labels;
    for (HeatmapGranularity g : enumValues<HeatmapGranularity>())
        labels << enumLabel(g);
    // The position of an option is cast straight to the enum, so the labels must stand in the
    // order of the enum's numeric values, starting at 0. The cast in bind relies on the same match
    // in the other direction.
    _heatSwitch = new CapsuleSwitch(QStringLiteral("stats_heatmap_granularity"), labels, [self](int i) {
        if (!self)
            return;
        // Writes only to the provider; the watch in bind then moves the switch and redraws the
        // map, so there is one path for the change.
        if (auto *c = state::findContainer(self))
            c->read(heatmapGranularityProvider.notifier()).state = static_cast<HeatmapGranularity>(i);
    });
    // Its options carry the members' names rather than their positions.
    const QList<HeatmapGranularity> members = enumValues<HeatmapGranularity>();
    const QList<QPushButton *> options = _heatSwitch->findChildren<QPushButton *>();
    // Buttons and members are paired by position, and the loop ends with the shorter list.
    for (int i = 0; i < options.size() && i < members.size(); ++i)
        options[i]->setObjectName(QStringLiteral("stats_heatmap_granularity_") + enumName(members[i]));
    heatHead->addWidget(_heatSwitch);
    heatColumn->addLayout(heatHead);
    _heatmap = new ActivityHeatmap;
    heatColumn->addWidget(_heatmap);
    auto *legend = new QHBoxLayout;
    legend->setSpacing(6);
    auto *few = new AppText(QStringLiteral("少"), {10.5, 400}, paletteRole(&AppPalette::textTertiary));
    auto *many = new AppText(QStringLiteral("多"), {10.5, 400}, paletteRole(&AppPalette::textTertiary));
    few->setAccessibleName(few->text());
    many->setAccessibleName(many->text());
    legend->addWidget(few);
    legend->addWidget(new HeatLegendSwatches);
    legend->addWidget(many);
    legend->addStretch(1);
    // Stays empty until refreshHeatmap writes the year and its total.
    _yearTotal = new AppText({}, {11, 500}, paletteRole(&AppPalette::textSecondary));
    _yearTotal->setObjectName(QStringLiteral("stats_heatmap_year_total"));
    legend->addWidget(_yearTotal);
    heatColumn->addLayout(legend);
    column->addWidget(card(QStringLiteral("stats_heatmap_card"), heatBody));
    column->addStretch(1);

    // The breaks follow the width the cards are given.
    scroll->viewport()->installEventFilter(this);
    // eventFilter and updateBreaks both read `_scroll`, so it has to be set before the first event
    // arrives.
    _scroll = scroll;
}

// Runs at every show: bind does its work once, while the breaks are recomputed each time because
// the width may have changed in between.
void StatsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
    updateBreaks();
}

// Only observes the resize: the event goes on to the base class and is not consumed.
bool StatsView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize)
        updateBreaks();
    return QWidget::eventFilter(watched, event);
}

void StatsView::updateBreaks()
{
    // The card's own width less its padding is the width its content has.
    const int cardWidth = _scroll->viewport()->width() - 32;
    // A viewport of 680 leaves 648 for the card and 620 for its content, just enough for one
    // metrics row and three cockpit columns; at 679 both break. The two share that threshold of
    // 620, so they switch at the same width.
    _metrics->setAvailableWidth(cardWidth - 2 * kCardPadding);
    _cockpit->setAvailableWidth(cardWidth - 2 * kCardPadding);
}

// Subscribes once. `_bound` is set only after a container has been found, so a show without one
// leaves the next show free to try again.
void StatsView::bind()
{
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    _consumer.watch(taskStatsProvider, [this](const state::AsyncValue<TaskStats> &stats) {
        // While there is no value, a default TaskStats fills the cells, so the row keeps its four
        // columns.
        const TaskStats s = stats.valueOr({});
        _active->setCells({
            {QStringLiteral("stats_active_in_progress"), QString::number(s.inProgress), QStringLiteral("进行中"), {}, {}},
            {QStringLiteral("stats_active_due_today"), QString::number(s.dueToday), QStringLiteral("今日到期"), {},
                [](const AppPalette &p) { return p.success; }},
            {QStringLiteral("stats_active_overdue"), QString::number(s.overdue), QStringLiteral("已超期"), {},
                [](const AppPalette &p) { return p.danger; }},
            {QStringLiteral("stats_active_done_this_week"), QString::number(s.doneThisWeek), QStringLiteral("本周办结"),
                {}, [](const AppPalette &p) { return p.success; }},
        });
    });
    _consumer.watch(activityStatsProvider, [this](const ActivityStats &s) {
        // The order matters: when the row breaks, the first two cells, total and peak, form the
        // upper row and the other three the lower. Without a best day the peak reads 0.
        _metrics->setCells({
            {QStringLiteral("stats_metric_total_tasks"), QString::number(s.totalTasks), QStringLiteral("累计任务数"), {}, {}},
            {QStringLiteral("stats_metric_peak"), QString::number(s.bestDay ? s.bestDay->sum() : 0),
                QStringLiteral("单日峰值"), peakSubText(s), {}},
            {QStringLiteral("stats_metric_total_done"), QString::number(s.doneTasks), QStringLiteral("累计办结数"), {}, {}},
            {QStringLiteral("stats_metric_current_streak"), QString::number(s.currentStreak),
                QStringLiteral("当前连续天数"), {}, {}},
            {QStringLiteral("stats_metric_longest_streak"), QString::number(s.longestStreak),
                QStringLiteral("最长连续天数"), {}, {}},
        });
        // The chart takes both the days and the current time, so it is fed here and again when the
        // time changes; each callback reads the other half itself.
        _trend->setData(s.byDay, _consumer.read(nowProvider));
        refreshHeatmap();
    });
    _consumer.listen(nowProvider, [this](const QDateTime &now) {
        _trend->setData(_consumer.read(activityStatsProvider).byDay, now);
        refreshHeatmap();
    });
    // The selected year affects only the heat map and its total, so the chart and the metrics are
    // left alone.
    _consumer.listen(activityYearProvider, [this](int) { refreshHeatmap(); });
    // Also moves the switch, which keeps it right when the granularity was changed by something
    // other than a click on it.
    _consumer.watch(heatmapGranularityProvider, [this](HeatmapGranularity g) {
        _heatSwitch->setIndex(static_cast<int>(g));
        refreshHeatmap();
    });
    // Hands over the whole list on each change; the cockpit decides whether its cards can be
    // reused.
    _consumer.watch(domainCardsProvider, [this](const QList<DomainCardData> &cards) { _cockpit->setCards(cards); });
}

// Reads all four inputs afresh instead of taking arguments, so the callbacks for statistics, time,
// year and granularity can all call it without knowing the other values.
void StatsView::refreshHeatmap()
{
    const ActivityStats stats = _consumer.read(activityStatsProvider);
    const int year = _consumer.read(activityYearProvider);
    _heatmap->setData(year, stats.byDay, _consumer.read(heatmapGranularityProvider), _consumer.read(nowProvider));
    // Counts the selected year only, for example "2024 年共 37 项活动", whichever granularity the map
    // has.
    _yearTotal->setText(QString::number(year) + QStringLiteral(" 年共 ") + QString::number(yearTotalOf(stats, year))
        + QStringLiteral(" 项活动"));
    _yearTotal->setAccessibleName(_yearTotal->text());
}

// ---- page ---------------------------------------------------------------------------------------

namespace {

// The one dimension tab, "任务", always selected.
class DimensionTab : public QWidget
{
public:
    // Has a fixed size and no mouse handling, so clicking it changes nothing.
    DimensionTab()
    {
        setObjectName(QStringLiteral("stats_dimension_tab_0"));
        setAccessibleName(QStringLiteral("任务"));
        setFixedSize(52, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.primary);
        // The radius is half the height of 28, which rounds the ends fully.
        p.drawRoundedRect(QRectF(rect()), 14, 14);
        p.setPen(Qt::white);
        p.setFont(TextStyleSpec {12.5, 600}.font());
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("任务"));
    }
};

} // namespace

// The header sits outside the view's scroll area, so the title and tab stay in place while the
// cards scroll.
StatsPage::StatsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stats_page"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 14, 20, 6);
    auto *title = new AppText(QStringLiteral("统计"), {24, 800}, paletteRole(&AppPalette::textPrimary));
    title->setObjectName(QStringLiteral("stats_title"));
    title->setAccessibleName(title->text());
    header->addWidget(title, 1);
    auto *tabs = new QWidget;
    tabs->setObjectName(QStringLiteral("stats_dimension_tabs"));
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->addWidget(new DimensionTab);
    header->addWidget(tabs);
    column->addLayout(header);
    _view = new StatsView;
    // The stretch gives the view all the height the header leaves.
    column->addWidget(_view, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppPageBackground(body));
}
