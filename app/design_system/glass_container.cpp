#include "design_system/glass_container.h"

#include "design_system/accessibility.h"
#include "design_system/components/box_shadow_painter.h"
#include "design_system/theme_scope.h"

#include <QEasingCurve>
#include <QMetaObject>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

GlassLook glassLook(const AppPalette &p, GlassLevel level)
{
    switch (level) {
    case GlassLevel::g1:
        return {p.glass1Fill, p.glass1Border, p.shadow1};
    case GlassLevel::g2:
        return {p.glass2Fill, p.glass2Border, p.shadow2};
    case GlassLevel::g3:
        return {p.glass3Fill, p.glass3Border, p.shadow2};
    }
    return {p.glass1Fill, p.glass1Border, p.shadow1};
}

bool glassBlurs(GlassLevel level, std::optional<bool> blur)
{
    return blur.value_or(level == GlassLevel::g1);
}

namespace {

constexpr double kBlurSigma = 10;
constexpr int kRippleMs = 380;
// A capture waits until the card has stopped moving for this long (scrolling, resizing).
constexpr int kBackdropSettleMs = 90;

QPainterPath roundedPath(const QRectF &r, double radius)
{
    QPainterPath path;
    const double rr = std::min(radius, std::min(r.width(), r.height()) / 2);
    path.addRoundedRect(r, rr, rr);
    return path;
}

void paintDecoration(QPainter &p, const QRectF &card, double radius, const GlassLook &look)
{
    p.setPen(Qt::NoPen);
    p.setBrush(look.fill);
    p.drawPath(roundedPath(card, radius));
    // The border lies inside the edge.
    QPen pen(look.border, 1);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(roundedPath(card.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, radius - 0.5)));
}

} // namespace

// Where a backdrop blurred on a worker is handed back: to the card's receiver while the card
// lives. The card's end deletes the receiver under the lock, which drops a picture on its way.
struct GlassBackdropDelivery
{
    QMutex mutex;
    QObject *receiver = nullptr; // lives on the card's thread
};

// The highlight and the ripple: drawn over the content, never in the way of the mouse.
class GlassOverlay : public QWidget
{
public:
    explicit GlassOverlay(GlassContainer *card)
        : QWidget(card)
        , _card(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool ripple = _card->_ripple->state() == QAbstractAnimation::Running || _card->_pressed;
        if (!_card->_highlight && !ripple)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(_card->_opacity);
        const QRectF r = rect();
        p.setClipPath(roundedPath(r, _card->_radius));
        const AppPalette &pal = PaletteContextExt::palette(this);
        if (_card->_highlight) {
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, withOpacity(argb(0xFFFFFFFF), pal.isDark() ? 0.08 : 0.35));
            g.setColorAt(0.08, withOpacity(argb(0xFFFFFFFF), 0));
            g.setColorAt(1, withOpacity(argb(0xFFFFFFFF), 0));
            p.fillRect(r, g);
        }
        if (ripple) {
            const double v = _card->_ripple->currentValue().toDouble();
            const QPointF c = _card->_ripplePoint - QPointF(pos());
            const double far = std::hypot(std::max(c.x(), r.width() - c.x()), std::max(c.y(), r.height() - c.y()));
            const double fade = _card->_pressed ? 1.0 : std::clamp((1.0 - v) / 0.4, 0.0, 1.0);
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(pal.textPrimary, 0.08 * fade));
            p.drawEllipse(c, far * v, far * v);
        }
    }

private:
    GlassContainer *_card;
};

