// Gestures Qt Widgets does not recognise by itself: a long press and a double tap within a given
// window. Each recogniser watches one widget through an event filter and leaves the events to it;
// the widget decides what a recognised gesture does. Time comes from async::Clock, so tests move it
// by hand.
#pragma once

#include "platform/async/stream.h"

#include <QObject>
#include <QPoint>

class QWidget;

namespace ui {

// A press held still for 500 ms. Moving more than 18 px before then cancels it; after it has
// started, moves and the release are reported until the pointer is let go.
class LongPressRecognizer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kHoldMs = 500;
    static constexpr int kSlopPx = 18;

    explicit LongPressRecognizer(QWidget *target);

    void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    // True from the moment a long press started until the next press: the release that ended it is
    // not a click.
    bool consumedClick() const { return _consumed; }

Q_SIGNALS:
    void started(QPoint globalPos);
    void moved(QPoint globalPos);
    void ended(QPoint globalPos);
    void cancelled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void press(QPoint globalPos);
    void move(QPoint globalPos);
    void release(QPoint globalPos);
    void reset();

    bool _enabled = true;
    bool _down = false;
    bool _active = false;
    bool _consumed = false;
    QPoint _pressPos;
    QPoint _lastPos;
    async::Subscription _timer;
};

// A second press within windowMs and slopPx of the first.
class DoubleTapRecognizer : public QObject
{
    Q_OBJECT
public:
    explicit DoubleTapRecognizer(QWidget *target, int windowMs = 300, int slopPx = 100);

Q_SIGNALS:
    void doubleTapped(QPoint localPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int _windowMs;
    int _slopPx;
    qint64 _lastMs = -1;
    QPoint _lastPos;
};

} // namespace ui
