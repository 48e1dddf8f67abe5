/*
 * Reads the host name and the effective user's login name through POSIX calls, with a fallback
 * when the system gives none.
 */
#include "platform/sysinfo/HostIdentity.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace brenvik {

QString GetComputerNameStr() {
    char name[256] = {};
    // One byte of the zeroed buffer is held back, so the name stays terminated even when it is
    // truncated.
    if (gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name);
}

QString GetWindowsUserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return QStringLiteral("Unknown");
    return QString::fromLocal8Bit(found->pw_name);
}

} // namespace brenvik
