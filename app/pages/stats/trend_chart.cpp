/*
 * Turns a map of daily activity into a card showing new and completed items as bars, a weekly line
 * or an empty notice. Pure helpers build a continuous list of days, fold it into weeks, scale the
 * axis and pick the kind of body; the plot then paints the result and handles hover. Clicks on the
 * card's controls write to state providers, and the card's watchers bring the new value back,
 * restyle the controls and rebuild the body. The body widget is kept while its kind stays the
 * same, so data changes can animate; a change of kind replaces it. Nothing is built until the
 * card's setData has supplied a valid time.
 */
#include "pages/stats/trend_chart.h"

#include "core/utils/date_util.h"
#include "design_system/app_palette.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"

#include "platform/state/provider_scope.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Shared by the empty notice, the plot and the card's body host, so swapping one body for another
// doesn't change the height of the card.
constexpr int kBodyHeight = 180;
// Space left of the plot for the axis numbers; the strip below it holds the dates. plotRect takes
// both off the widget, and paintEvent draws the labels into them.
constexpr double kLeftStrip = 24;
constexpr double kBottomStrip = 18;

QString monthDayText(const QDate &d)
{
    return fmtMd(QDateTime(d, QTime(0, 0)));
}

// Takes no account of which series are shown, so hiding one leaves the axis where it was. An empty
// list gives 0, which trendAxisMax raises to a usable minimum.
int peakOf(const QList<TrendPoint> &points)
{
    int peak = 0;
    for (const auto &p : points)
        peak = std::max(peak, p.second.sum());
    return peak;
}

// Dark in both themes, because paintEvent writes the bubble's text in white whatever the palette.
QColor bubbleColour(const AppPalette &palette)
{
    return palette.isDark() ? argb(0xE61E2430) : argb(0xF21C1F26);
}

