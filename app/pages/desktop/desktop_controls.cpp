/*
 * Paints round icon buttons and a two-part chip by hand. VBtn draws a named icon or, when one is
 * set, a glyph function, and panelBoxGlyph() supplies such a function for a frame with two
 * dividers. The setters of VBtn store a value and ask for a repaint, and paintEvent() works out
 * the look from those fields and the current palette. ActiveDesktopChip paints only the pill
 * behind two small buttons, whose clicks run the callbacks it was given.
 */
#include "pages/desktop/desktop_controls.h"

#include "design_system/app_palette.h"
#include "design_system/components/app_text.h"
#include "design_system/components/box_shadow_painter.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

void paintPanelBoxGlyph(QPainter &p, const QRectF &box, const QColor &colour, bool leftCollapsed, bool rightCollapsed)
{
    p.save();
    // The glyph is drawn in a space of 20 by 16 whose middle is (10, 8), moved onto the middle of
    // the box. In a box of 34 by 34 its origin lands at (7, 9). It is not scaled, so a larger box
    // just leaves more room around it.
    p.translate(box.center() - QPointF(10, 8));
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    QPen frame(colour, 1.7);
    p.setPen(frame);
    p.drawRoundedRect(QRectF(QPointF(0.9, 0.9), QPointF(19.1, 15.1)), 3.4, 3.4);
    auto divider = [&](double x, bool collapsed) {
        QColor c = colour;
        // Scales the colour's own alpha instead of replacing it: an opaque colour gives 0.28 or
        // 0.9, a half transparent one 0.14 or 0.45. A collapsed side is thus both fainter and,
        // below, drawn shorter.
        c.setAlphaF(colour.alphaF() * (collapsed ? 0.28 : 0.9));
        QPen pen(c, 1.5, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        if (collapsed)
            p.drawLine(QPointF(x, 5.6), QPointF(x, 10.4));
        else
            p.drawLine(QPointF(x, 3), QPointF(x, 13));
    };
    // The two positions lie 2.8 either side of the middle at 10, so the glyph is symmetrical when
    // both sides are in the same state.
    divider(7.2, leftCollapsed);
    divider(12.8, rightCollapsed);
    p.restore();
}

// The two flags are copied into the function, so a glyph keeps the state it was made with. After a
// panel opens or closes the button needs a new one through setGlyph().
VBtn::Glyph panelBoxGlyph(bool leftCollapsed, bool rightCollapsed)
{
    return [leftCollapsed, rightCollapsed](QPainter &p, const QRectF &box, const QColor &colour) {
        paintPanelBoxGlyph(p, box, colour, leftCollapsed, rightCollapsed);
    };
}

VBtn::VBtn(QString icon, QString accessibleText, QWidget *parent)
    : QAbstractButton(parent)
    , _icon(std::move(icon))
{
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
    // A click does not take the keyboard focus away from where the user was working.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(accessibleText);
    setToolTip(accessibleText);
    // Hands over a function, not a finished shape, so the palette is read whenever the shadow's
    // shape is asked for. The radius of 17 is half of the fixed size of 34 and gives a round
    // shadow.
    ShadowCaster::attach(this, [this] {
        ShadowCaster::Shape shape;
        shape.radius = 17;
        const AppPalette &palette = PaletteContextExt::palette(this);
        shape.shadow = BoxShadow {withOpacity(palette.shadow1.color, palette.shadow1.color.alphaF() * 0.8), {0, 2}, 8};
        return shape;
    });
}

void VBtn::setIcon(const QString &icon)
{
    _icon = icon;
    update();
}

// A glyph takes precedence over the icon in paintEvent(); an empty function brings the icon back.
void VBtn::setGlyph(Glyph glyph)
{
    _glyph = std::move(glyph);
    update();
}

// Affects the colours only. Clicking does not change it, so the owner has to call this when its
// state changes.
void VBtn::setActive(bool active)
{
    if (_active == active)
        return;
    _active = active;
    update();
}

QColor VBtn::iconColor() const
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    return _active ? palette.primary : palette.textSecondary;
}

