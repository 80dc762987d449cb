// The one source of "now" and of delays. Production code asks Clock::current(); a test installs a
// ManualClock and moves time by hand, so timings are checked without waiting on the wall clock.
#pragma once

#include "platform/async/stream.h"

#include <QDateTime>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>

class QObject;

namespace async {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Calls fn once after ms milliseconds, unless the returned subscription is dropped first or the
    // context object is destroyed.
    [[nodiscard]] virtual Subscription schedule(qint64 ms, QObject *context, std::function<void()> fn) = 0;

    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    static Clock &current();
    // Installs a clock for the whole process (tests); nullptr restores the system clock.
    static void setCurrent(Clock *clock);
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    Subscription schedule(qint64 ms, QObject *context, std::function<void()> fn) override;
};

// Time that moves only when told to. Timers due at the same instant fire in the order they were set.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime::currentDateTime());
    ~ManualClock() override;

    QDateTime now() const override { return _now; }
    Subscription schedule(qint64 ms, QObject *context, std::function<void()> fn) override;

    void setNow(const QDateTime &now) { _now = now; }
    // Moves time forward, firing every timer that falls due on the way, each at its own instant.
    void advance(qint64 ms);
    int pendingTimers() const { return static_cast<int>(_timers.size()); }

private:
    struct Timer {
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> fn;
    };
    QDateTime _now;
    std::multimap<std::pair<qint64, quint64>, Timer> _timers;
    quint64 _seq = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Installs a clock for the life of the guard (a test's scope).
class ScopedClock
{
public:
    explicit ScopedClock(Clock *clock) { Clock::setCurrent(clock); }
    ~ScopedClock() { Clock::setCurrent(nullptr); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;
};

// Awaitable delay on the current clock.
QCoro::Task<> delay(qint64 ms);

} // namespace async
