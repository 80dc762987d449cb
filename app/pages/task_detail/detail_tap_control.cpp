/*
 * Turns a left press and a release inside the widget into a call of _onTap. Qt sends the release
 * to the widget that took the press, even with the pointer outside, so the position is checked and
 * dragging off cancels the tap.
 */
#include "pages/task_detail/detail_tap_control.h"

#include "design_system/accessibility.h"

#include <QMouseEvent>

DetailTapControl::DetailTapControl(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , _onTap(std::move(onTap))
{
    a11y::setRole(this, A11yRole::button);
    setCursor(Qt::PointingHandCursor);
}

void DetailTapControl::mousePressEvent(QMouseEvent *event)
{
    // Taken here, so the release comes back to this control.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void DetailTapControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap && tapAllowed())
        _onTap();
}