void VBtn::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (_active) {
        p.setPen(QPen(withOpacity(palette.primary, 0.35), 1));
        p.setBrush(withOpacity(palette.primary, palette.isDark() ? 0.22 : 0.12));
    } else {
        p.setPen(QPen(withOpacity(QColor(Qt::white), palette.isDark() ? 0.14 : 0.9), 1));
        p.setBrush(palette.surface);
    }
    p.drawEllipse(circle);
    // A thin wash over the finished circle, so it works on both the active and the plain fill.
    // Pressing gives 0.08 even while hovering, hovering alone 0.04.
    if (_hover || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette.textPrimary, isDown() ? 0.08 : 0.04));
        p.drawEllipse(circle);
    }
    const QColor colour = iconColor();
    if (_glyph)
        _glyph(p, QRectF(rect()), colour);
    else
        MaterialIcons::paint(p, _icon, QRectF(rect()), 18, colour);
}

void VBtn::enterEvent(QEnterEvent *event)
{
    _hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void VBtn::leaveEvent(QEvent *event)
{
    _hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

namespace {

// A plain painted tap target of the chip: its label or its cross.
class ChipPart : public QAbstractButton
{
public:
    ChipPart(QString text, QString icon, QColor colour)
        : _text(std::move(text))
        , _icon(std::move(icon))
        , _colour(std::move(colour))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        // An empty icon marks the label part; otherwise this is the cross, which is announced as
        // "清除" followed by the label. paintEvent() tells the two apart by the same test.
        setAccessibleName(_icon.isEmpty() ? _text : QStringLiteral("清除") + _text);
        if (_icon.isEmpty()) {
            // Measured with the font that paintEvent() uses; the two must change together or the
            // text is cut off. The width is rounded up with 2 px to spare: 40.3 becomes 43.
            const QFontMetricsF m(TextStyleSpec {11.5, 700}.font());
            setFixedSize(int(std::ceil(m.horizontalAdvance(_text))) + 2, 24);
        } else {
            setFixedSize(18, 24);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!_icon.isEmpty()) {
            MaterialIcons::paint(p, _icon, QRectF(rect()), 13, _colour);
            return;
        }
        p.setPen(_colour);
        p.setFont(TextStyleSpec {11.5, 700}.font());
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, _text);
    }

private:
    QString _text;
    QString _icon;
    QColor _colour;
};

} // namespace

ActiveDesktopChip::ActiveDesktopChip(QString key, QString clearKey, QString label, Colours colours,
    std::function<void()> onTap, std::function<void()> onClear, QWidget *parent)
    : QWidget(parent)
    , _label(std::move(label))
    , _colours(std::move(colours))
{
    setObjectName(key);
    setAccessibleName(_label);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 1, 6, 1);
    row->setSpacing(2);
    // The parts read _label, because the label parameter has already been moved from. Each gets
    // its own copy of the foreground colour.
    auto *text = new ChipPart(_label, QString(), _colours.foreground);
    text->setObjectName(key + QStringLiteral("-label"));
    // The callback is moved into the handler and lives as long as the connection. An empty one is
    // allowed and makes the tap do nothing.
    connect(text, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    row->addWidget(text);
    auto *cross = new ChipPart(_label, QStringLiteral("close"), _colours.foreground);
    cross->setObjectName(clearKey);
    connect(cross, &QAbstractButton::clicked, this, [onClear = std::move(onClear)] {
        if (onClear)
            onClear();
    });
    row->addWidget(cross);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ActiveDesktopChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_colours.border, 1));
    p.setBrush(_colours.fill);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The parts are 24 high and the margins add 2, so the chip is 26, or 25 after the inset, and
    // the radius of 12.5 rounds its ends fully. The label and the cross are child widgets and
    // paint on top of this.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}
