/*
 * Paints a rounded square with a white letter, taking its measures from one table shared by the
 * painting function and the widget. The widget passes no shadow to paintBrandMark, because its
 * ShadowCaster already draws one from a separate widget beneath; passing one as well would paint
 * it twice.
 */
#include "design_system/components/brand_mark.h"

#include "design_system/accessibility.h"
#include "design_system/app_fonts.h"
#include "design_system/components/box_shadow_painter.h"
#include "design_system/theme_scope.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

BrandMarkMetrics brandMarkMetrics(BrandMarkSize size)
{
    switch (size) {
    case BrandMarkSize::s30:
        return {30, 9, 17};
    case BrandMarkSize::s36:
        return {36, 11, 20};
    case BrandMarkSize::s72:
        return {72, 20, 40};
    }
    // Reached only by a value outside the enumerators, which falls back to the smallest mark.
    return {30, 9, 17};
}

void paintBrandMark(QPainter &p, const QRectF &box, BrandMarkSize size, const BoxShadow *shadow)
{
    const BrandMarkMetrics m = brandMarkMetrics(size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Painted before the square, so that the mark covers the part of the shadow lying under it.
    if (shadow)
        shadowpaint::paintBoxShadow(p, box, m.radius, *shadow);
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, argb(0xFFB23328));
    g.setColorAt(1, argb(0xFF8C211B));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(box, m.radius, m.radius);
    p.setFont(appfonts::serifFont(m.glyph, 700));
    p.setPen(argb(0xFFFFFFFF));
    p.drawText(box, Qt::AlignCenter, QStringLiteral("V"));
    p.restore();
}

BrandMark::BrandMark(BrandMarkSize size, QWidget *parent)
    : QWidget(parent)
    , _size(size)
{
    const int side = static_cast<int>(brandMarkMetrics(size).side);
    setFixedSize(side, side);
    a11y::setRole(this, A11yRole::graphic);
    setAccessibleName(QStringLiteral("Tolvane"));
    // The palette is read anew on each call, so a repaint of the caster picks up the current seal
    // shadow.
    ShadowCaster::attach(this, [this] {
        return ShadowCaster::Shape {
            QMarginsF(), brandMarkMetrics(_size).radius, PaletteContextExt::palette(this).sealShadow, 1.0};
    });
}

void BrandMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintBrandMark(p, QRectF(rect()), _size);
}
