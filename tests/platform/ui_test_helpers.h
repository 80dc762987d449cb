// Small helpers for tests of screens and routes: run a task to its end on the event loop and keep
// its value or its exception.
#pragma once

#include "support/test_env.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace uitest {

template<typename T> struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template<typename T> QCoro::Task<> captureInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        out->value = co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Starts watching the task at once; the outcome fills in as the event loop runs.
template<typename T> std::shared_ptr<Outcome<T>> watch(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    captureInto(std::move(task), out);
    return out;
}

// Runs the loop until the outcome is in (or five seconds pass).
template<typename T> bool settle(const std::shared_ptr<Outcome<T>> &out)
{
    return testsupport::waitUntil([&] { return out->done; });
}

} // namespace uitest
