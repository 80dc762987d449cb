// The messenger that carries the app program's channels to the host. The entry routine sets it
// from the engine context; the thin channel wrappers (external input, audio, recording, share-in)
// call through it. With none set every call reads as a host that does not serve the channel.
#pragma once

namespace channels {
class BinaryMessenger;
}

channels::BinaryMessenger *hostMessenger();
void setHostMessenger(channels::BinaryMessenger *messenger);

// Sets the messenger for the life of the guard (a test's scope), then restores the one before.
class ScopedHostMessenger
{
public:
    explicit ScopedHostMessenger(channels::BinaryMessenger *messenger);
    ~ScopedHostMessenger();
    ScopedHostMessenger(const ScopedHostMessenger &) = delete;
    ScopedHostMessenger &operator=(const ScopedHostMessenger &) = delete;

private:
    channels::BinaryMessenger *_previous;
};
