#include "pages/auth/brand_motion.h"
#include "design_system/components/box_shadow_painter.h"

#include "core/utils/run_env.h"
#include "design_system/app_motion.h"
#include "design_system/app_palette.h"
#include "design_system/components/app_page_background.h"
#include "design_system/theme_scope.h"

#include "platform/async/clock.h"

#include <QEvent>
#include <QWindow>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace login {

bool loopMotionOff()
{
    return runenv::runningInTestRunner();
}

namespace {

// Runs the motion while its widget can be seen. A minimised window hides its widgets; a covered
// one is no longer exposed.
class MotionGate : public QObject
{
public:
    MotionGate(QWidget *owner, BreathingMotion *motion)
        : QObject(motion)
        , _owner(owner)
        , _motion(motion)
    {
        owner->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (watched == _owner && (type == QEvent::Show || type == QEvent::Hide))
            QMetaObject::invokeMethod(this, [this] { apply(); }, Qt::QueuedConnection);
        else if ((watched == _window && type == QEvent::Expose)
            || (watched == _top && type == QEvent::WindowStateChange))
            QMetaObject::invokeMethod(this, [this] { apply(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void apply()
    {
        if (!_owner)
            return;
        QWidget *top = _owner->window();
        if (top != _top) {
            if (_top && _top != _owner)
                _top->removeEventFilter(this);
            _top = top;
            if (_top != _owner)
                _top->installEventFilter(this);
        }
        QWindow *window = top->windowHandle();
        if (window != _window) {
            if (_window)
                _window->removeEventFilter(this);
            _window = window;
            if (_window)
                _window->installEventFilter(this);
        }
        _motion->setSeen(_owner->isVisible() && !_owner->window()->isMinimized() && _window && _window->isExposed());
    }

    QPointer<QWidget> _owner;
    BreathingMotion *_motion;
    QPointer<QWidget> _top;
    QPointer<QWindow> _window;
};

constexpr qint64 kHalfMs = BreathingMotion::kLoopMs / 2;

qint64 intoLoop(qint64 ms)
{
    return ((ms % BreathingMotion::kLoopMs) + BreathingMotion::kLoopMs) % BreathingMotion::kLoopMs;
}

} // namespace

BreathingMotion::BreathingMotion(QWidget *owner)
    : QObject(owner)
{
    if (!loopMotionOff())
        new MotionGate(owner, this);
}

BreathingMotion::~BreathingMotion() = default;

double BreathingMotion::valueAt(qint64 loopMs)
{
    const qint64 t = intoLoop(loopMs);
    return t <= kHalfMs ? double(t) / kHalfMs : double(kLoopMs - t) / kHalfMs;
}

int BreathingMotion::stepAt(qint64 loopMs)
{
    return int(std::lround(appEase(valueAt(loopMs)) * kBreathingSteps));
}

qint64 BreathingMotion::nextStepChange(qint64 loopMs)
{
    // Over each half of the loop the step only rises or only falls, so within a half the first
    // instant with another step is found by halving. A whole loop always holds a change.
    const int from = stepAt(loopMs);
    qint64 lo = loopMs + 1;
    while (lo <= loopMs + kLoopMs) {
        const qint64 halfEnd = (lo / kHalfMs + 1) * kHalfMs;
        if (stepAt(lo) != from)
            return lo;
        if (stepAt(halfEnd) != from) {
            qint64 hi = halfEnd;
            while (hi - lo > 1) {
                const qint64 mid = lo + (hi - lo) / 2;
                (stepAt(mid) != from ? hi : lo) = mid;
            }
            return hi;
        }
        lo = halfEnd + 1;
    }
    return loopMs + kLoopMs;
}

qint64 BreathingMotion::currentTime() const
{
    if (!isRunning())
        return _restedAt;
    return intoLoop(_restedAt + std::max<qint64>(0, async::Clock::current().nowMs() - _runningSince));
}

double BreathingMotion::eased() const
{
    return appEase(currentValue());
}

void BreathingMotion::setSeen(bool seen)
{
    if (seen == isRunning())
        return;
    if (seen) {
        _runningSince = async::Clock::current().nowMs();
        arm();
    } else {
        _restedAt = currentTime();
        _runningSince = -1;
        _next = async::Subscription();
    }
}

void BreathingMotion::arm()
{
    const qint64 now = currentTime();
    _next = async::Clock::current().schedule(nextStepChange(now) - now, this, [this] { wake(); });
}

void BreathingMotion::wake()
{
    // The wall clock went back: the motion goes on from the start of this run rather than stand
    // still until the clock is where it was.
    if (async::Clock::current().nowMs() < _runningSince)
        _runningSince = async::Clock::current().nowMs();
    const int step = stepAt(currentTime());
    // Armed again first: a listener may rest the motion.
    arm();
    if (step != _step) {
        _step = step;
        Q_EMIT stepChanged(step);
    }
}

// ---- PaneIn ----

PaneIn::PaneIn(int delayMs, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , _delayMs(delayMs)
    , _child(child)
    , _anim(new QVariantAnimation(this))
{
    markSeeThrough(this);
    if (child)
        child->setParent(this);
    QSizePolicy policy = child ? child->sizePolicy() : sizePolicy();
    setSizePolicy(policy);

    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    _anim->setDuration(kDurationMs);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { apply(v.toDouble()); });
    connect(_anim, &QVariantAnimation::finished, this, [this] {
        apply(1.0);
        // Fully in: the child draws directly again.
        if (_child)
            _child->setGraphicsEffect(nullptr);
        _effect = nullptr;
    });

    if (_child) {
        _effect = new QGraphicsOpacityEffect(_child);
        _effect->setOpacity(0);
        _child->setGraphicsEffect(_effect);
    }
    apply(0);
    if (delayMs <= 0)
        start();
    else
        _delay = async::Clock::current().schedule(delayMs, this, [this] { start(); });
}

PaneIn::~PaneIn() = default;

void PaneIn::start()
{
    _delay = async::Subscription();
    _started = true;
    _anim->start();
}

void PaneIn::apply(double t)
{
    _value = std::clamp(appEase(t), 0.0, 1.0);
    if (_effect)
        _effect->setOpacity(_value);
    placeChild();
}

void PaneIn::placeChild()
{
    if (_child)
        _child->setGeometry(0, static_cast<int>(std::lround((1 - _value) * 10)), width(), height());
}

bool PaneIn::event(QEvent *event)
{
    // The child's size wishes changed (it has no layout of ours to tell): pass them up.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

QSize PaneIn::sizeHint() const
{
    return _child ? _child->sizeHint() : QSize();
}

QSize PaneIn::minimumSizeHint() const
{
    return _child ? _child->minimumSizeHint() : QSize();
}

bool PaneIn::hasHeightForWidth() const
{
    return _child && _child->hasHeightForWidth();
}

int PaneIn::heightForWidth(int width) const
{
    return _child ? _child->heightForWidth(width) : -1;
}

void PaneIn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChild();
}

// ---- Halo ----

Halo::Halo(double diameter, std::function<QColor(const AppPalette &)> colour, QWidget *parent)
    : QWidget(parent)
    , _colour(std::move(colour))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int d = static_cast<int>(std::ceil(diameter));
    setFixedSize(d, d);
}

void Halo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    AppPageBackground::paintHalo(p, QRectF(rect()), _colour(PaletteContextExt::palette(this)));
}

// ---- Aura ----

namespace {
// The aura grows by up to 8 %: its widget keeps that room around the circle.
constexpr double kAuraGrowth = 1.08;
} // namespace

Aura::Aura(double diameter, QWidget *parent)
    : QWidget(parent)
    , _diameter(diameter)
    , _motion(new BreathingMotion(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int side = static_cast<int>(std::ceil(diameter * kAuraGrowth));
    setFixedSize(side, side);
    // Repainted only when the glow has moved by a step, and only where it can change: the circle
    // is large and under everything, and past 0.7 of its largest radius it is clear at every step.
    connect(_motion, &BreathingMotion::stepChanged, this, [this] { update(changingRect()); });
}

QRect Aura::changingRect() const
{
    const int reach = static_cast<int>(std::ceil(0.7 * _diameter / 2 * kAuraGrowth)) + 1;
    const QPoint c = rect().center();
    return QRect(c.x() - reach, c.y() - reach, 2 * reach + 1, 2 * reach + 1).intersected(rect());
}

double Aura::eased() const
{
    return _motion->eased();
}

void Aura::paintEvent(QPaintEvent *)
{
    ++_paints;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double e = double(_motion->step()) / kBreathingSteps;
    const QPointF c = QRectF(rect()).center();
    const double r = _diameter / 2 * (1 + 0.08 * e);
    QRadialGradient g(c, r);
    g.setColorAt(0, argb(0x4DB23328));
    g.setColorAt(0.45, argb(0x1A8C211B));
    g.setColorAt(0.7, argb(0x008C211B));
    g.setColorAt(1, argb(0x008C211B));
    p.setOpacity(0.7 + 0.3 * e);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // Past 0.7 of the radius the glow is clear: the circle drawn stops a pixel beyond, so its
    // soft edge falls where nothing shows, and half the pixels are left alone.
    const double reach = 0.7 * r + 1;
    p.drawEllipse(c, reach, reach);
}

// ---- FineGrid ----

FineGrid::FineGrid(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FineGrid::paintEvent(QPaintEvent *)
{
    const double dpr = devicePixelRatioF();
    if (_cache.isNull() || _cache.size() != (QSizeF(size()) * dpr).toSize()) {
        QImage image((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setPen(QPen(argb(0x08FFFFFF), 1));
            for (int x = 0; x <= width(); x += 56)
                p.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, height()));
            for (int y = 0; y <= height(); y += 56)
                p.drawLine(QPointF(0, y + 0.5), QPointF(width(), y + 0.5));
            // The mask: nothing at 0.3 of the way down, the full grid at 0.95.
            const QRectF r(rect());
            const QPointF c = r.center();
            QLinearGradient mask(
                QPointF(c.x() + 0.17 * r.width() / 2, r.top()), QPointF(c.x() - 0.17 * r.width() / 2, r.bottom()));
            mask.setColorAt(0, Qt::transparent);
            mask.setColorAt(0.3, Qt::transparent);
            mask.setColorAt(0.95, Qt::black);
            mask.setColorAt(1, Qt::black);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.fillRect(r, mask);
        }
        _cache = QPixmap::fromImage(std::move(image));
        _cache.setDevicePixelRatio(dpr);
        ++_renders;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, _cache);
}

} // namespace login
