/*
 * Takes over the size, geometry and painting of a few standard controls and passes the rest to the
 * Fusion base. Qt asks pixelMetric and sizeFromContents while laying out, subControlRect for the
 * parts of a scroll bar, and the draw methods when painting. Those methods cast the generic option
 * to its concrete type and hand it to the free painters above them, which look the theme up from
 * the widget on each call. The painters keep no state between calls, and each one that changes the
 * QPainter restores it before returning.
 */
#include "design_system/app_style.h"

#include "design_system/theme_scope.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

const AppTheme &themeOf(const QWidget *widget)
{
    return PaletteContextExt::theme(widget);
}

bool isFlat(const QStyleOptionButton &button)
{
    return button.features & QStyleOptionButton::Flat;
}

// Flat wins over default, so a button with both flags is drawn flat. The default flag comes from
// QPushButton::setDefault, which makes that call the way to get the filled look.
bool isPrimary(const QStyleOptionButton &button)
{
    return !isFlat(button) && (button.features & QStyleOptionButton::DefaultButton);
}

// The label colour of a push button in each of its three looks.
QColor buttonText(const QStyleOptionButton &button, const AppPalette &palette)
{
    if (isPrimary(button))
        return QColor(Qt::white);
    return isFlat(button) ? palette.textSecondary : palette.textPrimary;
}

void drawScrollBar(const QStyle *style, const QStyleOptionSlider &bar, QPainter *painter, const QWidget *widget)
{
    const AppPalette &palette = themeOf(widget).palette;
    // Asks the style for the handle instead of computing it here, so the painted handle and the
    // one the mouse grabs come from the same geometry.
    const QRect handle = style->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider, widget);
    // With nothing to scroll the handle would fill the whole bar, so the bar is left blank
    // instead.
    if (handle.isEmpty() || bar.maximum <= bar.minimum)
        return;
    // Only a press on the handle itself darkens it; a press on the track does not. Hovering counts
    // anywhere on the bar.
    const bool pressed = (bar.state & QStyle::State_Sunken) && (bar.activeSubControls & QStyle::SC_ScrollBarSlider);
    const bool hovered = (bar.state & QStyle::State_MouseOver);
    double opacity = pressed ? 0.48 : hovered ? 0.34 : 0.22;
    if (!(bar.state & QStyle::State_Enabled))
        opacity = 0.12;
    // A slim handle, inset from the bar's edges; the track stays clear so the page shows through.
    const bool horizontal = bar.orientation == Qt::Horizontal;
    // A vertical bar 10 pixels wide leaves a handle 5 wide, and the radius of 2.5 makes its ends
    // half circles.
    const QRectF r = horizontal ? QRectF(handle).adjusted(1, 2.5, -1, -2.5) : QRectF(handle).adjusted(2.5, 1, -2.5, -1);
    const double radius = (horizontal ? r.height() : r.width()) / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withOpacity(palette.textPrimary, opacity));
    painter->drawRoundedRect(r, radius, radius);
    painter->restore();
}

