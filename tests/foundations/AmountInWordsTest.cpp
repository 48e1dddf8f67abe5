/*
 * Tests the Bulgarian amount-in-words speller and its rounding helpers. SpellAmount gives the
 * integer part in words, a double blank, "и" and the cents as digits. Magnitudes from 1e12 upward,
 * infinities and NaN must throw an Exception whose message starts "Amount out of range". Rounding
 * is half away from zero on the decimal value, so 1.005 gives cents 0.01 and 0.995 carries to
 * "един". DigitWord and HundredsToWords take a second argument that selects the word form, and
 * SpellDocumentTotal picks a currency field from a record.
 */
#include "foundations/AmountInWords.h"

#include "platform/core/Exception.h"

#include <QMap>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace brenvik;

namespace {

// The texts are written with "·" for each blank, so that double blanks stay visible.
QString Blanks(const char* text) {
    return QString::fromUtf8(text).replace(QChar(u'·'), QChar(u' '));
}

TEST(AmountInWords, SpellAmountExamples) {
    struct Case {
        double amount;
        const char* text;
    } cases[] = {
        {0, "нула··и·0.00"},
        {1, "един··и·0.00"},
        {2.5, "два··и·0.50"},
        {12, "дванадесет··и·0.00"},
        {21, "двадесет·и·един··и·0.00"},
        {100, "сто···и·0.00"},
        {105, "сто··и·пет··и·0.00"},
        {111, "сто··и·единадесет··и·0.00"},
        {120, "сто·и·двадесет··и·0.00"},
        {121, "сто·двадесет·и·един··и·0.00"},
        {1000, "хиляда··и·0.00"},
        {1005, "хиляда·и·пет··и·0.00"},
        {1011, "хиляда·единадесет··и·0.00"},
        {1100, "хиляда·и·сто···и·0.00"},
        {2021, "две·хиляди·двадесет·и·един··и·0.00"},
        {21000, "двадесет·и·една·хиляди··и·0.00"},
        {100000, "сто··хиляди··и·0.00"},
        {2500000, "два·милиона·петстотин··хиляди··и·0.00"},
        {1234567.89, "един·милион·двеста·тридесет·и·четири·хиляди·петстотин·шестдесет·и·седем··и·0.89"},
        {2000000000, "два·милиарда··и·0.00"},
        {-5.5, "минус·пет··и·0.50"},
        {0.005, "нула··и·0.01"},
        {0.995, "един··и·0.00"},
        {2.345, "два··и·0.35"},
        {1.005, "един··и·0.01"},
        {-0.5, "минус·нула··и·0.50"},
        // Beyond a 32-bit integer part: spelled in the same pattern.
        {2147483648.0, "два·милиарда·сто·четиридесет·и·седем·милиона·четиристотин·осемдесет·и·три·хиляди·"
                       "шестстотин·четиридесет·и·осем··и·0.00"},
        {999999999999.99, "деветстотин·деветдесет·и·девет·милиарда·деветстотин·деветдесет·и·девет·милиона·"
                          "деветстотин·деветдесет·и·девет·хиляди·деветстотин·деветдесет·и·девет··и·0.99"},
    };
    // The amount is streamed on failure so that a mismatch names its input.
    for (const Case& c : cases)
        EXPECT_EQ(SpellAmount(c.amount), Blanks(c.text)) << c.amount;
}

TEST(AmountInWords, AmountsBeyondTheSpellingRaiseAClearError) {
    // 999999999999.995 is below 1e12 but must still fail: its cents round half up to 1.00 and
    // carry the total to 1e12.
    for (double amount : {1e12, 999999999999.995, -5e15, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()}) {
        try {
            SpellAmount(amount);
            // Only reached when no exception was thrown; an exception of another type than
            // Exception escapes the catch and fails the test.
            ADD_FAILURE() << "no error for " << amount;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith("Amount out of range")) << e.what();
        }
    }
}

TEST(AmountInWords, RoundingIsHalfUpAsWrittenInDecimal) {
    struct Case {
        long double x;
        std::int64_t rounded;
    } halfUp[] = {{2.49L, 2}, {2.5L, 3}, {-2.5L, -3}, {-2.46L, -2}, {1.4999999999999998L, 2}, {0, 0}};
    for (const Case& c : halfUp)
        EXPECT_EQ(RoundHalfUp(c.x), c.rounded) << static_cast<double>(c.x);

    struct Dec {
        int digits;
        double x;
        double rounded;
    } decimals[] = {{2, 1.005, 1.01},   {2, 2.675, 2.68}, {2, 2.345, 2.35}, {0, 2.5, 3},
                    {-1, 2.345, 2.345}, {2, 1e18, 1e18},  {2, -1e18, -1e18}};
    // 2.675 is stored slightly below 2.675 yet must give 2.68; a negative digit count leaves the
    // value unchanged, and ±1e18 pass through unchanged.
    for (const Dec& c : decimals)
        EXPECT_DOUBLE_EQ(static_cast<double>(RoundToDecimals(c.digits, c.x)), c.rounded) << c.x;
    // 1e19 is above the largest std::int64_t (about 9.22e18), so the result cannot be held and
    // RoundHalfUp throws.
    EXPECT_THROW(RoundHalfUp(1e19L), Exception);
}

TEST(AmountInWords, DigitAndHundredsWordsByGender) {
    EXPECT_EQ(DigitWord(1, 1), "едно");
    EXPECT_EQ(DigitWord(2, 2), "два");
    EXPECT_EQ(DigitWord(2, 3), "две");
    EXPECT_EQ(DigitWord(7, 9), "седем");
    // Digits outside 1..9 and form 4 give an empty word, as HundredsToWords does for 0.
    EXPECT_EQ(DigitWord(1, 4), "");
    EXPECT_EQ(DigitWord(0, 2), "");
    EXPECT_EQ(DigitWord(10, 2), "");
    EXPECT_EQ(HundredsToWords(0, 2), "");
    EXPECT_EQ(HundredsToWords(1, 3), "една");
    EXPECT_EQ(HundredsToWords(212, 3), Blanks("двеста··и·дванадесет"));
    EXPECT_EQ(HundredsToWords(340, 2), Blanks("триста·и·четиридесет"));
    EXPECT_EQ(HundredsToWords(902, 1), Blanks("деветстотин··и·две"));
}

class FakeRecord : public RecordFields {
public:
    QMap<QString, double> fields;
    bool HasField(const QString& name) const override { return fields.contains(name); }
    // A missing name reads as 0, the QMap::value default.
    double FieldAsFloat(const QString& name) const override { return fields.value(name); }
};

TEST(AmountInWords, SpellDocumentTotalPicksTheCurrencyField) {
    FakeRecord record;
    record.fields["TotalVAT"] = 12;
    EXPECT_EQ(SpellDocumentTotal(true, record), Blanks("дванадесет··и·0.00"));
    // With false the TotalVAT_LCY field is read, so the result is empty until that field exists,
    // even though TotalVAT is set.
    EXPECT_EQ(SpellDocumentTotal(false, record), "");
    record.fields["TotalVAT_LCY"] = 23.47;
    EXPECT_EQ(SpellDocumentTotal(false, record), Blanks("двадесет·и·три··и·0.47"));
}

} // namespace
