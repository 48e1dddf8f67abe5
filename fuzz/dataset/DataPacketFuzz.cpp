// Decodes arbitrary bytes as a data packet; whatever decodes must encode again.
#include "platform/dataset/DataPacket.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    brenvik::DataPacket packet;
    try {
        packet =
            brenvik::DataPacket::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const brenvik::Exception&) {
        return 0;
    }
    try {
        const QByteArray again = packet.encode();
        brenvik::DataPacket::decode(again);
    } catch (const brenvik::Exception&) {
        std::abort(); // a decoded packet must survive its own round trip
    }
    return 0;
}
