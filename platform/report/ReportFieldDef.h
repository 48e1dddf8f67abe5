#pragma once

#include <QString>
#include <optional>

namespace brenvik {

// The kinds of value a report field can hold; they decide how a display format is applied.
enum class ReportFieldType { String, Memo, Integer, Float, Currency, Boolean, Date, Time, DateTime, Blob };

// One field as a data source offers it and as a data view keeps it.
struct ReportFieldDef {
    QString name;
    ReportFieldType type = ReportFieldType::String;
    QString displayFormat;

    bool operator==(const ReportFieldDef&) const = default;
};

// The names used for the field types in stored report projects ("string", "float", ...).
QString ReportFieldTypeName(ReportFieldType type);
std::optional<ReportFieldType> ReportFieldTypeFromName(const QString& name);

} // namespace brenvik
