// The client's side: what the server sends back.
#include "DecodeFuzz.h"
#include "platform/wire/Greeting.h"
#include "platform/wire/MessageCodec.h"
#include "platform/wire/ProtocolError.h"

// Runs each input twice: once whole as the server's greeting, then through fuzzDecode as reply
// messages.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        // The first byte is included here, unlike in fuzzDecode, where it only picks the chunk
        // size.
        brenvik::wire::readServerGreeting(QByteArrayView(data, static_cast<qsizetype>(size)));
    } catch (const brenvik::wire::ProtocolError&) {
    }
    return brenvik::wire::fuzzDecode(data, size, [](const QByteArray& p) { brenvik::wire::decodeReply(p); });
}
