/*
 * Spells money amounts in Bulgarian words for printed documents. SpellAmount rounds to hundredths
 * and splits the integer part into milliards, millions, thousands and a final group.
 * HundredsToWords spells each group of up to three digits, taking digit words of the needed gender
 * from DigitWord. The hundredths are appended as figures, and SpellDocumentTotal feeds SpellAmount
 * a total read from the record.
 */
#include "foundations/AmountInWords.h"

#include "platform/core/Exception.h"

#include <cmath>

namespace brenvik {

namespace {

const QString kBlank = QStringLiteral(" ");
const QString kAnd = QStringLiteral("и");

// Largest integer part that SpellAmount spells.
constexpr std::int64_t kMaxSpelled = 999'999'999'999;

// Appends the words of a count of big units (millions, milliards): "един милион", "два милиона".
void AppendBigUnits(QString& r, std::int64_t count, const QString& one, const QString& many) {
    // A count of 0 adds nothing, 1 gives the masculine "един" with the singular unit, and 2 to 999
    // are spelled masculine by HundredsToWords with the plural unit.
    if (count == 1)
        r += DigitWord(1, 2) + kBlank + one + kBlank;
    else if (count > 1)
        r += HundredsToWords(static_cast<int>(count), 2) + kBlank + many + kBlank;
}

// True for 1..9, for round tens and for round hundreds. Such a final group gets a leading "и" once
// thousands or more precede it: 2100 gives "две хиляди и сто".
bool SingleNonZeroDigit(std::int64_t e) {
    return (e >= 1 && e <= 9) || (e < 100 && e % 10 == 0) || e % 100 == 0;
}

} // namespace

QString DigitWord(int digit, int gender) {
    static const char16_t* const kOneTwo[3][2] = {{u"едно", u"две"}, {u"един", u"два"}, {u"една", u"две"}};
    static const char16_t* const kThreeToNine[7] = {u"три",   u"четири", u"пет",  u"шест",
                                                    u"седем", u"осем",   u"девет"};
    if (digit == 1 || digit == 2) {
        if (gender < 1 || gender > 3)
            return QString();
        return QString::fromUtf16(kOneTwo[gender - 1][digit - 1]);
    }
    if (digit >= 3 && digit <= 9)
        return QString::fromUtf16(kThreeToNine[digit - 3]);
    return QString();
}

// Only the units digit takes the caller's gender. Hundreds always use feminine digit words and
// tens use masculine ones.
QString HundredsToWords(int n, int gender) {
    const int c = n / 100;
    const int d = n % 100 / 10;
    const int u = n % 10;
    QString r;
    if (c == 1)
        r = QStringLiteral("сто ");
    else if (c == 2 || c == 3)
        r = DigitWord(c, 3) + QStringLiteral("ста") + kBlank;
    else if (c >= 4 && c <= 9)
        r = DigitWord(c, 3) + QStringLiteral("стотин") + kBlank;

    // Teens 10..19 return here, so their units digit never takes the caller's gender.
    if (d == 1) {
        if (!r.isEmpty())
            r += kBlank + kAnd + kBlank;
        if (u == 0)
            r += QStringLiteral("десет");
        else if (u == 1)
            r += QStringLiteral("единадесет");
        else
            r += DigitWord(u, 2) + QStringLiteral("надесет");
        return r;
    }
    if (d >= 2 && u == 0)
        r += (r.isEmpty() ? QString() : kAnd + kBlank) + DigitWord(d, 2) + QStringLiteral("десет");
    else if (d >= 2)
        r += DigitWord(d, 2) + QStringLiteral("десет") + kBlank + kAnd + kBlank;
    else if (d == 0 && c > 0 && u > 0)
        r += kBlank + kAnd + kBlank;

    if (u > 0)
        r += DigitWord(u, gender);
    return r;
}

QString SpellAmount(double amount) {
    const bool negative = amount < 0;
    const double a = static_cast<double>(RoundToDecimals(2, std::fabs(static_cast<long double>(amount))));
    // Spelled correctly or not at all: no wrapped or truncated integer part.
    if (!std::isfinite(a) || a >= static_cast<double>(kMaxSpelled + 1))
        throw Exception(
            QStringLiteral("Amount out of range for spelling in words: %1").arg(amount, 0, 'f', 2));
    // The truncation fits in int64 because larger values were refused above. For 12.34, b is 12
    // and cents is 34.
    const auto b = static_cast<std::int64_t>(a);
    const std::int64_t cents = RoundHalfUp((static_cast<long double>(a) - static_cast<long double>(b)) * 100);

    QString r;
    // With a zero integer part, every group branch below adds nothing: 0.5 gives "нула  и 0.50".
    if (b == 0)
        r = QStringLiteral("нула ");
    AppendBigUnits(r, b / 1'000'000'000, QStringLiteral("милиард"), QStringLiteral("милиарда"));
    AppendBigUnits(r, b % 1'000'000'000 / 1'000'000, QStringLiteral("милион"), QStringLiteral("милиона"));
    // Thousands are counted with feminine digit words. Exactly one thousand is "хиляда" with no
    // count word.
    const std::int64_t t = b % 1'000'000 / 1000;
    if (t == 1)
        r += QStringLiteral("хиляда") + kBlank;
    else if (t > 1)
        r += HundredsToWords(static_cast<int>(t), 3) + kBlank + QStringLiteral("хиляди") + kBlank;
    const std::int64_t e = b % 1000;
    if (e > 0) {
        if (b >= 1000 && SingleNonZeroDigit(e))
            r += kAnd + kBlank;
        r += HundredsToWords(static_cast<int>(e), 2) + kBlank;
    }
    // The cents are padded to two digits, so 5 cents reads "0.05".
    r += kBlank + kAnd + kBlank + QStringLiteral("0.%1").arg(cents, 2, 10, QLatin1Char('0'));
    if (negative)
        r.prepend(QStringLiteral("минус "));
    return r;
}

// Any exception from SpellAmount or from the record passes through to the caller.
QString SpellDocumentTotal(bool documentCurrency, const RecordFields& record) {
    const QString field = documentCurrency ? QStringLiteral("TotalVAT") : QStringLiteral("TotalVAT_LCY");
    if (!record.HasField(field))
        return QString();
    return SpellAmount(record.FieldAsFloat(field));
}

} // namespace brenvik
