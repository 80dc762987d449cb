/*
 * Exercises streams, a hand-driven clock and detached coroutines through effects a caller can
 * observe. Stream results are checked straight after add or close, with no event loop turn
 * between, so delivery to listeners has to be synchronous. Timers and delays run against a
 * ManualClock that moves only when advance is called, and ScopedClock must install it before a
 * coroutine awaits delay.
 */
#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/async/stream.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QString>

using namespace async;

TEST(Stream, SingleSubscriptionBuffersUntilListenedAndRefusesASecondListener)
{
    StreamController<int> c;
    c.add(1);
    c.add(2);
    std::vector<int> seen;
    bool done = false;
    // 1 and 2 are held from before the listen and handed over first, then 3 arrives live. The
    // subscription is kept in a variable because destroying it would cancel it.
    auto sub = c.stream().listen([&](const int &v) { seen.push_back(v); }, {}, [&] { done = true; });
    c.add(3);
    c.close();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(done);
    EXPECT_THROW((void)c.stream().listen([](const int &) {}), std::logic_error);
}

TEST(Stream, BroadcastReachesEveryListenerAndCancelOnDestruction)
{
    auto c = StreamController<QString>::broadcast();
    int a = 0, b = 0;
    bool cancelled = false;
    c.setOnCancel([&] { cancelled = true; });
    auto subA = c.stream().listen([&](const QString &) { ++a; });
    {
        // subB ends with this block, so it hears x but not y: b stays at 1 while a reaches 2.
        auto subB = c.stream().listen([&](const QString &) { ++b; });
        c.add(QStringLiteral("x"));
    }
    c.add(QStringLiteral("y"));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    // Losing subB does not fire the cancel callback while subA still listens; it belongs to the
    // last listener leaving.
    EXPECT_FALSE(cancelled);
    subA.cancel();
    EXPECT_TRUE(cancelled);
}

TEST(Stream, ErrorsReachTheErrorCallbackAndMapKeepsThem)
{
    StreamController<int> c;
    std::vector<QString> seen;
    QString error;
    auto sub = c.stream()
                   .map([](const int &v) { return QString::number(v * 2); })
                   .listen([&](const QString &s) { seen.push_back(s); },
                           [&](std::exception_ptr e) {
                               try {
                                   std::rethrow_exception(e);
                               } catch (const std::exception &ex) {
                                   error = QString::fromUtf8(ex.what());
                               }
                           });
    c.add(2);
    c.addError(std::runtime_error("boom"));
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("4")}));
    EXPECT_EQ(error, QStringLiteral("boom"));
}

TEST(Stream, ListenerThatCancelsItselfDuringDeliveryIsSafe)
{
    auto c = StreamController<int>::broadcast();
    Subscription sub;
    int calls = 0;
    sub = c.stream().listen([&](const int &) {
        ++calls;
        sub.cancel();
    });
    c.add(1);
    c.add(2);
    EXPECT_EQ(calls, 1);
}

TEST(ManualClock, FiresTimersInDueOrderAndDroppedOnesNever)
{
    ManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    std::vector<int> order;
    auto s1 = clock.schedule(300, nullptr, [&] { order.push_back(300); });
    auto s2 = clock.schedule(100, nullptr, [&] { order.push_back(100); });
    auto s3 = clock.schedule(200, nullptr, [&] { order.push_back(200); });
    // Due at 200, this timer would otherwise fire within the first advance of 250.
    s3.cancel();
    clock.advance(250);
    EXPECT_EQ(order, (std::vector<int>{100}));
    clock.advance(100);
    EXPECT_EQ(order, (std::vector<int>{100, 300}));
    // The clock stops at the full 350 ms advanced, not at 300 where the last timer was due.
    EXPECT_EQ(clock.now(), QDateTime(QDate(2026, 1, 1), QTime(9, 0, 0, 350)));
}

TEST(Delay, ResumesAfterTheManualClockAdvances)
{
    ManualClock clock;
    ScopedClock scoped(&clock);
    bool finished = false;
    // The flag is a parameter, not a capture: parameters live in the coroutine frame, while
    // captures would die with the temporary lambda during the delay.
    spawn([](bool *f) -> QCoro::Task<> {
        co_await delay(500);
        *f = true;
    }(&finished),
          QStringLiteral("test"));
    clock.advance(499);
    EXPECT_FALSE(finished);
    clock.advance(1);
    EXPECT_TRUE(finished);
}

TEST(Spawn, AFailureIsLoggedNotThrown)
{
    bool reached = false;
    spawn([](bool *r) -> QCoro::Task<> {
        *r = true;
        throw std::runtime_error("expected");
        // Never reached, but its presence makes the lambda a coroutine, so the exception lands in
        // the task instead of escaping from the call.
        co_return;
    }(&reached),
          QStringLiteral("test"));
    EXPECT_TRUE(reached);
}
