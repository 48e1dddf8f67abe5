/*
 * Tests formatFloat and formatDateTime on fixed values, each case pairing an input and a format
 * string with the expected text. The fixture sets the C locale before each test and restores the
 * system locale afterwards, so separators and month names do not depend on the machine.
 */
#include "platform/dataset/DisplayFormat.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace brenvik;

namespace {

class DisplayFormatTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

} // namespace

TEST_F(DisplayFormatTest, Numbers) {
    struct Case {
        double value;
        const char* format;
        const char* text;
    };
    // A format splits on ";" into separate positive, negative and zero texts, and quoted text is
    // copied as it stands. An empty format prints the plain number, and -0.001 rounds to "0.00"
    // with no sign.
    const Case cases[] = {
        {1234.5, "#,##0.00", "1,234.50"},
        {-1234567.891, "#,##0.00", "-1,234,567.89"},
        {0.5, "#.##", ".5"},
        {2.0, "0.##", "2"},
        {7.0, "000", "007"},
        {-3.0, "0.00;(0.00)", "(3.00)"},
        {0.0, "0.00;(0.00);Нула", "Нула"},
        {-0.001, "0.00", "0.00"},
        {12.5, "0.0 'лв.'", "12.5 лв."},
        {1234.5, "0.00E+00", "1.23E+03"},
        {0.00125, "0.0E-0", "1.3E-3"},
        {42.0, "", "42"},
        // Rounded as written in decimal, halves away from zero, as the amount in words is.
        {0.995, "0.00", "1.00"},
        {2.675, "#,##0.00", "2.68"},
        {-1.005, "0.00", "-1.01"},
        {4.9e-324, "0.00E+00", "4.94E-324"},
        {std::nan(""), "#,##0.00", "#ЧИСЛО!"},
        {std::numeric_limits<double>::infinity(), "", "#ЧИСЛО!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatFloat(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.text)) << c.format;
}

TEST_F(DisplayFormatTest, DatesAndTimes) {
    const QDateTime dt(QDate(2024, 3, 7), QTime(14, 5, 9, 42));
    struct Case {
        const char* format;
        const char* text;
    };
    // "mm" gives minutes right after an hour part and months elsewhere. "am/pm" switches to a
    // 12-hour clock, so hour 14 prints as 2.
    const Case cases[] = {
        {"dd.mm.yyyy", "07.03.2024"},
        {"d.m.yy", "7.3.24"},
        {"hh:nn:ss", "14:05:09"},
        {"hh:mm", "14:05"}, // minutes right after an hour
        {"dd/mm/yyyy hh:nn:ss.zzz", "07/03/2024 14:05:09.042"},
        {"h:nn am/pm", "2:05 pm"},
        {"'Дата' dd", "Дата 07"},
        {"mmmm", "March"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDateTime(dt, QString::fromUtf8(c.format)), QString::fromUtf8(c.text)) << c.format;
}
