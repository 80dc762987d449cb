/*
 * Holds one messenger pointer for the whole process without owning it; the QPointer becomes null
 * when the messenger is destroyed.
 */
#include "core/logic/host/host_messenger.h"

#include "platform/channels/binary_messenger.h"

#include <QPointer>

namespace {
QPointer<channels::BinaryMessenger> &current()
{
    static QPointer<channels::BinaryMessenger> messenger;
    return messenger;
}
} // namespace

channels::BinaryMessenger *hostMessenger()
{
    return current().data();
}

void setHostMessenger(channels::BinaryMessenger *messenger)
{
    current() = messenger;
}

// The previous messenger is read before the body replaces it, so nested guards must end in reverse
// order.
ScopedHostMessenger::ScopedHostMessenger(channels::BinaryMessenger *messenger)
    : _previous(hostMessenger())
{
    setHostMessenger(messenger);
}

ScopedHostMessenger::~ScopedHostMessenger()
{
    setHostMessenger(_previous);
}
