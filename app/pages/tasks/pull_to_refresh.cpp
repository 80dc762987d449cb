/*
 * Turns a downward drag or trackpad scroll at the top of a scroll area into one run of a refresh
 * coroutine. An event filter on the whole application measures the pull, showPull() turns the
 * distance into the indicator's arc, and letting go far enough starts trigger(). While _refreshing
 * is set, no new pull is armed and the spin animation drives the arc through _angle.
 */
#include "pages/tasks/pull_to_refresh.h"

#include "design_system/app_palette.h"
#include "pages/tasks/row_parts.h"

#include "platform/async/spawn.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

PullToRefresh::PullToRefresh(QAbstractScrollArea *view, std::function<QCoro::Task<>()> onRefresh)
    : QObject(view)
    , _view(view)
    , _onRefresh(std::move(onRefresh))
    , _spin(new QVariantAnimation(this))
{
    // A child of the view rather than of its viewport, so it stays in place while the rows scroll.
    _indicator = new PaintBox(
        [this](QPainter &p, const QRectF &r, const AppPalette &pal) {
            const QRectF disc = r.adjusted(4, 4, -4, -4);
            p.setPen(Qt::NoPen);
            p.setBrush(pal.surface);
            p.drawEllipse(disc);
            const QRectF arc = disc.adjusted(7, 7, -7, -7);
            p.setPen(QPen(pal.primary, 2.5, Qt::SolidLine, Qt::RoundCap));
            // The arc grows with the pull: 20 of 40 pixels give a progress of 0.5 and so 150
            // degrees. drawArc counts in sixteenths of a degree, anticlockwise from three o'clock,
            // so 90 starts at the top and the minus sign runs it clockwise.
            const double span = _refreshing ? 270 : 300 * _progress;
            p.drawArc(arc, int((90 - _angle) * 16), int(-span * 16));
        },
        view);
    _indicator->setObjectName(QStringLiteral("pull-refresh-indicator"));
    _indicator->setAccessibleName(QStringLiteral("下拉刷新"));
    _indicator->resize(40, 40);
    _indicator->hide();
    _spin->setDuration(900);
    _spin->setStartValue(0.0);
    _spin->setEndValue(360.0);
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _angle = v.toDouble();
        _indicator->update();
    });
    qApp->installEventFilter(this);
}

PullToRefresh::~PullToRefresh()
{
    qApp->removeEventFilter(this);
}

void PullToRefresh::placeIndicator()
{
    if (!_view)
        return;
    _indicator->move((_view->width() - _indicator->width()) / 2, 6);
    _indicator->raise();
}

void PullToRefresh::showPull(double distance)
{
    _progress = std::clamp(distance / kDisplacement, 0.0, 1.0);
    _indicator->setVisible(distance > 4 || _refreshing);
    placeIndicator();
    _indicator->update();
}

QCoro::Task<> PullToRefresh::trigger()
{
    if (_refreshing || !_onRefresh)
        co_return;
    // This object may be destroyed while the refresh is awaited, so no member is touched
    // afterwards until self has been checked. _refreshing is set before the wait, which makes a
    // second call return at once.
    QPointer<PullToRefresh> self = this;
    _refreshing = true;
    showPull(kDisplacement);
    _spin->start();
    try {
        co_await _onRefresh();
    } catch (const std::exception &e) {
        qDebug() << "[tasks] refresh failed" << e.what();
    }
    if (!self)
        co_return;
    _refreshing = false;
    _spin->stop();
    _indicator->hide();
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (!_view)
        return false;
    // The filter sees the events of every widget in the application, so the cheap test on the type
    // comes first.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease
        && type != QEvent::Wheel)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    QWidget *vp = _view->viewport();
    if (!w || !vp || !(w == vp || vp->isAncestorOf(w)))
        return false;
    const bool atTop = _view->verticalScrollBar()->value() <= _view->verticalScrollBar()->minimum();
    switch (type) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        // Only a left press made at the top arms a pull; a drag that begins further down and
        // reaches the top does not count.
        _tracking = me->button() == Qt::LeftButton && atTop && !_refreshing;
        _start = me->globalPosition().toPoint();
        _pulled = 0;
        break;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (_tracking && (me->buttons() & Qt::LeftButton)) {
            // Global positions keep the distance right whichever widget receives the move. A press
            // at y 300 moved to 345 gives 45, enough to trigger; an upward move gives 0.
            _pulled = std::max(0, me->globalPosition().toPoint().y() - _start.y());
            showPull(_pulled);
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (_tracking) {
            // Cleared first, since an ignored release passes through this filter again for the
            // parent widget and must not start a second refresh.
            _tracking = false;
            if (_pulled >= kDisplacement)
                async::spawn(trigger(), QStringLiteral("[tasks]"));
            else if (!_refreshing)
                _indicator->hide();
        }
        break;
    }
    case QEvent::Wheel: {
        // A trackpad's pixel scroll beyond the top pulls too; a mouse wheel's notches do not.
        auto *we = static_cast<QWheelEvent *>(event);
        if (!atTop || we->pixelDelta().isNull() || _refreshing) {
            _wheelPulled = 0;
            break;
        }
        if (we->pixelDelta().y() > 0)
            _wheelPulled += we->pixelDelta().y();
        if (we->phase() == Qt::ScrollEnd || we->phase() == Qt::NoScrollPhase) {
            if (_wheelPulled >= kDisplacement)
                async::spawn(trigger(), QStringLiteral("[tasks]"));
            _wheelPulled = 0;
        }
        break;
    }
    default:
        break;
    }
    // Nothing is consumed, so rows still get their taps and the list still scrolls.
    return false;
}
