/*
 * Holds each non-null listener once and calls them synchronously, in a plain loop.
 */
#include "core/network/auth_event_bus.h"

#include <algorithm>

void AuthEventBus::addListener(const Listener &listener)
{
    if (!listener || std::find(_listeners.begin(), _listeners.end(), listener) != _listeners.end())
        return;
    _listeners.push_back(listener);
}

void AuthEventBus::removeListener(const Listener &listener)
{
    _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), listener), _listeners.end());
}

void AuthEventBus::emit()
{
    // The copy shares ownership, so a listener removed midway is still called and stays alive.
    const auto snapshot = _listeners;
    for (const auto &l : snapshot)
        (*l)(AuthEvent::expired);
}