// The dashed rule and "暂无数据" of a range without activity.
class TrendEmpty : public QWidget
{
public:
    TrendEmpty()
    {
        setObjectName(QStringLiteral("trend_chart_empty"));
        setAccessibleName(QStringLiteral("暂无数据"));
        setFixedHeight(kBodyHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(width() / 2.0, height() / 2.0 - 10);
        QPen pen(withOpacity(palette.textTertiary, 0.55), 1.4);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Six dashes of 6 px start 11 px apart, leaving gaps of 5 px: they run from 32 px left of
        // the centre to 29 px right of it.
        for (int i = 0; i < 6; ++i) {
            const double x = centre.x() - 32 + i * 11;
            p.drawLine(QPointF(x, centre.y()), QPointF(x + 6, centre.y()));
        }
        p.setPen(palette.textTertiary);
        p.setFont(TextStyleSpec {12, 400}.font());
        p.drawText(QRectF(0, centre.y() + 8, width(), 20), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("暂无数据"));
    }
};

// A pill with a dot and a label that shows or hides one series.
class LegendChip : public QPushButton
{
public:
    LegendChip(const QString &key, const QString &label, PaletteColor colour)
        : _label(label)
        , _colour(std::move(colour))
    {
        setObjectName(key);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        setFixedHeight(24);
        setMinimumWidth(56);
        _effect = new QGraphicsOpacityEffect(this);
        _effect->setOpacity(1.0);
        setGraphicsEffect(_effect);
        _fade = new QPropertyAnimation(_effect, "opacity", this);
        _fade->setDuration(150);
    }
    // The early return matters because the card updates both chips on a change of the set; the one
    // whose state didn't change must not fade again.
    void setShownSeries(bool shown)
    {
        if (shown == _shown)
            return;
        _shown = shown;
        // An animation that is still running ignores start(), so it is stopped first. Starting
        // from the current opacity lets a quick second click turn the fade round without a jump.
        _fade->stop();
        _fade->setStartValue(_effect->opacity());
        _fade->setEndValue(shown ? 1.0 : 0.42);
        _fade->start();
        update();
    }
    bool shownSeries() const { return _shown; }
    // Gives the opacity the fade is heading for, not the one on screen while it runs.
    double chipOpacity() const { return _shown ? 1.0 : 0.42; }

protected:
    QSize sizeHint() const override
    {
        // The label starts at x = 20 and its box ends 4 px before the right edge. A label 40 px
        // wide therefore gives a 70 px chip with a 46 px text box, 6 px more than it needs.
        return QSize(QFontMetrics(TextStyleSpec {11.5, 600}.font()).horizontalAdvance(_label) + 30, 24);
    }
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        // The colour is kept as a function of the palette and resolved at each paint, so a change
        // of theme needs no update of the chip.
        const QColor c = _colour(palette);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (_shown) {
            p.setBrush(withOpacity(c, 0.12));
            p.setPen(QPen(withOpacity(c, 0.45), 1));
        } else {
            p.setBrush(palette.isDark() ? argb(0x141C212C) : withOpacity(Qt::white, 0.55));
            p.setPen(QPen(palette.hairline, 1));
        }
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(_shown ? c : palette.textTertiary);
        p.drawEllipse(QPointF(12, height() / 2.0), 3.5, 3.5);
        p.setPen(_shown ? c : palette.textSecondary);
        p.setFont(TextStyleSpec {11.5, 600}.font());
        p.drawText(QRectF(20, 0, width() - 24, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
    }

private:
    QString _label;
    PaletteColor _colour;
    bool _shown = true;
    QGraphicsOpacityEffect *_effect;
    QPropertyAnimation *_fade;
};

} // namespace

// Returns exactly `days` entries in ascending order, ending today; a count of zero or less gives
// an empty list. With 7, i = 0 is six days ago and i = 6 is today. The fixed order and the absence
// of gaps are what aggregateWeeks and the plot's even spacing rely on.
QList<TrendPoint> trendDays(const QMap<int, DayActivity> &daily, const QDateTime &now, int days)
{
    QList<TrendPoint> out;
    const QDate today = now.date();
    for (int i = 0; i < days; ++i) {
        const QDate d = today.addDays(-(days - 1 - i));
        // A day missing from the map becomes an entry with zero counts, so quiet days keep their
        // place on the axis.
        DayActivity a = daily.value(activityDayKey(d), DayActivity {d, 0, 0});
        a.date = d;
        out.append({d, a});
    }
    return out;
}

// Sums days into weeks keyed by their Monday. Only the last week is compared, so the input must be
// in date order; otherwise a week could appear twice. The first and last weeks may be partial: 7
// days give one or two points, and 30 days give five or six.
QList<TrendPoint> aggregateWeeks(const QList<TrendPoint> &days)
{
    QList<TrendPoint> out;
    for (const auto &[date, activity] : days) {
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so a Wednesday goes back 2 days and
        // a Sunday 6.
        const QDate monday = date.addDays(-(date.dayOfWeek() - 1));
        if (!out.isEmpty() && out.last().first == monday) {
            out.last().second.a += activity.a;
            out.last().second.c += activity.c;
        } else {
            out.append({monday, DayActivity {monday, activity.a, activity.c}});
        }
    }
    return out;
}

// Picks the smallest listed step that is at least a third of the axis, which allows at most three
// labels up to an axis of 1500. For a peak of 10 the axis is 11.8, a third is 3.93, and the step
// is 5, giving labels at 5 and 10. Larger axes fall back to 1000.
double niceInterval(double axisMax)
{
    const double wanted = axisMax / 3.0;
    for (double step : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0})
        if (step >= wanted)
            return step;
    return 1000.0;
}

// Leaves 18% of headroom above the peak and treats any peak below 2 as 2. The result is thus at
// least 2.36, which keeps yOf from dividing by zero.
double trendAxisMax(int peak)
{
    return std::max(peak, 2) * 1.18;
}

TrendBodyKind trendBodyKind(
    const QList<TrendPoint> &days, const TrendSeriesSet &series, TrendGranularity granularity, double width)
{
    // Both series count for "is there anything", whichever are drawn.
    const bool active = std::any_of(days.begin(), days.end(), [](const TrendPoint &p) { return p.second.sum() >= 1; });
    if (series.isEmpty() || !active)
        return TrendBodyKind::empty;
    // Bars need at least 9 px of width for each day: 30 days need 270 px, so at 269 px the weekly
    // line is used even though daily is chosen. The width is that of the whole body, including the
    // strip for the axis labels.
    if (granularity == TrendGranularity::weekly || days.isEmpty() || width / days.size() < 9)
        return TrendBodyKind::weeklyLine;
    return TrendBodyKind::dailyBars;
}

