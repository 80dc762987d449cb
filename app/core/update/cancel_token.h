// A token handed to a long transfer so that someone else can stop it. Copies share one state:
// cancelling any copy cancels them all, and every callback registered on it runs once.
#pragma once

#include "platform/async/stream.h"

#include <functional>
#include <map>
#include <memory>

class CancelToken
{
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const;

    // fn runs on cancel (at once when already cancelled), unless the subscription went first.
    [[nodiscard]] async::Subscription onCancel(std::function<void()> fn) const;

private:
    struct State
    {
        bool cancelled = false;
        quint64 next = 0;
        std::map<quint64, std::function<void()>> callbacks;
    };
    std::shared_ptr<State> _state;
};
