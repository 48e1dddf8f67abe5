/*
 * Adapts a client data set to the report engine. Field definitions come from the data set's
 * fields, with their types mapped to report types. Navigation goes straight to the data set's
 * cursor. Each value is converted from the platform Variant to a QVariant. The constructor makes
 * this object its own data source and the destructor clears it, so the report reads through it
 * only while it lives.
 */
#include "agent/DataSetReportConnection.h"

#include "platform/dataset/ClientDataSet.h"

namespace brenvik {

namespace {

// Integer kinds are tested before the switch; every type the switch does not name, text types
// included, falls through to String.
ReportFieldType ReportTypeOf(FieldType type) {
    if (isIntegerType(type))
        return ReportFieldType::Integer;
    switch (type) {
    case FieldType::Float:
    case FieldType::BCD:
    case FieldType::FMTBcd:
        return ReportFieldType::Float;
    case FieldType::Currency:
        return ReportFieldType::Currency;
    case FieldType::Date:
        return ReportFieldType::Date;
    case FieldType::Time:
        return ReportFieldType::Time;
    case FieldType::DateTime:
    case FieldType::TimeStamp:
        return ReportFieldType::DateTime;
    case FieldType::Memo:
    case FieldType::WideMemo:
        return ReportFieldType::Memo;
    case FieldType::Blob:
        return ReportFieldType::Blob;
    case FieldType::Boolean:
        return ReportFieldType::Boolean;
    default:
        break;
    }
    return ReportFieldType::String;
}

// Every integer width widens to qlonglong; unassigned, null and array values become an invalid
// QVariant, which the report takes as no value.
QVariant ToQVariant(const Variant& v) {
    switch (v.type()) {
    case Variant::Type::Boolean:
        return v.toBool();
    case Variant::Type::Int8:
    case Variant::Type::Int16:
    case Variant::Type::Int32:
    case Variant::Type::Int64:
        return QVariant::fromValue<qlonglong>(v.toInt64());
    case Variant::Type::Double:
        return v.toDouble();
    case Variant::Type::DateTime:
        return v.toDateTime();
    case Variant::Type::Text:
        return v.toString();
    case Variant::Type::Bytes:
        return v.toBytes();
    case Variant::Type::Unassigned:
    case Variant::Type::Null:
    case Variant::Type::Array:
        break;
    }
    return QVariant();
}

} // namespace

DataSetReportConnection::DataSetReportConnection(ReportConnectionRegistry& registry, ClientDataSet& dataSet)
    : ReportDataSetConnection(registry, &dataSet), m_dataSet(dataSet) {
    // The connection serves as its own data source; the destructor clears it before the object
    // goes.
    SetDataSet(this);
}

DataSetReportConnection::~DataSetReportConnection() {
    SetDataSet(nullptr);
}

int DataSetReportConnection::FieldCount() const {
    return m_dataSet.FieldCount();
}

ReportFieldDef DataSetReportConnection::FieldDef(int index) const {
    const Field& field = m_dataSet.Fields(index);
    return ReportFieldDef{field.FieldName(), ReportTypeOf(field.DataType()), field.DisplayFormat()};
}

void DataSetReportConnection::First() {
    m_dataSet.First();
}

void DataSetReportConnection::Next() {
    m_dataSet.Next();
}

bool DataSetReportConnection::Eof() const {
    return m_dataSet.Eof();
}

QVariant DataSetReportConnection::Value(int index) const {
    return ToQVariant(m_dataSet.Fields(index).Value());
}

QString DataSetReportConnection::Text(int index) const {
    return m_dataSet.Fields(index).DisplayText();
}

} // namespace brenvik