void drawButtonBevel(const QStyleOptionButton &button, QPainter *painter, const QWidget *widget)
{
    const AppPalette &palette = themeOf(widget).palette;
    // A checked toggle button keeps the pressed look for as long as it is on.
    const bool down = button.state & (QStyle::State_Sunken | QStyle::State_On);
    const bool hovered = button.state & QStyle::State_MouseOver;
    // The half pixel centres a one-pixel outline on the pixel grid; without it the line would
    // smear over two rows.
    const QRectF r = QRectF(button.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // At the standard height of 34 the inset rectangle is 33 high, so the radius is 16.5 and the
    // ends are fully round. Taller buttons stop at 17 and get straight sides.
    const double radius = std::min(r.height() / 2, 17.0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Fades fill, outline and focus ring together until the restore below.
    if (!(button.state & QStyle::State_Enabled))
        painter->setOpacity(0.45);
    if (isPrimary(button)) {
        painter->setPen(Qt::NoPen);
        // The arguments are percentages: 112 divides the brightness by 1.12, 106 multiplies it by
        // 1.06.
        painter->setBrush(down ? palette.primary.darker(112) : hovered ? palette.primary.lighter(106) : palette.primary);
    } else if (isFlat(button)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(down ? withOpacity(palette.textPrimary, 0.08)
                : hovered      ? withOpacity(palette.textPrimary, 0.05)
                               : QColor(Qt::transparent));
    } else {
        painter->setPen(QPen(palette.hairline, 1));
        // Tinting with the text colour darkens the button on a light page and lightens it on a
        // dark one, so a single set of opacities serves both.
        painter->setBrush(withOpacity(palette.textPrimary, down ? 0.09 : hovered ? 0.06 : 0.035));
    }
    painter->drawRoundedRect(r, radius, radius);
    // The ring appears only when focus is shown for keyboard use, so a mouse click does not leave
    // one behind.
    if (button.state & QStyle::State_HasFocus && button.state & QStyle::State_KeyboardFocusChange) {
        painter->setPen(QPen(withOpacity(palette.primary, 0.55), 1.5));
        painter->setBrush(Qt::NoBrush);
        // Inset and radius shrink by the same pixel, which keeps the ring parallel to the button's
        // edge.
        painter->drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    painter->restore();
}

void drawLineEditPanel(const QStyleOptionFrame &frame, QPainter *painter, const QWidget *widget)
{
    // A field without a frame sits in a box its page paints: it draws nothing of its own.
    if (frame.lineWidth <= 0)
        return;
    const AppTheme &theme = themeOf(widget);
    const bool focused = frame.state & QStyle::State_HasFocus;
    const double width = focused ? theme.input.focusedBorderWidth : theme.input.borderWidth;
    // Insetting by half the pen keeps the whole outline inside the frame. The outer edge therefore
    // stays in place when focus widens the line, for example from 1 to 1.2.
    const QRectF r = QRectF(frame.rect).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const double radius = std::min(r.height() / 2, 10.0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!(frame.state & QStyle::State_Enabled))
        painter->setOpacity(0.55);
    painter->setBrush(theme.input.fill);
    painter->setPen(QPen(focused ? theme.input.focusedBorder : theme.input.border, width));
    painter->drawRoundedRect(r, radius, radius);
    painter->restore();
}

void drawCheckIndicator(const QStyleOption &option, QPainter *painter, const QWidget *widget)
{
    const AppPalette &palette = themeOf(widget).palette;
    // The largest centred square that fits, so an oblong rectangle does not stretch the mark. A 16
    // × 16 indicator gives a box 15 wide after the half-pixel inset.
    const int side = std::min(option.rect.width(), option.rect.height());
    const QRectF box = QRectF(option.rect.x() + (option.rect.width() - side) / 2.0,
        option.rect.y() + (option.rect.height() - side) / 2.0, side, side)
                           .adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = option.state & QStyle::State_On;
    const bool partial = option.state & QStyle::State_NoChange;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!(option.state & QStyle::State_Enabled))
        painter->setOpacity(0.45);
    // Checked and partly checked boxes share the filled look; the mark drawn afterwards tells them
    // apart, with the tick taking precedence.
    if (on || partial) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette.primary);
    } else {
        painter->setPen(QPen(withOpacity(palette.textPrimary, 0.35), 1.2));
        painter->setBrush(withOpacity(palette.textPrimary, 0.03));
    }
    painter->drawRoundedRect(box, 4, 4);
    // One eighth of the side, 2 pixels at 16; below 12.8 the minimum of 1.6 keeps the mark
    // visible.
    QPen mark(Qt::white, std::max(1.6, side / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(mark);
    painter->setBrush(Qt::NoBrush);
    if (on) {
        // The points are fractions of the box, so the tick scales with it. In a 15-pixel box
        // starting at 0.5 it runs from (4.1, 8.3) through (6.95, 11) to (12.05, 5.3).
        QPainterPath tick;
        tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
        tick.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.32);
        painter->drawPath(tick);
    } else if (partial) {
        const double y = box.center().y();
        painter->drawLine(QPointF(box.left() + box.width() * 0.27, y), QPointF(box.right() - box.width() * 0.27, y));
    }
    painter->restore();
}

} // namespace

