// The held-back reopening of a task: a stream of one task's row in which a change from done to not
// done waits up to 700 ms for the next row. Completing a repeating task, or a batch that completes
// and re-derives a status, writes the row more than once in quick succession; without the hold the
// detail screen would flash "not done" in between.
#pragma once

#include "core/db/tasks.h"

#include "platform/async/stream.h"

#include <optional>

inline constexpr qint64 monotonicStatusHoldMs = 700;

// Passes every value on at once, except a task that has just left done: that one is passed on only
// when no further value comes within 700 ms (or when the source ends); a value that does come is
// passed on in its place. Errors are passed on and end the stream. Timed on the current clock.
async::Stream<std::optional<Task>> monotonicStatus(async::Stream<std::optional<Task>> source);