// ---- capsule switch ------------------------------------------------------------------------------

namespace {

// One segment of the capsule. It reports clicks but leaves the highlight alone; setChosen moves
// that, called from CapsuleSwitch::restyle.
class CapsuleOption : public QPushButton
{
public:
    CapsuleOption(const QString &key, const QString &label)
        : _label(label)
    {
        setObjectName(key);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        setFixedHeight(24);
    }
    void setChosen(bool chosen)
    {
        _chosen = chosen;
        setChecked(chosen);
        update();
    }
    bool chosen() const { return _chosen; }

protected:
    QSize sizeHint() const override
    {
        return QSize(QFontMetrics(TextStyleSpec {11.5, 600}.font()).horizontalAdvance(_label) + 20, 24);
    }
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_chosen) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.primary);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
        }
        p.setPen(_chosen ? QColor(Qt::white) : palette.textSecondary);
        p.setFont(TextStyleSpec {11.5, 600}.font());
        p.drawText(rect(), Qt::AlignCenter, _label);
    }

private:
    QString _label;
    bool _chosen = false;
};

// The capsule's track behind its options.
class CapsuleTrack : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette.hairline, 1));
        p.setBrush(palette.subtleFill);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

} // namespace

// Builds one option for each label and passes the tapped position to onTap. A tap doesn't move the
// highlight: the owner must call setIndex once the choice has taken effect, as the card does from
// its watchers.
CapsuleSwitch::CapsuleSwitch(QString keyPrefix, QStringList labels, std::function<void(int)> onTap, QWidget *parent)
    : QWidget(parent)
    , _prefix(std::move(keyPrefix))
{
    // A prefix that already ends in "_switch" is used as it is, so the suffix isn't doubled. The
    // options are named from the prefix and their position, such as "trend_range_0".
    setObjectName(_prefix.endsWith(QStringLiteral("_switch")) ? _prefix : _prefix + QStringLiteral("_switch"));
    auto *track = new CapsuleTrack;
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(track);
    auto *row = new QHBoxLayout(track);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto *option = new CapsuleOption(_prefix + QStringLiteral("_") + QString::number(i), labels[i]);
        connect(option, &QPushButton::clicked, this, [onTap, i] {
            if (onTap)
                onTap(i);
        });
        row->addWidget(option);
        _options.append(option);
    }
    restyle();
}

void CapsuleSwitch::setIndex(int index)
{
    if (index == _index)
        return;
    _index = index;
    restyle();
}

void CapsuleSwitch::restyle()
{
    // The cast holds because the constructor puts nothing but CapsuleOption objects into _options.
    // An index outside the list leaves no option highlighted.
    for (int i = 0; i < _options.size(); ++i)
        static_cast<CapsuleOption *>(_options[i])->setChosen(i == _index);
}

// ---- plot ----------------------------------------------------------------------------------------

