#pragma once

#include "platform/report/ReportFieldDef.h"

#include <QString>
#include <QVariant>

namespace brenvik {

// Applies a display format written in a report to a field's value, in the same dialect as the
// data sets' own display formats: numbers "#,##0.00", dates and times "dd.mm.yyyy hh:nn:ss",
// booleans "text when true;text when false". A null value prints as empty text; a value that does
// not fit the type prints as plain text, and a number that is not finite as kNotANumberMark.
class ReportValueFormatter {
public:
    static QString Format(const QVariant& value, ReportFieldType type, const QString& format);
};

} // namespace brenvik