GlassContainer::GlassContainer(GlassLevel level, double radius, QMargins padding, bool highlight, QWidget *parent)
    : QWidget(parent)
    , _level(level)
    , _radius(radius)
    , _padding(padding)
    , _highlight(highlight)
    , _overlay(nullptr)
    , _backdropTimer(new QTimer(this))
    , _ripple(new QVariantAnimation(this))
{
    _delivery = std::make_shared<GlassBackdropDelivery>();
    _delivery->receiver = new QObject;
    auto *box = new QVBoxLayout(this);
    box->setSpacing(0);
    _overlay = new GlassOverlay(this);
    layoutInside();

    _backdropTimer->setSingleShot(true);
    connect(_backdropTimer, &QTimer::timeout, this, &GlassContainer::captureBackdrop);

    QEasingCurve easeOut(QEasingCurve::OutCubic);
    _ripple->setStartValue(0.0);
    _ripple->setEndValue(1.0);
    _ripple->setDuration(kRippleMs);
    _ripple->setEasingCurve(easeOut);
    connect(_ripple, &QVariantAnimation::valueChanged, _overlay, [this] { _overlay->update(); });
    connect(_ripple, &QVariantAnimation::finished, _overlay, [this] { _overlay->update(); });

    _shadow = ShadowCaster::attach(this, [this] {
        const GlassLook look = glassLook(PaletteContextExt::palette(this), _level);
        return ShadowCaster::Shape {QMarginsF(_margin), _radius, look.shadow, _opacity};
    });
}

GlassContainer::~GlassContainer()
{
    QObject *receiver = nullptr;
    {
        QMutexLocker lock(&_delivery->mutex);
        receiver = std::exchange(_delivery->receiver, nullptr);
    }
    delete receiver;
}

void GlassContainer::setChild(QWidget *child)
{
    if (_child == child)
        return;
    if (_child) {
        layout()->removeWidget(_child);
        // Out of the tree at once, deleted later: a new content often comes from a tap on the old.
        _child->hide();
        _child->setParent(nullptr);
        _child->deleteLater();
    }
    _child = child;
    if (child)
        layout()->addWidget(child);
    _overlay->raise();
}

void GlassContainer::setBlur(std::optional<bool> blur)
{
    _blur = blur;
    if (!blurs())
        dropBackdrop();
    update();
}

void GlassContainer::setOpacity(double opacity)
{
    _opacity = std::clamp(opacity, 0.0, 1.0);
    if (_shadow)
        _shadow->refresh();
    _overlay->update();
    update();
}

void GlassContainer::setMargin(QMargins margin)
{
    _margin = margin;
    layoutInside();
}

void GlassContainer::setFixedCardSize(std::optional<int> width, std::optional<int> height)
{
    if (width)
        setFixedWidth(*width + _margin.left() + _margin.right());
    if (height)
        setFixedHeight(*height + _margin.top() + _margin.bottom());
}

void GlassContainer::setOnTap(std::function<void()> onTap)
{
    _onTap = std::move(onTap);
    // A tappable card is a button to a screen reader and a stop of the Tab chain.
    if (_onTap)
        a11y::setRole(this, A11yRole::button);
    else
        a11y::clearRole(this);
    if (_onTap)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

QRectF GlassContainer::cardRect() const
{
    return QRectF(rect()) - QMarginsF(_margin);
}

void GlassContainer::layoutInside()
{
    layout()->setContentsMargins(_margin + _padding);
    _overlay->setGeometry(cardRect().toAlignedRect());
    _overlay->raise();
}

void GlassContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _overlay->setGeometry(cardRect().toAlignedRect());
    _overlay->raise();
}

void GlassContainer::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (blurs())
        update();
}

void GlassContainer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _overlay->raise();
}

bool GlassContainer::event(QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        // Whatever is added later still lies beneath the highlight.
        QTimer::singleShot(0, _overlay, [o = QPointer<QWidget>(_overlay)] {
            if (o)
                o->raise();
        });
    }
    if (isThemeChangeEvent(event)) {
        // The picture behind the card shows the old theme: it goes at once, and the new theme's
        // plain decoration stands in until the new picture is taken; the shadow takes the new
        // theme's reach.
        dropBackdrop();
        if (_shadow)
            _shadow->refresh();
        update();
    }
    return QWidget::event(event);
}

QString GlassContainer::backdropKey() const
{
    const AppPalette &pal = PaletteContextExt::palette(this);
    const QPoint at = mapTo(window(), cardRect().topLeft().toPoint());
    return QStringLiteral("%1,%2,%3x%4,%5,%6,%7")
        .arg(at.x())
        .arg(at.y())
        .arg(width())
        .arg(height())
        .arg(pal.isDark())
        .arg(glassLook(pal, _level).fill.rgba())
        .arg(devicePixelRatioF());
}

void GlassContainer::dropBackdrop()
{
    _backdropKey.clear();
    _backdrop = QImage();
    // A picture still being blurred is of the look that went.
    ++_backdropRequest;
    _blurringKey.clear();
}

