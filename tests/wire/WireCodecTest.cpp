/*
 * Tests the wire codec and FrameReader. Requests and replies are encoded and decoded back, and
 * must keep each value's type, contents and array low bounds. Malformed or truncated payloads must
 * raise ProtocolError. Nesting depth, values per message and frame length are limited. The helpers
 * payloadOf and frameOf unwrap and build frames whose header carries the payload length in
 * little-endian form.
 */
#include "VariantSamples.h"
#include "platform/wire/FrameReader.h"
#include "platform/wire/MessageCodec.h"
#include "platform/wire/ProtocolError.h"
#include "platform/wire/VariantCodec.h"
#include "platform/wire/WireLimits.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace brenvik;
using namespace brenvik::wire;

namespace {

// The payload of a framed message.
QByteArray payloadOf(const QByteArray& frame) {
    // Expects exactly one complete frame. EXPECT is used rather than ASSERT, so on failure an
    // empty array is returned and the later decode fails too.
    FrameReader reader;
    reader.append(frame);
    auto payload = reader.next();
    EXPECT_TRUE(payload.has_value());
    EXPECT_FALSE(reader.hasPartial());
    return payload.value_or(QByteArray());
}

QByteArray frameOf(const QByteArray& payload) {
    QByteArray frame(kFrameHeaderSize, '\0');
    qToLittleEndian<quint32>(static_cast<quint32>(payload.size()), frame.data());
    return frame + payload;
}

} // namespace

TEST(WireCodec, EveryVariantKindSurvivesTheRoundTrip) {
    for (const auto& [name, value] : test::variantSamples()) {
        SCOPED_TRACE(name);
        // encodeRequest returns a whole frame, so the header is stripped before decodeRequest sees
        // the payload.
        const QByteArray frame = encodeRequest(ExecuteRequest{QStringLiteral("TrdmKavrel.X"), {value}});
        const auto request = std::get<ExecuteRequest>(decodeRequest(payloadOf(frame)));
        ASSERT_EQ(request.values.size(), 1u);
        EXPECT_EQ(request.values[0].type(), value.type());
        EXPECT_TRUE(request.values[0] == value);
        if (value.isArray()) {
            // Low bounds are checked on their own, so the bound of 5 on the empty array and -3 on
            // the inner array must survive.
            EXPECT_EQ(request.values[0].lowBound(), value.lowBound());
        }
    }
}

TEST(WireCodec, RepliesRoundTrip) {
    // The Result entry has an empty name and comes last, matching the decoder rule tested by the
    // "result entry not last" case.
    const PrepareReply prepare{
        {{QStringLiteral("ProviderName"), dbx::ParamDirection::InOut, QStringLiteral("text")},
         {QStringLiteral("isRemoteCDS"), dbx::ParamDirection::In, QStringLiteral("Boolean")},
         {QString(), dbx::ParamDirection::Result, QStringLiteral("int32")}}};
    const auto decoded = std::get<PrepareReply>(decodeReply(payloadOf(encodeReply(prepare))));
    ASSERT_EQ(decoded.params.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(decoded.params[i].name, prepare.params[i].name);
        EXPECT_EQ(decoded.params[i].direction, prepare.params[i].direction);
        EXPECT_EQ(decoded.params[i].type, prepare.params[i].type);
    }
    // The Cyrillic message checks that non-ASCII text survives in replies.
    const auto error = std::get<ErrorReply>(decodeReply(payloadOf(encodeReply(ErrorReply{"Грешка"}))));
    EXPECT_EQ(error.message, QStringLiteral("Грешка"));
    const auto prepareRequest =
        std::get<PrepareRequest>(decodeRequest(payloadOf(encodeRequest(PrepareRequest{"TrdmKavrel.LogIn"}))));
    EXPECT_EQ(prepareRequest.method, QStringLiteral("TrdmKavrel.LogIn"));
}

