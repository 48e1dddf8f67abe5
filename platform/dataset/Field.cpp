/*
 * Represents one column of a ClientDataSet, keeping the column's definition from a PacketField and
 * reading values from the data set's current record. Setters for presentation properties call the
 * data set's fieldChanging before the change and fieldChanged after it. The As accessors give zero
 * or empty results for an empty or Null value. Display text goes through the display formats for
 * numeric and date-time fields that have a format.
 */
#include "platform/dataset/Field.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"

namespace brenvik {

bool isIntegerType(FieldType type) {
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
    case FieldType::Word:
        return true;
    default:
        return false;
    }
}

bool isNumericType(FieldType type) {
    return isIntegerType(type) || type == FieldType::Float || type == FieldType::Currency ||
           type == FieldType::BCD || type == FieldType::FMTBcd;
}

bool isDateTimeType(FieldType type) {
    return type == FieldType::Date || type == FieldType::Time || type == FieldType::DateTime;
}

bool isTextType(FieldType type) {
    return type == FieldType::String || type == FieldType::WideString || type == FieldType::Memo ||
           type == FieldType::WideMemo;
}

Field::Field(ClientDataSet& dataSet, const PacketField& definition, int column)
    : m_dataSet(dataSet), m_name(definition.name), m_type(definition.type), m_size(definition.size),
      m_column(column) {}

void Field::setDisplayLabel(const QString& label) {
    m_dataSet.fieldChanging();
    m_displayLabel = label;
    m_dataSet.fieldChanged();
}

void Field::setVisible(bool visible) {
    m_dataSet.fieldChanging();
    m_visible = visible;
    m_dataSet.fieldChanged();
}

void Field::setDisplayFormat(const QString& format) {
    m_dataSet.fieldChanging();
    m_displayFormat = format;
    m_dataSet.fieldChanged();
}

// The position is asked of the data set and is what setIndex changes through moveField. Values are
// still read by m_column, which is fixed at construction.
int Field::Index() const {
    return m_dataSet.indexOf(*this);
}

void Field::setIndex(int index) {
    m_dataSet.moveField(*this, index);
}

Variant Field::Value() const {
    // RecNo counts from one, so a RecNo of 0 gives row -1 and therefore a Null value.
    const int row = m_dataSet.RecNo() - 1;
    return row < 0 ? Variant::null() : m_dataSet.valueAt(row, m_column);
}

bool Field::IsNull() const {
    return Value().isEmptyOrNull();
}

QString Field::AsString() const {
    return varToStr(Value());
}

int32_t Field::AsInteger() const {
    const Variant v = Value();
    return v.isEmptyOrNull() ? 0 : v.toInt();
}

int64_t Field::AsLargeInt() const {
    const Variant v = Value();
    return v.isEmptyOrNull() ? 0 : v.toInt64();
}

double Field::AsFloat() const {
    const Variant v = Value();
    return v.isEmptyOrNull() ? 0.0 : v.toDouble();
}

QByteArray Field::AsBytes() const {
    const Variant v = Value();
    if (v.isEmptyOrNull())
        return {};
    // Bytes and Text values go through toBytes; any other kind is converted to text and encoded as
    // UTF-8.
    return v.type() == Variant::Type::Bytes || v.type() == Variant::Type::Text ? v.toBytes()
                                                                               : v.toString().toUtf8();
}

QString Field::displayTextOf(const Variant& v) const {
    // Blob and memo fields never show their content: an empty memo gives "(Memo)" and any other
    // memo gives "(MEMO)".
    auto blobText = [&](const QString& kind) {
        return v.isEmptyOrNull() ? u'(' + kind + u')' : u'(' + kind.toUpper() + u')';
    };
    switch (m_type) {
    case FieldType::Blob:
        return blobText(QStringLiteral("Blob"));
    case FieldType::Memo:
        return blobText(QStringLiteral("Memo"));
    case FieldType::WideMemo:
        return blobText(QStringLiteral("WideMemo"));
    default:
        break;
    }
    if (v.isEmptyOrNull())
        return {};
    // A format applies only to numeric fields, or to date-time and TimeStamp fields. Other types,
    // or a conversion that raises VariantError, fall back to toString.
    try {
        if (!m_displayFormat.isEmpty() && isNumericType(m_type))
            return formatFloat(v.toDouble(), m_displayFormat);
        if (!m_displayFormat.isEmpty() && (isDateTimeType(m_type) || m_type == FieldType::TimeStamp))
            return formatDateTime(v.toDateTime(), m_displayFormat);
    } catch (const VariantError&) {
        // A value that does not fit its field's kind is shown as it is.
    }
    return v.toString();
}

QString Field::DisplayText() const {
    return displayTextOf(Value());
}

} // namespace brenvik
