// Waits for a coroutine in a test by running the event loop, rethrowing what it threw.
// (QCoro::waitFor hangs when the coroutine throws before its first suspension.)
#pragma once

#include "support/test_env.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace testsupport {

namespace detail {
template<typename T>
struct AwaitState {
    // Optional, so T needs no default constructor and stays unset when the task throws.
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};
struct AwaitVoidState {
    std::exception_ptr error;
    bool done = false;
};
} // namespace detail

template<typename T>
T await(QCoro::Task<T> task, int timeoutMs = 10000)
{
    // The coroutine holds its own reference, so the state stays valid for it even if the timeout
    // below throws first.
    auto state = std::make_shared<detail::AwaitState<T>>();
    // The task and state are passed as parameters because a coroutine keeps those in its frame;
    // captures would live in the lambda object instead.
    auto run = [](QCoro::Task<T> t, std::shared_ptr<detail::AwaitState<T>> s) -> QCoro::Task<> {
        try {
            s->value.emplace(co_await std::move(t));
        } catch (...) {
            // Stored here and rethrown after the wait, so the exception reaches the test directly
            // and done is still set.
            s->error = std::current_exception();
        }
        s->done = true;
    };
    auto running = run(std::move(task), state);
    if (!waitUntil([&] { return state->done; }, timeoutMs))
        throw std::runtime_error("the awaited task did not finish in time");
    if (state->error)
        std::rethrow_exception(state->error);
    // Reached only without an error, and then value has been filled.
    return std::move(*state->value);
}

// Works like the template above, but a task without a result leaves just an error or the done flag
// to pass back.
inline void await(QCoro::Task<> task, int timeoutMs = 10000)
{
    auto state = std::make_shared<detail::AwaitVoidState>();
    auto run = [](QCoro::Task<> t, std::shared_ptr<detail::AwaitVoidState> s) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
    };
    auto running = run(std::move(task), state);
    if (!waitUntil([&] { return state->done; }, timeoutMs))
        throw std::runtime_error("the awaited task did not finish in time");
    if (state->error)
        std::rethrow_exception(state->error);
}

} // namespace testsupport