TrendChartPlot::TrendChartPlot(TrendBodyKind kind, QWidget *parent)
    : QWidget(parent)
    , _kind(kind)
{
    setObjectName(kind == TrendBodyKind::dailyBars ? QStringLiteral("trend_daily_bar_chart")
                                                   : QStringLiteral("trend_weekly_line_chart"));
    setAccessibleName(kind == TrendBodyKind::dailyBars ? QStringLiteral("每日新增与完成柱状图")
                                                       : QStringLiteral("每周新增与完成折线图"));
    a11y::setTargets(this, A11yRole::graphic, A11yRole::listItem);
    setFixedHeight(kBodyHeight);
    setMouseTracking(true);
    _growAnim = new QVariantAnimation(this);
    _growAnim->setDuration(250);
    QEasingCurve grow(QEasingCurve::BezierSpline);
    // The curve rises steeply and then settles, so the bars reach nearly full height early in the
    // 250 ms.
    grow.addCubicBezierSegment(QPointF(0.22, 0.9), QPointF(0.32, 1.0), QPointF(1, 1));
    _growAnim->setEasingCurve(grow);
    _growAnim->setStartValue(0.0);
    _growAnim->setEndValue(1.0);
    // _grow scales the height of the bars from 0 to 1. The line chart doesn't read it.
    connect(_growAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _grow = v.toDouble();
        update();
    });
    _morphAnim = new QVariantAnimation(this);
    _morphAnim->setDuration(150);
    _morphAnim->setStartValue(0.0);
    _morphAnim->setEndValue(1.0);
    // _morph is the share of the way from the old values in _from to the new ones in _points;
    // shown() does the blending for both kinds of chart.
    connect(_morphAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _morph = v.toDouble();
        update();
    });
    // Without this, bars could be painted at full height in a frame before the growth begins.
    if (kind == TrendBodyKind::dailyBars)
        _grow = 0.0;
}

void TrendChartPlot::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Bars grow in once each time the bar chart is newly shown, not on every change of data.
    if (_kind == TrendBodyKind::dailyBars && !_grown) {
        // The flag belongs to this plot object and isn't cleared on hiding, so showing the same
        // plot again doesn't replay the growth. A new plot, made by the card when the kind
        // changes, starts afresh.
        _grown = true;
        _growAnim->start();
    }
}

// Takes over new points and animates from the old values when the number of points is unchanged.
// Equal data and series return early, which matters because the card calls this on every resize.
void TrendChartPlot::setData(const QList<TrendPoint> &points, const TrendSeriesSet &series)
{
    if (points == _points && series == _series)
        return;
    _from.clear();
    // Values are matched by position, not by date, so a list of another length has no sensible
    // partner for each point. In that case, and on the first data, _from gets the new values
    // themselves and nothing moves.
    const bool morph = !_points.isEmpty() && _points.size() == points.size();
    // This loop has to run before _points is replaced, because shown() still reads the old points
    // here.
    for (int i = 0; i < points.size(); ++i)
        _from.append(morph ? std::pair<double, double>(shown(i, true), shown(i, false))
                           : std::pair<double, double>(points[i].second.a, points[i].second.c));
    _points = points;
    _series = series;
    _morph = morph ? 0.0 : 1.0;
    if (morph)
        _morphAnim->start();
    update();
}

// Blends one value for painting: from 2 to 6 with _morph at 0.5 it gives 4. Without an entry in
// _from the target is returned as it is, and an index out of range gives 0. Labels and tooltips
// use the real counts instead.
double TrendChartPlot::shown(int index, bool added) const
{
    if (index < 0 || index >= _points.size())
        return 0;
    const double target = added ? _points[index].second.a : _points[index].second.c;
    const double from = index < _from.size() ? (added ? _from[index].first : _from[index].second) : target;
    return from + (target - from) * _morph;
}

// Everything drawn or hit-tested is placed from this rectangle. A widget of 324 by 180 gives left
// 24, top 6, width 296 and height 156, with the bottom at 162. Sizes stop at zero when the widget
// is too small.
QRectF TrendChartPlot::plotRect() const
{
    return QRectF(kLeftStrip, 6, std::max(0.0, width() - kLeftStrip - 4), std::max(0.0, height() - kBottomStrip - 6));
}

// Bars sit in the middle of equal slots: with 7 points over 280 px, slots are 40 px wide and the
// first centre is 20 px in. Line points run from edge to edge with an 8 px inset that leaves room
// for the dots; a single point is centred, which also avoids dividing by n - 1 = 0.
double TrendChartPlot::xOf(int index) const
{
    const QRectF r = plotRect();
    const int n = std::max<int>(1, static_cast<int>(_points.size()));
    if (_kind == TrendBodyKind::dailyBars)
        return r.left() + r.width() * (index + 0.5) / n;
    return n == 1 ? r.center().x() : r.left() + 8 + (r.width() - 16) * index / (n - 1);
}

