/*
 * Checks ReportValueFormatter::Format against a table of value, field type and format rows, each
 * with the exact text it must produce. The rows cover numeric and date patterns, boolean text
 * pairs, values that do not parse as their field type (these come back as their plain text), null
 * and blob values (these print empty), decimal rounding, and numbers that are not finite. The C
 * locale set in main keeps the grouping and decimal signs fixed.
 */
#include "platform/report/ReportValueFormatter.h"
#include "platform/dataset/DisplayFormat.h"

#include <QDate>
#include <QDateTime>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace brenvik;

TEST(ReportValueFormatter, FormatsByTheFieldTypeAndFallsBackToPlainText) {
    // The format is raw UTF-8, turned into a QString only at the call, so rows can hold non-Latin
    // boolean pairs: the text before the semicolon is for true and the text after it is for false.
    // As doubles, 0.995 and 2.675 sit just below their halfway points, so only decimal rounding
    // gives 1.00 and -2.68. 4.9e-324 is the smallest subnormal double.
    const struct {
        QVariant value;
        ReportFieldType type;
        const char* format;
        QString expected;
    } cases[] = {
        {QVariant(1234.5), ReportFieldType::Float, "#,##0.00", "1,234.50"},
        {QVariant(7), ReportFieldType::Integer, "000", "007"},
        {QVariant("12.5"), ReportFieldType::Currency, "0.00", "12.50"}, // numeric text
        {QVariant("n/a"), ReportFieldType::Float, "0.00", "n/a"},       // not a number
        {QVariant(QDate(2026, 3, 5)), ReportFieldType::Date, "dd.mm.yyyy", "05.03.2026"},
        {QVariant(QDateTime(QDate(2026, 3, 5), QTime(14, 7))), ReportFieldType::DateTime, "hh:nn", "14:07"},
        {QVariant("someday"), ReportFieldType::Date, "dd.mm.yyyy", "someday"}, // not a date
        {QVariant(true), ReportFieldType::Boolean, "Да;Не", QStringLiteral("Да")},
        {QVariant(false), ReportFieldType::Boolean, "Да;Не", QStringLiteral("Не")},
        {QVariant(true), ReportFieldType::Boolean, "", "True"},
        {QVariant(QStringLiteral("Текст")), ReportFieldType::String, "0.00", QStringLiteral("Текст")},
        {QVariant(QByteArray("\x89PNG")), ReportFieldType::Blob, "", ""},
        {QVariant(), ReportFieldType::Float, "0.00", ""}, // null prints empty
        {QVariant(QMetaType::fromType<double>()), ReportFieldType::Float, "0.00", ""},
        // Rounded as the amount in words rounds: in decimal, halves away from zero.
        {QVariant(0.995), ReportFieldType::Currency, "#,##0.00", "1.00"},
        {QVariant(-2.675), ReportFieldType::Currency, "0.00", "-2.68"},
        {QVariant(1234567.885), ReportFieldType::Currency, "#,##0.00", "1,234,567.89"},
        // A number that is not finite shows a mark of its own, with a format or without.
        {QVariant(std::nan("")), ReportFieldType::Float, "#,##0.00", kNotANumberMark},
        {QVariant(-std::numeric_limits<double>::infinity()), ReportFieldType::Float, "", kNotANumberMark},
        {QVariant(4.9e-324), ReportFieldType::Float, "0.00E+00", "4.94E-324"},
    };
    // Each failure names the value and the format, because all the rows run in one test.
    for (const auto& c : cases)
        EXPECT_EQ(ReportValueFormatter::Format(c.value, c.type, QString::fromUtf8(c.format)), c.expected)
            << c.value.toString().toStdString() << " / " << c.format;
}
