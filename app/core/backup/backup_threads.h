// Runs a CPU-heavy step (inflating, deflating, hashing a whole archive) on the thread pool and
// resumes the awaiting coroutine with its result or its exception, so the event loop stays free.
#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace backupdetail {

template<class R> struct Outcome
{
    std::optional<R> value;
    std::exception_ptr error;
};

template<class F> QCoro::Task<std::invoke_result_t<F &>> offThread(F f)
{
    using R = std::invoke_result_t<F &>;
    QFuture<Outcome<R>> future = QtConcurrent::run([f = std::move(f)]() mutable {
        Outcome<R> out;
        try {
            out.value.emplace(f());
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
    Outcome<R> out = co_await future;
    if (out.error)
        std::rethrow_exception(out.error);
    co_return std::move(*out.value);
}

} // namespace backupdetail
