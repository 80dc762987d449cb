// Soft shadows and blurs painted with QPainter: the box shadows of cards, buttons and marks (a
// blurred rounded rectangle, cached per shape), a Gaussian blur of any image, and ShadowCaster,
// which draws a widget's shadow beyond its own edges from a sibling placed just beneath it.
#pragma once

#include "design_system/app_palette.h"

#include <QImage>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace shadowpaint {

// The Gaussian sigma of a blur radius, as the toolkit converts it.
double sigmaOf(double blurRadius);
// How far beyond the box (left, top, right, bottom) the shadow reaches.
QMarginsF extentOf(const BoxShadow &shadow);
// Paints the shadow of a rounded box (radius ≥ half the shorter side gives a circle or pill), the
// whole blurred shape moved by the offset, as a box shadow lies beneath its box.
void paintBoxShadow(QPainter &painter, const QRectF &box, double radius, const BoxShadow &shadow);
// Blurs a premultiplied ARGB image in place (three box passes approximate the Gaussian).
void gaussianBlur(QImage &image, double sigma);
// Applies a 4 × 5 colour matrix to every pixel.
void applyColorMatrix(QImage &image, const std::array<double, 20> &matrix);

} // namespace shadowpaint

// Draws the shadow of `target` from a sibling widget kept just beneath it, so the shadow may reach
// beyond the target's own rectangle. The caster follows the target's geometry, visibility and
// parent, ignores the mouse and goes when the target goes.
class ShadowCaster : public QWidget
{
    Q_OBJECT
public:
    struct Shape
    {
        QMarginsF inset; // the shadowed box inside the target's rectangle
        double radius = 0;
        BoxShadow shadow;
        double opacity = 1;
    };
    using ShapeSource = std::function<Shape()>;

    // The caster lives beside target in target's parent; it deletes itself with the target.
    static ShadowCaster *attach(QWidget *target, ShapeSource shape);

    QWidget *target() const { return _target; }
    // Call when the shape changed (a palette or state change of the target).
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ShadowCaster(QWidget *target, ShapeSource shape);
    void follow();

    QPointer<QWidget> _target;
    ShapeSource _shape;
    bool _restackQueued = false;
};
