#pragma once

#include "platform/report/ReportFieldDef.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QString>
#include <vector>

namespace brenvik::test {

// The example invoice project kept beside the tests.
inline QByteArray InvoiceProjectBytes() {
    QFile file(QStringLiteral(REPORT_TEST_DATA_DIR "/invoice.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fields of the data sets that feed its connections H and L.
inline std::vector<ReportFieldDef> InvoiceHeaderFields() {
    return {{"DocNo", ReportFieldType::String, ""},
            {"DocDate", ReportFieldType::Date, ""},
            {"ClientName", ReportFieldType::String, ""},
            {"ClientEIK", ReportFieldType::String, ""},
            {"ClientAddress", ReportFieldType::String, ""},
            {"TotalNoVAT", ReportFieldType::Float, ""},
            {"VAT", ReportFieldType::Float, ""},
            {"TotalVAT_LCY", ReportFieldType::Float, ""}};
}

inline std::vector<ReportFieldDef> InvoiceLineFields() {
    return {{"LineNo", ReportFieldType::Integer, ""}, {"ItemName", ReportFieldType::String, ""},
            {"Unit", ReportFieldType::String, ""},    {"Quantity", ReportFieldType::Float, ""},
            {"Price", ReportFieldType::Float, ""},    {"Amount", ReportFieldType::Float, ""}};
}

// A white PNG of the given size, as base64 for an image item's data.
inline QString PngBase64(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace brenvik::test
