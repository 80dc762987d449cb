#include "pages/tasks/desktop_pointing.h"

#include <QApplication>
#include <QInputDevice>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QVBoxLayout>

namespace {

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

bool DesktopPointingArea::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress: {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && (w == this || isAncestorOf(w)))
            record(static_cast<QInputEvent *>(event));
        break;
    }
    default:
        break;
    }
    return false;
}

void DesktopPointingArea::mousePressEvent(QMouseEvent *event)
{
    // Reaching the area itself means no inner widget took the press: blank space.
    if (!_onBlankTap || event->button() != Qt::LeftButton) {
        _blankPressed = false;
        event->ignore();
        return;
    }
    _blankPressed = true;
    event->accept();
}

void DesktopPointingArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_blankPressed) {
        event->ignore();
        return;
    }
    _blankPressed = false;
    event->accept();
    if (_onBlankTap && _state.fromMouseOrTrackpad() && rect().contains(event->position().toPoint()))
        _onBlankTap();
}
