#include "platform/async/spawn.h"

#include <QDebug>

#include <exception>

namespace async {

namespace {
QCoro::Task<> runLogged(QCoro::Task<> task, QString tag)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[" + tag + "] failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "[" + tag + "] failed";
    }
}
} // namespace

void spawn(QCoro::Task<> task, QString tag)
{
    // The returned task is dropped on purpose: QCoro keeps a started coroutine alive until it ends.
    auto running = runLogged(std::move(task), std::move(tag));
    Q_UNUSED(running);
}

} // namespace async
