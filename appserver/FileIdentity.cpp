/*
 * Identifies files by device and inode. It also finds whether this process already has a file open
 * by scanning the Linux /proc/self/fd directory and comparing each descriptor's identity.
 */
#include "appserver/FileIdentity.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brenvik::appserver {

std::optional<FileIdentity> identityOf(const QString& path, bool* regular) {
    struct stat st {};
    // lstat, not stat: a symbolic link gives its own identity and counts as no regular file, so it
    // is never taken for the file it leads to.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    if (regular)
        *regular = S_ISREG(st.st_mode);
    return FileIdentity{st.st_dev, st.st_ino};
}

bool heldByThisProcess(FileIdentity file, const char* exceptUnder, int skipFd) {
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (!descriptors)
        return true; // cannot tell: taken as held, so that nothing is opened blindly
    const int own = ::dirfd(descriptors);
    bool held = false;
    while (const dirent* entry = ::readdir(descriptors)) {
        char* end = nullptr;
        // Entries that are not whole numbers ("." and "..") are skipped. So is the descriptor that
        // is reading this directory.
        const long fd = std::strtol(entry->d_name, &end, 10);
        struct stat st {};
        if (end == entry->d_name || *end != '\0' || fd == own || fd == skipFd ||
            ::fstat(static_cast<int>(fd), &st) != 0 || st.st_dev != file.device || st.st_ino != file.inode)
            continue;
        if (exceptUnder) {
            char link[32];
            char name[PATH_MAX + 1];
            std::snprintf(link, sizeof link, "/proc/self/fd/%ld", fd);
            // readlink writes no terminating zero, so the first n bytes must match and exceptUnder
            // must end exactly there. Only the exact name is let through.
            const ssize_t n = ::readlink(link, name, PATH_MAX);
            if (n >= 0 && std::strncmp(name, exceptUnder, static_cast<size_t>(n)) == 0 &&
                exceptUnder[n] == '\0')
                continue;
        }
        held = true;
        break;
    }
    ::closedir(descriptors);
    return held;
}

} // namespace brenvik::appserver
