// Runs a task to its end on the event loop inside a test, with a time limit.
#pragma once

#include "support/test_env.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace channelstest {

template<typename T> struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template<typename T> QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// The task's value; its exception is rethrown; a task still running after timeoutMs throws.
template<typename T> T awaitTask(QCoro::Task<T> task, int timeoutMs = 5000)
{
    auto out = std::make_shared<Outcome<T>>();
    auto running = runInto(std::move(task), out);
    Q_UNUSED(running);
    if (!testsupport::waitUntil([out] { return out->done; }, timeoutMs))
        throw std::runtime_error("the task did not finish in time");
    if (out->error)
        std::rethrow_exception(out->error);
    return std::move(*out->value);
}

inline QCoro::Task<bool> asBool(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

inline void awaitVoid(QCoro::Task<> task, int timeoutMs = 5000)
{
    (void)awaitTask(asBool(std::move(task)), timeoutMs);
}

} // namespace channelstest
