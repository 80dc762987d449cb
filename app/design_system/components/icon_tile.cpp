/*
 * Draws a fixed-size tile in one paint pass: a rounded square in the palette's primary colour at
 * 13% opacity, then the icon over it in the full colour. The palette is looked up at each paint
 * and not stored.
 */
#include "design_system/components/icon_tile.h"

#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include <QPainter>

IconTile::IconTile(QString icon, int side, double radius, double iconSize, QWidget *parent)
    : QWidget(parent)
    , _icon(std::move(icon))
    , _radius(radius)
    , _iconSize(iconSize)
{
    setFixedSize(side, side);
}

void IconTile::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(palette.primary, 0.13));
    p.drawRoundedRect(QRectF(rect()), _radius, _radius);
    MaterialIcons::paint(p, _icon, QRectF(rect()), _iconSize, palette.primary);
}
