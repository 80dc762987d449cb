#include "pages/widgets/calendar/calendar_card_parts.h"

#include "core/utils/date_util.h"
#include "design_system/accessibility.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"

#include "platform/async/clock.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

CpStyle CpStyle::of(const AppPalette &palette)
{
    CpStyle s;
    if (!palette.isDark()) {
        s.accent = argb(0xFFB23328);
        s.accentDeep = argb(0xFF8C211B);
        s.cancelFill = argb(0xFFF6F1F0);
        s.cancelText = argb(0xFF6B6472);
        s.arrowFill = argb(0xFFF6EDEC);
        s.todayRing = withOpacity(argb(0xFFB23328), 0.38);
        s.toggleFill = argb(0xFFF6EDEC);
        s.toggleBorder = withOpacity(argb(0xFFB23328), 0.35);
        s.wheelFill = argb(0xFFF7F3F4);
    } else {
        s.accent = argb(0xFFE05A4C);
        s.accentDeep = argb(0xFFB23328);
        s.cancelFill = palette.glass2Fill;
        s.cancelText = palette.textSecondary;
        s.arrowFill = palette.glass2Fill;
        s.todayRing = withOpacity(argb(0xFFE05A4C), 0.55);
        s.toggleFill = palette.glass2Fill;
        s.toggleBorder = withOpacity(argb(0xFFE05A4C), 0.40);
        s.wheelFill = palette.glass2Fill;
    }
    s.timeDivider = palette.hairline;
    return s;
}

double cpCardScale(double d)
{
    return std::max(0.55, 1.0 - 0.13 * d);
}

double cpCardOpacity(double d)
{
    return std::max(0.0, 1.0 - 0.04 * d * d);
}

int cpMinuteIndexOf(int minute)
{
    return std::clamp(int(std::lround(minute / 5.0)), 0, 11);
}

int cpMonthLead(int year, int month)
{
    return QDate(year, month, 1).dayOfWeek() % 7;
}

QEasingCurve cpCubic(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

// ---- cross-fading text -------------------------------------------------------------------------------

CpFadeText::CpFadeText(double size, int weight, std::function<QColor(const AppPalette &)> colour, int durationMs,
    Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent)
    , _font(TextStyleSpec {size, weight}.font())
    , _colour(std::move(colour))
    , _alignment(alignment)
    , _fade(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    _fade->setDuration(durationMs);
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _t = v.toDouble();
        update();
    });
}

void CpFadeText::setText(const QString &text)
{
    if (text == _text)
        return;
    _old = _text;
    _text = text;
    setAccessibleName(text);
    _fade->stop();
    _t = _old.isEmpty() ? 1.0 : 0.0;
    if (!_old.isEmpty())
        _fade->start();
    updateGeometry();
    update();
}

QSize CpFadeText::sizeHint() const
{
    const QFontMetrics m(_font);
    return QSize(std::max(m.horizontalAdvance(_text), m.horizontalAdvance(_old)) + 4, m.height() + 2);
}

void CpFadeText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(_font);
    p.setPen(_colour(PaletteContextExt::palette(this)));
    if (_t < 1 && !_old.isEmpty()) {
        p.setOpacity(1 - _t);
        p.drawText(rect(), int(_alignment), _old);
    }
    p.setOpacity(_t);
    p.drawText(rect(), int(_alignment), _text);
}

// ---- press button --------------------------------------------------------------------------------

CpPressButton::CpPressButton(double pressScale, Painter paint, QWidget *parent)
    : QWidget(parent)
    , _pressScale(pressScale)
    , _paint(std::move(paint))
    , _anim(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    _anim->setDuration(140);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _scale = v.toDouble();
        update();
    });
}

void CpPressButton::setPainter(Painter paint)
{
    _paint = std::move(paint);
    update();
}

