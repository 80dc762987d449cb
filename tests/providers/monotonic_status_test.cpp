/*
 * Feeds task rows by hand into monotonicStatus and records what comes out, on a manual clock so
 * that the length of the hold is exact. A change from done to another status is held for 700 on
 * that clock, a further row within that time takes its place, and the end of the source releases
 * it. Each test builds a fixture, adds rows, moves the clock and compares the recorded list.
 */
#include "providers/monotonic_status.h"

#include "core/local_time.h"

#include "platform/async/clock.h"

#include <gtest/gtest.h>

namespace {

// The id and name stay the same, so successive rows read as writes to one task that differ only in
// status.
std::optional<Task> row(TaskStatus status)
{
    Task t;
    t.id = 5;
    t.name = QStringLiteral("报送材料");
    t.status = status;
    return t;
}

// The statuses seen by a listener, "none" for no task.
struct Seen
{
    QStringList values;
    bool done = false;
    bool failed = false;
};

// The order of the members matters: the manual clock is in place before the constructor
// subscribes, and the subscription, declared last, is destroyed first.
struct Fixture
{
    async::ManualClock clock {at(2026, 3, 12, 9, 0)};
    async::ScopedClock scoped {&clock};
    async::StreamController<std::optional<Task>> source;
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    async::Subscription sub;

    Fixture()
    {
        // The callbacks hold their own share of the record instead of the fixture's address, so
        // the record lives as long as they do.
        auto s = seen;
        sub = monotonicStatus(source.stream())
                  .listen(
                      [s](const std::optional<Task> &t) {
                          s->values.append(t ? enumName(t->status) : QStringLiteral("none"));
                      },
                      [s](std::exception_ptr) { s->failed = true; }, [s] { s->done = true; });
    }
};

} // namespace

TEST(MonotonicStatus, AReopenedTaskWrittenDoneAgainWithinTheHoldShowsDoneThroughout)
{
    Fixture f;
    f.source.add(row(TaskStatus::done));
    f.source.add(row(TaskStatus::progress));
    f.clock.advance(200);
    f.source.add(row(TaskStatus::done));
    f.clock.advance(2000);
    // The second done is passed on although it repeats the first, and moving far past the hold
    // brings no late progress row.
    EXPECT_EQ(f.seen->values, (QStringList {QStringLiteral("done"), QStringLiteral("done")}));
}

TEST(MonotonicStatus, AReopenedTaskWithNoFurtherWriteShowsNotDoneAfterTheHold)
{
    Fixture f;
    f.source.add(row(TaskStatus::done));
    f.source.add(row(TaskStatus::progress));
    // At 699 the row is still held; one more step makes 700 and lets it out.
    f.clock.advance(699);
    EXPECT_EQ(f.seen->values, QStringList {QStringLiteral("done")});
    f.clock.advance(1);
    EXPECT_EQ(f.seen->values, (QStringList {QStringLiteral("done"), QStringLiteral("progress")}));
    // After the hold the stream goes on as before: the next change passes at once.
    f.source.add(row(TaskStatus::overdue));
    EXPECT_EQ(f.seen->values.last(), QStringLiteral("overdue"));
}

TEST(MonotonicStatus, ASecondWriteWithinTheHoldIsShownAtOnceInstead)
{
    Fixture f;
    f.source.add(row(TaskStatus::done));
    f.source.add(row(TaskStatus::progress));
    f.clock.advance(300);
    f.source.add(row(TaskStatus::overdue));
    EXPECT_EQ(f.seen->values, (QStringList {QStringLiteral("done"), QStringLiteral("overdue")}));
    f.clock.advance(2000);
    EXPECT_EQ(f.seen->values.size(), 2); // the held progress row is never shown
    // The replaced row's timer has to be cancelled, not just left to fire without effect.
    EXPECT_EQ(f.clock.pendingTimers(), 0);
}

TEST(MonotonicStatus, OtherChangesPassAtOnceAndTheEndReleasesAHeldRow)
{
    Fixture f;
    f.source.add(std::nullopt);
    f.source.add(row(TaskStatus::progress));
    f.source.add(row(TaskStatus::done));
    f.source.add(std::nullopt); // a deleted task is no reopening
    f.source.add(row(TaskStatus::done));
    f.source.add(row(TaskStatus::progress));
    // The clock is not moved in this test, so the last progress in the list can only come from
    // closing the source.
    f.source.close();
    EXPECT_EQ(f.seen->values,
        (QStringList {QStringLiteral("none"), QStringLiteral("progress"), QStringLiteral("done"),
            QStringLiteral("none"), QStringLiteral("done"), QStringLiteral("progress")}));
    EXPECT_TRUE(f.seen->done);
}

TEST(MonotonicStatus, AnErrorEndsTheStreamAndCancellingStopsTheHold)
{
    Fixture f;
    f.source.add(row(TaskStatus::done));
    f.source.addError(std::make_exception_ptr(std::runtime_error("query failed")));
    EXPECT_TRUE(f.seen->failed);

    Fixture g;
    g.source.add(row(TaskStatus::done));
    g.source.add(row(TaskStatus::progress));
    // Cancelling has to reach back to the source and also drop the held row: 1000 is well past the
    // hold, yet nothing is added.
    g.sub.cancel();
    EXPECT_FALSE(g.source.hasListener());
    g.clock.advance(1000);
    EXPECT_EQ(g.seen->values, QStringList {QStringLiteral("done")});
}