TEST(WireCodec, MalformedPayloadsRaiseProtocolError) {
    // The header bytes are version 1 and kind 4, followed by a count of 0x7fffffff with no bytes
    // after it. The decoder must reject this instead of trusting the count.
    const QByteArray bigCount = QByteArray::fromHex("0104") + QByteArray::fromHex("ffffff7f");
    struct Case {
        const char* name;
        QByteArray payload;
        bool asReply;
    };
    // Tag 0x0b is an array: a 32-bit low bound, a count, then the elements. With low 0x7fffffff
    // and one element the high bound is exactly INT32_MAX. With low INT32_MIN and zero elements
    // the high bound would be INT32_MIN - 1.
    const Case cases[] = {
        {"empty", QByteArray(), true},
        {"wrong version", QByteArray::fromHex("0205 00000000"), true},
        {"unknown kind", QByteArray::fromHex("0163"), true},
        {"request sent as reply", QByteArray::fromHex("0101 00000000"), true},
        {"reply sent as request", QByteArray::fromHex("0104 00000000"), false},
        {"count beyond the bytes", bigCount, true},
        {"text longer than the bytes", QByteArray::fromHex("0105 05000000 4100"), true},
        {"unknown value tag", QByteArray::fromHex("0104 01000000 63"), true},
        {"boolean byte 2", QByteArray::fromHex("0104 01000000 02 02"), true},
        {"trailing bytes", QByteArray::fromHex("0104 00000000 00"), true},
        {"direction 9", QByteArray::fromHex("0102 01000000 00000000 09 00000000"), true},
        {"result entry not last",
         QByteArray::fromHex("0102 02000000 00000000 03 00000000 00000000 00 00000000"), true},
        {"array bounds overflow", QByteArray::fromHex("0104 01000000 0b ffffff7f 02000000 0000"), true},
        // Loops from the low to the high bound inclusive would overflow on these.
        {"high bound at the largest int", QByteArray::fromHex("0104 01000000 0b ffffff7f 01000000 00"), true},
        {"empty array at the smallest int", QByteArray::fromHex("0104 01000000 0b 00000080 00000000"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asReply)
            EXPECT_THROW(decodeReply(c.payload), ProtocolError);
        else
            EXPECT_THROW(decodeRequest(c.payload), ProtocolError);
    }
}

TEST(WireCodec, EveryTruncationOfAMessageRaises) {
    std::vector<Variant> values;
    for (const auto& sample : test::variantSamples())
        values.push_back(sample.second);
    // The reply holds every sample value, so the cut points fall inside each kind's encoding.
    const QByteArray payload = payloadOf(encodeReply(ExecuteReply{values}));
    // Each proper prefix is tried, from the empty one up to one byte short of the full payload.
    for (qsizetype n = 0; n < payload.size(); ++n)
        EXPECT_THROW(decodeReply(payload.left(n)), ProtocolError) << "prefix of " << n << " bytes";
}

TEST(WireCodec, NestingIsLimitedOnBothSides) {
    const QByteArray atLimit = encodeReply(ExecuteReply{{test::nested(kMaxNesting)}});
    EXPECT_NO_THROW(decodeReply(payloadOf(atLimit)));
    // One level past the limit already fails on encode, so the decoder's own check needs the
    // hand-built bytes below.
    EXPECT_THROW(encodeReply(ExecuteReply{{test::nested(kMaxNesting + 1)}}), ProtocolError);

    // A hand-made message one level too deep: each level is tag 11, low bound 0, one element.
    QByteArray payload = QByteArray::fromHex("0104 01000000");
    // This runs kMaxNesting + 1 times, one array level more than nested(kMaxNesting) wraps around
    // its value.
    for (int i = 0; i <= kMaxNesting; ++i)
        payload += QByteArray::fromHex("0b 00000000 01000000");
    // The final byte is the one-byte innermost value that closes the deepest array.
    payload += QByteArray::fromHex("00");
    EXPECT_THROW(decodeReply(payload), ProtocolError);
}

TEST(WireCodec, ValueCountPerMessageIsLimited) {
    // Each Unassigned element costs one byte: a small message must not become a huge allocation.
    const qsizetype n = kMaxValuesPerMessage + 1;
    // The array has low bound 0 and is followed by its count n and n zero bytes. The payload is
    // only about n + 13 bytes long.
    QByteArray payload = QByteArray::fromHex("0104 01000000 0b 00000000");
    QByteArray count(4, '\0');
    qToLittleEndian<quint32>(static_cast<quint32>(n), count.data());
    payload += count + QByteArray(n, '\0');
    EXPECT_THROW(decodeReply(payload), ProtocolError);
}

TEST(FrameReader, SplitsAStreamFedByteByByte) {
    const QByteArray stream = encodeRequest(PrepareRequest{"A"}) + encodeRequest(PrepareRequest{"BB"});
    FrameReader reader;
    QStringList methods;
    for (char byte : stream) {
        // Feeding single bytes splits both headers and payloads across appends, and the inner
        // while drains every payload that is ready.
        reader.append(QByteArrayView(&byte, 1));
        while (auto payload = reader.next())
            methods << std::get<PrepareRequest>(decodeRequest(*payload)).method;
    }
    EXPECT_EQ(methods, QStringList({"A", "BB"}));
    EXPECT_FALSE(reader.hasPartial());
}

TEST(FrameReader, RefusesAnOversizeLengthBeforeItsBytesArrive) {
    // Only a header is sent, so the size check must happen on append, before any payload bytes
    // exist.
    QByteArray header(kFrameHeaderSize, '\0');
    qToLittleEndian<quint32>(static_cast<quint32>(kMaxMessageSize + 1), header.data());
    FrameReader reader;
    EXPECT_THROW(reader.append(header), ProtocolError);

    FrameReader atLimit;
    // A length of exactly kMaxMessageSize is accepted but stays incomplete: next yields nothing
    // and the reader reports a partial frame.
    qToLittleEndian<quint32>(static_cast<quint32>(kMaxMessageSize), header.data());
    EXPECT_NO_THROW(atLimit.append(header));
    EXPECT_FALSE(atLimit.next().has_value());
    EXPECT_TRUE(atLimit.hasPartial());
    // A hand-built frame must decode to the same payload as frames made by the encoder.
    EXPECT_EQ(payloadOf(frameOf("xyz")), QByteArray("xyz"));
}
