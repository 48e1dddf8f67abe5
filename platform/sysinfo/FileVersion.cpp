/*
 * Reads the file version from the version block of an executable and splits its two 32-bit halves
 * into four 16-bit numbers and a dotted string. Each half opens and scans the file on its own.
 */
#include "platform/sysinfo/FileVersion.h"

#include "platform/sysinfo/VersionBlockReader.h"

#include <QFile>

namespace brenvik {

std::uint32_t GetFileVersionPart(const QString& FileName, bool MostSignificant) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const auto block = ReadVersionBlock(file);
    if (!block)
        return 0;
    return MostSignificant ? block->FileVersionMS : block->FileVersionLS;
}

QString GetFileVersionStr(const QString& FileName, int& Major, int& Minor, int& Release, int& Build) {
    // The out arguments are zeroed first, so they hold 0 if a read below throws. Example: a high
    // half of 0x00030002 gives Major 3 and Minor 2.
    Major = Minor = Release = Build = 0;
    const std::uint32_t high = GetFileVersionPart(FileName, true);
    Major = static_cast<int>(high >> 16);
    Minor = static_cast<int>(high & 0xFFFF);
    const std::uint32_t low = GetFileVersionPart(FileName, false);
    Release = static_cast<int>(low >> 16);
    Build = static_cast<int>(low & 0xFFFF);
    return QStringLiteral("%1.%2.%3.%4").arg(Major).arg(Minor).arg(Release).arg(Build);
}

QString GetFileVersionStr(const QString& FileName) {
    int major = 0, minor = 0, release = 0, build = 0;
    return GetFileVersionStr(FileName, major, minor, release, build);
}

} // namespace brenvik
