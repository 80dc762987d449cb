// The gesture handling and hover of one task row, shared by the timeline card and the to-do row:
// the whole row takes a tap, a long press (through the shared recogniser) and a secondary click,
// shows the clickable cursor and tracks the hover. The row's own pieces take no mouse events.
#pragma once

#include "pages/tasks/task_row_gestures.h"

#include <QWidget>

namespace ui {
class LongPressRecognizer;
}

class TaskRowBase : public QWidget
{
    Q_OBJECT
public:
    TaskRowBase(TaskLineItem item, std::shared_ptr<const TaskRowGestures> gestures, QWidget *parent = nullptr);

    const TaskLineItem &item() const { return _item; }
    bool hovered() const { return _hovered; }

protected:
    void setItemValue(TaskLineItem item) { _item = std::move(item); }
    virtual void hoverChanged() { }

    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

    TaskLineItem _item;
    std::shared_ptr<const TaskRowGestures> _gestures;

private:
    ui::LongPressRecognizer *_longPress = nullptr;
    bool _pressed = false;
    QPoint _pressAt;
    bool _touchDown = false;
    QPoint _touchAt;
    bool _hovered = false;
};
