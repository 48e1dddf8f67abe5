// Version blocks are read from any file named by path: a damaged program image gives no block
// or a silent abort, nothing else.
#include "platform/core/Exception.h"
#include "platform/sysinfo/VersionBlockReader.h"

#include <QBuffer>
#include <cstdint>

using namespace brenvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        ReadVersionBlock(buffer);
    } catch (const SilentAbort&) {
    }
    return 0;
}
