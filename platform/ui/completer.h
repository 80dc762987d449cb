// A one-shot result that a coroutine can await: the navigator hands one to every route it opens
// and completes it when the route goes, whichever way it goes. The awaiting coroutine is resumed
// on a later turn of the event loop, never inside the click handler that closed the route, so the
// route's widgets can still unwind safely beneath it.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace ui {

template<typename T> class Completer
{
public:
    Completer()
        : _state(std::make_shared<State>())
    {
    }

    // The first value wins; later calls are ignored.
    void complete(T value)
    {
        if (_state->value)
            return;
        _state->value = std::move(value);
        if (auto waiter = std::exchange(_state->waiter, {}))
            resumeLater(waiter);
    }
    bool isCompleted() const { return _state->value.has_value(); }

    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<typename Completer::State> state)
            : _state(std::move(state))
        {
        }
        bool await_ready() const noexcept { return _state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { _state->waiter = handle; }
        T await_resume() { return std::move(*_state->value); }

    private:
        std::shared_ptr<typename Completer::State> _state;
    };

    // Only one coroutine may await a completer.
    Awaiter operator co_await() const { return Awaiter(_state); }

private:
    struct State
    {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

    static void resumeLater(std::coroutine_handle<> handle)
    {
        auto *app = QCoreApplication::instance();
        if (!app) {
            handle.resume();
            return;
        }
        QMetaObject::invokeMethod(
            app, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    std::shared_ptr<State> _state;
};

} // namespace ui

namespace ui {

// Awaiting this lets the event loop turn once before the coroutine goes on, as it would after a
// real dialog; test doubles use it so code behind a scripted answer runs in the same order.
struct NextTurn
{
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        if (auto *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [handle] { handle.resume(); }, Qt::QueuedConnection);
        else
            handle.resume();
    }
    void await_resume() const noexcept { }
};

inline NextTurn nextTurn()
{
    return {};
}

} // namespace ui
