// Loaded into the real program with LD_PRELOAD, so the program itself carries no measuring code: a
// 5 ms timer on the UI thread whose late ticks are the times the thread was busy at once (an
// action's own handling counts, since the timer waits behind it). Each block over 8 ms is written
// as "block <end, ms of CLOCK_MONOTONIC> <length ms>" to the file named by TOLVANE_UI_PROBE, so a
// driver that notes its own actions on the same clock can tell which block followed which action.
// A "tick <ms>" line each second tells the driver the thread is free again, so that a block still
// under way when it looks is not missed.
#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

double monotonicMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void startProbe()
{
    const char *path = std::getenv("TOLVANE_UI_PROBE");
    if (!path || !*path)
        return;
    FILE *out = std::fopen(path, "a");
    if (!out)
        return;
    std::setvbuf(out, nullptr, _IOLBF, 0);
    std::fprintf(out, "start %.1f\n", monotonicMs());
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(5);
    auto last = std::make_shared<double>(monotonicMs());
    auto ticked = std::make_shared<double>(*last);
    QObject::connect(timer, &QTimer::timeout, timer, [out, last, ticked] {
        const double now = monotonicMs();
        const double busy = now - *last - 5.0;
        if (busy > 8.0)
            std::fprintf(out, "block %.1f %.1f\n", now, busy);
        if (now - *ticked >= 1000.0) {
            std::fprintf(out, "tick %.1f\n", now);
            *ticked = now;
        }
        *last = now;
    });
    timer->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
