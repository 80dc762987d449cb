/*
 * Lays widgets out in a column and lets the user drag one to a new place. beginDrag leaves the
 * item in the layout and floats a picture of it over the window, moveDrag shifts that picture, and
 * endDrag and cancelDrag both go through finish, which clears the drag state before it calls back.
 * Drag indices refer to _items, which mirrors the layout order; a drop only reports two of them,
 * and the order changes when setItems is called.
 */
#include "pages/task_detail/reorder_column.h"

#include "design_system/app_palette.h"
#include "design_system/components/box_shadow_painter.h"
#include "design_system/theme_scope.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The floating copy: the picture under its decoration, grown in over 150 ms.
class FloatingCopy : public QWidget
{
public:
    FloatingCopy(QWidget *window, QPixmap picture, FloatDecoration decoration)
        : QWidget(window)
        , _picture(std::move(picture))
        , _decoration(decoration)
        , _anim(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("reorder-floating-copy"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _anim->setDuration(150);
        _anim->setStartValue(0.0);
        _anim->setEndValue(1.0);
        _anim->setEasingCurve(QEasingCurve::OutCubic);
        connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _t = v.toDouble();
            update();
        });
        _anim->start();
    }
    static constexpr int kRoom = 32; // around the picture, for shadow and scale

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const AppPalette &palette = PaletteContextExt::palette(this);
        const QSizeF size = _picture.deviceIndependentSize();
        const QRectF box(kRoom, kRoom, size.width(), size.height());
        // The growth runs from the centre: with the default 0.015 a 400 px wide picture ends 406
        // px wide, 3 px more on each side.
        const double scale = 1 + _decoration.scaleGrowth * _t;
        p.translate(box.center());
        p.scale(scale, scale);
        p.translate(-box.center());
        const BoxShadow shadow {withOpacity(palette.primary, _decoration.shadowAlpha * _t),
            QPointF(0, _decoration.shadowOffset * (1 + _t)), _decoration.shadowBlur + _decoration.shadowBlurGrowth * _t};
        shadowpaint::paintBoxShadow(p, box, _decoration.radius, shadow);
        QPainterPath clip;
        clip.addRoundedRect(box, _decoration.radius, _decoration.radius);
        if (_decoration.plate)
            p.fillPath(clip, palette.surface);
        // Set after the shadow is painted, which lies outside the rounded box and would be cut
        // away.
        p.setClipPath(clip);
        p.drawPixmap(box.topLeft(), _picture);
    }

private:
    QPixmap _picture;
    FloatDecoration _decoration;
    QVariantAnimation *_anim;
    double _t = 0;
};

} // namespace

ReorderColumn::ReorderColumn(QWidget *parent)
    : QWidget(parent)
    , _box(new QVBoxLayout(this))
{
    _box->setContentsMargins(0, 0, 0, 0);
    _box->setSpacing(0);
}

void ReorderColumn::setItems(const QList<QWidget *> &items, bool showAdded)
{
    if (items == _items)
        return;
    for (QWidget *old : std::as_const(_items))
        if (!items.contains(old))
            _box->removeWidget(old);
    // Positions before i are already right. From A, B, C to C, A, B only C moves: it goes to 0,
    // which leaves A at 1 and B at 2.
    for (int i = 0; i < items.size(); ++i) {
        QWidget *w = items[i];
        const int at = _box->indexOf(w);
        if (at == i)
            continue;
        if (at >= 0)
            _box->removeWidget(w);
        _box->insertWidget(i, w);
        if (showAdded)
            w->show();
    }
    _items = items;
}

// Counts the other items whose centre lies above the moved centre, which gives the index with the
// item itself taken out. Three 40 px items have centres at 19, 59 and 99: the first, moved by 45,
// reaches 64 and gets 1. Moved by exactly 40 it stays at 0, as a tie does not count.
int ReorderColumn::targetIndex(int from, int dy) const
{
    if (from < 0 || from >= _items.size())
        return from;
    const int centre = _items[from]->geometry().center().y() + dy;
    int to = 0;
    for (int i = 0; i < _items.size(); ++i)
        if (i != from && _items[i]->geometry().center().y() < centre)
            ++to;
    return to;
}

void ReorderColumn::beginDrag(QWidget *item, QPoint globalPos)
{
    const int index = _items.indexOf(item);
    if (index < 0 || isDragging())
        return;
    _dragIndex = index;
    _startGlobal = globalPos;
    QWidget *host = window();
    _startGeometry = QRect(item->mapTo(host, QPoint(0, 0)), item->size());
    const QPixmap picture = _proxy ? _proxy(item) : item->grab();
    auto *copy = new FloatingCopy(host, picture, _decoration);
    const QSizeF size = picture.deviceIndependentSize();
    copy->setGeometry(QRect(_startGeometry.topLeft() - QPoint(FloatingCopy::kRoom, FloatingCopy::kRoom),
        QSize(int(size.width()) + 2 * FloatingCopy::kRoom, int(size.height()) + 2 * FloatingCopy::kRoom)));
    copy->show();
    copy->raise();
    // The window owns the copy and may destroy it first; the QPointer is then null, which moveDrag
    // and finish check.
    _float = copy;
    if (onDragStarted)
        onDragStarted();
}

void ReorderColumn::moveDrag(QPoint globalPos)
{
    if (!isDragging() || !_float)
        return;
    const int dy = globalPos.y() - _startGlobal.y();
    _float->move(_startGeometry.topLeft() + QPoint(-FloatingCopy::kRoom, dy - FloatingCopy::kRoom));
}

void ReorderColumn::endDrag(QPoint globalPos)
{
    finish(globalPos);
}

void ReorderColumn::cancelDrag()
{
    finish(std::nullopt);
}

void ReorderColumn::finish(std::optional<QPoint> dropAt)
{
    if (!isDragging())
        return;
    const int from = _dragIndex;
    // Cleared before the callbacks, so a cancelDrag from inside one of them does nothing.
    _dragIndex = -1;
    if (_float) {
        _float->hide();
        _float->deleteLater();
    }
    _float = nullptr;
    if (onDragEnded)
        onDragEnded();
    if (!dropAt)
        return;
    // Read from the item geometry after onDragEnded has run, so that callback must not rearrange
    // the items. A drop in place is reported too, with both indices equal.
    const int to = targetIndex(from, dropAt->y() - _startGlobal.y());
    if (onReorder)
        onReorder(from, to);
}
