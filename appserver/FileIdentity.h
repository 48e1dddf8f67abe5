#pragma once

#include <QString>
#include <compare>
#include <optional>
#include <sys/types.h>

namespace brenvik::appserver {

// A file itself, whatever names lead to it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The file the path names, a link at its end not followed; nothing when there is none. regular, when
// given, tells whether it is a regular file.
std::optional<FileIdentity> identityOf(const QString& path, bool* regular = nullptr);

// Whether this process has the file open through any descriptor but skipFd. A descriptor opened under
// exactly the name exceptUnder does not count: that is SQLite opening its own file again.
bool heldByThisProcess(FileIdentity file, const char* exceptUnder = nullptr, int skipFd = -1);

} // namespace brenvik::appserver