void CpPressButton::setPressed(bool pressed)
{
    if (_pressed == pressed)
        return;
    _pressed = pressed;
    _anim->stop();
    _anim->setStartValue(_scale);
    _anim->setEndValue(pressed ? _pressScale : 1.0);
    _anim->start();
}

void CpPressButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    p.translate(box.center());
    p.scale(_scale, _scale);
    p.translate(-box.center());
    if (_paint)
        _paint(p, box);
}

void CpPressButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        setPressed(true);
    event->accept();
}

void CpPressButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = _pressed;
    setPressed(false);
    event->accept();
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

void CpPressButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && _onTap) {
        _onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- month grid ----------------------------------------------------------------------------------

namespace {

class CpDayCell : public QWidget
{
public:
    CpDayCell(int day, bool today, std::function<void(int)> onPick, QWidget *parent)
        : QWidget(parent)
        , _day(day)
        , _today(today)
        , _onPick(std::move(onPick))
        , _grow(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("ccp-day-") + QString::number(day));
        setAccessibleName(QString::number(day) + QStringLiteral("日"));
        a11y::setRole(this, A11yRole::cell);
        a11y::setSelected(this, false);
        setCursor(Qt::PointingHandCursor);
        _grow->setDuration(340);
        _grow->setStartValue(0.4);
        _grow->setEndValue(1.0);
        _grow->setEasingCurve(cpCubic(0.3, 1.5, 0.4, 1.0));
        connect(_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _value = v.toDouble();
            update();
        });
    }

    void setSelected(bool selected)
    {
        if (selected == _selected)
            return;
        _selected = selected;
        a11y::setSelected(this, selected);
        if (selected) {
            _value = 0.4;
            _grow->start();
        }
        update();
    }
    bool selected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        const CpStyle style = CpStyle::of(palette);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        if (_pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(style.accent, 0.10));
            p.drawEllipse(c, 21, 21);
        }
        if (_selected) {
            p.save();
            p.setOpacity(std::clamp(0.6 * _value + 0.4, 0.0, 1.0));
            p.translate(c);
            p.scale(_value, _value);
            const QRectF disc(-19, -19, 38, 38);
            QLinearGradient g(disc.topLeft(), disc.bottomRight());
            g.setColorAt(0, style.accent);
            g.setColorAt(1, style.accentDeep);
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawEllipse(disc);
            p.restore();
        } else if (_today) {
            p.setPen(QPen(style.todayRing, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, 38.5 / 2 - 0.75, 38.5 / 2 - 0.75);
        }
        QColor colour = palette.textSecondary;
        int weight = 500;
        if (_selected) {
            colour = Qt::white;
            weight = 700;
        } else if (_today) {
            colour = style.accent;
            weight = 800;
        }
        p.setPen(colour);
        p.setFont(TextStyleSpec {14.5, weight}.font());
        p.drawText(rect(), Qt::AlignCenter, QString::number(_day));
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        _pressed = true;
        update();
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        const bool was = _pressed;
        _pressed = false;
        update();
        e->accept();
        const QPointF d = e->position() - QRectF(rect()).center();
        if (was && std::hypot(d.x(), d.y()) <= 21.5 && _onPick)
            _onPick(_day);
    }

private:
    int _day;
    bool _today;
    bool _selected = false;
    bool _pressed = false;
    double _value = 1;
    std::function<void(int)> _onPick;
    QVariantAnimation *_grow;
};

} // namespace

CpMonthGrid::CpMonthGrid(int viewMonth, int year, QDate today, std::function<void(int)> onPick, QWidget *parent)
    : QWidget(parent)
    , _viewMonth(viewMonth)
    , _year(year)
{
    setObjectName(QStringLiteral("ccp-grid-") + QString::number(viewMonth));
    setAttribute(Qt::WA_TranslucentBackground);
    const int month = viewMonth + 1;
    const int lead = cpMonthLead(year, month);
    const int n = QDate(year, month, 1).daysInMonth();
    for (int i = 0; i < 42; ++i) {
        const int day = i - lead + 1;
        if (day < 1 || day > n) {
            _cells.append(nullptr);
            continue;
        }
        const bool isToday = today == QDate(year, month, day);
        _cells.append(new CpDayCell(day, isToday, onPick, this));
    }
    setFixedHeight(6 * 42 + 5 * 2);
}

