/*
 * Draws pills and a text field by hand, asking for the palette at each paint so that colours
 * follow the theme. PillButton computes its width in sizeHint and its content position in
 * paintEvent from the same look record, so the two sums must change together. PillField paints the
 * rounded box and border around a child line edit, and an event filter on that edit keeps its
 * colours and the focus border current. Two free helpers set up labels.
 */
#include "pages/records/records_widgets.h"

#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace recordsui {

PillButton::PillButton(QString text, QString icon, PillLook look, int height, QWidget *parent)
    : QAbstractButton(parent)
    , _icon(std::move(icon))
    , _look(std::move(look))
    , _height(height)
{
    setText(text);
    // The icon parameter has already been moved from, so the member is read. A button without text
    // is announced by its icon name unless the caller sets another.
    setAccessibleName(text.isEmpty() ? _icon : text);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(height);
    if (text.isEmpty())
        setFixedWidth(height);
}

void PillButton::setLook(PillLook look)
{
    _look = std::move(look);
    update();
}

QSize PillButton::sizeHint() const
{
    if (text().isEmpty())
        return {_height, _height};
    const QFontMetricsF fm(TextStyleSpec {_look.textSize, _look.weight}.font());
    // The 4 px are the gap between icon and text, as in paintEvent. With the default look, a label
    // 40 px wide and an icon need 40 + 19 + 2 * 12 = 83 px; without the icon 64.
    const int iconRoom = _icon.isEmpty() ? 0 : int(std::ceil(_look.iconSize + 4));
    return {int(std::ceil(fm.horizontalAdvance(text()))) + iconRoom + 2 * _look.padding, _height};
}

QSize PillButton::minimumSizeHint() const
{
    return sizeHint();
}

void PillButton::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(_look.opacity);
    // The half-pixel inset puts the centre of the 1-px border on pixel centres, so it stays sharp
    // and inside the widget. At height 28 the box is 27 high and the default radius 13.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = _look.radius < 0 ? r.height() / 2 : _look.radius;
    p.setPen(_look.border ? QPen(_look.border(palette), 1) : QPen(Qt::NoPen));
    p.setBrush(_look.fill ? QBrush(_look.fill(palette)) : QBrush(Qt::NoBrush));
    if (_look.fill || _look.border)
        p.drawRoundedRect(r, radius, radius);
    const QColor content = _look.content ? _look.content(palette) : palette.textSecondary;
    if (text().isEmpty()) {
        MaterialIcons::paint(p, _icon, QRectF(rect()), _look.iconSize, content);
        return;
    }
    const QFont font = TextStyleSpec {_look.textSize, _look.weight}.font();
    const QFontMetricsF fm(font);
    const double iconRoom = _icon.isEmpty() ? 0 : _look.iconSize + 4;
    const double textWidth = fm.horizontalAdvance(text());
    // Icon, gap and text are centred as one group: at 83 px with 19 px of icon room and 40 px of
    // text, the icon starts at 12 and the text at 31.
    double x = (width() - iconRoom - textWidth) / 2;
    if (!_icon.isEmpty()) {
        MaterialIcons::paint(p, _icon, QRectF(x, 0, _look.iconSize, height()), _look.iconSize, content);
        x += iconRoom;
    }
    p.setFont(font);
    p.setPen(content);
    // A point passed to drawText is the baseline. With height 28, ascent 11 and descent 3 it lies
    // at 14 + 4 = 18, so the glyphs span 7 to 21, centred.
    p.drawText(QPointF(x, height() / 2.0 + (fm.ascent() - fm.descent()) / 2), text());
}

PillField::PillField(QString hint, QString key, QString icon, int height, double radius, QWidget *parent)
    : QWidget(parent)
    , _icon(std::move(icon))
    , _radius(radius)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(height);
    auto *row = new QHBoxLayout(this);
    // The icon is painted from 10 to 28, so a left margin of 34 leaves 6 px before the edit.
    row->setContentsMargins(_icon.isEmpty() ? 12 : 34, 0, 10, 0);
    row->setSpacing(0);
    _edit = new QLineEdit;
    _edit->setObjectName(key);
    _edit->setPlaceholderText(hint);
    _edit->setAccessibleName(hint);
    _edit->setFrame(false);
    _edit->setFont(TextStyleSpec {13, 400}.font());
    _edit->setAttribute(Qt::WA_TranslucentBackground);
    // Focus and palette events go to the edit, not to this widget, so they are picked up by a
    // filter.
    _edit->installEventFilter(this);
    row->addWidget(_edit);
}

bool PillField::eventFilter(QObject *watched, QEvent *event)
{
    // The palette of the field follows the theme: text and hint from the palette in force.
    if (watched == _edit && (event->type() == QEvent::Show || event->type() == QEvent::PaletteChange)) {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPalette colours = _edit->palette();
        colours.setColor(QPalette::Base, Qt::transparent);
        colours.setColor(QPalette::Text, palette.textPrimary);
        colours.setColor(QPalette::PlaceholderText, palette.textTertiary);
        // setPalette sends another PaletteChange through this filter; the comparison ends that
        // loop on the second pass.
        if (colours != _edit->palette())
            _edit->setPalette(colours);
    }
    // The border belongs to this widget but its colour depends on the edit's focus, so the edit
    // repainting itself would not be enough.
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void PillField::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    // The theme may have changed since the last paint: the field's text follows it here.
    QPalette colours = _edit->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, palette.textPrimary);
    colours.setColor(QPalette::PlaceholderText, palette.textTertiary);
    if (colours != _edit->palette())
        _edit->setPalette(colours);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = _radius < 0 ? r.height() / 2 : _radius;
    p.setPen(QPen(_edit->hasFocus() ? withOpacity(palette.primary, 0.55) : palette.glass2Border, 1));
    p.setBrush(palette.surface);
    p.drawRoundedRect(r, radius, radius);
    if (!_icon.isEmpty())
        MaterialIcons::paint(p, _icon, QRectF(10, 0, 18, height()), 17, palette.textTertiary);
}

void wrapText(AppText *text)
{
    text->setOverflow(AppText::Overflow::Wrap);
    // Qt layouts let an explicit minimum above 0 replace the widget's minimum size hint; 0 would
    // count as unset.
    text->setMinimumHeight(1);
}

AppText *label(const QString &text, TextStyleSpec style, PaletteColor color)
{
    auto *a = new AppText(text, style, std::move(color));
    a->setAccessibleName(text);
    return a;
}

} // namespace recordsui
