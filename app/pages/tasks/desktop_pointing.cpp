/*
 * Notes the pointer kind and modifier keys of presses inside the area, ahead of the widgets they
 * are meant for, and detects taps on blank space. A press passes through eventFilter(), is stored
 * in the area and in the shared handle, and arms the blank tap if it was a left press on blank
 * space; the next release fires or drops it. The filter returns false on every path, so the inner
 * widgets still receive their events.
 */
#include "pages/tasks/desktop_pointing.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QInputDevice>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QVBoxLayout>

namespace {

// An event without a device counts as a mouse. Types not listed become other, which
// fromMouseOrTrackpad() rejects, so they cannot cause a blank tap.
PointerKind kindOf(const QInputDevice *device)
{
    if (!device)
        return PointerKind::mouse;
    switch (device->type()) {
    case QInputDevice::DeviceType::Mouse:
        return PointerKind::mouse;
    case QInputDevice::DeviceType::TouchPad:
        return PointerKind::trackpad;
    case QInputDevice::DeviceType::TouchScreen:
        return PointerKind::touch;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
    case QInputDevice::DeviceType::Puck:
        return PointerKind::stylus;
    default:
        return PointerKind::other;
    }
}

} // namespace

DesktopPointingState pointingStateOf(const QInputEvent *event)
{
    DesktopPointingState s;
    s.kind = kindOf(event->device());
    const Qt::KeyboardModifiers mods = event->modifiers();
#ifdef Q_OS_MACOS
    // Qt swaps the two on macOS: the physical Control key arrives as Meta, Command as Control.
    s.ctrlOrMeta = mods.testFlag(Qt::MetaModifier);
#else
    s.ctrlOrMeta = mods.testFlag(Qt::ControlModifier);
#endif
    s.shift = mods.testFlag(Qt::ShiftModifier);
    return s;
}

DesktopPointingArea::DesktopPointingArea(std::shared_ptr<DesktopPointingHandle> handle, QWidget *parent)
    : QWidget(parent)
    , _handle(std::move(handle))
{
    setObjectName(QStringLiteral("desktop-pointing-area"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // An application filter sees a press before the widget it is meant for, however deep it lies.
    qApp->installEventFilter(this);
}

DesktopPointingArea::~DesktopPointingArea()
{
    qApp->removeEventFilter(this);
}

// The previous child is deleted, hence the early return for the same pointer: without it the
// widget would be deleted and then added. Null leaves the area empty.
void DesktopPointingArea::setChild(QWidget *child)
{
    if (_child == child)
        return;
    delete _child;
    _child = child;
    if (child)
        layout()->addWidget(child);
}

void DesktopPointingArea::setOnBlankTap(std::function<void()> onBlankTap)
{
    _onBlankTap = std::move(onBlankTap);
}

void DesktopPointingArea::record(const QInputEvent *event)
{
    _state = pointingStateOf(event);
    if (_handle)
        _handle->current = _state;
}

void DesktopPointingArea::markBlank(QWidget *widget)
{
    widget->setProperty("desktopPointingBlank", true);
}

bool DesktopPointingArea::isBlank(const QWidget *widget) const
{
    if (widget == this || widget->property("desktopPointingBlank").toBool())
        return true;
    // A scroll area's viewport is its child widget, so the parent is asked whether this widget is
    // its viewport.
    auto *area = qobject_cast<const QAbstractScrollArea *>(widget->parentWidget());
    return area && area->viewport() == widget;
}

bool DesktopPointingArea::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // All five types are input events, which makes the casts below valid; a new type must be one
    // too.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::TouchBegin
        && type != QEvent::TabletPress && type != QEvent::MouseButtonRelease)
        return false;
    // The application filter also sees events sent to window objects, which fail this cast, and
    // those of widgets elsewhere. isAncestorOf() stays within one window, so a dialog opened from
    // the list does not count.
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || !(w == this || isAncestorOf(w)))
        return false;
    // An event that no widget took travels on to the parents (as a copy) and passes here again:
    // only its first delivery, to the widget under the pointer, counts.
    const auto *input = static_cast<const QInputEvent *>(event);
    // Example: a label ignores a press and it travels up to the viewport with the same type and
    // timestamp. The label was noted as target, so the viewport's pass is skipped; otherwise it
    // would count as a press on blank space.
    if (type == _lastType && input->timestamp() == _lastStamp && _lastTarget && w->isAncestorOf(_lastTarget))
        return false;
    _lastType = type;
    _lastStamp = input->timestamp();
    _lastTarget = w;
    if (type == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        const bool blank = _blankPressed && me->button() == Qt::LeftButton && isBlank(w);
        _blankPressed = false;
        // Releases are not recorded, so _state still describes the press. The copy keeps the
        // action alive if it replaces _onBlankTap.
        if (blank && _onBlankTap && _state.fromMouseOrTrackpad()) {
            auto tap = _onBlankTap;
            tap();
        }
        return false;
    }
    record(static_cast<QInputEvent *>(event));
    // Any other kind of press disarms. In a double click the second press arrives as
    // MouseButtonDblClick, so the first release fires the action and the second does not.
    _blankPressed = type == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && isBlank(w);
    return false;
}

