// The trend card of the statistics page: tasks added and completed per day or per week over the
// last 7 or 30 days, as bars or as smooth lines, with the range, granularity and series switches.
// Its choices live in the statistics holders, so every place that shows the card shares them.
#pragma once

#include "core/logic/records/statistics.h"
#include "design_system/accessibility.h"
#include "providers/stats_providers.h"

#include "platform/state/consumer.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

class QVariantAnimation;
class QHBoxLayout;

using TrendPoint = std::pair<QDate, DayActivity>;

// One entry per calendar day of the range, oldest first, today last.
QList<TrendPoint> trendDays(const QMap<int, DayActivity> &daily, const QDateTime &now, int days);
// The days summed per Monday-based week, oldest first; the first week may start before the range.
QList<TrendPoint> aggregateWeeks(const QList<TrendPoint> &days);
// The first of 1, 2, 5 … 500 that is at least max ÷ 3; 1000 when none is.
double niceInterval(double axisMax);
// max(peak, 2) × 1.18.
double trendAxisMax(int peak);

enum class TrendBodyKind { empty, dailyBars, weeklyLine };
TrendBodyKind trendBodyKind(
    const QList<TrendPoint> &days, const TrendSeriesSet &series, TrendGranularity granularity, double width);

// A capsule of options side by side, keyed prefix + "_" + index; the chosen one is filled.
class CapsuleSwitch : public QWidget
{
    Q_OBJECT
public:
    CapsuleSwitch(QString keyPrefix, QStringList labels, std::function<void(int)> onTap, QWidget *parent = nullptr);
    void setIndex(int index);
    int index() const { return _index; }

private:
    void restyle();
    QString _prefix;
    QList<QWidget *> _options;
    int _index = 0;
};

// The bars or lines of the chart, painted; the grow-in and the morph are animations of their own.
// Each day or week is a target of its own for a screen reader, with its numbers.
class TrendChartPlot : public QWidget, public PaintedTargets
{
    Q_OBJECT
public:
    TrendChartPlot(TrendBodyKind kind, QWidget *parent = nullptr);

    int targetCount() const override { return static_cast<int>(_points.size()); }
    QRect targetRect(int index) const override;
    QString targetName(int index) const override;

    void setData(const QList<TrendPoint> &points, const TrendSeriesSet &series);
    TrendBodyKind kind() const { return _kind; }
    const QList<TrendPoint> &points() const { return _points; }
    // The two lines of the tooltip for the point at index; empty when out of range.
    QStringList tooltipLines(int index) const;
    int hoveredIndex() const { return _hover; }
    // The point under an x of the plot, or -1.
    int indexAt(double x) const;
    // Bottom-axis labels that are drawn: (index, text).
    QList<std::pair<int, QString>> bottomLabels() const;
    double barWidth() const;
    QList<double> leftLabels() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void hoverAt(double x);
    QRectF plotRect() const;
    double xOf(int index) const;
    double yOf(double value) const;
    double shown(int index, bool added) const;

    TrendBodyKind _kind;
    QList<TrendPoint> _points;
    QList<std::pair<double, double>> _from; // values the morph starts from
    TrendSeriesSet _series;
    double _grow = 1.0;
    double _morph = 1.0;
    bool _grown = false;
    int _hover = -1;
    QVariantAnimation *_growAnim;
    QVariantAnimation *_morphAnim;
};

class TrendChartCard : public QWidget
{
    Q_OBJECT
public:
    TrendChartCard(QWidget *parent = nullptr);

    void setData(const QMap<int, DayActivity> &daily, const QDateTime &now);
    TrendChartPlot *plot() const { return _plot; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildBody();

    state::Consumer _consumer {this};
    QMap<int, DayActivity> _daily;
    QDateTime _now;
    TrendRange _range = TrendRange::last7;
    TrendGranularity _granularity = TrendGranularity::daily;
    TrendSeriesSet _series {TrendSeries::added, TrendSeries::completed};
    CapsuleSwitch *_granSwitch = nullptr;
    CapsuleSwitch *_rangeSwitch = nullptr;
    QWidget *_legendAdded = nullptr;
    QWidget *_legendCompleted = nullptr;
    QWidget *_bodyHost = nullptr;
    QWidget *_body = nullptr;
    TrendChartPlot *_plot = nullptr;
    bool _bound = false;
};
