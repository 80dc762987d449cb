// The seal-red brand mark: a rounded square with the white serif monogram "V". It keeps its seal
// red under every accent and casts the palette's seal shadow.
#pragma once

#include "design_system/app_palette.h"

#include <QWidget>

enum class BrandMarkSize { s30, s36, s72 };

struct BrandMarkMetrics
{
    double side;
    double radius;
    double glyph;
};

BrandMarkMetrics brandMarkMetrics(BrandMarkSize size);

// Paints the mark filling box (its side should be the size's side), with its shadow when one is
// given. Screens that paint by hand (the boot screen) use this; everything else uses BrandMark.
void paintBrandMark(QPainter &painter, const QRectF &box, BrandMarkSize size, const BoxShadow *shadow = nullptr);

class BrandMark : public QWidget
{
    Q_OBJECT
public:
    explicit BrandMark(BrandMarkSize size, QWidget *parent = nullptr);

    BrandMarkSize markSize() const { return _size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BrandMarkSize _size;
};
