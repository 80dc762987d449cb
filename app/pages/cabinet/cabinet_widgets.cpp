/*
 * Paints a pill button with an optional icon and builds the labels and empty block the cabinet's
 * screens share. The pill's size hint and its painting measure the same font and icon space
 * separately, so a change to one must be made in the other. Colours are kept as functions of the
 * palette and resolved at each paint, which is why a theme change needs only a repaint.
 */
#include "pages/cabinet/cabinet_widgets.h"

#include "design_system/app_fonts.h"
#include "design_system/components/app_icon.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include <cmath>
#include <QPainter>
#include <QVBoxLayout>

CabinetPill::CabinetPill(QString label, QString icon, PaletteColor colour, Look look, int height, QWidget *parent)
    : QAbstractButton(parent)
    , _icon(std::move(icon))
    , _colour(std::move(colour))
    , _look(look)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CabinetPill::setBorderOpacity(double opacity)
{
    _border = opacity;
    update();
}

void CabinetPill::setTextSize(double size)
{
    _textSize = size;
    // The size hint depends on the text size, so the layout has to ask for it again; a repaint
    // alone would leave the old width.
    updateGeometry();
    update();
}

void CabinetPill::setWide(bool wide)
{
    _wide = wide;
    setSizePolicy(wide ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

QSize CabinetPill::sizeHint() const
{
    const double textW = QFontMetricsF(appfonts::textFont(_textSize, 700)).horizontalAdvance(text());
    // The 6 is the painted icon box's extra 2 plus the gap of 4. At size 11.5 the icon takes 17.5,
    // so text 46 wide gives ceil(63.5) + 20 = 84.
    const double iconW = _icon.isEmpty() ? 0 : _textSize + 6;
    return {int(std::ceil(textW + iconW)) + 20, height()};
}

QSize CabinetPill::minimumSizeHint() const
{
    // A wide pill may shrink to 60 in a narrow row, while a fixed one never goes below its full
    // label.
    return _wide ? QSize(60, height()) : sizeHint();
}

bool CabinetPill::event(QEvent *event)
{
    if (isThemeChangeEvent(event))
        update();
    return QAbstractButton::event(event);
}

void CabinetPill::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    const QColor colour = _colour(palette);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = box.height() / 2;
    if (_look == Look::tint) {
        // Only the tinted look shows a press, by a stronger fill; the surface look paints the same
        // up or down.
        p.setBrush(withOpacity(colour, isDown() ? 0.18 : 0.10));
        p.setPen(_border > 0 ? QPen(withOpacity(colour, _border), 1) : Qt::NoPen);
    } else {
        p.setBrush(palette.surface);
        p.setPen(QPen(withOpacity(QColor(Qt::white), 0.8), 1));
    }
    p.drawRoundedRect(box, r, r);

    const QFont font = appfonts::textFont(_textSize, 700);
    const double textW = QFontMetricsF(font).horizontalAdvance(text());
    const double iconW = _icon.isEmpty() ? 0 : _textSize + 2;
    const double gap = _icon.isEmpty() ? 0 : 4;
    // Icon, gap and text are centred as one group: in a width of 84 with 63.5 of content, x starts
    // at 10.25. In a wide pill the spare room is split evenly the same way.
    double x = (width() - (iconW + gap + textW)) / 2;
    if (!_icon.isEmpty()) {
        MaterialIcons::paint(p, _icon, QRectF(x, 0, iconW, height()), _textSize + 1.5, colour);
        x += iconW + gap;
    }
    p.setFont(font);
    p.setPen(colour);
    // The 2 extra pixels give the text slack, so that a fractional advance doesn't clip the last
    // glyph.
    p.drawText(QRectF(x, 0, textW + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

AppText *cabinetLabel(const QString &text, TextStyleSpec style, PaletteColor colour, const QString &key)
{
    auto *t = new AppText(text, style, std::move(colour));
    t->setAccessibleName(text);
    if (!key.isEmpty())
        t->setObjectName(key);
    return t;
}

QWidget *cabinetEmptyBlock(const QString &key, const QString &icon, const QString &title, const QString &hint)
{
    // Returned without a parent; the layout it is added to takes it over. The title and hint get
    // object names derived from the key, so keys should differ between blocks.
    auto *block = new QWidget;
    block->setObjectName(key);
    block->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 40, 0, 40);
    column->setSpacing(8);
    auto *mark = new AppIcon(icon, 40, paletteRole(&AppPalette::textTertiary));
    mark->setFixedSize(44, 44);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    auto *t = cabinetLabel(title, {14, 700}, paletteRole(&AppPalette::textSecondary), key + QStringLiteral("-title"));
    t->setAlignment(Qt::AlignCenter);
    column->addWidget(t);
    auto *h = cabinetLabel(hint, {11.5, 500}, paletteRole(&AppPalette::textTertiary), key + QStringLiteral("-hint"));
    h->setAlignment(Qt::AlignCenter);
    h->setOverflow(AppText::Overflow::Wrap);
    column->addWidget(h);
    return block;
}
