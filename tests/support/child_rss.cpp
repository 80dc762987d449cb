/*
 * Measures how far a piece of work pushes up resident memory, either in a forked child that sends
 * its figure back over a pipe, or in the calling process from the marks in /proc/self/status. Both
 * ways take a reading before the work and subtract it from the peak read afterwards. The KiB
 * figures are divided by 1024, so growth below 1 MiB reads as 0.
 */
#include "support/child_rss.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {
// On Linux ru_maxrss is in KiB and is a high-water mark: freeing memory does not lower it.
long peakKb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}
} // namespace

std::optional<ChildRun> runInChild(const std::function<void()> &work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        close(fds[0]);
        const long before = peakKb();
        work();
        const long grown = (peakKb() - before) / 1024;
        (void)!write(fds[1], &grown, sizeof grown);
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run and be flushed a second time.
        _exit(0);
    }
    // With the parent's write end closed, a child that dies before writing gives end of file here;
    // left open, the read would wait forever.
    close(fds[1]);
    ChildRun run;
    long grown = 0;
    const bool got = read(fds[0], &grown, sizeof grown) == ssize_t(sizeof grown);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exited = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.growthMiB = grown;
    return run;
}

namespace {
// A "Vm…:" line of /proc/self/status in KiB, -1 when unreadable.
long statusKb(const char *field)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, field, n) == 0) {
            // strtol skips the blanks after the colon and stops at the unit.
            kb = std::strtol(line + n, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return kb;
}
} // namespace

long peakGrowthMiB(const std::function<void()> &work)
{
    // "5" resets the peak to the resident size of now.
    if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    const long before = statusKb("VmRSS:");
    work();
    return (statusKb("VmHWM:") - before) / 1024;
}

} // namespace testsupport
