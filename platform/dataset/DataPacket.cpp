/*
 * Converts data packets to and from a little-endian byte form. The form is a four-byte signature,
 * a version byte and a flags byte whose delta bit says that rows carry a change byte. Then come
 * the field list, the row count and each row's cells. Writer appends to a caller's QByteArray, and
 * Reader walks a byte buffer, turning any read past its end into the same malformed-packet
 * Exception. Each cell is a tag byte followed by a body fixed by that tag, so encodeCell and
 * decodeCell must agree tag for tag. DataPacket::decode runs FlatDataPacket::decode and then
 * splits its flat value list into per-row vectors.
 */
#include "platform/dataset/DataPacket.h"

#include "platform/core/Exception.h"

#include <QtEndian>
#include <cstring>
#include <limits>

namespace brenvik {

namespace {

// "BRDP", then the format version; see docs/protocol.md.
constexpr char kMagic[4] = {'B', 'R', 'D', 'P'};
constexpr uint8_t kVersion = 1;
constexpr uint8_t kFlagDelta = 1;

// These limits are checked on both sides: encode refuses to write past them, and decode rejects
// input that claims more, so counts read from the bytes bound every reservation.
constexpr uint32_t kMaxFields = 4096;
constexpr uint32_t kMaxNameUnits = 1024;
constexpr uint64_t kMaxCells = 16 * 1024 * 1024;

// Cell tags: the Variant::Type numbers of the scalar kinds.
enum class CellTag : uint8_t {
    Unassigned = 0,
    Null = 1,
    Boolean = 2,
    Int8 = 3,
    Int16 = 4,
    Int32 = 5,
    Int64 = 6,
    Double = 7,
    DateTime = 8,
    Text = 9,
    Bytes = 10
};

// Every decoding failure goes through here, so callers see one Exception type whose message always
// starts with the same prefix.
[[noreturn]] void malformed(const QString& what) {
    throw Exception(QStringLiteral("Malformed data packet: %1").arg(what));
}

class Writer {
public:
    explicit Writer(QByteArray& out) : m_out(out) {}

    void u8(uint8_t v) { m_out.append(static_cast<char>(v)); }
    template <typename T> void le(T v) {
        char buf[sizeof(T)];
        qToLittleEndian(v, buf);
        m_out.append(buf, sizeof(T));
    }
    // Writes the length in UTF-16 code units, then each unit as two little-endian bytes; "ab"
    // takes 4 + 4 bytes. Reader::text reads the same layout back.
    void text(const QString& s) {
        le<uint32_t>(static_cast<uint32_t>(s.size()));
        for (QChar c : s)
            le<uint16_t>(c.unicode());
    }
    void bytes(const QByteArray& b) {
        le<uint32_t>(static_cast<uint32_t>(b.size()));
        m_out.append(b);
    }

private:
    QByteArray& m_out;
};

class Reader {
public:
    explicit Reader(const QByteArray& in) : m_data(in.constData()), m_left(static_cast<size_t>(in.size())) {}

