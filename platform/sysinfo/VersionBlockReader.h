#pragma once

#include "platform/sysinfo/VersionBlock.h"

#include <QIODevice>
#include <optional>

namespace brenvik {

// Finds the version block in the ELF image that device holds (read with seeks, never whole).
// No ELF image or no version section: nullopt. A version section that cannot be read or holds
// no valid block: SilentAbort. Every offset and size is checked against the device's size.
std::optional<FixedFileInfo> ReadVersionBlock(QIODevice& device);

} // namespace brenvik
