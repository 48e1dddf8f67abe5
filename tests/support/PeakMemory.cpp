/*
 * Reads memory figures from Linux /proc/<pid>/status and measures how far some work raises peak
 * resident memory. statusBytes is the shared parser, and residentBytes and peakResidentBytes pick
 * its VmRSS or VmHWM line. peakMemoryGrowth runs the work in a forked child, resets that child's
 * peak, and sends the growth back through a pipe.
 */
#include "support/PeakMemory.h"

#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace brenvik::test {

namespace {

// A "VmRSS:" or "VmHWM:" line of a process's status ("self" for this one), in bytes; -1 when absent.
long long statusBytes(const char* key, const char* process = "self") {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/status", process);
    FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    char line[256];
    long long kb = -1;
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, keyLength) == 0) {
            std::sscanf(line + keyLength, "%lld", &kb);
            break;
        }
    std::fclose(f);
    // Values are in kB: "VmHWM:  2048 kB" gives 2097152. An unparsed number stays -1.
    return kb < 0 ? -1 : kb * 1024;
}

} // namespace

long long residentBytes(long long pid) {
    char process[24];
    std::snprintf(process, sizeof process, "%lld", pid);
    return statusBytes("VmRSS:", process);
}

long long peakResidentBytes(long long pid) {
    char process[24];
    std::snprintf(process, sizeof process, "%lld", pid);
    return statusBytes("VmHWM:", process);
}

std::optional<long long> peakMemoryGrowth(const std::function<void()>& work) {
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        close(fds[0]);
        // The peak starts again from here (the parent's earlier peak is not the child's).
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            // Writing 5 to clear_refs resets VmHWM to the current VmRSS.
            std::fputs("5", f);
            std::fclose(f);
        }
        const long long base = statusBytes("VmRSS:");
        try {
            work();
        } catch (...) {
            // An escaping exception ends the child with status 2, and the parent then reports
            // nullopt.
            _exit(2);
        }
        const long long growth = statusBytes("VmHWM:") - base;
        const bool written = write(fds[1], &growth, sizeof growth) == sizeof growth;
        // Status 3 is used when the base could not be read or the pipe write fell short.
        _exit(written && base >= 0 ? 0 : 3);
    }
    // Closing the parent's write end means an early child exit makes read see EOF instead of
    // blocking.
    close(fds[1]);
    long long growth = -1;
    const bool read_ = read(fds[0], &growth, sizeof growth) == sizeof growth;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A short read or any nonzero or abnormal child exit yields nullopt.
    if (!read_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return growth;
}

} // namespace brenvik::test
