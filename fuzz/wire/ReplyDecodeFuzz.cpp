// The client's side: what the server sends back.
#include "DecodeFuzz.h"
#include "platform/wire/MessageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return brenvik::wire::fuzzDecode(data, size, [](const QByteArray& p) { brenvik::wire::decodeReply(p); });
}
