/*
 * Filters a stream of one task's row through a small state machine, one Hold per listener. Each
 * incoming row is compared with the last one emitted: it either goes straight out or, when it
 * reopens a done task, is parked until a timer, the next row or the end of the source settles it.
 */
#include "providers/monotonic_status.h"

#include "platform/async/clock.h"

#include <memory>

namespace {

bool isDone(const std::optional<Task> &task)
{
    return task && task->status == TaskStatus::done;
}

// The state of one listener.
struct Hold
{
    std::shared_ptr<async::Sink<std::optional<Task>>> out;
    // Two levels are needed here and in held: the outer one tells whether there is a value, the
    // inner one is the row, which may itself be absent.
    std::optional<std::optional<Task>> last; // nothing emitted yet when empty
    std::optional<std::optional<Task>> held; // the reopened row waiting for its 700 ms
    async::Subscription timer;

    void emit(const std::optional<Task> &value)
    {
        last = value;
        out->add(value);
    }
    void release()
    {
        timer.cancel();
        if (held) {
            const std::optional<Task> value = *held;
            held.reset();
            emit(value);
        }
    }
};

} // namespace

async::Stream<std::optional<Task>> monotonicStatus(async::Stream<std::optional<Task>> source)
{
    return async::Stream<std::optional<Task>>([source](std::shared_ptr<async::Sink<std::optional<Task>>> out) {
        auto hold = std::make_shared<Hold>();
        hold->out = out;
        auto upstream = source.listen(
            [hold](const std::optional<Task> &value) {
                if (hold->held) {
                    // The next row came within the hold: it is shown instead of the reopened one.
                    hold->timer.cancel();
                    hold->held.reset();
                    // Emitted even if this row is not done either; the hold is not started again.
                    hold->emit(value);
                    return;
                }
                // Done at 0 ms and reopened at 100 ms: the reopened row waits. A row at 300 ms
                // goes out in its place; with none, the reopened row goes out at 800 ms. A first
                // row or an absent row is never held.
                if (hold->last && isDone(*hold->last) && value && !isDone(value)) {
                    hold->held = value;
                    // A shared pointer would let the timer's callback keep alive the state that
                    // owns the timer.
                    std::weak_ptr<Hold> w = hold;
                    hold->timer = async::Clock::current().schedule(monotonicStatusHoldMs, nullptr, [w] {
                        if (auto h = w.lock())
                            h->release();
                    });
                    return;
                }
                hold->emit(value);
            },
            [hold](std::exception_ptr error) {
                // An error drops the held row, whereas a normal end below still delivers it.
                hold->timer.cancel();
                hold->held.reset();
                hold->out->addError(error);
                hold->out->close();
            },
            [hold] {
                hold->release();
                hold->out->close();
            });
        auto shared = std::make_shared<async::Subscription>(std::move(upstream));
        // Cancelling drops a held row too, as nothing calls release() afterwards.
        return async::Subscription([hold, shared] {
            hold->timer.cancel();
            shared->cancel();
        });
    });
}
