#include "support/growth.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace testsupport {

namespace {
double secondsOf(const std::function<void(int)> &work, int n)
{
    const auto start = std::chrono::steady_clock::now();
    work(n);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

double fourfoldGrowth(const std::function<void(int)> &work, int n, int runs)
{
    double small = std::numeric_limits<double>::infinity();
    double large = std::numeric_limits<double>::infinity();
    for (int i = 0; i < runs; ++i) {
        small = std::min(small, secondsOf(work, n));
        large = std::min(large, secondsOf(work, 4 * n));
    }
    // A run too short for the clock counts as a microsecond.
    return large / std::max(small, 1e-6);
}

} // namespace testsupport
