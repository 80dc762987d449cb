/*
 * Keeps a one-way cancel flag and its callbacks in a shared State, which subscriptions hold only
 * weakly so they never extend its life.
 */
#include "core/update/cancel_token.h"

CancelToken::CancelToken()
    : _state(std::make_shared<State>())
{
}

void CancelToken::cancel() const
{
    if (_state->cancelled)
        return;
    _state->cancelled = true;
    // Emptied before the loop, so a callback that drops its subscription cannot alter the map
    // being walked.
    auto callbacks = std::exchange(_state->callbacks, {});
    for (auto &[id, fn] : callbacks)
        fn();
}

bool CancelToken::isCancelled() const
{
    return _state->cancelled;
}

async::Subscription CancelToken::onCancel(std::function<void()> fn) const
{
    if (_state->cancelled) {
        fn();
        return {};
    }
    const quint64 id = _state->next++;
    _state->callbacks.emplace(id, std::move(fn));
    std::weak_ptr<State> weak = _state;
    return async::Subscription([weak, id] {
        if (auto s = weak.lock())
            s->callbacks.erase(id);
    });
}
