#include "pages/tasks/task_row_base.h"

#include "platform/ui/gestures.h"

#include <QMouseEvent>
#include <QTouchEvent>

TaskRowBase::TaskRowBase(TaskLineItem item, std::shared_ptr<const TaskRowGestures> gestures, QWidget *parent)
    : QWidget(parent)
    , _item(std::move(item))
    , _gestures(std::move(gestures))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    if (_gestures && _gestures->hasLongPress()) {
        _longPress = new ui::LongPressRecognizer(this);
        // The callbacks read the row's record at the moment of the gesture, so a refreshed row
        // reports its new values.
        connect(_longPress, &ui::LongPressRecognizer::started, this, [this](QPoint pos) {
            _pressed = false;
            if (_gestures->onLongPressStart)
                _gestures->onLongPressStart(_item, pos);
        });
        connect(_longPress, &ui::LongPressRecognizer::moved, this, [this](QPoint pos) {
            if (_gestures->onLongPressMove)
                _gestures->onLongPressMove(_item, pos);
        });
        connect(_longPress, &ui::LongPressRecognizer::ended, this, [this](QPoint) {
            if (_gestures->onLongPressEnd)
                _gestures->onLongPressEnd(_item);
        });
        connect(_longPress, &ui::LongPressRecognizer::cancelled, this, [this] {
            if (_gestures->onLongPressCancel)
                _gestures->onLongPressCancel(_item);
        });
    }
}

bool TaskRowBase::event(QEvent *event)
{
    // The long-press recogniser makes the row take touches, so a finger's tap arrives here as a
    // touch sequence rather than as mouse events.
    switch (event->type()) {
    case QEvent::TouchBegin: {
        auto *te = static_cast<QTouchEvent *>(event);
        te->accept();
        _touchDown = !te->points().isEmpty();
        if (_touchDown)
            _touchAt = te->points().first().position().toPoint();
        return true;
    }
    case QEvent::TouchUpdate:
        event->accept();
        return true;
    case QEvent::TouchEnd: {
        auto *te = static_cast<QTouchEvent *>(event);
        te->accept();
        const bool down = _touchDown;
        _touchDown = false;
        if (!down || te->points().isEmpty() || (_longPress && _longPress->consumedClick()))
            return true;
        const QPoint local = te->points().first().position().toPoint();
        if ((local - _touchAt).manhattanLength() <= ui::LongPressRecognizer::kSlopPx && rect().contains(local)
            && _gestures && _gestures->onTap)
            _gestures->onTap(_item);
        return true;
    }
    case QEvent::TouchCancel:
        _touchDown = false;
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void TaskRowBase::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::RightButton) {
        _pressed = false;
        if (_gestures && _gestures->onSecondaryTapDown)
            _gestures->onSecondaryTapDown(_item, event->globalPosition().toPoint());
        return;
    }
    _pressed = event->button() == Qt::LeftButton;
    _pressAt = event->globalPosition().toPoint();
}

void TaskRowBase::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !_pressed)
        return;
    _pressed = false;
    if (_longPress && _longPress->consumedClick())
        return;
    // A press dragged away (a pull to refresh, a scroll) is no tap.
    if (!rect().contains(event->position().toPoint())
        || (event->globalPosition().toPoint() - _pressAt).manhattanLength() > ui::LongPressRecognizer::kSlopPx)
        return;
    if (_gestures && _gestures->onTap)
        _gestures->onTap(_item);
}

void TaskRowBase::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    _hovered = true;
    hoverChanged();
}

void TaskRowBase::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    _hovered = false;
    hoverChanged();
}
