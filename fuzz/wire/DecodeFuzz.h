#pragma once

#include "platform/wire/FrameReader.h"
#include "platform/wire/ProtocolError.h"

#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace brenvik::wire {

// Feeds the input as a byte stream, in uneven chunks, through the frame reader and decodes every
// message it yields, as the receiving side does. The first byte picks the chunk size. A
// ProtocolError is the expected outcome for bad input; anything else escaping is a bug.
template <typename Decode> int fuzzDecode(const uint8_t* data, size_t size, Decode decode) {
    if (size == 0)
        return 0;
    const qsizetype chunk = 1 + data[0] % 64;
    const QByteArray stream(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    try {
        decode(stream); // the input as one bare payload
    } catch (const ProtocolError&) {
    }
    try {
        FrameReader reader;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            reader.append(QByteArrayView(stream.constData() + at, std::min(chunk, stream.size() - at)));
            while (auto payload = reader.next())
                try {
                    decode(*payload);
                } catch (const ProtocolError&) {
                }
        }
    } catch (const ProtocolError&) {
    }
    return 0;
}

} // namespace brenvik::wire
