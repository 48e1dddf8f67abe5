// Reads arbitrary text as the report bindings of a report's description: every entry must give
// its query id and filter or be refused with brenvik::Exception; the fields of an entry never hold
// a separator, and a filter has one condition of three or four elements per part.
#include "agent/ReportBindings.h"
#include "platform/core/Exception.h"

#include <cstdint>
#include <cstdlib>

namespace {

QString RowField(const QString& name) {
    if (name == QLatin1String("Id") || name == QLatin1String("Document_Id"))
        return QStringLiteral("42");
    throw brenvik::Exception(QStringLiteral("Field not found"));
}

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString description = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const brenvik::ReportBinding& binding : brenvik::ParseReportBindings(description)) {
        Check(!binding.entry.isEmpty() && !binding.entry.contains(QLatin1String("##")));
        Check(!binding.connectionName.contains(u';') && !binding.queryId.contains(u';') &&
              !binding.filterText.contains(u';'));
        try {
            brenvik::BindingQueryId(binding);
        } catch (const brenvik::Exception&) {
        }
        if (binding.filterText.isEmpty())
            continue;
        try {
            const brenvik::Variant filter = brenvik::BindingFilter(binding, RowField);
            Check(filter.isArray() && filter.count() >= 1);
            for (int i = 0; i < filter.count(); ++i)
                Check(filter[i].count() == 3 || filter[i].count() == 4);
        } catch (const brenvik::Exception&) {
        }
    }
    return 0;
}
