/*
 * Converts values between the client's Variant and the QVariant bound to or read from SQL.
 * toSqlValue maps each variant type to what SQLite stores. fromSqlValue maps back by the
 * QVariant's type, so a round trip is not exact: Booleans come back as int32 and date-times as
 * text.
 */
#include "appserver/SqlValue.h"

#include <limits>

namespace brenvik::appserver {

QVariant toSqlValue(const Variant& value) {
    switch (value.type()) {
    case Variant::Type::Unassigned:
    case Variant::Type::Null:
        return QVariant();
    case Variant::Type::Boolean:
        return QVariant(value.toBool() ? 1 : 0);
    case Variant::Type::Int8:
    case Variant::Type::Int16:
    case Variant::Type::Int32:
    case Variant::Type::Int64:
        // All integer widths bind as 64-bit.
        return QVariant(static_cast<qlonglong>(value.toInt64()));
    case Variant::Type::Double:
        return QVariant(value.toDouble());
    case Variant::Type::DateTime:
        // Bound as ISO 8601 text, and read back as text by fromSqlValue.
        return QVariant(value.toDateTime().toString(Qt::ISODate));
    case Variant::Type::Text:
        return QVariant(value.toString());
    case Variant::Type::Bytes:
        return QVariant(value.toBytes());
    case Variant::Type::Array:
        break;
    }
    throw Exception(QStringLiteral("An array cannot be used as a value here"));
}

Variant fromSqlValue(const QVariant& value) {
    if (value.isNull())
        return Variant::null();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const qlonglong n = value.toLongLong();
        // Uses the narrowest type that fits: 5 becomes int32 and 3000000000 becomes int64.
        if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
            return Variant(static_cast<int32_t>(n));
        return Variant(static_cast<int64_t>(n));
    }
    case QMetaType::Double:
        return Variant(value.toDouble());
    case QMetaType::Bool:
        return Variant(value.toBool());
    case QMetaType::QByteArray:
        return Variant(value.toByteArray());
    // Any other type, including text and date-time, is returned in its string form.
    default:
        return Variant(value.toString());
    }
}

} // namespace brenvik::appserver
