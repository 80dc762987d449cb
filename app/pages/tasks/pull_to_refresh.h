// Pull-to-refresh over a scroll area: pulling down by at least the trigger displacement while the
// list is at its top, then letting go, runs the refresh; the indicator (a primary arc, stroke 2.5)
// follows the pull and spins until the refresh has completed. Pointer presses are watched wherever
// they land inside the view, since the rows take them first.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

class QAbstractScrollArea;
class QVariantAnimation;
class PaintBox;

class PullToRefresh : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDisplacement = 40;

    PullToRefresh(QAbstractScrollArea *view, std::function<QCoro::Task<>()> onRefresh);
    ~PullToRefresh() override;

    bool refreshing() const { return _refreshing; }
    // Runs the refresh as a completed pull does; nothing while one runs.
    QCoro::Task<> trigger();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPull(double distance);
    void placeIndicator();

    QPointer<QAbstractScrollArea> _view;
    std::function<QCoro::Task<>()> _onRefresh;
    PaintBox *_indicator;
    QVariantAnimation *_spin;
    double _progress = 0;
    double _angle = 0;
    bool _tracking = false;
    QPoint _start;
    double _pulled = 0;
    double _wheelPulled = 0;
    bool _refreshing = false;
};