void GlassContainer::scheduleBackdrop()
{
    // The picture of this place is being blurred already.
    if (_backdropTimer->isActive() || (!_blurringKey.isEmpty() && _blurringKey == backdropKey()))
        return;
    _backdropTimer->start(_backdrop.isNull() ? 0 : kBackdropSettleMs);
}

void GlassContainer::captureBackdrop()
{
    if (!blurs() || !isVisible())
        return;
    const QRectF card = cardRect();
    if (card.isEmpty())
        return;
    const double dpr = devicePixelRatioF();
    QImage image((card.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // What lies behind the card: every ancestor's own painting (not its other children),
        // outermost first.
        QList<QWidget *> chain;
        for (QWidget *w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
            chain.prepend(w);
        for (QWidget *ancestor : chain) {
            const QRect source(mapTo(ancestor, card.topLeft().toPoint()), card.size().toSize());
            ancestor->render(&p, QPoint(0, 0), QRegion(source), QWidget::DrawWindowBackground);
        }
        p.setRenderHint(QPainter::Antialiasing);
        paintDecoration(
            p, QRectF(QPointF(0, 0), card.size()), _radius, glassLook(PaletteContextExt::palette(this), _level));
    }
    // What lies behind is taken here; the blur of a large card takes hundreds of milliseconds and is
    // made on a worker, while the card keeps its plain decoration (or its last picture).
    const auto matrix = saturateMatrix(PaletteContextExt::palette(this).saturation);
    const double sigma = kBlurSigma * dpr;
    const quint64 request = ++_backdropRequest;
    const QString key = backdropKey();
    _blurringKey = key;
    std::shared_ptr<GlassBackdropDelivery> delivery = _delivery;
    GlassContainer *self = this;
    QThreadPool::globalInstance()->start(
        [image = std::move(image), matrix, sigma, dpr, delivery, self, request, key]() mutable {
            shadowpaint::applyColorMatrix(image, matrix);
            shadowpaint::gaussianBlur(image, sigma);
            image.setDevicePixelRatio(dpr);
            QMutexLocker lock(&delivery->mutex);
            // The receiver goes with the card, and a call posted to it goes with the receiver.
            if (delivery->receiver) {
                QMetaObject::invokeMethod(
                    delivery->receiver,
                    [self, image = std::move(image), request, key]() mutable {
                        self->takeBackdrop(std::move(image), request, key);
                    },
                    Qt::QueuedConnection);
            }
        });
}

void GlassContainer::takeBackdrop(QImage image, quint64 request, QString key)
{
    if (request != _backdropRequest || !blurs())
        return;
    _blurringKey.clear();
    _backdrop = std::move(image);
    _backdropKey = std::move(key);
    update();
}

void GlassContainer::setBacked(bool backed)
{
    if (_backed == backed)
        return;
    _backed = backed;
    update();
}

void GlassContainer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(_opacity);
    const QRectF card = cardRect();
    const AppPalette &palette = PaletteContextExt::palette(this);
    const GlassLook look = glassLook(palette, _level);
    if (_backed)
        p.fillPath(roundedPath(card, _radius), palette.surface);
    if (blurs()) {
        if (_backdropKey != backdropKey())
            scheduleBackdrop();
        if (!_backdrop.isNull() && _backdrop.size() == (card.size() * devicePixelRatioF()).toSize()) {
            p.save();
            p.setClipPath(roundedPath(card, _radius));
            p.drawImage(card.topLeft(), _backdrop);
            p.restore();
            return;
        }
    }
    paintDecoration(p, card, _radius, look);
}

void GlassContainer::mousePressEvent(QMouseEvent *event)
{
    if (!_onTap || event->button() != Qt::LeftButton || !cardRect().contains(event->position())) {
        event->ignore();
        return;
    }
    _pressed = true;
    _ripplePoint = event->position();
    _ripple->stop();
    _ripple->start();
    event->accept();
}

void GlassContainer::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_pressed) {
        event->ignore();
        return;
    }
    _pressed = false;
    _overlay->update();
    event->accept();
    if (event->button() == Qt::LeftButton && cardRect().contains(event->position()) && _onTap) {
        const auto onTap = _onTap;
        onTap();
    }
}
