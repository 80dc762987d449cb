/*
 * Draws one named glyph into a fixed square through MaterialIcons, looking its colour up in the
 * palette at each paint, so the setters only store a value and ask for a repaint.
 */
#include "design_system/components/app_icon.h"

#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include <QPainter>

#include <cmath>

AppIcon::AppIcon(QString name, double size, PaletteColor colour, QWidget *parent)
    : QWidget(parent)
    , _name(std::move(name))
    , _size(size)
    , _colour(std::move(colour))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Rounded up so that a fractional size still fits: 17.5 gives a side of 18.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
}

void AppIcon::setIcon(const QString &name)
{
    if (name == _name)
        return;
    _name = name;
    update();
}

void AppIcon::setColour(PaletteColor colour)
{
    _colour = std::move(colour);
    update();
}

void AppIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppPalette &palette = PaletteContextExt::palette(this);
    MaterialIcons::paint(p, _name, QRectF(rect()), _size, _colour ? _colour(palette) : palette.textSecondary);
}
