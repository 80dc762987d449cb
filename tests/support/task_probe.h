// Runs a coroutine in the background of a test and keeps its outcome, so the test can act while it
// waits (move a ManualClock, poke a server) and then look at the value or the error.
#pragma once

#include "support/test_env.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace testsupport {

template<typename T> class TaskProbe
{
public:
    explicit TaskProbe(QCoro::Task<T> task)
        : _state(std::make_shared<State>())
    {
        run(std::move(task), _state);
    }

    bool done() const { return _state->done; }
    bool waitDone(int timeoutMs = 5000) const
    {
        auto s = _state;
        return waitUntil([s] { return s->done; }, timeoutMs);
    }
    bool failed() const { return static_cast<bool>(_state->error); }
    std::exception_ptr error() const { return _state->error; }
    const T &value() const { return *_state->value; }

    // The error as E, or nullptr when it is none or another type.
    template<typename E> const E *errorAs() const
    {
        if (!_state->error)
            return nullptr;
        try {
            std::rethrow_exception(_state->error);
        } catch (const E &e) {
            _state->errorHolder = _state->error;
            return &e;
        } catch (...) {
        }
        return nullptr;
    }

private:
    struct State
    {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::exception_ptr errorHolder;
    };
    static QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }
    std::shared_ptr<State> _state;
};

} // namespace testsupport
