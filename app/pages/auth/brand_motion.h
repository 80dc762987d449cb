// The small motion and decoration pieces of the sign-in page: the pane-in that brings a pane in
// once, the slowly breathing aura, the fine grid and the soft halo. The two endless motions (the
// aura here and the watermark of the brand pane) stand still in a test run.
#pragma once

#include "platform/async/stream.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

struct AppPalette;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace login {

// True when the endless motions are off (a test run).
bool loopMotionOff();

// The steps a breathing value is shown in over its half cycle of 8 s: each moves its drawing by
// about a pixel, so a repaint between two steps would change nothing the eye sees.
inline constexpr int kBreathingSteps = 24;

// A value from 0 to 1 in 8 s and back, without end, for the widget that shows it. It runs only
// while the widget can be seen (shown, its window neither minimised nor covered), rests otherwise
// and goes on from where it stood, and stands still when the motions are off.
//
// It wakes only at the instants its eased value moves to another step, a few times a second: a
// frame-rate animation would wake the program sixty times a second for a drawing that changes so
// rarely, and those wake-ups alone cost more than the repaints.
class BreathingMotion : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLoopMs = 16000;

    explicit BreathingMotion(QWidget *owner);
    ~BreathingMotion() override;

    bool isRunning() const { return _runningSince >= 0; }
    // Where in its loop the motion stands, in ms from 0 up to the loop's length.
    qint64 currentTime() const;
    // The value, from 0 to 1 and back over a loop.
    double currentValue() const { return valueAt(currentTime()); }
    double eased() const;
    // The eased value's step, from 0 to kBreathingSteps.
    int step() const { return _step; }

    // The linear value at a time of the loop: up over the first half, down over the second.
    static double valueAt(qint64 loopMs);
    static int stepAt(qint64 loopMs);
    // The first ms after `loopMs` (counted on past the loop's end) whose step differs from its own.
    static qint64 nextStepChange(qint64 loopMs);

    // Runs or rests the motion; the widget's visibility decides, through the gate it was made with.
    void setSeen(bool seen);

Q_SIGNALS:
    void stepChanged(int step);

private:
    void wake();
    void arm();

    // The loop time it stood at when it last rested; the clock's ms when it last ran on from there.
    qint64 _restedAt = 0;
    qint64 _runningSince = -1;
    int _step = 0;
    async::Subscription _next;
};

// Brings its child in once: after the delay, over 600 ms, from transparent and 10 lower to fully
// shown in place. A pane-in removed before its delay has passed never starts.
class PaneIn : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 600;

    PaneIn(int delayMs, QWidget *child, QWidget *parent = nullptr);
    ~PaneIn() override;

    QWidget *child() const { return _child; }
    int delayMs() const { return _delayMs; }
    bool started() const { return _started; }
    // The eased, clamped animation value: the child's opacity.
    double value() const { return _value; }
    QVariantAnimation *animation() const { return _anim; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void start();
    void apply(double t);
    void placeChild();

    int _delayMs;
    QPointer<QWidget> _child;
    QVariantAnimation *_anim;
    QGraphicsOpacityEffect *_effect = nullptr;
    async::Subscription _delay;
    double _value = 0;
    bool _started = false;
};

// A circle whose colour (from the palette in force) fades to transparent at 0.65 of its radius;
// it ignores the mouse.
class Halo : public QWidget
{
public:
    Halo(double diameter, std::function<QColor(const AppPalette &)> colour, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QColor(const AppPalette &)> _colour;
};

// The seal-red glow behind the brand pane, breathing with its own motion.
class Aura : public QWidget
{
public:
    Aura(double diameter, QWidget *parent = nullptr);
    double diameter() const { return _diameter; }
    BreathingMotion *motion() const { return _motion; }
    // The eased motion value.
    double eased() const;
    int paints() const { return _paints; }
    // The part of the widget a step can change: the glow is clear beyond 0.7 of its radius.
    QRect changingRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _diameter;
    BreathingMotion *_motion;
    int _paints = 0;
};

// Faint 56-px grid lines that show only towards the lower part; painted once per size.
class FineGrid : public QWidget
{
public:
    explicit FineGrid(QWidget *parent = nullptr);
    int paints() const { return _renders; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap _cache;
    int _renders = 0;
};

} // namespace login
