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

// An animation from 0 to 1 in 8 s and back, without end, for the widget that shows it: it runs
// only while the widget can be seen (shown, its window neither minimised nor covered), pauses
// otherwise and goes on from where it stood, and stands still when the motions are off.
QVariantAnimation *makeBreathingMotion(QWidget *owner);

// The steps a breathing value is shown in over its half cycle of 8 s: each moves its drawing by
// about a pixel, so a repaint between two steps would change nothing the eye sees.
inline constexpr int kBreathingSteps = 24;
// The eased value rounded to its step.
double breathingStep(double eased);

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
    QVariantAnimation *motion() const { return _motion; }
    // The eased motion value.
    double eased() const;
    int paints() const { return _paints; }
    // The part of the widget a step can change: the glow is clear beyond 0.7 of its radius.
    QRect changingRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _diameter;
    QVariantAnimation *_motion;
    int _step = 0;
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