// Y grows downwards, so the height is taken from the bottom. With a peak of 10 in a plot 156 px
// high, a value of 5 lies 5 / 11.8 of the way up, about 66 px. The clamp keeps old values inside
// the plot while they morph to a smaller scale.
double TrendChartPlot::yOf(double value) const
{
    const QRectF r = plotRect();
    const double max = trendAxisMax(peakOf(_points));
    return r.bottom() - r.height() * std::clamp(value / max, 0.0, 1.0);
}

// Finds the nearest point by x alone, whatever the pointer's height; on a tie the earlier one
// wins. Returns -1 when there are no points or the nearest is too far away.
int TrendChartPlot::indexAt(double x) const
{
    if (_points.isEmpty())
        return -1;
    int best = -1;
    double bestDistance = 1e9;
    for (int i = 0; i < _points.size(); ++i) {
        const double d = std::abs(xOf(i) - x);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    // A line point reacts within 10 px, so there may be dead zones between weeks. A bar reacts
    // across its whole slot: half the slot's width, plus 0.5 px so that no gap is left at the
    // borders.
    if (_kind == TrendBodyKind::weeklyLine && bestDistance > 10)
        return -1;
    if (_kind == TrendBodyKind::dailyBars && bestDistance > plotRect().width() / (2.0 * _points.size()) + 0.5)
        return -1;
    return best;
}

QRect TrendChartPlot::targetRect(int index) const
{
    const QRectF r = plotRect();
    const double step = r.width() / std::max<int>(1, static_cast<int>(_points.size()));
    // A column one slot wide around the point, over the full height of the plot. For the line
    // chart the outer columns can reach past the plot's sides, as those points lie near the edges.
    return QRectF(xOf(index) - step / 2, r.top(), step, r.height()).toAlignedRect();
}

QString TrendChartPlot::targetName(int index) const
{
    if (index < 0 || index >= _points.size())
        return {};
    const DayActivity &a = _points[index].second;
    return monthDayText(_points[index].first) + QStringLiteral("，新增 %1 · 完成 %2").arg(a.a).arg(a.c);
}

// The limit of 8 points separates the 7-day range from the 30-day one. bottomLabels and paintEvent
// test the same number, so the three must change together.
double TrendChartPlot::barWidth() const
{
    return _points.size() >= 8 ? 3.5 : 7.0;
}

QList<double> TrendChartPlot::leftLabels() const
{
    QList<double> out;
    const double max = trendAxisMax(peakOf(_points));
    const double step = niceInterval(max);
    // The 0 at the foot of the axis is left out.
    for (double v = step; v <= max + 1e-9; v += step)
        out.append(v);
    return out;
}

QList<std::pair<int, QString>> TrendChartPlot::bottomLabels() const
{
    QList<std::pair<int, QString>> out;
    // Dense bars label every fifth day: 30 days give labels at 0, 5, 10, 15, 20 and 25, so today's
    // bar has none. Weekly points are few enough to be labelled one by one.
    const bool dense = _kind == TrendBodyKind::dailyBars && _points.size() >= 8;
    for (int i = 0; i < _points.size(); ++i)
        if (!dense || i % 5 == 0)
            out.append({i, monthDayText(_points[i].first)});
    return out;
}

// Bars give the date and both counts, even if a series is hidden. The line gives one bare number
// for each series shown, without a date. An index out of range gives no lines, and paintEvent then
// draws no bubble.
QStringList TrendChartPlot::tooltipLines(int index) const
{
    if (index < 0 || index >= _points.size())
        return {};
    const DayActivity &a = _points[index].second;
    if (_kind == TrendBodyKind::dailyBars)
        return {monthDayText(_points[index].first), QStringLiteral("新增 %1 · 完成 %2").arg(a.a).arg(a.c)};
    QStringList lines;
    if (_series.contains(TrendSeries::added))
        lines.append(QString::number(a.a));
    if (_series.contains(TrendSeries::completed))
        lines.append(QString::number(a.c));
    return lines;
}

void TrendChartPlot::mousePressEvent(QMouseEvent *event)
{
    // A touch or a click without movement shows the point's values as hovering does.
    hoverAt(event->position().x());
    event->accept();
}

void TrendChartPlot::mouseMoveEvent(QMouseEvent *event)
{
    hoverAt(event->position().x());
}

void TrendChartPlot::hoverAt(double x)
{
    const int index = indexAt(x);
    // Moves within the same point change nothing, so the description and the repaint are limited
    // to a change of index. Leaving the points gives -1, whose empty lines also clear the
    // description.
    if (index != _hover) {
        _hover = index;
        const QStringList lines = tooltipLines(index);
        setToolTip({});
        setAccessibleDescription(lines.join(QStringLiteral("，")));
        update();
    }
}

void TrendChartPlot::leaveEvent(QEvent *)
{
    if (_hover != -1) {
        _hover = -1;
        update();
    }
}

void TrendChartPlot::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = plotRect();
    const QFont small = TextStyleSpec {9.5, 500}.font();
    p.setFont(small);
    // Grid and left labels.
    for (double v : leftLabels()) {
        const double y = yOf(v);
        p.setPen(QPen(palette.hairline, 1));
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        p.setPen(palette.textTertiary);
        p.drawText(QRectF(0, y - 7, kLeftStrip - 4, 14), Qt::AlignRight | Qt::AlignVCenter, QString::number(qRound(v)));
    }
    p.setPen(palette.textTertiary);
    for (const auto &[i, text] : bottomLabels())
        p.drawText(QRectF(xOf(i) - 24, r.bottom() + 2, 48, kBottomStrip - 2), Qt::AlignHCenter | Qt::AlignTop, text);

    const bool showAdded = _series.contains(TrendSeries::added);
    const bool showDone = _series.contains(TrendSeries::completed);
    if (_kind == TrendBodyKind::dailyBars) {
        const bool dense = _points.size() >= 8;
        const double bw = barWidth();
        const double gap = dense ? 1.5 : 2.5;
        const int bars = (showAdded ? 1 : 0) + (showDone ? 1 : 0);
        // The group is centred on its slot: two 7 px bars with a 2.5 px gap take 16.5 px. With one
        // series hidden, the remaining bar alone is centred.
        const double groupWidth = bars * bw + std::max(0, bars - 1) * gap;
        for (int i = 0; i < _points.size(); ++i) {
            double x = xOf(i) - groupWidth / 2;
            auto bar = [&](double value, const QColor &colour) {
                const double top = yOf(value * _grow);
                const double h = r.bottom() - top;
                if (h > 0.01) {
                    QPainterPath path;
                    // The radius is limited by half the width and by the height, so a bar 1 px
                    // high gets a radius of 1 and the corner curves don't run below the baseline.
                    const double radius = std::min(3.0, std::min(bw / 2, h));
                    QRectF rect(x, top, bw, h);
                    // Only the top corners are rounded.
                    path.moveTo(rect.left(), rect.bottom());
                    path.lineTo(rect.left(), rect.top() + radius);
                    path.quadTo(rect.left(), rect.top(), rect.left() + radius, rect.top());
                    path.lineTo(rect.right() - radius, rect.top());
                    path.quadTo(rect.right(), rect.top(), rect.right(), rect.top() + radius);
                    path.lineTo(rect.right(), rect.bottom());
                    path.closeSubpath();
                    p.fillPath(path, colour);
                }
                // Advances even when no bar was drawn, so a completed bar keeps its place beside
                // an added count of zero.
                x += bw + gap;
            };
            if (showAdded)
                bar(shown(i, true), palette.primary);
            if (showDone)
                bar(shown(i, false), palette.success);
        }
    } else {
        auto line = [&](bool added, const QColor &colour) {
            QList<QPointF> pts;
            for (int i = 0; i < _points.size(); ++i)
                pts.append(QPointF(xOf(i), yOf(shown(i, added))));
            if (pts.isEmpty())
                return;
            QPainterPath path(pts.first());
            for (int i = 1; i < pts.size(); ++i) {
                const QPointF a = pts[i - 1];
                const QPointF b = pts[i];
                // The control points lie 28% of the way in from each end at the height of that
                // end, so the curve leaves and enters every point level.
                const double dx = (b.x() - a.x()) * 0.28;
                // Control heights stay between the two points, so the curve never overshoots.
                const double lo = std::min(a.y(), b.y());
                const double hi = std::max(a.y(), b.y());
                const QPointF c1(a.x() + dx, std::clamp(a.y(), lo, hi));
                const QPointF c2(b.x() - dx, std::clamp(b.y(), lo, hi));
                path.cubicTo(c1, c2, b);
            }
            // The fill uses a closed copy dropped to the baseline; the stroke uses the open path,
            // so the sides and the baseline get no outline.
            QPainterPath area = path;
            area.lineTo(pts.last().x(), r.bottom());
            area.lineTo(pts.first().x(), r.bottom());
            area.closeSubpath();
            p.fillPath(area, withOpacity(colour, 0.07));
            p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The dots of the first series leave a solid brush on the painter. Without this reset,
            // drawPath would fill the second series' curve with that colour.
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            // With a single week the path has no segment to stroke, and the dot is what shows the
            // value.
            for (const QPointF &pt : pts)
                p.drawEllipse(pt, 2.6, 2.6);
        };
        if (showAdded)
            line(true, palette.primary);
        if (showDone)
            line(false, palette.success);
    }

    // The lines are read afresh at each paint, so a bubble left open while data changes shows the
    // new counts, or disappears if its index no longer exists.
    if (_hover >= 0) {
        const QStringList lines = tooltipLines(_hover);
        if (!lines.isEmpty()) {
            QFont bold = TextStyleSpec {10.5, 700}.font();
            p.setFont(bold);
            const QFontMetrics fm(bold);
            int w = 0;
            for (const QString &l : lines)
                w = std::max(w, fm.horizontalAdvance(l));
            w = std::min(120, w + 16);
            const int h = static_cast<int>(lines.size()) * (fm.height() + 1) + 8;
            // Keeps the bubble inside the widget: 100 px wide over x = 290 in a 300 px widget, it
            // moves from 240 to 200. The inner max keeps the upper bound from falling below the
            // lower one, which std::clamp requires.
            double left = std::clamp(xOf(_hover) - w / 2.0, 0.0, std::max(0.0, width() - double(w)));
            QRectF bubble(left, 2, w, h);
            p.setPen(Qt::NoPen);
            p.setBrush(bubbleColour(palette));
            p.drawRoundedRect(bubble, 6, 6);
            p.setPen(Qt::white);
            p.drawText(bubble.adjusted(4, 4, -4, -4), Qt::AlignHCenter | Qt::AlignTop, lines.join(QLatin1Char('\n')));
        }
    }
}

