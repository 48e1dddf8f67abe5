#pragma once

#include <QDateTime>
#include <QString>

namespace brenvik {

// Shown for a number that is not finite (NaN, infinities) instead of "nan" or "inf".
inline const QString kNotANumberMark = QStringLiteral("#ЧИСЛО!");

// Display formats of numeric and date-time fields.
//
// Numbers: up to three sections separated by ";" (positive; negative; zero). In a section "0" is
// a digit that always shows, "#" a digit shown when significant, the first "." the decimal point,
// "," anywhere among the integer digits asks for thousands groups, "E+"/"E-"/"e+"/"e-" followed by
// "0"s scientific notation, and text in single or double quotes is copied as it stands. The decimal
// point and the group separator are those of the default QLocale. Decimals are rounded as written
// in decimal, halves away from zero (0.995 with "0.00" gives "1.00"). A value that is not a finite
// number gives kNotANumberMark.
QString formatFloat(double value, const QString& format);

// Dates and times: d dd ddd dddd, m mm mmm mmmm (minutes right after an hour), yy yyyy, h hh,
// n nn, s ss, z zzz, am/pm, "/" and ":" as the locale's separators, quoted text copied as it stands.
// Letters are case-insensitive; any other character is copied.
QString formatDateTime(const QDateTime& value, const QString& format);

} // namespace brenvik
