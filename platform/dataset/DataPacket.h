#pragma once

#include "platform/variant/Variant.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace brenvik {

// Data types of a data set's fields, as packets and client data sets carry them.
enum class FieldType {
    Unknown,
    SmallInt,
    Integer,
    LargeInt,
    AutoInc,
    Word,
    Float,
    Currency,
    BCD,
    FMTBcd,
    Date,
    Time,
    DateTime,
    TimeStamp,
    String,
    WideString,
    Memo,
    WideMemo,
    Blob,
    Boolean
};

struct PacketField {
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0; // characters of a text field; 0 where it means nothing
};

// What a row of a delta packet asks the provider to do.
enum class RowChange : uint8_t { Deleted = 1, Inserted = 2, Modified = 3 };

// A data packet: field metadata and rows of values (Null for an empty value), in field order.
// A delta packet, sent to apply changes, also carries one RowChange per row; a deleted row holds
// the original values of the record. The byte form is documented in docs/protocol.md.
// Each row is a vector of its own: handy for building packets, but it costs an allocation per row,
// so what arrives from the wire is opened as a FlatDataPacket.
struct DataPacket {
    std::vector<PacketField> fields;
    std::vector<std::vector<Variant>> rows;
    std::vector<RowChange> changes; // empty, or one per row in a delta

    QByteArray encode() const;
    // Raises brenvik::Exception with a clear message for malformed or oversize input.
    static DataPacket decode(const QByteArray& bytes);
};

// A decoded packet with the values of every row one after the other: row r holds
// values[r × fields.size() ... (r + 1) × fields.size() - 1]. It costs one Variant per value and
// nothing per row; as every value takes at least one byte of the packet, decoding costs at most
// sizeof(Variant) bytes per byte of input, plus texts and bytes in proportion to their own size.
struct FlatDataPacket {
    std::vector<PacketField> fields;
    std::vector<Variant> values;
    std::vector<RowChange> changes; // empty, or one per row in a delta

    size_t rowCount() const { return fields.empty() ? 0 : values.size() / fields.size(); }
    // Raises brenvik::Exception with a clear message for malformed or oversize input.
    static FlatDataPacket decode(const QByteArray& bytes);
};

} // namespace brenvik
