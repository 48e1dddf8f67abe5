/*
 * Turns Request and Reply variants into framed messages and back. Encoding visits the variant with
 * Encoder, which writes the version and kind bytes, then the fields, into one WireWriter;
 * finishFrame then fills in the length prefix. Decoding reads version and kind from a WireReader
 * over one payload, dispatches on the kind, and ends with expectEnd so that trailing bytes are
 * refused. Value lists go through the Variant codec, and parameter entries count against the same
 * per-message value budget on both sides.
 */
#include "platform/wire/MessageCodec.h"

#include "platform/wire/ProtocolError.h"
#include "platform/wire/VariantCodec.h"
#include "platform/wire/WireLimits.h"

#include <algorithm>

namespace brenvik::wire {

namespace {

// The message kind that follows the version byte.
enum Kind : quint8 {
    // These numbers are the kind byte on the wire; a peer using other numbers would misread every
    // message.
    kPrepareRequest = 1,
    kPrepareReply = 2,
    kExecuteRequest = 3,
    kExecuteReply = 4,
    kError = 5,
    kNotLoggedIn = 6
};

// Smallest encoding of one parameter entry: two empty texts and a direction byte.
constexpr qsizetype kMinParamBytes = 9;

// The version goes first so that readKind can refuse another version before it interprets the
// kind.
void writeHeader(WireWriter& out, Kind kind) {
    out.u8(kProtocolVersion);
    out.u8(kind);
}

// std::visit picks the overload for the message's type; ErrorReply maps to one of two kinds.
struct Encoder {
    WireWriter& out;
    void operator()(const PrepareRequest& m) {
        writeHeader(out, kPrepareRequest);
        out.text(m.method);
    }
    void operator()(const ExecuteRequest& m) {
        writeHeader(out, kExecuteRequest);
        out.text(m.method);
        writeVariants(out, m.values);
    }
    void operator()(const PrepareReply& m) {
        writeHeader(out, kPrepareReply);
        out.count(static_cast<qsizetype>(m.params.size()));
        for (const ParamInfo& p : m.params) {
            // Each entry counts against the value budget, as readPrepareReply counts it, so a list
            // the receiver would refuse is refused here.
            out.takeValue();
            out.text(p.name);
            out.u8(static_cast<quint8>(p.direction));
            out.text(p.type);
        }
    }
    void operator()(const ExecuteReply& m) {
        writeHeader(out, kExecuteReply);
        writeVariants(out, m.values);
    }
    void operator()(const ErrorReply& m) {
        // The flag travels only as the kind byte; decodeReply restores it from the kind.
        writeHeader(out, m.notLoggedIn ? kNotLoggedIn : kError);
        out.text(m.message);
    }
};

// finishFrame raises ProtocolError when the payload exceeds kMaxMessageSize.
template <typename Message> QByteArray encode(const Message& m) {
    WireWriter out;
    std::visit(Encoder{out}, m);
    return out.finishFrame();
}

// A payload of another version fails with both version numbers in its text, not as an unknown
// kind.
quint8 readKind(WireReader& in) {
    const quint8 version = in.u8();
    if (version != kProtocolVersion)
        WireReader::fail(
            QStringLiteral("protocol version %1, expected %2").arg(version).arg(kProtocolVersion));
    return in.u8();
}

// Every entry is parsed and checked, but only the first keepParams + 1 are stored: with keepParams
// 3 and 10 entries, all 10 are checked and 4 are kept.
PrepareReply readPrepareReply(WireReader& in, qsizetype keepParams) {
    PrepareReply reply;
    // Each entry takes at least 9 bytes (two u32 text counts and the direction byte), so a count
    // the remaining bytes cannot hold fails here.
    const qsizetype n = in.count(kMinParamBytes);
    const qsizetype kept = std::min(n, keepParams + 1);
    reply.params.reserve(static_cast<size_t>(kept));
    for (qsizetype i = 0; i < n; ++i) {
        in.takeValue();
        ParamInfo p;
        p.name = in.text();
        const quint8 direction = in.u8();
        // Any byte above Result's number is refused before the cast to the enum.
        if (direction > static_cast<quint8>(dbx::ParamDirection::Result))
            WireReader::fail(QStringLiteral("parameter direction %1").arg(direction));
        p.direction = static_cast<dbx::ParamDirection>(direction);
        p.type = in.text();
        // A Result entry anywhere but last fails, whether or not it would have been kept.
        if (p.direction == dbx::ParamDirection::Result && i != n - 1)
            WireReader::fail(QStringLiteral("a result entry that is not the last"));
        if (i < kept)
            reply.params.push_back(std::move(p));
    }
    return reply;
}

} // namespace

// The cut to 200 characters keeps a long method name out of error texts.
QString methodOf(const Request& request) {
    return std::visit([](const auto& r) { return r.method.left(200); }, request);
}

// Only ProtocolError is caught; it is raised again with the method's name in front.
QByteArray encodeRequest(const Request& request) {
    try {
        return encode(request);
    } catch (const ProtocolError& e) {
        throw ProtocolError(
            QStringLiteral("The call of %1 cannot be sent: %2").arg(methodOf(request), e.Message()));
    }
}

QByteArray encodeReply(const Reply& reply) {
    return encode(reply);
}

// A reply kind, or any unknown kind, reaches the default and fails.
Request decodeRequest(QByteArrayView payload) {
    WireReader in(payload);
    Request request;
    switch (readKind(in)) {
    case kPrepareRequest:
        request = PrepareRequest{in.text()};
        break;
    case kExecuteRequest: {
        ExecuteRequest m;
        m.method = in.text();
        m.values = readVariants(in);
        request = std::move(m);
        break;
    }
    default:
        WireReader::fail(QStringLiteral("not a request"));
    }
    // Bytes left after the last field mean a malformed request.
    in.expectEnd();
    return request;
}

Reply decodeReply(QByteArrayView payload, qsizetype keepParams) {
    WireReader in(payload);
    Reply reply;
    const quint8 kind = readKind(in);
    switch (kind) {
    case kPrepareReply:
        reply = readPrepareReply(in, keepParams);
        break;
    case kExecuteReply:
        reply = ExecuteReply{readVariants(in)};
        break;
    case kError:
    case kNotLoggedIn:
        // Both error kinds carry the same text field; only the kind sets notLoggedIn.
        reply = ErrorReply{in.text(), kind == kNotLoggedIn};
        break;
    default:
        WireReader::fail(QStringLiteral("not a reply"));
    }
    in.expectEnd();
    return reply;
}

} // namespace brenvik::wire
