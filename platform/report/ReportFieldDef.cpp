/*
 * Maps each ReportFieldType to the lower-case name stored in report projects, and back again. Both
 * directions read one table, so a name and its type always agree.
 */
#include "platform/report/ReportFieldDef.h"

#include <array>
#include <utility>

namespace brenvik {

namespace {

const std::array<std::pair<ReportFieldType, const char*>, 10> kTypeNames{{
    {ReportFieldType::String, "string"},
    {ReportFieldType::Memo, "memo"},
    {ReportFieldType::Integer, "integer"},
    {ReportFieldType::Float, "float"},
    {ReportFieldType::Currency, "currency"},
    {ReportFieldType::Boolean, "boolean"},
    {ReportFieldType::Date, "date"},
    {ReportFieldType::Time, "time"},
    {ReportFieldType::DateTime, "datetime"},
    {ReportFieldType::Blob, "blob"},
}};

} // namespace

// A type with no entry in the table yields an empty QString.
QString ReportFieldTypeName(ReportFieldType type) {
    for (const auto& [t, name] : kTypeNames)
        if (t == type)
            return QString::fromLatin1(name);
    return QString();
}

std::optional<ReportFieldType> ReportFieldTypeFromName(const QString& name) {
    // The match is exact and case-sensitive, so "Float" gives nullopt. The loader treats nullopt
    // as an unknown field type.
    for (const auto& [t, n] : kTypeNames)
        if (name == QLatin1String(n))
            return t;
    return std::nullopt;
}

} // namespace brenvik
