// The signal by which the server client reports an expired login. The account controller listens;
// the client emits on every 401 reply, whatever the request was.
#pragma once

#include <functional>
#include <memory>
#include <vector>

enum class AuthEvent { expired };

class AuthEventBus
{
public:
    // A listener is known by its identity, so adding the same one twice keeps it once.
    using Listener = std::shared_ptr<const std::function<void(AuthEvent)>>;
    static Listener makeListener(std::function<void(AuthEvent)> fn)
    {
        return std::make_shared<const std::function<void(AuthEvent)>>(std::move(fn));
    }

    void addListener(const Listener &listener);
    void removeListener(const Listener &listener);
    // Calls the listeners held at this moment, in the order they were added. A listener that adds
    // or removes listeners changes only later emits.
    void emit();
    void dispose() { _listeners.clear(); }
    int listenerCount() const { return static_cast<int>(_listeners.size()); }

private:
    std::vector<Listener> _listeners;
};
