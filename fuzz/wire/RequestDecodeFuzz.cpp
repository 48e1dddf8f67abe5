// The server's side: what clients send.
#include "DecodeFuzz.h"
#include "platform/wire/MessageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return brenvik::wire::fuzzDecode(data, size,
                                     [](const QByteArray& p) { brenvik::wire::decodeRequest(p); });
}
