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
    MotionGate(QWidget *owner, QAbstractAnimation *motion)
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
        const bool seen = _owner->isVisible() && !_owner->window()->isMinimized() && _window && _window->isExposed();
        if (!seen) {
            if (_motion->state() == QAbstractAnimation::Running)
                _motion->pause();
        } else if (_motion->state() == QAbstractAnimation::Paused) {
            _motion->resume();
        } else if (_motion->state() == QAbstractAnimation::Stopped) {
            _motion->start();
        }
    }

    QPointer<QWidget> _owner;
    QAbstractAnimation *_motion;
    QPointer<QWidget> _top;
    QPointer<QWindow> _window;
};

} // namespace

QVariantAnimation *makeBreathingMotion(QWidget *owner)
{
    auto *motion = new QVariantAnimation(owner);
    // Forth in 8 s, back in 8 s: one loop of 16 s through 1 at its middle.
    motion->setDuration(16000);
    motion->setStartValue(0.0);
    motion->setKeyValueAt(0.5, 1.0);
    motion->setEndValue(0.0);
    motion->setLoopCount(-1);
    if (!loopMotionOff())
        new MotionGate(owner, motion);
    return motion;
}

double breathingStep(double eased)
{
    return std::round(eased * kBreathingSteps) / kBreathingSteps;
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
    , _motion(makeBreathingMotion(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int side = static_cast<int>(std::ceil(diameter * kAuraGrowth));
    setFixedSize(side, side);
    // Repainted only when the glow has moved by a step, and only where it can change: the circle
    // is large and under everything, and past 0.7 of its largest radius it is clear at every step.
    connect(_motion, &QVariantAnimation::valueChanged, this, [this] {
        const int step = int(std::lround(breathingStep(eased()) * kBreathingSteps));
        if (step != _step) {
            _step = step;
            update(changingRect());
        }
    });
}

QRect Aura::changingRect() const
{
    const int reach = static_cast<int>(std::ceil(0.7 * _diameter / 2 * kAuraGrowth)) + 1;
    const QPoint c = rect().center();
    return QRect(c.x() - reach, c.y() - reach, 2 * reach + 1, 2 * reach + 1).intersected(rect());
}

double Aura::eased() const
{
    return appEase(_motion->currentValue().toDouble());
}

void Aura::paintEvent(QPaintEvent *)
{
    ++_paints;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double e = double(_step) / kBreathingSteps;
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
    p.drawEllipse(c, r, r);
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
