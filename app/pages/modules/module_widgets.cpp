/*
 * Custom-painted building blocks for the module pages: a tag pill, a search box, an icon and a
 * pill-shaped button. Theme colours are looked up while painting, so a repaint is enough to follow
 * the theme, except in the search box, whose text colours live in a QPalette and must be set
 * again. The pill and the button measure text in sizeHint with the same font that paintEvent draws
 * with, so a change to font or padding has to be made in both.
 */
#include "pages/modules/module_widgets.h"

#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

// ---- ModuleTagPill ------------------------------------------------------------------------------

ModuleTagPill::ModuleTagPill(QString text, QWidget *parent)
    : ModuleTagPill(std::move(text), paletteRole(&AppPalette::warning), 0.15, parent)
{
}

// The tone is a function of the palette and not a fixed colour, so each paint resolves it against
// the theme then in force.
ModuleTagPill::ModuleTagPill(QString text, PaletteColor tone, double tint, QWidget *parent)
    : QWidget(parent)
    , _text(std::move(text))
    , _tone(std::move(tone))
    , _tint(tint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(_text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Leaves 7 pixels on each side of the text: a text 22.3 wide rounds up to 23 and gives a pill of
// 37 by 20.
QSize ModuleTagPill::sizeHint() const
{
    const QFontMetricsF fm(TextStyleSpec {11, 600}.font());
    return {int(std::ceil(fm.horizontalAdvance(_text))) + 14, 20};
}

void ModuleTagPill::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    const QColor tone = _tone(palette);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // One tone serves twice, diluted by _tint for the background and at its own strength for the
    // text.
    p.setBrush(withOpacity(tone, _tint));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setFont(TextStyleSpec {11, 600}.font());
    p.setPen(tone);
    p.drawText(rect(), Qt::AlignCenter, _text);
}

// ---- ModuleSearchField --------------------------------------------------------------------------

ModuleSearchField::ModuleSearchField(const QString &hint, QWidget *parent)
    : QLineEdit(parent)
{
    setPlaceholderText(hint);
    setAccessibleName(hint);
    setFrame(false);
    setFixedHeight(38);
    // The left margin of 30 keeps typed text clear of the search icon, which paintEvent draws
    // between x 8 and 28.
    setTextMargins(30, 0, 10, 0);
    setFont(TextStyleSpec {14, 400}.font());
    setAttribute(Qt::WA_TranslucentBackground);
    applyColours();
}

void ModuleSearchField::applyColours()
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPalette pal = this->palette();
    // The line edit paints after the rounded box, so an opaque base colour would cover it.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, palette.textPrimary);
    pal.setColor(QPalette::PlaceholderText, palette.textTertiary);
    setPalette(pal);
}

void ModuleSearchField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // Setting new colours sends a PaletteChange back into this handler. Setting equal colours
    // sends none, so the exchange ends by itself.
    if (isThemeChangeEvent(event))
        applyColours();
}

void ModuleSearchField::paintEvent(QPaintEvent *event)
{
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        // Only one painter may be active on a widget. The inner block ends this one before the
        // base class opens its own to draw text and cursor over the box.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(hasFocus() ? withOpacity(palette.primary, 0.6) : palette.hairline, 1));
        p.setBrush(palette.subtleFill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        MaterialIcons::paint(p, QStringLiteral("search"), QRectF(8, 0, 20, height()), 18, palette.textTertiary);
    }
    QLineEdit::paintEvent(event);
}

// ---- ModuleIconMark -----------------------------------------------------------------------------

ModuleIconMark::ModuleIconMark(QString icon, int size, PaletteColor color, QWidget *parent)
    : QWidget(parent)
    , _icon(std::move(icon))
    , _size(size)
    , _color(std::move(color))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(size, size);
}

void ModuleIconMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    MaterialIcons::paint(p, _icon, QRectF(rect()), _size, _color(PaletteContextExt::palette(this)));
}

// ---- ModulePillButton ---------------------------------------------------------------------------

