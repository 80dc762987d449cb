/*
 * Turns the raw mouse, touch and hover events of a list row into the callbacks of TaskRowGestures,
 * and paints the pieces that both kinds of row share. A press stores its position and the release
 * is measured against it: it counts as a tap when the pointer stayed within the slop and inside
 * the row and the long-press recogniser did not consume the click. Mouse and touch keep separate
 * press state, because either may deliver the tap. Subclasses change the record through
 * setRowState and react to hover in hoverChanged.
 */
#include "pages/tasks/task_row_base.h"

#include "design_system/material_icons.h"
#include "pages/tasks/row_parts.h"

#include "platform/ui/gestures.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>

// The recogniser is made here or not at all: gestures without any long-press callback leave
// _longPress null, so the tap code tests it before use. Inside the slots below _gestures needs no
// null test, since they are connected only when it is set.
TaskRowBase::TaskRowBase(TaskLineItem item, std::shared_ptr<const TaskRowGestures> gestures, bool showHairline,
    bool selectionMode, bool selected, QWidget *parent)
    : QWidget(parent)
    , _item(std::move(item))
    , _gestures(std::move(gestures))
    , _hairline(showHairline)
    , _selectionMode(selectionMode)
    , _selected(selected)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    if (_gestures && _gestures->hasLongPress()) {
        _longPress = new ui::LongPressRecognizer(this);
        // The callbacks read the row's record at the moment of the gesture, so a refreshed row
        // reports its new values.
        connect(_longPress, &ui::LongPressRecognizer::started, this, [this](QPoint pos) {
            // Dropping the press makes the mouse release that ends a long press fall out at the
            // !_pressed test. The touch path keeps its own flag and relies on consumedClick()
            // instead.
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

void TaskRowBase::setRowState(TaskLineItem item, bool showHairline, bool selectionMode, bool selected)
{
    // Stores the values and nothing more: no repaint is asked for here, so the subclass has to
    // refresh its title, tick and background itself.
    _item = std::move(item);
    _hairline = showHairline;
    _selectionMode = selectionMode;
    _selected = selected;
}

void TaskRowBase::paintMainBackground(QPainter &p, const QRectF &r, const AppPalette &pal, bool overdue) const
{
    p.setPen(Qt::NoPen);
    // The first match wins, so a selected row that is overdue keeps the danger wash and the solid
    // 2 px bar at its left edge, and its selection has to be read from the tick.
    if (overdue) {
        p.setBrush(withOpacity(pal.danger, pal.isDark() ? 0.08 : 0.10));
        p.drawRect(r);
        p.setBrush(pal.danger);
        p.drawRect(QRectF(r.left(), r.top(), 2, r.height()));
    } else if (effectivelySelected()) {
        p.setBrush(withOpacity(pal.primary, 0.08));
        p.drawRect(r);
    } else if (hovered()) {
        p.setBrush(withOpacity(pal.primary, 0.05));
        p.drawRect(r);
    }
}

void TaskRowBase::showTitle(RowTitle *title, const QString &text, bool done)
{
    if (done) {
        // Colours go in as functions of the palette, so the fade can differ by theme: 0.5 on dark,
        // 0.62 on light. The second function colours the strike-through, and the empty one in the
        // other branch means none.
        title->setContent(
            text,
            [](const AppPalette &pal) { return withOpacity(pal.textPrimary, pal.isDark() ? 0.5 : 0.62); },
            [](const AppPalette &pal) { return withOpacity(pal.neutral, 0.5); });
    } else {
        title->setContent(text, paletteRole(&AppPalette::textPrimary), {});
    }
}

void TaskRowBase::showAttachmentMark(PaintBox *att, bool hasAttachments, bool done)
{
    att->setVisible(hasAttachments);
    att->setPainter([done](QPainter &p, const QRectF &r, const AppPalette &pal) {
        MaterialIcons::paint(p, QStringLiteral("attach_file"), r, 13,
            done ? withOpacity(pal.textTertiary, 0.7) : pal.textSecondary);
    });
}

void TaskRowBase::showSelectionTick(PaintBox *tick) const
{
    tick->setVisible(_selectionMode);
    // The painter captures this value, not the row, so a changed selection shows once this method
    // has been called again.
    const bool ticked = effectivelySelected();
    tick->setAccessibleName(ticked ? QStringLiteral("已选") : QStringLiteral("未选"));
    tick->setPainter(
        [ticked](QPainter &p, const QRectF &r, const AppPalette &pal) { paintSelectTick(p, r, ticked, pal); });
}

bool TaskRowBase::event(QEvent *event)
{
    // The long-press recogniser makes the row take touches, so a finger's tap arrives here as a
    // touch sequence rather than as mouse events. A trackpad's touches are left alone: its clicks
    // arrive as mouse events.
    if (event->isPointerEvent() && static_cast<QPointerEvent *>(event)->device()
        && static_cast<QPointerEvent *>(event)->device()->type() == QInputDevice::DeviceType::TouchPad
        && (event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchUpdate
            || event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel))
        return QWidget::event(event);
    switch (event->type()) {
    case QEvent::TouchBegin: {
        auto *te = static_cast<QTouchEvent *>(event);
        te->accept();
        // A touch that begins without points is not armed, and its end then reports no tap.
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
        // The flag is read and cleared before the checks, so whichever way the end is handled, no
        // stale touch is left for the next one.
        const bool down = _touchDown;
        _touchDown = false;
        if (!down || te->points().isEmpty() || (_longPress && _longPress->consumedClick()))
            return true;
        const QPoint local = te->points().first().position().toPoint();
        // The distance is the sum of both axes: a finger that goes from (10, 10) to (13, 14) has
        // moved 7, and that is what is compared with kSlopPx.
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
        // A right press ends a left press still being held, so the later left release is no tap.
        // The secondary click itself is reported at the press, not at the release.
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
    // Set before hoverChanged, so that an override already reads the new state from hovered().
    _hovered = true;
    hoverChanged();
}

void TaskRowBase::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    _hovered = false;
    hoverChanged();
}

void TaskRowBase::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _pressed = false;
    _touchDown = false;
    if (_hovered) {
        _hovered = false;
        hoverChanged();
    }
}
