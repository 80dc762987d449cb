/*
 * Paints an option row and a pill button by hand and turns mouse events into taps: a press with
 * the left button is remembered, and a release inside the widget runs the callback. The row also
 * answers to the keyboard, while the button drops taps as long as it is busy. The pair only
 * arranges two buttons given to it and passes the busy state on to both, so they switch together.
 */
#include "design_system/components/share_buttons.h"

#include "design_system/app_fonts.h"
#include "design_system/app_palette.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

void paintSpinner(QPainter &p, QPointF centre, const QColor &colour)
{
    // A still three-quarter ring: the dialogs are busy for well under a second.
    QPen pen(colour, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree and a negative span runs clockwise: the arc goes from
    // twelve o'clock round to nine. The box of 13 plus the pen of 2 makes the ring 15 across.
    p.drawArc(QRectF(centre.x() - 6.5, centre.y() - 6.5, 13, 13), 90 * 16, -270 * 16);
}

} // namespace

ShareOptionRow::ShareOptionRow(
    QString icon, QString title, QString subtitle, std::function<void()> onTap, QString badge, QWidget *parent)
    : QWidget(parent)
    , _icon(std::move(icon))
    , _title(std::move(title))
    , _subtitle(std::move(subtitle))
    , _badge(std::move(badge))
    , _onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    // The row is reached with the Tab key, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(_title + (_badge.isEmpty() ? QString() : QStringLiteral(" ") + _badge));
    setAccessibleDescription(_subtitle);
    setMinimumHeight(64);
}

QSize ShareOptionRow::sizeHint() const
{
    return {320, 64};
}

void ShareOptionRow::paintEvent(QPaintEvent *)
{
    const AppPalette &pal = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const QRectF tile(0, (r.height() - 38) / 2, 38, 38);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(pal.primary, 0.13));
    p.drawRoundedRect(tile, 11, 11);
    MaterialIcons::paint(p, _icon, tile, 20, pal.primary);
    // Text starts after the 38 tile and a gap of 12, and stops 24 before the edge, where the
    // chevron goes. A row 320 wide has text from 50 to 296.
    const double left = 38 + 12;
    const double right = r.width() - 24;
    const QFont tf = appfonts::textFont(14.5, 800);
    const QFont sf = appfonts::textFont(12, 400);
    const QFont bf = appfonts::textFont(10, 700);
    // Title (22), a gap of 1 and subtitle (18) form a block about the middle: in a row 64 high the
    // title takes 12 to 34 and the subtitle 35 to 53.
    const double titleTop = r.height() / 2 - 20;
    // The 12 is the pill's padding, 6 on each side of the text.
    const double badgeWidth = _badge.isEmpty() ? 0 : QFontMetricsF(bf).horizontalAdvance(_badge) + 12;
    // The badge keeps its full width and the title gives way. With 246 of room and a badge text 20
    // wide, the pill is 32 and the title gets 246 - 38 = 208.
    const double titleRoom = std::max(0.0, right - left - (badgeWidth > 0 ? badgeWidth + 6 : 0));
    const QString title = QFontMetricsF(tf).elidedText(_title, Qt::ElideRight, titleRoom);
    // Measured after the cut, so that the badge follows the text as it is shown.
    const double titleWidth = QFontMetricsF(tf).horizontalAdvance(title);
    p.setFont(tf);
    p.setPen(pal.textPrimary);
    p.drawText(QRectF(left, titleTop, titleWidth + 2, 22), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (badgeWidth > 0) {
        const QRectF pill(left + titleWidth + 6, titleTop + 3, badgeWidth, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(pal.primary);
        p.drawRoundedRect(pill, 8, 8);
        p.setFont(bf);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, _badge);
    }
    p.setFont(sf);
    p.setPen(pal.textSecondary);
    p.drawText(QRectF(left, titleTop + 23, right - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(sf).elidedText(_subtitle, Qt::ElideRight, right - left));
    MaterialIcons::paint(p, QStringLiteral("chevron_right"), QRectF(right, 0, 24, r.height()), 20, pal.textTertiary);
}

void ShareOptionRow::mousePressEvent(QMouseEvent *event)
{
    // Assigned rather than only set, so a press of another button during a left press drops the
    // pending tap.
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ShareOptionRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Worked out before the flag is cleared, and the callback comes last, so the row's own state
    // is settled by the time it runs.
    const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (tap && _onTap)
        _onTap();
}

void ShareOptionRow::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) && _onTap) {
        _onTap();
        return;
    }
    // Other keys, and these two when there is no callback, go to the base class, which lets the
    // parent have them.
    QWidget::keyPressEvent(event);
}

ShareButton::ShareButton(Kind kind, QString label, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , _kind(kind)
    , _label(std::move(label))
    , _onTap(std::move(onTap))
{
    setFixedHeight(42);
    setMinimumWidth(60);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_label);
}

void ShareButton::setLabel(const QString &label)
{
    if (_label == label)
        return;
    _label = label;
    setAccessibleName(label);
    update();
}

void ShareButton::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    // The ring is only painted, so this description is how a screen reader learns of the busy
    // state; an empty one clears it.
    setAccessibleDescription(busy ? QStringLiteral("处理中") : QString());
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void ShareButton::paintEvent(QPaintEvent *)
{
    const AppPalette &pal = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves room for the border's outer half. At a height of 42 this gives 41 and a radius of
    // 20.5, so the ends are half circles.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = r.height() / 2;
    if (_kind == Kind::primary) {
        // The same blue whatever accent the user chose.
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, argb(0xFF2E9BFF));
        g.setColorAt(1, argb(0xFF0A6BFF));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
    } else {
        const GlassLook look = glassLook(pal, GlassLevel::g3);
        p.setPen(QPen(look.border, 0.5));
        p.setBrush(look.fill);
    }
    p.drawRoundedRect(r, radius, radius);
    // The secondary button's ring takes the accent colour, while its label is in the quieter text
    // colour.
    const QColor fg = _kind == Kind::primary ? QColor(Qt::white) : (_busy ? pal.primary : pal.textSecondary);
    if (_busy) {
        paintSpinner(p, r.center(), fg);
        return;
    }
    const QFont f = appfonts::textFont(13, _kind == Kind::primary ? 800 : 700);
    p.setFont(f);
    p.setPen(fg);
    // The 6 taken off each side here is the 12 taken off the width for the cut; the two must
    // agree.
    p.drawText(r.adjusted(6, 0, -6, 0), Qt::AlignCenter,
        QFontMetricsF(f).elidedText(_label, Qt::ElideRight, std::max(0.0, r.width() - 12)));
}

void ShareButton::mousePressEvent(QMouseEvent *event)
{
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ShareButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    // Busy is tested at the release, so a press made just before the button became busy is dropped
    // too.
    if (tap && !_busy && _onTap)
        _onTap();
}

// Both pointers are used without a check in setBusy(), so neither may be null. The layout makes
// the buttons children of the pair, which then deletes them.
ShareButtonPair::ShareButtonPair(ShareButton *secondary, ShareButton *primary, QWidget *parent)
    : QWidget(parent)
    , _secondary(secondary)
    , _primary(primary)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    // The stretch factors share what is left after the gap: a pair 309 wide gives 100 to the
    // secondary button and 200 to the primary.
    row->addWidget(secondary, 1);
    row->addWidget(primary, 2);
}

void ShareButtonPair::setBusy(bool busy)
{
    _secondary->setBusy(busy);
    _primary->setBusy(busy);
}
