#include "appserver/rpc/DescriptorReserve.h"

#include <cerrno>
#include <dirent.h>
#include <limits>
#include <sys/resource.h>

namespace brenvik::rpc {

namespace {

// The descriptors open now, the directory's own among them; -1 when they cannot be counted.
long openDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return errno == EMFILE || errno == ENFILE ? std::numeric_limits<long>::max() : -1;
    long count = 0;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(dir);
    return count;
}

} // namespace

bool fewDescriptorsLeft() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    const long open = openDescriptors();
    return open >= 0 && static_cast<long>(limit.rlim_cur) - open < kDescriptorReserve;
}

} // namespace brenvik::rpc