// ---- card ----------------------------------------------------------------------------------------

TrendChartCard::TrendChartCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("trend_chart_card"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *first = new QHBoxLayout;
    auto *title = new AppText(QStringLiteral("新增与完成趋势"), {14, 700}, paletteRole(&AppPalette::textPrimary));
    title->setAccessibleName(title->text());
    first->addWidget(title, 1);
    // The labels must follow the numeric order of the enum, because the tapped position is cast
    // straight to a TrendGranularity. The same holds for the range labels below.
    QStringList granLabels {enumLabel(TrendGranularity::daily), enumLabel(TrendGranularity::weekly)};
    _granSwitch = new CapsuleSwitch(QStringLiteral("trend_gran"), granLabels, [this](int i) {
        // The container is looked up at the tap, not while the card is being built, when it may
        // not yet sit under a provider scope. Without a container the tap does nothing.
        if (auto *c = state::findContainer(this))
            c->read(trendGranularityProvider.notifier()).state = static_cast<TrendGranularity>(i);
    });
    // Replaces the name derived from the prefix; the options keep theirs, "trend_gran_0" and
    // "trend_gran_1".
    _granSwitch->setObjectName(QStringLiteral("trend_granularity_switch"));
    first->addWidget(_granSwitch);
    column->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(8);
    auto toggle = [this](TrendSeries s) {
        if (auto *c = state::findContainer(this))
            c->read(trendSeriesProvider.notifier()).toggle(s);
    };
    auto *added = new LegendChip(QStringLiteral("trend_legend_added"), QStringLiteral("新增"), paletteRole(&AppPalette::primary));
    auto *completed
        = new LegendChip(QStringLiteral("trend_legend_completed"), QStringLiteral("完成"), paletteRole(&AppPalette::success));
    connect(added, &QPushButton::clicked, this, [toggle] { toggle(TrendSeries::added); });
    connect(completed, &QPushButton::clicked, this, [toggle] { toggle(TrendSeries::completed); });
    _legendAdded = added;
    _legendCompleted = completed;
    second->addWidget(added);
    second->addWidget(completed);
    second->addStretch(1);
    QStringList rangeLabels {enumLabel(TrendRange::last7), enumLabel(TrendRange::last30)};
    _rangeSwitch = new CapsuleSwitch(QStringLiteral("trend_range"), rangeLabels, [this](int i) {
        if (auto *c = state::findContainer(this))
            c->read(trendRangeProvider.notifier()).state = static_cast<TrendRange>(i);
    });
    second->addWidget(_rangeSwitch);
    column->addLayout(second);

    _bodyHost = new QWidget;
    _bodyHost->setFixedHeight(kBodyHeight);
    auto *bodyLayout = new QVBoxLayout(_bodyHost);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_bodyHost);
}