ModulePillButton::ModulePillButton(QString text, QColor fill, QString icon, QWidget *parent)
    : QAbstractButton(parent)
    , _fill(std::move(fill))
    , _look(Look::filled)
    , _icon(std::move(icon))
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(_height);
}

// Delegates with an invalid fill colour and then replaces the look before anything is painted. The
// other looks never read _fill, so Look::filled belongs to buttons built with a colour.
ModulePillButton::ModulePillButton(QString text, Look look, QString icon, QWidget *parent)
    : ModulePillButton(std::move(text), QColor(), std::move(icon), parent)
{
    _look = look;
}

void ModulePillButton::setLabel(const QString &text)
{
    setText(text);
    setAccessibleName(text);
    // The size hint depends on the text, so the layout has to be told to ask for it again.
    updateGeometry();
    update();
}

// The look affects colours only, never the size, so a repaint is enough.
void ModulePillButton::setLook(Look look)
{
    _look = look;
    update();
}

void ModulePillButton::setHeight(int height)
{
    _height = height;
    setFixedHeight(height);
    updateGeometry();
}

void ModulePillButton::setTextSize(double size)
{
    _textSize = size;
    updateGeometry();
    update();
}

// Adds 16 pixels of padding per side and, with an icon, the text size plus 6. At text size 14, a
// label 60.2 wide gives 61 + 20 + 32 = 113.
QSize ModulePillButton::sizeHint() const
{
    const QFontMetricsF fm(TextStyleSpec {_textSize, 700}.font());
    const int iconRoom = _icon.isEmpty() ? 0 : int(_textSize + 6);
    return {int(std::ceil(fm.horizontalAdvance(text()))) + iconRoom + 32, _height};
}

// Allows a layout to shrink the button to a circle as wide as it is high, well below its preferred
// width.
QSize ModulePillButton::minimumSizeHint() const
{
    return {_height, _height};
}

void ModulePillButton::changeEvent(QEvent *event)
{
    // The base class goes first because it releases a held button that becomes disabled, so the
    // repaint no longer sees it as down.
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void ModulePillButton::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = box.height() / 2;
    // White suits the filled and gradient looks; the outline and danger looks replace it with
    // their own colour.
    QColor fg = Qt::white;
    switch (_look) {
    case Look::filled:
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? _fill.darker(110) : _fill);
        break;
    case Look::gradient: {
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, palette.accentStart);
        g.setColorAt(1, palette.accentEnd);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        break;
    }
    case Look::outline:
        p.setPen(QPen(withOpacity(palette.primary, 0.45), 1));
        p.setBrush(withOpacity(palette.primary, isDown() ? 0.12 : 0.06));
        fg = palette.primary;
        break;
    case Look::danger:
        p.setPen(QPen(withOpacity(palette.danger, 0.45), 1));
        p.setBrush(withOpacity(palette.danger, isDown() ? 0.14 : 0.08));
        fg = palette.danger;
        break;
    }
    // Comes after the switch so that the disabled colours override whatever the look has set, and
    // before the shape is drawn.
    if (!isEnabled()) {
        p.setPen(QPen(palette.hairline, 1));
        p.setBrush(palette.surface);
        fg = palette.textTertiary;
    }
    p.drawRoundedRect(box, r, r);
    const QFont font = TextStyleSpec {_textSize, 700}.font();
    const QFontMetricsF fm(font);
    const double textWidth = fm.horizontalAdvance(text());
    const double iconRoom = _icon.isEmpty() ? 0 : _textSize + 6;
    // Centres icon and text as one group. At width 160, text 60 and size 14, the icon starts at 40
    // and the text at 60, leaving 40 on both sides. The icon takes 16 of its 20 pixels, and the
    // other 4 form the gap.
    const double left = (width() - textWidth - iconRoom) / 2;
    if (!_icon.isEmpty())
        MaterialIcons::paint(p, _icon, QRectF(left, 0, _textSize + 2, height()), _textSize + 2, fg);
    p.setFont(font);
    p.setPen(fg);
    p.drawText(QRectF(left + iconRoom, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