void CpMonthGrid::setSelection(int selMonth, int selDay)
{
    for (QWidget *w : std::as_const(_cells)) {
        if (auto *cell = static_cast<CpDayCell *>(w))
            cell->setSelected(
                selMonth == _viewMonth && cell->objectName() == QStringLiteral("ccp-day-") + QString::number(selDay));
    }
}

void CpMonthGrid::resizeEvent(QResizeEvent *)
{
    layoutCells();
}

void CpMonthGrid::layoutCells()
{
    const double cw = width() / 7.0;
    for (int i = 0; i < _cells.size(); ++i) {
        if (!_cells[i])
            continue;
        const int row = i / 7;
        const int col = i % 7;
        _cells[i]->setGeometry(
            int(std::round(col * cw)), row * 44, int(std::round((col + 1) * cw)) - int(std::round(col * cw)), 42);
    }
}

// ---- wheel controller ----------------------------------------------------------------------------

CpWheelController::CpWheelController(int count, double initialPage, QObject *parent)
    : QObject(parent)
    , _count(count)
    , _page(std::clamp(initialPage, 0.0, double(count - 1)))
    , _anim(new QVariantAnimation(this))
{
    _anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _page = v.toDouble();
        Q_EMIT pageChanged(_page);
    });
    connect(_anim, &QVariantAnimation::finished, this, [this] { Q_EMIT settled(); });
}

void CpWheelController::jumpTo(double page)
{
    _anim->stop();
    _page = std::clamp(page, 0.0, double(_count - 1));
    Q_EMIT pageChanged(_page);
}

void CpWheelController::animateTo(int page, int ms)
{
    _anim->stop();
    page = std::clamp(page, 0, _count - 1);
    if (std::abs(_page - page) < 1e-9) {
        _page = page;
        Q_EMIT pageChanged(_page);
        Q_EMIT settled();
        return;
    }
    _anim->setDuration(ms);
    _anim->setStartValue(_page);
    _anim->setEndValue(double(page));
    _anim->start();
}

bool CpWheelController::isMoving() const
{
    return _anim->state() == QAbstractAnimation::Running;
}

void CpWheelController::stop()
{
    _anim->stop();
}

// ---- wheel -----------------------------------------------------------------------------------------

