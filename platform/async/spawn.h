// Fire-and-forget coroutines: work that is started and not awaited (a push, a refresh).
// A failure is written to the debug console with the caller's tag and never escapes into the
// event loop.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace async {

void spawn(QCoro::Task<> task, QString tag);

template<typename T>
void spawn(QCoro::Task<T> task, QString tag)
{
    spawn([](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)), std::move(tag));
}

} // namespace async
