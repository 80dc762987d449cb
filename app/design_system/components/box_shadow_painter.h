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

// Marks a container that paints nothing of its own, so that shadows of what lies inside may be
// drawn across it (plain QWidget containers count as such without the mark).
void markSeeThrough(QWidget *container);

// Draws the shadow of `target` beyond the target's own rectangle: from a widget placed just beneath
// the branch that holds the target, in the nearest ancestor that has room for the whole shadow or
// that paints a surface of its own (or clips, as a scroll viewport does). The caster follows the
// target's geometry, visibility and parent, ignores the mouse and goes when the target goes.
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
        // An unblurred ring of ringSpread around the box, drawn beneath the shadow (a focus ring).
        QColor ringColor {};
        double ringSpread = 0;
    };
    using ShapeSource = std::function<Shape()>;

    // The caster lives beside target's branch; it deletes itself with the target.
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
    QRectF shadowArea(const Shape &shape) const; // in the target's parent's coordinates
    QRectF boxInHost(const Shape &shape) const;
    void watch(const QList<QWidget *> &chain);

    QPointer<QWidget> _target;
    ShapeSource _shape;
    QList<QPointer<QWidget>> _watched;
    QPointer<QWidget> _branch;
    bool _restackQueued = false;
    bool _following = false;
};
