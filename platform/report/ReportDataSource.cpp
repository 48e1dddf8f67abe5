/*
 * Name lookup built only on the abstract FieldCount and FieldDef that each concrete source
 * supplies.
 */
#include "platform/report/ReportDataSource.h"

namespace brenvik {

int ReportDataSource::FieldIndex(const QString& name) const {
    const int count = FieldCount();
    for (int i = 0; i < count; ++i)
        if (FieldDef(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace brenvik
