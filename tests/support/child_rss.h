// Peak memory of a piece of work, measured in a child process of its own so that what the test
// process already holds (or once held) does not hide it.
#pragma once

#include <functional>
#include <optional>

namespace testsupport {

struct ChildRun
{
    bool exited = false; // the child ran to the end without crashing
    long growthMiB = 0; // how far its peak resident memory rose above where it started
};

// Forks, runs work in the child and reports. The child inherits a copy of this process and never
// returns into the test: use it for synchronous work that starts no threads of its own.
std::optional<ChildRun> runInChild(const std::function<void()> &work);

// How far this process's peak resident memory rose above where it stood while work ran, in MiB:
// the kernel's peak mark is reset first (Linux), so what earlier tests once held does not count.
long peakGrowthMiB(const std::function<void()> &work);

} // namespace testsupport
