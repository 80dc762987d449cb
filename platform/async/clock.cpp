/*
 * Supplies the time and one-shot timers, either from Qt or from a queue moved by hand. Callers go
 * through Clock::current(), which falls back to a shared system clock when none is installed.
 * delay() suspends its coroutine on that clock, so a delay begun under a manual clock resumes from
 * within advance().
 */
#include "platform/async/clock.h"

#include <QTimer>

#include <coroutine>

namespace async {

namespace {
SystemClock &systemClock()
{
    static SystemClock clock;
    return clock;
}
Clock *g_clock = nullptr;
} // namespace

Clock &Clock::current()
{
    return g_clock ? *g_clock : systemClock();
}

void Clock::setCurrent(Clock *clock)
{
    g_clock = clock;
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

Subscription SystemClock::schedule(qint64 ms, QObject *context, std::function<void()> fn)
{
    auto *timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QPointer<QObject> ctx = context;
    // A null QPointer alone cannot tell "no context given" from "context destroyed", so the
    // difference is recorded here.
    const bool hasContext = context != nullptr;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ctx, hasContext, fn = std::move(fn)] {
        timer->deleteLater();
        if (hasContext && !ctx)
            return;
        fn();
    });
    if (context)
        QObject::connect(context, &QObject::destroyed, timer, [timer] { timer->deleteLater(); });
    timer->start(static_cast<int>(std::max<qint64>(0, ms)));
    QPointer<QTimer> guard = timer;
    // The timer deletes itself after firing, so a later cancel finds the guard null and does
    // nothing.
    return Subscription([guard] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    });
}

ManualClock::ManualClock(QDateTime start) : _now(std::move(start)) {}

ManualClock::~ManualClock()
{
    *_alive = false;
}

Subscription ManualClock::schedule(qint64 ms, QObject *context, std::function<void()> fn)
{
    // At 1000 with ms 50 the key is (1050, seq); the rising seq orders timers due together.
    const auto key = std::make_pair(_now.toMSecsSinceEpoch() + std::max<qint64>(0, ms), _seq++);
    _timers.emplace(key, Timer{context, context != nullptr, std::move(fn)});
    // A subscription may outlive the clock; the lock then fails and _timers is left alone.
    std::weak_ptr<bool> alive = _alive;
    return Subscription([this, alive, key] {
        if (alive.lock())
            _timers.erase(key);
    });
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = _now.toMSecsSinceEpoch() + ms;
    while (!_timers.empty() && _timers.begin()->first.first <= target) {
        // Taken out before fn runs, so fn may add or cancel timers; one it adds within the target
        // also fires in this loop.
        auto node = _timers.extract(_timers.begin());
        _now = QDateTime::fromMSecsSinceEpoch(node.key().first);
        Timer &t = node.mapped();
        if (t.hasContext && !t.context)
            continue;
        t.fn();
    }
    _now = QDateTime::fromMSecsSinceEpoch(target);
}

namespace {
struct DelayAwaiter {
    qint64 ms;
    Subscription sub;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        sub = Clock::current().schedule(ms, nullptr, [h] { h.resume(); });
    }
    void await_resume() noexcept { sub = Subscription(); }
};
} // namespace

QCoro::Task<> delay(qint64 ms)
{
    co_await DelayAwaiter{ms, {}};
}

} // namespace async