    size_t left() const { return m_left; }
    // Every read goes through here. The length is checked before the pointer moves, so a short
    // buffer raises an error naming what was being read instead of reading past the end.
    const char* take(size_t n, const char* what) {
        if (n > m_left)
            malformed(QStringLiteral("truncated %1").arg(QLatin1String(what)));
        const char* p = m_data;
        m_data += n;
        m_left -= n;
        return p;
    }
    uint8_t u8(const char* what) { return static_cast<uint8_t>(*take(1, what)); }
    template <typename T> T le(const char* what) { return qFromLittleEndian<T>(take(sizeof(T), what)); }
    // The unit count is compared with maxUnits before any byte is taken, and the byte count is
    // computed in size_t so units × 2 cannot wrap; take then rejects a count the buffer cannot
    // hold.
    QString text(const char* what, uint32_t maxUnits) {
        const uint32_t units = le<uint32_t>(what);
        if (units > maxUnits)
            malformed(QStringLiteral("%1 too long (%2 characters)").arg(QLatin1String(what)).arg(units));
        const char* p = take(size_t(units) * 2, what);
        QString s(static_cast<qsizetype>(units), Qt::Uninitialized);
        for (uint32_t i = 0; i < units; ++i)
            s[i] = QChar(qFromLittleEndian<uint16_t>(p + 2 * size_t(i)));
        return s;
    }
    // There is no length cap here, but take refuses a length larger than what remains, so a
    // claimed size cannot allocate beyond the input.
    QByteArray bytes(const char* what) {
        const uint32_t n = le<uint32_t>(what);
        const char* p = take(n, what);
        return QByteArray(p, static_cast<qsizetype>(n));
    }

private:
    const char* m_data;
    size_t m_left;
};

// Writes one tag byte, then a body whose width depends only on the tag. Arrays have no tag and
// raise an Exception instead.
void encodeCell(Writer& w, const Variant& v) {
    switch (v.type()) {
    case Variant::Type::Unassigned:
        w.u8(uint8_t(CellTag::Unassigned));
        return;
    case Variant::Type::Null:
        w.u8(uint8_t(CellTag::Null));
        return;
    case Variant::Type::Boolean:
        w.u8(uint8_t(CellTag::Boolean));
        w.u8(v.toBool() ? 1 : 0);
        return;
    case Variant::Type::Int8:
        w.u8(uint8_t(CellTag::Int8));
        // The value is narrowed to int8 and stored as its two's-complement byte, so -1 is written
        // as 0xFF; decodeCell casts it back.
        w.u8(static_cast<uint8_t>(static_cast<int8_t>(v.toInt())));
        return;
    case Variant::Type::Int16:
        w.u8(uint8_t(CellTag::Int16));
        w.le<int16_t>(static_cast<int16_t>(v.toInt()));
        return;
    case Variant::Type::Int32:
        w.u8(uint8_t(CellTag::Int32));
        w.le<int32_t>(v.toInt());
        return;
    case Variant::Type::Int64:
        w.u8(uint8_t(CellTag::Int64));
        w.le<int64_t>(v.toInt64());
        return;
    case Variant::Type::Double: {
        w.u8(uint8_t(CellTag::Double));
        const double d = v.toDouble();
        uint64_t bits;
        // The raw bit pattern is copied, so NaN payloads and negative zero come back bit for bit.
        std::memcpy(&bits, &d, sizeof bits);
        w.le<uint64_t>(bits);
        return;
    }
    case Variant::Type::DateTime: {
        w.u8(uint8_t(CellTag::DateTime));
        const QDateTime dt = v.toDateTime();
        // A validity byte comes first, and an invalid date-time still writes eight zero bytes, so
        // the body is nine bytes either way.
        w.u8(dt.isValid() ? 1 : 0);
        w.le<int64_t>(dt.isValid() ? dt.toMSecsSinceEpoch() : 0);
        return;
    }
    case Variant::Type::Text:
        w.u8(uint8_t(CellTag::Text));
        w.text(v.toString());
        return;
    case Variant::Type::Bytes:
        w.u8(uint8_t(CellTag::Bytes));
        w.bytes(v.toBytes());
        return;
    case Variant::Type::Array:
        break;
    }
    throw Exception(QStringLiteral("A data packet value cannot be an array"));
}

// Mirrors encodeCell tag for tag. Every cell takes at least its tag byte, which
// FlatDataPacket::decode relies on when it bounds the row count. A tag outside the enumeration
// falls out of the switch to the malformed error.
Variant decodeCell(Reader& r) {
    const uint8_t tag = r.u8("value");
    switch (static_cast<CellTag>(tag)) {
    case CellTag::Unassigned:
        return Variant();
    case CellTag::Null:
        return Variant::null();
    case CellTag::Boolean: {
        const uint8_t b = r.u8("Boolean value");
        if (b > 1)
            malformed(QStringLiteral("Boolean value %1").arg(b));
        return Variant(b == 1);
    }
    case CellTag::Int8:
        // Reading the byte as uint8 and casting it to int8 restores the sign: 0xFF becomes -1.
        return Variant(static_cast<int8_t>(r.u8("value")));
    case CellTag::Int16:
        return Variant(r.le<int16_t>("value"));
    case CellTag::Int32:
        return Variant(r.le<int32_t>("value"));
    case CellTag::Int64:
        return Variant(r.le<int64_t>("value"));
    case CellTag::Double: {
        const uint64_t bits = r.le<uint64_t>("value");
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return Variant(d);
    }
    case CellTag::DateTime: {
        const uint8_t valid = r.u8("date-time value");
        // Only flags 0 and 1 are accepted. A flag of 0 gives an invalid QDateTime whatever the
        // eight millisecond bytes hold.
        const int64_t ms = r.le<int64_t>("date-time value");
        if (valid > 1)
            malformed(QStringLiteral("date-time flag %1").arg(valid));
        return Variant(valid ? QDateTime::fromMSecsSinceEpoch(ms) : QDateTime());
    }
    case CellTag::Text:
        // No unit cap is applied here; take still limits the text to the bytes that remain.
        return Variant(r.text("text value", std::numeric_limits<uint32_t>::max()));
    case CellTag::Bytes:
        return Variant(r.bytes("bytes value"));
    }
    malformed(QStringLiteral("unknown value tag %1").arg(tag));
}

} // namespace

// Checks that need nothing written run first. A field name that is too long, or a row of the wrong
// width, is found while writing; the Exception then abandons the local buffer, so no partial
// packet is returned.
QByteArray DataPacket::encode() const {
    // An empty changes list means a plain packet. Otherwise there must be exactly one change per
    // row, so 3 rows with 2 changes are refused.
    if (!changes.empty() && changes.size() != rows.size())
        throw Exception(QStringLiteral("A delta packet needs one change per row (%1 rows, %2 changes)")
                            .arg(rows.size())
                            .arg(changes.size()));
    if (fields.size() > kMaxFields)
        throw Exception(QStringLiteral("A data packet holds at most %1 fields").arg(kMaxFields));
    QByteArray out;
    Writer w(out);
    out.append(kMagic, sizeof kMagic);
    w.u8(kVersion);
    // The delta flag is derived from changes, which tells decode to expect a change byte at the
    // start of every row.
    w.u8(changes.empty() ? 0 : kFlagDelta);
    w.le<uint32_t>(static_cast<uint32_t>(fields.size()));
    for (const PacketField& f : fields) {
        if (f.name.size() > qsizetype(kMaxNameUnits))
            throw Exception(QStringLiteral("Field name too long: %1").arg(f.name.left(64)));
        w.text(f.name);
        w.u8(static_cast<uint8_t>(f.type));
        w.le<int32_t>(f.size);
    }
    if (!rows.empty() && fields.empty())
        throw Exception(QStringLiteral("A data packet with rows needs fields"));
    // The product is taken in 64 bits, so a large row count times up to 4096 fields cannot wrap
    // before the comparison.
    if (uint64_t(rows.size()) * fields.size() > kMaxCells)
        throw Exception(QStringLiteral("A data packet holds at most %1 values").arg(kMaxCells));
    w.le<uint32_t>(static_cast<uint32_t>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<Variant>& row = rows[i];
        if (row.size() != fields.size())
            throw Exception(QStringLiteral("Data packet row %1 has %2 values for %3 fields")
                                .arg(i)
                                .arg(row.size())
                                .arg(fields.size()));
        // In a delta, the change byte precedes the row's cells, in the order
        // FlatDataPacket::decode reads them.
        if (!changes.empty())
            w.u8(static_cast<uint8_t>(changes[i]));
        for (const Variant& v : row)
            encodeCell(w, v);
    }
    return out;
}

// Validates as it reads, in header order: signature, version, flags with no bit besides delta,
// field definitions, then rows. Any mismatch raises through malformed, and bytes left after the
// last row are rejected too.
FlatDataPacket FlatDataPacket::decode(const QByteArray& bytes) {
    Reader r(bytes);
    if (std::memcmp(r.take(sizeof kMagic, "header"), kMagic, sizeof kMagic) != 0)
        malformed(QStringLiteral("bad signature"));
    const uint8_t version = r.u8("header");
    if (version != kVersion)
        malformed(QStringLiteral("unsupported version %1").arg(version));
    const uint8_t flags = r.u8("header");
    // Only flags 0 and 1 pass; 3 is refused because bit 1 is not a known flag.
    if ((flags & ~kFlagDelta) != 0)
        malformed(QStringLiteral("unknown flags %1").arg(flags));
    const bool delta = (flags & kFlagDelta) != 0;

    FlatDataPacket p;
    const uint32_t fieldCount = r.le<uint32_t>("field count");
    if (fieldCount > kMaxFields)
        malformed(QStringLiteral("%1 fields (at most %2)").arg(fieldCount).arg(kMaxFields));
    p.fields.reserve(fieldCount);
    for (uint32_t i = 0; i < fieldCount; ++i) {
        PacketField f;
        f.name = r.text("field name", kMaxNameUnits);
        const uint8_t type = r.u8("field type");
        // Field types are accepted only up to Boolean, the last FieldType enumerator, so the cast
        // below always yields a declared value.
        if (type > static_cast<uint8_t>(FieldType::Boolean))
            malformed(QStringLiteral("unknown type %1 of field %2").arg(type).arg(f.name));
        f.type = static_cast<FieldType>(type);
        f.size = r.le<int32_t>("field size");
        if (f.size < 0)
            malformed(QStringLiteral("negative size of field %1").arg(f.name));
        p.fields.push_back(std::move(f));
    }

    const uint32_t rowCount = r.le<uint32_t>("row count");
    // Every row takes at least one byte per value (and one for its change): the count cannot
    // promise more rows than the bytes left can hold, which keeps allocation bounded by the input.
    const uint64_t minRowBytes = uint64_t(fieldCount) + (delta ? 1 : 0);
    // With no fields and no delta, minRowBytes is 0 and the fit check below would pass any count,
    // so rows without fields are refused first.
    if (rowCount > 0 && fieldCount == 0)
        malformed(QStringLiteral("%1 rows without fields").arg(rowCount));
    // Example: 10 fields in a delta need at least 11 bytes per row, so 1000 rows need 11000 bytes
    // still unread.
    if (uint64_t(rowCount) * minRowBytes > r.left())
        malformed(QStringLiteral("%1 rows cannot fit in the %2 bytes left").arg(rowCount).arg(r.left()));
    if (uint64_t(rowCount) * fieldCount > kMaxCells)
        malformed(QStringLiteral("too many values (%1 rows of %2 fields)").arg(rowCount).arg(fieldCount));
    p.values.reserve(size_t(rowCount) * fieldCount);
    if (delta)
        p.changes.reserve(rowCount);
    for (uint32_t i = 0; i < rowCount; ++i) {
        if (delta) {
            const uint8_t c = r.u8("row change");
            // Only change bytes 1, 2 and 3 are accepted.
            if (c < uint8_t(RowChange::Deleted) || c > uint8_t(RowChange::Modified))
                malformed(QStringLiteral("unknown change %1 of row %2").arg(c).arg(i));
            p.changes.push_back(static_cast<RowChange>(c));
        }
        for (uint32_t j = 0; j < fieldCount; ++j)
            p.values.push_back(decodeCell(r));
    }
    if (r.left() != 0)
        malformed(QStringLiteral("%1 bytes after the last row").arg(r.left()));
    return p;
}

// Value i of row r sits at r × width + i in the flat list, and each row is built by moving its
// width values out. width is zero only when there are no values, since rows without fields are
// rejected, so the loop never runs with a zero step.
DataPacket DataPacket::decode(const QByteArray& bytes) {
    FlatDataPacket flat = FlatDataPacket::decode(bytes);
    DataPacket p;
    const size_t width = flat.fields.size();
    p.rows.reserve(flat.rowCount());
    for (size_t at = 0; at < flat.values.size(); at += width)
        p.rows.emplace_back(std::make_move_iterator(flat.values.begin() + long(at)),
                            std::make_move_iterator(flat.values.begin() + long(at + width)));
    p.fields = std::move(flat.fields);
    p.changes = std::move(flat.changes);
    return p;
}

} // namespace brenvik
