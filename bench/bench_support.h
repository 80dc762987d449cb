// What every benchmark program shares: waiting for a coroutine on the event loop, and the main
// routine (a Qt application around Google Benchmark).
#pragma once

#include "design_system/app_style.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace benchsupport {

template<class T> T wait(QCoro::Task<T> task)
{
    std::optional<T> out;
    auto runner = [](QCoro::Task<T> t, std::optional<T> *o) -> QCoro::Task<> { o->emplace(co_await std::move(t)); };
    auto r = runner(std::move(task), &out);
    while (!out)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::move(*out);
}

inline void wait(QCoro::Task<> task)
{
    bool done = false;
    auto runner = [](QCoro::Task<> t, bool *d) -> QCoro::Task<> {
        co_await std::move(t);
        *d = true;
    };
    auto r = runner(std::move(task), &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

inline int run(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// For benchmarks of screens: widgets in the application's style on the offscreen platform (unless
// another is asked for), in the time zone of the tests.
inline int runWithWidgets(int argc, char **argv)
{
    qputenv("TZ", "Asia/Shanghai");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installAppStyle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchsupport
