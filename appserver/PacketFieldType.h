#pragma once

#include "platform/dataset/DataPacket.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <optional>

namespace brenvik::appserver {

// The packet type of a query column: the data type written in its field description ("integer",
// "largeint", "float", "currency", "date", "time", "datetime", "timestamp", "text", "memo", "blob",
// "boolean"), or, when none is written, the kind SQLite reports for the column. Raises for an unknown name.
FieldType packetFieldType(const QString& dataType, QMetaType columnType);

// A stored value as a value of a packet field of that type. Dates are read from ISO 8601 text.
// Nothing when the value does not fit the type (SQLite keeps any value in any column).
std::optional<Variant> packetValue(FieldType type, const QVariant& value);

} // namespace brenvik::appserver
