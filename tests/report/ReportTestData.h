#pragma once

#include <QFile>
#include <QString>

namespace brenvik::test {

// The example invoice project kept beside the tests.
inline QByteArray InvoiceProjectBytes() {
    QFile file(QStringLiteral(REPORT_TEST_DATA_DIR "/invoice.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace brenvik::test
