// UU text of stored settings: bad text raises the UU error, never reads or writes out of bounds,
// and whatever the encoder writes decodes back.
#include "foundations/TFormat_UU.h"
#include "platform/core/Exception.h"

#include <cstdint>
#include <cstdlib>

using namespace brenvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const int length = static_cast<int>(bytes.size());
    try {
        TFormat_UU::DoDecode(bytes, length);
    } catch (const Exception&) {
    }
    const QByteArray coded = TFormat_UU::DoEncode(bytes, length);
    if (TFormat_UU::DoDecode(coded, static_cast<int>(coded.size())) != bytes)
        std::abort();
    return 0;
}
