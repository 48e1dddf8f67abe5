// The largest replies a hostile server can send cost memory in proportion to their bytes.
#include "platform/wire/FrameReader.h"
#include "platform/wire/MessageCodec.h"
#include "platform/wire/ProtocolError.h"
#include "platform/wire/WireLimits.h"
#include "support/PeakMemory.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace brenvik;
using namespace brenvik::wire;

namespace {

QByteArray u32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A frame of the given kind whose body is a count followed by that many copies of one entry,
// padded with a trailing byte run where the kind allows (the largest message either way).
QByteArray frame(quint8 kind, quint32 count, const QByteArray& entry) {
    QByteArray payload;
    payload.reserve(kMaxMessageSize);
    payload.append(char(kProtocolVersion)).append(char(kind)).append(u32(count));
    for (quint32 i = 0; i < count && payload.size() + entry.size() <= kMaxMessageSize; ++i)
        payload.append(entry);
    return u32(quint32(payload.size())) + payload;
}

} // namespace

// Each reply arrives as one whole frame through the frame reader, as from the socket, and is decoded
// as the agent decodes it. Allowed: one value (a Variant) per byte, and texts about their own size.
TEST(HostileReplyMemory, TheLargestRepliesDecodeWithinAFactorOfTheirBytes) {
    if (!test::kMemoryMeasurable)
        GTEST_SKIP() << "memory is not the program's own under AddressSanitizer";
    const struct Case {
        const char* what;
        QByteArray frame;
        bool accepted;
        long long bytesPerByte;
    } cases[] = {
        // Millions of parameter entries (two empty texts and a direction each) filling a whole
        // message: refused at the value limit, and never more kept than the declaration needs.
        {"prepare reply of 64 MiB", frame(2, 0xFFFFFFFFu / 9, QByteArray(9, '\0')), false, 2},
        // As many values as a message may carry, each an empty array (the costliest small value).
        {"execute reply of a million arrays",
         frame(4, quint32(kMaxValuesPerMessage), QByteArray("\x0b\x00\x00\x00\x00\x00\x00\x00\x00", 9)), true,
         16},
        // As many one-byte values as a message may carry.
        {"execute reply of a million Unassigned",
         frame(4, quint32(kMaxValuesPerMessage), QByteArray(1, '\0')), true, 40},
        // An error text of 32 million characters.
        {"error reply of 64 MiB", frame(5, (kMaxMessageSize - 6) / 2, QByteArray(2, 'x')), true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray& bytes = c.frame;
        const auto growth = test::peakMemoryGrowth([&c] {
            FrameReader reader;
            reader.append(c.frame);
            const auto payload = reader.next();
            bool accepted = true;
            try {
                decodeReply(*payload, 8);
            } catch (const ProtocolError&) {
                accepted = false;
            }
            if (accepted != c.accepted)
                throw Exception("unexpected outcome");
        });
        ASSERT_TRUE(growth.has_value());
        EXPECT_LT(*growth, c.bytesPerByte * bytes.size() + (16 << 20))
            << *growth / bytes.size() << " per byte";
    }
}
