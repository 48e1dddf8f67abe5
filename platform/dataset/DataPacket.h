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
struct DataPacket {
    std::vector<PacketField> fields;
    std::vector<std::vector<Variant>> rows;
    std::vector<RowChange> changes; // empty, or one per row in a delta

    QByteArray encode() const;
    // Raises brenvik::Exception with a clear message for malformed or oversize input.
    static DataPacket decode(const QByteArray& bytes);
};

} // namespace brenvik
