/*
 * Turns a field value into report text by its field type. Numbers and date/times go through
 * formatFloat and formatDateTime when a format is given and the value converts; otherwise they
 * print as plain text. Booleans take one side of a "true;false" format, and blobs print nothing.
 */
#include "platform/report/ReportValueFormatter.h"

#include "platform/dataset/DisplayFormat.h"

#include <QDateTime>
#include <cmath>

namespace brenvik {

namespace {

QDateTime ToDateTime(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QTime:
        // A time alone is put on a fixed date so that it can reach formatDateTime as a QDateTime.
        return QDateTime(QDate(1899, 12, 30), value.toTime());
    default:
        return value.toDateTime();
    }
}

} // namespace

QString ReportValueFormatter::Format(const QVariant& value, ReportFieldType type, const QString& format) {
    if (value.isNull() || !value.isValid())
        return QString();
    switch (type) {
    case ReportFieldType::Integer:
    case ReportFieldType::Float:
    case ReportFieldType::Currency: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        // Checked before formatting, so infinity or NaN prints as the mark even without a format.
        if (ok && !std::isfinite(d))
            return kNotANumberMark;
        return ok && !format.isEmpty() ? formatFloat(d, format) : value.toString();
    }
    case ReportFieldType::Date:
    case ReportFieldType::Time:
    case ReportFieldType::DateTime: {
        const QDateTime dt = ToDateTime(value);
        return dt.isValid() && !format.isEmpty() ? formatDateTime(dt, format) : value.toString();
    }
    case ReportFieldType::Boolean: {
        // Example: format "Yes;No" prints "Yes" for true. "Yes;" prints empty text for false, and
        // a format without ';' is ignored.
        const qsizetype split = format.indexOf(u';');
        if (split < 0)
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        return value.toBool() ? format.left(split) : format.mid(split + 1);
    }
    case ReportFieldType::Blob:
        return QString();
    case ReportFieldType::String:
    case ReportFieldType::Memo:
        break;
    }
    return value.toString();
}

} // namespace brenvik
