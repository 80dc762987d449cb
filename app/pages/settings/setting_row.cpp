/*
 * Paints one settings row by hand (icon tile, title, value, chevron) and turns a left press and
 * release into a tap. The options are stored at construction and read at every paint. The mouse
 * handlers record _pressed and _ripplePoint and stop or start _ripple, whose ticks ask for
 * repaints; paintEvent derives the highlight from those three. Whether onTap is set decides if the
 * row reacts to the mouse.
 */
#include "pages/settings/setting_row.h"

#include "design_system/accessibility.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {

// PkgTile repeats these two numbers as its left margin and spacing, which keeps its icons and text
// in line with these rows; change them together.
constexpr int kPaddingX = 14;
constexpr int kGap = 12;
constexpr int kRippleMs = 380;
constexpr double kIconSize = 16;
constexpr double kChevronSize = 18;

const TextStyleSpec kTitleStyle {14, 600};

TextStyleSpec valueStyle()
{
    return {12, 400};
}

} // namespace

// A row without onTap is presented as a list item, with no hand cursor; one with it is announced
// as a button. An empty key leaves the object name unset.
SettingRow::SettingRow(SettingRowOptions options, QWidget *parent)
    : QWidget(parent)
    , _o(std::move(options))
    , _ripple(new QVariantAnimation(this))
{
    if (!_o.key.isEmpty())
        setObjectName(_o.key);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (_o.onTap)
        setCursor(Qt::PointingHandCursor);
    a11y::setRole(this, _o.onTap ? A11yRole::button : A11yRole::listItem);
    a11y::setName(this, _o.title);
    a11y::setDescription(this, _o.value);
    _ripple->setStartValue(0.0);
    _ripple->setEndValue(1.0);
    _ripple->setDuration(kRippleMs);
    _ripple->setEasingCurve(QEasingCurve::OutCubic);
    connect(_ripple, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // finished arrives when the animation is no longer running, so this last repaint draws the row
    // without a ripple.
    connect(_ripple, &QVariantAnimation::finished, this, [this] { update(); });
}

QSize SettingRow::sizeHint() const
{
    return {320, kHeight};
}

QSize SettingRow::minimumSizeHint() const
{
    return {kPaddingX * 2 + kTileSize + kGap, kHeight};
}

void SettingRow::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);

    const bool rippling = _ripple->state() == QAbstractAnimation::Running || _pressed;
    if (rippling) {
        // While the button is held the animation is stopped, so v is 1 and the whole row is tinted
        // at 0.08. After release v runs from 0 to 1: the circle grows from the press point as it
        // fades, so at v = 0.25 the opacity is 0.08 * 0.75 = 0.06.
        const double v = _pressed && _ripple->state() != QAbstractAnimation::Running ? 1.0
                                                                                     : _ripple->currentValue().toDouble();
        // The row's diagonal is the longest distance inside it, so a full circle covers the row
        // from any press point.
        const double reach = std::hypot(double(width()), double(height()));
        p.save();
        p.setClipRect(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette.textPrimary, 0.08 * (_pressed ? 1.0 : 1.0 - v)));
        p.drawEllipse(_ripplePoint, reach * v, reach * v);
        p.restore();
    }

    const QRectF tile(kPaddingX, (kHeight - kTileSize) / 2.0, kTileSize, kTileSize);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(_o.color, 0.14));
    p.drawRoundedRect(tile, 8, 8);
    MaterialIcons::paint(p, _o.icon, tile, kIconSize, _o.color);

    const double chevronLeft = width() - kPaddingX - kChevronSize;
    MaterialIcons::paint(
        p, QStringLiteral("chevron_right"), QRectF(chevronLeft, 0, kChevronSize, kHeight), kChevronSize,
        palette.textTertiary);

    const double textLeft = tile.right() + kGap;
    const double valueRight = chevronLeft - 4;
    // Qt 6.4 sets no OpenType features, so the figures are the font's own (tabular in the
    // system's UI faces).
    const QFont valueFont = valueStyle().font();
    const QFontMetricsF valueMetrics(valueFont);
    const QFont titleFont = kTitleStyle.font();
    const QFontMetricsF titleMetrics(titleFont);

    // At the minimum width this difference is 4 - 26 = -22 with the tile's width cancelled out,
    // hence the clamp to 0.
    const double room = std::max(0.0, valueRight - textLeft);
    // The title keeps what it needs first; the value takes what is left.
    const double titleWidth = std::min(titleMetrics.horizontalAdvance(_o.title), room);
    // With 200 px of room, an 80 px title leaves 200 - 80 - 12 = 108 for the value; a 250 px title
    // is elided to 200 and leaves the value 0.
    const double valueRoom = std::max(0.0, room - titleWidth - kGap);
    const QString shownValue = valueMetrics.elidedText(_o.value, Qt::ElideRight, valueRoom);
    const QString shownTitle = titleMetrics.elidedText(_o.title, Qt::ElideRight, room);

    p.setFont(titleFont);
    p.setPen(palette.textPrimary);
    p.drawText(QRectF(textLeft, 0, room, kHeight), Qt::AlignLeft | Qt::AlignVCenter, shownTitle);
    p.setFont(valueFont);
    p.setPen(palette.textTertiary);
    p.drawText(QRectF(textLeft, 0, valueRight - textLeft, kHeight), Qt::AlignRight | Qt::AlignVCenter, shownValue);

    if (!_o.isLast) {
        // Undoes the 0.5 of a disabled row, so the hairline matches those of its neighbours;
        // without antialiasing it stays a sharp single pixel.
        p.setOpacity(1);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(0, height() - 1, width(), 1), palette.hairline);
    }
}

void SettingRow::mousePressEvent(QMouseEvent *event)
{
    // The base class ignores the event, which lets it travel on to the parent widget.
    if (!_o.onTap || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _pressed = true;
    _ripplePoint = event->position();
    // A ripple still fading from the previous tap would otherwise go on animating from the new
    // press point.
    _ripple->stop();
    update();
    event->accept();
}

void SettingRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_pressed || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _pressed = false;
    _ripple->start();
    event->accept();
    // A release outside the row fades the highlight but isn't a tap.
    if (rect().contains(event->position().toPoint()) && _o.onTap) {
        // The handler may rebuild the card this row sits in: a copy outlives the row.
        const auto onTap = _o.onTap;
        // Must stay the last step: the row may already be gone when the handler returns, so no
        // member may be touched after it.
        onTap();
    }
}

void SettingRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Enabling or disabling the row in the middle of a press cancels the tap, because the
        // release then finds _pressed false.
        _pressed = false;
        update();
    }
    QWidget::changeEvent(event);
}
