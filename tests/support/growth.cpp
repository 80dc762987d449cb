#include "support/growth.h"

#include <algorithm>
#include <limits>

#include <time.h>

namespace testsupport {

namespace {
double threadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The calling thread's own processor time: a thread put aside for other work of a loaded machine
// does not count, where the wall clock would give the run that was put aside a time many times over.
double secondsOf(const std::function<void(int)> &work, int n)
{
    const double start = threadSeconds();
    work(n);
    return threadSeconds() - start;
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
