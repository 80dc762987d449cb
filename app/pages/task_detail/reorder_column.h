// A column of widgets that the user reorders by dragging: a handle starts the drag of its item on
// press, a floating copy follows the pointer vertically, and the drop reports the old index and the
// new one (the final position of the moved item). The column itself never scrolls and never changes
// its order: the owner stores the new order and gives the items back in it.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;
class QVariantAnimation;

// How the floating copy is drawn at drag progress t (0 … 1, eased out).
struct FloatDecoration
{
    double radius = 15;
    double shadowAlpha = 0.22; // × t
    double shadowOffset = 4; // + same × t
    double shadowBlur = 14;
    double shadowBlurGrowth = 10; // × t
    double scaleGrowth = 0.015; // 1 + this × t
    bool plate = false; // a surface-coloured pill behind the copy
};

class ReorderColumn : public QWidget
{
    Q_OBJECT
public:
    explicit ReorderColumn(QWidget *parent = nullptr);

    // The items in this order, put into the column (the column parents them) and shown, or left
    // as they are when showAdded is false. Widgets that were items before and are not given are
    // taken out of the layout, not deleted.
    void setItems(const QList<QWidget *> &items, bool showAdded = true);
    const QList<QWidget *> &items() const { return _items; }

    void setDecoration(FloatDecoration decoration) { _decoration = decoration; }
    // The picture of the floating copy of an item; the item's own grab without it.
    void setProxyPainter(std::function<QPixmap(QWidget *)> proxy) { _proxy = std::move(proxy); }
    std::function<void(int from, int to)> onReorder;
    std::function<void()> onDragStarted;
    std::function<void()> onDragEnded;

    // Called by a handle inside an item.
    void beginDrag(QWidget *item, QPoint globalPos);
    void moveDrag(QPoint globalPos);
    void endDrag(QPoint globalPos);
    void cancelDrag();
    bool isDragging() const { return _dragIndex >= 0; }
    QWidget *floatingCopy() const { return _float; }

    // The final index of the item at from when its centre has moved by dy.
    int targetIndex(int from, int dy) const;

private:
    void finish(std::optional<QPoint> dropAt);

    QVBoxLayout *_box;
    QList<QWidget *> _items;
    FloatDecoration _decoration;
    std::function<QPixmap(QWidget *)> _proxy;
    int _dragIndex = -1;
    QPoint _startGlobal;
    QRect _startGeometry; // of the dragged item, in the window
    QPointer<QWidget> _float;
};