namespace {

// One coloured card; it reads the wheel's position on every move, so only the cards repaint.
class CpCard : public QWidget
{
public:
    CpCard(int index, QString text, int hue, QString key, QWidget *parent)
        : QWidget(parent)
        , _index(index)
        , _text(std::move(text))
        , _hue(hue)
    {
        setObjectName(key);
        setAccessibleName(_text);
        setFixedSize(64, 80);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    int index() const { return _index; }
    void setDistance(double d)
    {
        _d = d;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const double scale = cpCardScale(_d);
        const double opacity = cpCardOpacity(_d);
        if (opacity <= 0)
            return;
        const bool selected = _d < 0.5;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (auto *row = qobject_cast<const CpCardRow *>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
            p.setOpacity(opacity * row->reveal());
        else
            p.setOpacity(opacity);
        const QRectF box = QRectF(rect());
        p.translate(box.center());
        p.scale(scale, scale);
        p.translate(-box.center());
        const QRectF card = box.adjusted(2, 4, -2, -6);
        // A compact stand-in for the card's soft shadow: a few blurred offsets of its shape.
        const QColor shadow
            = selected ? withOpacity(QColor::fromHslF(_hue / 360.0, 0.75, 0.48), 0.5) : QColor(0, 0, 0, 31);
        for (int i = 3; i >= 1; --i) {
            QColor c = shadow;
            c.setAlphaF(shadow.alphaF() / (i + 1.5));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(
                card.translated(0, selected ? 3.0 + i : 1.0 + i * 0.6).adjusted(-i, -i + 1, i, i), 18, 18);
        }
        QLinearGradient g(card.topLeft(), card.bottomRight());
        g.setColorAt(0, QColor::fromHslF(_hue / 360.0, 0.88, 0.62));
        g.setColorAt(1, QColor::fromHslF(((_hue + 42) % 360) / 360.0, 0.82, 0.52));
        p.setBrush(g);
        p.setPen(QPen(QColor(255, 255, 255, 89), 1));
        p.drawRoundedRect(card, 18, 18);
        QFont f = TextStyleSpec {23, 800, 1}.font();
        p.setFont(f);
        p.setPen(QColor(0, 0, 0, 56));
        p.drawText(card.translated(0, 2), Qt::AlignCenter, _text);
        p.setPen(Qt::white);
        p.drawText(card, Qt::AlignCenter, _text);
    }

private:
    int _index;
    QString _text;
    int _hue;
    double _d = 0;
};

} // namespace

// The draggable body of a wheel: background, cards, and the two edge fades on top.
class CpWheelView : public QWidget
{
public:
    explicit CpWheelView(CpCardRow *row)
        : QWidget(row)
        , _row(row)
    {
        setFixedHeight(96);
        setAttribute(Qt::WA_TranslucentBackground);
        _fades = new Fades(this);
        _fades->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void raiseFades()
    {
        _fades->raise();
        _fades->setGeometry(rect());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(_row->reveal());
        p.setPen(Qt::NoPen);
        p.setBrush(CpStyle::of(PaletteContextExt::palette(this)).wheelFill);
        p.drawRoundedRect(QRectF(rect()), 20, 20);
    }
    void resizeEvent(QResizeEvent *) override
    {
        raiseFades();
        _row->placeCards();
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton || !_row->_controller)
            return;
        _row->_controller->stop();
        _down = true;
        _moved = false;
        _pressX = e->position().x();
        _pressPage = _row->_controller->page();
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!_down || !_row->_controller)
            return;
        const double dx = e->position().x() - _pressX;
        if (std::abs(dx) > 4)
            _moved = true;
        if (_moved)
            _row->_controller->jumpTo(_pressPage - dx / CpCardRow::kSlot);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (!_down || !_row->_controller)
            return;
        _down = false;
        CpWheelController *c = _row->_controller;
        if (!_moved) {
            // A tap: the card in the slot under the pointer.
            const int index = int(std::floor(c->page() + e->position().x() / CpCardRow::kSlot));
            if (index >= 0 && index < c->count())
                c->animateTo(index, 300);
            return;
        }
        c->animateTo(int(std::lround(c->page())), 220);
    }
    void wheelEvent(QWheelEvent *e) override
    {
        CpWheelController *c = _row->_controller;
        if (!c)
            return;
        double px = e->pixelDelta().x();
        if (px == 0)
            px = e->pixelDelta().y();
        if (px == 0) {
            const QPoint a = e->angleDelta();
            px = (a.x() != 0 ? a.x() : a.y()) / 120.0 * CpCardRow::kSlot;
        }
        c->jumpTo(c->page() - px / CpCardRow::kSlot);
        e->accept();
        QPointer<CpWheelView> self(this);
        _idle = async::Clock::current().schedule(160, this, [self] {
            if (self && self->_row->_controller)
                self->_row->_controller->animateTo(int(std::lround(self->_row->_controller->page())), 220);
        });
    }

private:
    class Fades : public QWidget
    {
    public:
        explicit Fades(QWidget *parent)
            : QWidget(parent)
        {
            setAttribute(Qt::WA_TranslucentBackground);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            const QColor fill = CpStyle::of(PaletteContextExt::palette(this)).wheelFill;
            QColor clear = fill;
            clear.setAlpha(0);
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), 20, 20);
            p.setClipPath(clip);
            QLinearGradient left(0, 0, 44, 0);
            left.setColorAt(0, fill);
            left.setColorAt(1, clear);
            p.fillRect(QRectF(0, 0, 44, height()), left);
            QLinearGradient right(width() - 44, 0, width(), 0);
            right.setColorAt(0, clear);
            right.setColorAt(1, fill);
            p.fillRect(QRectF(width() - 44, 0, 44, height()), right);
        }
    };

    CpCardRow *_row;
    Fades *_fades;
    bool _down = false;
    bool _moved = false;
    double _pressX = 0;
    double _pressPage = 0;
    async::Subscription _idle;
};

