#pragma once

#include <QString>
#include <cstdint>

namespace brenvik {

// Half of the file version in the version block of the file at FileName: major << 16 | minor
// when MostSignificant, else release << 16 | build. 0 for a file without a block or that cannot
// be read; SilentAbort when the file has a version section without a valid block.
std::uint32_t GetFileVersionPart(const QString& FileName, bool MostSignificant);

// "major.minor.release.build" of the file ("0.0.0.0" without a block), the numbers also through
// the out arguments.
QString GetFileVersionStr(const QString& FileName, int& Major, int& Minor, int& Release, int& Build);
QString GetFileVersionStr(const QString& FileName);

} // namespace brenvik
