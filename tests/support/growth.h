// How the time of a piece of work grows with its size, so that a test can tell a linear routine from
// a quadratic one without a fixed time limit: four times the input takes about four times as long
// when the work is linear and sixteen times when it is quadratic, on a fast machine or a loaded one.
#pragma once

#include <functional>

namespace testsupport {

// The best time of work(4 * n) over the best time of work(n) (the calling thread's processor time:
// the work must run on it), each run `runs` times, the two sizes
// taking turns so that a busy moment of the machine falls on both alike (five runs: three were not
// enough beside a parallel build). Whatever work needs to set up (building its input) belongs
// outside the call it is measured in: work(n) is the measured part.
double fourfoldGrowth(const std::function<void(int)> &work, int n, int runs = 5);

} // namespace testsupport
