/*
 * Maps each query column to a packet field type and converts each stored cell to a value of that
 * type. packetFieldType is chosen once per column, from the data type written in the field
 * description or else the kind SQLite reports; packetValue then runs on each cell and returns
 * nothing for a value the type cannot hold, leaving the caller to decide what to send.
 */
#include "appserver/PacketFieldType.h"

#include "appserver/SqlValue.h"

#include <QDateTime>
#include <cmath>
#include <limits>

namespace brenvik::appserver {

FieldType packetFieldType(const QString& dataType, QMetaType columnType) {
    // Matched without regard to case, so "TEXT" gives WideString.
    static const std::pair<const char*, FieldType> named[] = {
        {"integer", FieldType::Integer},   {"largeint", FieldType::LargeInt},
        {"float", FieldType::Float},       {"currency", FieldType::Currency},
        {"date", FieldType::Date},         {"time", FieldType::Time},
        {"datetime", FieldType::DateTime}, {"timestamp", FieldType::TimeStamp},
        {"text", FieldType::WideString},   {"memo", FieldType::WideMemo},
        {"blob", FieldType::Blob},         {"boolean", FieldType::Boolean},
    };
    if (!dataType.isEmpty()) {
        for (const auto& [name, type] : named) {
            if (dataType.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return type;
        }
        // A name that is written but unknown raises instead of falling back to the column kind.
        throw Exception(QStringLiteral("Unknown field data type \"%1\"").arg(dataType));
    }
    switch (columnType.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
        return FieldType::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return FieldType::LargeInt;
    case QMetaType::Double:
        return FieldType::Float;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    case QMetaType::Bool:
        return FieldType::Boolean;
    // Any other kind, text and dates included, is read as text.
    default:
        return FieldType::WideString;
    }
}

namespace {

// The whole number a stored value is, or nothing: a fraction or a number out of range is not one
// (QVariant would round it, or wrap it around).
std::optional<qlonglong> wholeNumber(const QVariant& value) {
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        // The upper bound cannot be held by a qlonglong, so it is excluded: 3.0 gives 3, while
        // 3.5, NaN or 1e19 give nothing.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2233720368547758e18 ||
            d >= 9.2233720368547758e18)
            return std::nullopt;
        return qlonglong(d);
    }
    bool ok = false;
    // Other kinds go through QVariant's own conversion: the text "12" gives 12, "abc" gives
    // nothing.
    const qlonglong n = value.toLongLong(&ok);
    return ok ? std::optional<qlonglong>(n) : std::nullopt;
}

} // namespace

std::optional<Variant> packetValue(FieldType type, const QVariant& value) {
    if (value.isNull())
        return Variant::null();
    switch (type) {
    case FieldType::Integer: {
        const auto n = wholeNumber(value);
        // A whole number outside 32 bits, such as 3000000000, does not fit Integer.
        if (!n || *n < std::numeric_limits<int32_t>::min() || *n > std::numeric_limits<int32_t>::max())
            break;
        return Variant(static_cast<int32_t>(*n));
    }
    case FieldType::LargeInt: {
        const auto n = wholeNumber(value);
        if (!n)
            break;
        return Variant(static_cast<int64_t>(*n));
    }
    case FieldType::Float:
    case FieldType::Currency: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            break;
        return Variant(d);
    }
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
    case FieldType::TimeStamp: {
        QDateTime dt = QDateTime::fromString(value.toString(), Qt::ISODate);
        // A time alone, such as "08:30:00", fails as a date-time and is put on the fixed date
        // 1899-12-30.
        if (!dt.isValid() && type == FieldType::Time)
            dt = QDateTime(QDate(1899, 12, 30), QTime::fromString(value.toString(), Qt::ISODate));
        if (!dt.isValid())
            break;
        return Variant(dt);
    }
    case FieldType::Blob:
        return Variant(value.toByteArray());
    case FieldType::Boolean:
        // Blob and Boolean always give a value: text that is no number reads as 0, so false.
        return Variant(value.toLongLong() != 0);
    default:
        return Variant(value.toString());
    }
    // Reached only through a break, when the value did not fit its type.
    return std::nullopt;
}

} // namespace brenvik::appserver
