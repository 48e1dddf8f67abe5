/*
 * Writes and reads Variants as a tag byte followed by the value, recursing into arrays. write and
 * read pass a depth that grows by one per array level and is checked against kMaxNesting before
 * descending, which bounds the recursion on both sides. Every value, array elements and the arrays
 * themselves included, is counted with takeValue on writer and reader alike. A list is a u32 count
 * and its values; when reading, the room reserved up front is limited by the reader's reservation
 * budget.
 */
#include "platform/wire/VariantCodec.h"

#include "platform/wire/ProtocolError.h"
#include "platform/wire/WireLimits.h"

#include <algorithm>
#include <limits>

namespace brenvik::wire {

namespace {

using Type = Variant::Type;

// An invalid date-time travels as this instant.
constexpr qint64 kInvalidDateTime = std::numeric_limits<qint64>::min();

// A top-level array is checked as depth 1; 32 nested arrays pass and the 33rd raises.
void checkDepth(int depth) {
    if (depth > kMaxNesting)
        throw ProtocolError(
            QStringLiteral("Malformed message: arrays nested deeper than %1").arg(kMaxNesting));
}

// Declared ahead because writeList and readList call write and read, which call them back for
// arrays.
void write(WireWriter& out, const Variant& v, int depth);
Variant read(WireReader& in, int depth);

void writeList(WireWriter& out, const std::vector<Variant>& values, int depth) {
    out.count(static_cast<qsizetype>(values.size()));
    for (const Variant& v : values)
        write(out, v, depth);
}

std::vector<Variant> readList(WireReader& in, int depth) {
    // Each value takes at least its tag byte, so a count above the bytes left fails before
    // anything is reserved.
    const qsizetype n = in.count(1);
    std::vector<Variant> values;
    values.reserve(static_cast<size_t>(in.reservation(n)));
    for (qsizetype i = 0; i < n; ++i)
        values.push_back(read(in, depth));
    return values;
}

void write(WireWriter& out, const Variant& v, int depth) {
    // Counted before the tag is written, so an array counts as a value of its own besides its
    // elements.
    out.takeValue();
    out.u8(static_cast<quint8>(v.type()));
    switch (v.type()) {
    case Type::Unassigned:
    case Type::Null:
        return;
    case Type::Boolean:
        out.u8(v.toBool() ? 1 : 0);
        return;
    case Type::Int8:
        // The low byte carries the signed value; read casts it back, so -1 becomes 0xFF and then
        // -1 again.
        out.u8(static_cast<quint8>(static_cast<int8_t>(v.toInt())));
        return;
    case Type::Int16:
        out.i16(static_cast<qint16>(v.toInt()));
        return;
    case Type::Int32:
        out.i32(v.toInt());
        return;
    case Type::Int64:
        out.i64(v.toInt64());
        return;
    case Type::Double:
        out.f64(v.toDouble());
        return;
    case Type::DateTime: {
        const QDateTime dt = v.toDateTime();
        // read maps this sentinel back to an invalid QDateTime.
        out.i64(dt.isValid() ? dt.toMSecsSinceEpoch() : kInvalidDateTime);
        return;
    }
    case Type::Text:
        out.text(v.toString());
        return;
    case Type::Bytes:
        out.bytes(v.toBytes());
        return;
    case Type::Array: {
        // The depth is checked before the low bound is written, so an array that is too deep
        // writes none of its own bytes.
        checkDepth(depth + 1);
        const VariantArray& a = v.array();
        out.i32(a.lowBound);
        writeList(out, a.items, depth + 1);
        return;
    }
    }
}

Variant read(WireReader& in, int depth) {
    in.takeValue();
    const quint8 tag = in.u8();
    // An unknown tag matches no case and falls through to the failure after the switch.
    switch (static_cast<Type>(tag)) {
    case Type::Unassigned:
        return {};
    case Type::Null:
        return Variant::null();
    case Type::Boolean: {
        const quint8 b = in.u8();
        // Only 0 and 1 are accepted.
        if (b > 1)
            WireReader::fail(QStringLiteral("Boolean byte %1").arg(b));
        return Variant(b == 1);
    }
    case Type::Int8:
        return Variant(static_cast<int8_t>(in.u8()));
    case Type::Int16:
        return Variant(static_cast<int16_t>(in.i16()));
    case Type::Int32:
        return Variant(static_cast<int32_t>(in.i32()));
    case Type::Int64:
        return Variant(static_cast<int64_t>(in.i64()));
    case Type::Double:
        return Variant(in.f64());
    case Type::DateTime: {
        const qint64 ms = in.i64();
        return Variant(ms == kInvalidDateTime ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms));
    }
    case Type::Text:
        return Variant(in.text());
    case Type::Bytes:
        return Variant(in.bytes());
    case Type::Array: {
        checkDepth(depth + 1);
        VariantArray a;
        a.lowBound = in.i32();
        a.items = readList(in, depth + 1);
        // Both bounds must be ints with room to spare, so that a loop from the low bound to the high
        // bound inclusive ends without overflowing (empty arrays: high = low - 1).
        const qint64 high = static_cast<qint64>(a.lowBound) + static_cast<qint64>(a.items.size()) - 1;
        // Low bound INT_MAX - 1 with one item gives high INT_MAX - 1, accepted; with two items
        // high is INT_MAX, refused; an empty array at INT_MIN gives INT_MIN - 1, refused.
        if (high >= std::numeric_limits<int>::max() || high < std::numeric_limits<int>::min())
            WireReader::fail(QStringLiteral("array bounds out of range"));
        return Variant(std::move(a));
    }
    }
    // Reached for every tag that is not a Type.
    WireReader::fail(QStringLiteral("unknown value tag %1").arg(tag));
}

} // namespace

// The public entry points start at depth 0.
void writeVariant(WireWriter& out, const Variant& v) {
    write(out, v, 0);
}

Variant readVariant(WireReader& in) {
    return read(in, 0);
}

void writeVariants(WireWriter& out, const std::vector<Variant>& values) {
    writeList(out, values, 0);
}

std::vector<Variant> readVariants(WireReader& in) {
    return readList(in, 0);
}

} // namespace brenvik::wire