CpCardRow::CpCardRow(Spec spec, std::function<void(int)> onChanged, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
    , _onChanged(std::move(onChanged))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(4, 0, 4, 0);
    auto *label = new AppText(_spec.label, {13, 700}, paletteRole(&AppPalette::textPrimary));
    head->addWidget(label);
    head->addStretch(1);
    _value = new CpFadeText(
        12, 700, [](const AppPalette &p) { return CpStyle::of(p).accent; }, 150, Qt::AlignRight | Qt::AlignVCenter);
    head->addWidget(_value);
    column->addLayout(head);
    _wheel = new CpWheelView(this);
    _wheel->setObjectName(QStringLiteral("ccp-wheel-") + _spec.label);
    _wheel->setAccessibleName(_spec.label);
    column->addWidget(_wheel);
    for (int i = 0; i < _spec.count; ++i) {
        const QString text = _spec.labelOf ? _spec.labelOf(i) : p2(i);
        const int hue = (_spec.hueStart + _spec.hueStep * i) % 360;
        auto *card = new CpCard(
            i, text, hue, QStringLiteral("ccp-card-") + _spec.label + QLatin1Char('-') + QString::number(i), _wheel);
        _cards.append(card);
    }
    _wheel->raiseFades();
}

void CpCardRow::setController(CpWheelController *controller)
{
    if (_controller)
        disconnect(_controller, nullptr, this, nullptr);
    _controller = controller;
    if (controller) {
        connect(controller, &CpWheelController::pageChanged, this, [this](double page) {
            placeCards();
            reportPage(page);
        });
        // The scroll has ended: report the nearer card once more, after this frame, while shown.
        connect(controller, &CpWheelController::settled, this, [this] {
            QPointer<CpCardRow> self(this);
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self && self->_controller)
                        self->reportPage(self->_controller->page());
                },
                Qt::QueuedConnection);
        });
    }
    placeCards();
}

void CpCardRow::setValueIndex(int index)
{
    index = std::clamp(index, 0, _spec.count - 1);
    _reported = index;
    _value->setText(_spec.labelOf ? _spec.labelOf(index) : p2(index));
    _value->setObjectName(QStringLiteral("v") + QString::number(index));
}

void CpCardRow::setReveal(double opacity)
{
    _reveal = std::clamp(opacity, 0.0, 1.0);
    if (_reveal >= 1.0) {
        setGraphicsEffect(nullptr);
    } else {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(_reveal);
    }
}

void CpCardRow::resizeEvent(QResizeEvent *)
{
    placeCards();
}

void CpCardRow::placeCards()
{
    const double page = _controller ? _controller->page() : _reported;
    for (QWidget *w : std::as_const(_cards)) {
        auto *card = static_cast<CpCard *>(w);
        const double slot = (card->index() - page) * kSlot;
        card->move(int(std::round(slot + (kSlot - 64) / 2.0)), 8);
        card->setDistance(std::abs(card->index() - page));
        card->setVisible(slot > -kSlot && slot < _wheel->width() + kSlot);
    }
}

void CpCardRow::reportPage(double page)
{
    const int index = std::clamp(int(std::lround(page)), 0, _spec.count - 1);
    if (index == _reported)
        return;
    if (_onChanged)
        _onChanged(index);
}
