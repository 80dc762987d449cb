/*
 * Recognises long presses and double taps by filtering a widget's events and timing them with the
 * shared clock. For a long press, the press arms a timer, early movement disarms it, and its
 * firing makes the gesture active until release or cancellation. A double tap needs no timer: each
 * left press is compared with the time and place of the one before. Both filters return false
 * throughout, so the widget still handles its own events.
 */
#include "platform/ui/gestures.h"

#include "platform/async/clock.h"

#include <QMouseEvent>
#include <QTouchEvent>
#include <QWidget>

namespace ui {

namespace {

// Compares squares to avoid a root; the limit itself still counts as near. With a slop of 18
// (324), an offset of (12, 13) gives 313 and is near, while (13, 13) gives 338 and is far.
bool farApart(QPoint a, QPoint b, int slop)
{
    const QPoint d = a - b;
    return d.x() * d.x() + d.y() * d.y() > slop * slop;
}

} // namespace

LongPressRecognizer::LongPressRecognizer(QWidget *target)
    : QObject(target)
{
    target->installEventFilter(this);
    // Without this attribute Qt would not deliver touch events to the widget, and the touch cases
    // in the filter would never run.
    target->setAttribute(Qt::WA_AcceptTouchEvents);
}

void LongPressRecognizer::setEnabled(bool enabled)
{
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    if (!enabled) {
        // Read before reset() clears it. A disabled filter ignores the release, so a running
        // gesture must be closed here or its listeners would wait for an end that never comes.
        const bool wasActive = _active;
        reset();
        if (wasActive)
            Q_EMIT cancelled();
    }
}

// Leaves _consumed alone, so the click that follows a long press can still be recognised as used
// up; only the next press clears it.
void LongPressRecognizer::reset()
{
    _timer = {};
    _down = false;
    _active = false;
}

void LongPressRecognizer::press(QPoint globalPos)
{
    reset();
    _consumed = false;
    _down = true;
    _pressPos = globalPos;
    _lastPos = globalPos;
    _timer = async::Clock::current().schedule(kHoldMs, this, [this] {
        if (!_down)
            return;
        _active = true;
        _consumed = true;
        // Reports the latest position, since the pointer may have drifted within the slop during
        // the hold.
        Q_EMIT started(_lastPos);
    });
}

void LongPressRecognizer::move(QPoint globalPos)
{
    if (!_down)
        return;
    _lastPos = globalPos;
    if (_active) {
        Q_EMIT moved(globalPos);
        return;
    }
    // Clearing _down drops the whole press: moving back near the start does not revive it.
    if (farApart(globalPos, _pressPos, kSlopPx))
        reset();
}

void LongPressRecognizer::release(QPoint globalPos)
{
    const bool wasActive = _active;
    // State is cleared before the signal, so a handler that disables the recogniser does not also
    // trigger cancelled().
    reset();
    if (wasActive)
        Q_EMIT ended(globalPos);
}

bool LongPressRecognizer::eventFilter(QObject *, QEvent *event)
{
    if (!_enabled)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton)
            press(e->globalPosition().toPoint());
        break;
    }
    case QEvent::MouseMove:
        move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        break;
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton)
            release(e->globalPosition().toPoint());
        break;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *e = static_cast<QTouchEvent *>(event);
        if (e->points().isEmpty())
            break;
        const QPoint pos = e->points().first().globalPosition().toPoint();
        if (event->type() == QEvent::TouchBegin)
            press(pos);
        else if (event->type() == QEvent::TouchUpdate)
            move(pos);
        else
            release(pos);
        break;
    }
    case QEvent::TouchCancel: {
        const bool wasActive = _active;
        reset();
        if (wasActive)
            Q_EMIT cancelled();
        break;
    }
    // A widget hidden during a press may never see the release, so the gesture ends here.
    case QEvent::Hide: {
        const bool wasActive = _active;
        reset();
        if (wasActive)
            Q_EMIT cancelled();
        break;
    }
    default:
        break;
    }
    return false;
}

DoubleTapRecognizer::DoubleTapRecognizer(QWidget *target, int windowMs, int slopPx)
    : QObject(target)
    , _windowMs(windowMs)
    , _slopPx(slopPx)
{
    target->installEventFilter(this);
}

bool DoubleTapRecognizer::eventFilter(QObject *, QEvent *event)
{
    // Qt sends the second of two quick presses as a double-click event, so both types count as a
    // press.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto *e = static_cast<QMouseEvent *>(event);
    if (e->button() != Qt::LeftButton)
        return false;
    const qint64 now = async::Clock::current().nowMs();
    const QPoint pos = e->position().toPoint();
    if (_lastMs >= 0 && now - _lastMs <= _windowMs && !farApart(pos, _lastPos, _slopPx)) {
        // Forgetting the pair makes a third press start afresh: with a 300 ms window, presses at
        // 0, 200 and 400 ms fire once, at 200.
        _lastMs = -1;
        Q_EMIT doubleTapped(pos);
        return false;
    }
    // A press that is too late or too far away becomes the first of a new pair.
    _lastMs = now;
    _lastPos = pos;
    return false;
}

} // namespace ui