// QProxyStyle takes ownership of the Fusion style created here.
AppStyle::AppStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setObjectName(QStringLiteral("tolvane"));
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return kScrollBarExtent;
    case PM_ScrollBarSliderMin:
        return kScrollHandleMin;
    // Width and height share one value so that the indicator is square; radio buttons have metrics
    // of their own and keep the base size.
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        return 16;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
    QStyleHintReturn *returnData) const
{
    switch (hint) {
    // A click on the track jumps there, as on the platforms the pages were drawn for.
    case SH_ScrollBar_LeftClickAbsolutePosition:
        return 1;
    // Zero turns off the menu a right click on a scroll bar would open.
    case SH_ScrollBar_ContextMenu:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
    const QWidget *widget) const
{
    QSize out = QProxyStyle::sizeFromContents(type, option, size, widget);
    // For push buttons the base result is replaced in both directions, computed from the bare
    // content size. Content of 40 × 16 gives 68 × 34, content 20 wide is raised to the minimum of
    // 56, and the height grows only once the content is taller than 22.
    if (type == CT_PushButton) {
        // Text plus room for the rounded ends, never shorter than the row of fields beside it.
        out.setWidth(std::max(size.width() + 28, 56));
        out.setHeight(std::max(size.height() + 12, kButtonHeight));
    }
    return out;
}

// Lays out the scroll bar for painting and for mouse hits alike. With length 300, range 0 … 900,
// page step 300 and position 300, the handle is 300 × 300 / 1200 = 75 long and starts at 75; the
// page areas cover 0 … 75 and 150 … 300.
QRect AppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
    const QWidget *widget) const
{
    const auto *bar = control == CC_ScrollBar ? qstyleoption_cast<const QStyleOptionSlider *>(option) : nullptr;
    if (!bar)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    // No arrow buttons: the handle travels the whole length of the bar.
    const QRect r = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? r.width() : r.height();
    // Widened to 64 bits because the difference of two ints, and the product with the length
    // below, can overflow an int.
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    int handle = length;
    if (range > 0)
        handle = int(qint64(length) * bar->pageStep / (range + std::max(bar->pageStep, 1)));
    // The inner minimum keeps the lower bound from exceeding the upper one on a bar shorter than
    // 28 pixels, which std::clamp does not allow. A page step of 0 yields length 0 and is raised
    // to the minimum here.
    handle = std::clamp(handle, std::min(kScrollHandleMin, length), length);
    // The handle's start can move only over what its own length leaves free. The slider position
    // is used rather than the value, so the handle follows a drag even when the value is updated
    // only on release.
    const int start = range > 0
        ? sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle, bar->upsideDown)
        : 0;
    const auto along = [&](int from, int extent) {
        return horizontal ? QRect(r.x() + from, r.y(), extent, r.height()) : QRect(r.x(), r.y() + from, r.width(), extent);
    };
    switch (sub) {
    case SC_ScrollBarSubLine:
        // Zero extent leaves the arrow buttons no area to be clicked.
        return along(0, 0);
    case SC_ScrollBarAddLine:
        return along(length, 0);
    case SC_ScrollBarGroove:
        return r;
    case SC_ScrollBarSlider:
        return along(start, handle);
    case SC_ScrollBarSubPage:
        return along(0, start);
    case SC_ScrollBarAddPage:
        // Takes the remainder, so the two page areas and the handle cover the bar without gap or
        // overlap.
        return along(start + handle, length - start - handle);
    default:
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
    const QWidget *widget) const
{
    if (control == CC_ScrollBar) {
        if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option)) {
            drawScrollBar(this, *bar, painter, widget);
            // Returning here keeps the base style from painting its own groove and arrows over the
            // handle.
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void AppStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
    const QWidget *widget) const
{
    // Null when the option is of another type; such calls fall through to the base style. Fusion
    // splits a push button into bevel and label and draws both through the proxy, so replacing the
    // two parts is enough.
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element == CE_PushButtonBevel && button) {
        drawButtonBevel(*button, painter, widget);
        return;
    }
    if (element == CE_PushButtonLabel && button) {
        // The option is const, so the label colour goes into a copy. The base still lays out text
        // and icon.
        QStyleOptionButton label = *button;
        const QColor text = buttonText(*button, themeOf(widget).palette);
        // The base picks the colour group from the widget's state, so setting all three gives the
        // chosen colour in each state.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            label.palette.setColor(group, QPalette::ButtonText, text);
        QProxyStyle::drawControl(element, &label, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
    const QWidget *widget) const
{
    switch (element) {
    case PE_PanelLineEdit:
        if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option)) {
            drawLineEditPanel(*frame, painter, widget);
            return;
        }
        break;
    case PE_FrameLineEdit:
        // The panel above draws the outline with the fill.
        return;
    case PE_IndicatorCheckBox:
        // The option is dereferenced unchecked, so callers must pass one.
        drawCheckIndicator(*option, painter, widget);
        return;
    case PE_FrameFocusRect:
        // Buttons show their own focus ring; the dotted rectangle of the base style is not ours.
        if (qobject_cast<const QAbstractButton *>(widget))
            return;
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void installAppStyle()
{
    // Tested with dynamic_cast because AppStyle declares no Q_OBJECT, which qobject_cast would
    // need. The application owns the style set below and deletes the one it replaces.
    if (dynamic_cast<AppStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new AppStyle);
}
