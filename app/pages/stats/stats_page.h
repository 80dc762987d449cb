// The statistics screens: StatsView is the body (counters, trend, domain cockpit, metrics, heat
// map), shown by the phone tab and the "/stats" page (StatsPage, with its title and dimension tabs)
// and by the desktop detail pane under a title of its own. Everything is computed live; the view
// writes only the display choices and, when a domain card is tapped, where the user goes next.
#pragma once

#include "platform/state/consumer.h"

#include <QWidget>

#include <functional>

class ActivityHeatmap;
class CapsuleSwitch;
class QGridLayout;
class QVBoxLayout;
class TrendChartCard;
class AppText;
class StatsMetricsRow;
class StatsDomainCockpit;

// Called with the view and the card's key when a domain card is tapped.
using OpenDomainCallback = std::function<void(QWidget *view, const QString &domainKey)>;

// The default opening of a domain: a task domain filters the task list to its category and shows
// the task tab; the cabinet and the knowledge base push their pages.
void openStatsDomainByDefault(QWidget *view, const QString &domainKey);

class StatsView : public QWidget
{
    Q_OBJECT
public:
    explicit StatsView(OpenDomainCallback onOpenDomain = {}, QWidget *parent = nullptr);

    StatsMetricsRow *activeRow() const { return _active; }
    StatsMetricsRow *metricsRow() const { return _metrics; }
    StatsDomainCockpit *cockpit() const { return _cockpit; }
    ActivityHeatmap *heatmap() const { return _heatmap; }
    TrendChartCard *trend() const { return _trend; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bind();
    void refreshHeatmap();
    void updateBreaks();

    state::Consumer _consumer {this};
    OpenDomainCallback _onOpenDomain;
    bool _bound = false;
    StatsMetricsRow *_active = nullptr;
    TrendChartCard *_trend = nullptr;
    StatsDomainCockpit *_cockpit = nullptr;
    StatsMetricsRow *_metrics = nullptr;
    ActivityHeatmap *_heatmap = nullptr;
    CapsuleSwitch *_heatSwitch = nullptr;
    AppText *_yearTotal = nullptr;
    class QScrollArea *_scroll = nullptr;
};

class StatsPage : public QWidget
{
    Q_OBJECT
public:
    explicit StatsPage(QWidget *parent = nullptr);
    StatsView *view() const { return _view; }

private:
    StatsView *_view;
};