// Stores the activity and the time that defines today, then rebuilds. Call it again when either
// changes; the card doesn't follow the clock by itself.
void TrendChartCard::setData(const QMap<int, DayActivity> &daily, const QDateTime &now)
{
    _daily = daily;
    _now = now;
    // The watchers are attached once, on the first call that finds a container. If there is none
    // yet, the card draws with its current settings and the next call tries again.
    if (!_bound && state::findContainer(this)) {
        _bound = true;
        _consumer.watch(trendRangeProvider, [this](TrendRange r) {
            _range = r;
            _rangeSwitch->setIndex(static_cast<int>(r));
            rebuildBody();
        });
        _consumer.watch(trendGranularityProvider, [this](TrendGranularity g) {
            _granularity = g;
            _granSwitch->setIndex(static_cast<int>(g));
            rebuildBody();
        });
        _consumer.watch(trendSeriesProvider, [this](const TrendSeriesSet &s) {
            _series = s;
            static_cast<LegendChip *>(_legendAdded)->setShownSeries(s.contains(TrendSeries::added));
            static_cast<LegendChip *>(_legendCompleted)->setShownSeries(s.contains(TrendSeries::completed));
            rebuildBody();
        });
    }
    // Needed for new activity, which doesn't pass through the three watched providers.
    rebuildBody();
}

void TrendChartCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The width helps choose the body, so a narrower card can switch from bars to the weekly line
    // and back.
    rebuildBody();
}

void TrendChartCard::rebuildBody()
{
    // Resizes may arrive before the first setData, when there is no day to count back from.
    if (!_now.isValid())
        return;
    const QList<TrendPoint> days = trendDays(_daily, _now, trendRangeDays(_range));
    const TrendBodyKind kind = trendBodyKind(days, _series, _granularity, _bodyHost->width());
    // The empty notice has no plot, so a body without _plot stands for the empty kind. Keeping a
    // matching body preserves its hover and lets setData morph the values instead of starting
    // over.
    const bool sameKind = _body
        && ((kind == TrendBodyKind::empty && !_plot) || (_plot && _plot->kind() == kind));
    if (!sameKind) {
        // The body is destroyed at once, so this must not be reached from one of its own event
        // handlers. _plot points to the same object when there is a chart and has to be cleared
        // with it.
        delete _body;
        _plot = nullptr;
        if (kind == TrendBodyKind::empty) {
            _body = new TrendEmpty;
        } else {
            _plot = new TrendChartPlot(kind);
            _body = _plot;
        }
        _bodyHost->layout()->addWidget(_body);
        _body->show();
    }
    // The plot doesn't group days itself: the weekly kind must be given points that are already
    // summed by week.
    if (_plot)
        _plot->setData(kind == TrendBodyKind::weeklyLine ? aggregateWeeks(days) : days, _series);
}
