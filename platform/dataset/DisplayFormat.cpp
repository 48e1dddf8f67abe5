/*
 * Renders numbers and date-times as text under format strings. For numbers, sections splits the
 * format at semicolons outside quotes, and parsePattern turns one section into a NumberPattern.
 * formatSection and digitsOf then write the digits under that pattern, while formatFloat picks the
 * section from the value's sign and whether it rounds to zero. formatDateTime scans its format
 * once, reading each run of one letter as a single token, and takes names and separators from the
 * default QLocale.
 */
#include "platform/dataset/DisplayFormat.h"

#include "platform/core/DecimalRounding.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

namespace brenvik {

namespace {

// Splits at ";" outside quotes.
QStringList sections(const QString& format) {
    // Starts with one empty section so text before the first ";" has a place. Quote characters
    // stay in the section text because parsePattern still needs them; "0;'a;b'" gives "0" and
    // "'a;b'".
    QStringList out(QString{});
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            out.append(QString());
            continue;
        }
        out.last().append(c);
    }
    return out;
}

// A numeric section taken apart: literal text around one digit pattern.
struct NumberPattern {
    QString prefix, suffix;
    int intZeros = 0;    // "0" before the point
    int minDecimals = 0; // "0" after the point
    int maxDecimals = 0; // "0" and "#" after the point
    bool grouping = false;
    bool scientific = false;
    bool expAlwaysSign = false;
    int expDigits = 0;
};

// Only the first run of digit characters counts as the pattern; once other text follows it, later
// "0", "#", "." or "," are copied into the suffix. Example: "#,##0.0#" gives grouping, intZeros 1,
// minDecimals 1 and maxDecimals 2.
NumberPattern parsePattern(const QString& section) {
    NumberPattern p;
    bool inDigits = false, seenDigits = false, afterPoint = false;
    QChar quote;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        // Literal text before the digits goes to the prefix, and text after them to the suffix.
        QString& literal = seenDigits ? p.suffix : p.prefix;
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                literal.append(c);
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            inDigits = false;
            continue;
        }
        const bool digitChar = c == u'0' || c == u'#' || c == u'.' || c == u',';
        if (digitChar && !p.scientific && (!seenDigits || inDigits)) {
            inDigits = seenDigits = true;
            if (c == u'.') {
                afterPoint = true;
            } else if (c == u',') {
                // A comma after the decimal point leaves grouping as it was.
                p.grouping = p.grouping || !afterPoint;
            } else if (afterPoint) {
                ++p.maxDecimals;
                if (c == u'0')
                    p.minDecimals = p.maxDecimals;
            } else if (c == u'0') {
                ++p.intZeros;
            }
            continue;
        }
        // The exponent marker counts only right after digits and only with a sign after it. For
        // "E+00", the marker, the sign and then the zeros are consumed, and the zeros set the
        // exponent's minimum width. The final decrement undoes the loop's own increment.
        if (inDigits && (c == u'E' || c == u'e') && i + 1 < section.size() &&
            (section[i + 1] == u'+' || section[i + 1] == u'-')) {
            p.scientific = true;
            p.expAlwaysSign = section[i + 1] == u'+';
            i += 2;
            while (i < section.size() && section[i] == u'0') {
                ++p.expDigits;
                ++i;
            }
            --i;
            inDigits = false;
            continue;
        }
        inDigits = false;
        literal.append(c);
    }
    return p;
}

// |value| with the given number of decimals, rounded as written in decimal, halves away from zero
// (0.995 gives "1.00", as the amount in words does).
QString fixedDecimals(double absValue, int decimals) {
    return QString::number(static_cast<double>(RoundToDecimals(decimals, absValue)), 'f', decimals);
}

// Rounds once to maxDecimals, then drops trailing zeros beyond minDecimals. Example: 0.5 with
// "#.##" rounds to "0.50" and keeps "5"; with no "0" before the point, the lone zero is dropped,
// giving ".5" with the locale's point.
QString digitsOf(double absValue, const NumberPattern& p) {
    const QLocale locale;
    const QString fixed = fixedDecimals(absValue, p.maxDecimals);
    QString intPart = fixed.section(u'.', 0, 0);
    QString decPart = p.maxDecimals > 0 ? fixed.section(u'.', 1, 1) : QString();
    while (decPart.size() > p.minDecimals && decPart.endsWith(u'0'))
        decPart.chop(1);
    if (intPart == QLatin1String("0") && p.intZeros == 0)
        intPart.clear();
    // Left-pads to intZeros, so 7 with "000" gives "007".
    while (intPart.size() < p.intZeros)
        intPart.prepend(u'0');
    if (p.grouping) {
        const QString sep = locale.groupSeparator();
        // Separators are inserted from the right every three digits: "1234567" becomes "1,234,567"
        // when the separator is a comma.
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, sep);
    }
    return decPart.isEmpty() ? intPart : intPart + locale.decimalPoint() + decPart;
}

QString formatSection(double absValue, const NumberPattern& p) {
    if (!p.scientific)
        return p.prefix + digitsOf(absValue, p) + p.suffix;
    // Mantissa and exponent from the decimal text itself: dividing by a power of ten fails for
    // the smallest numbers, whose power of ten is no longer a double.
    int exponent = 0;
    double mantissa = 0.0;
    if (absValue != 0.0) {
        // Uses 16 digits after the point in 'e' notation: 12345 gives mantissa 1.2345 and exponent
        // 4.
        const QString e = QString::number(absValue, 'e', 16);
        const qsizetype at = e.indexOf(u'e');
        mantissa = e.left(at).toDouble();
        exponent = e.mid(at + 1).toInt();
    }
    // If the mantissa rounds up to ten at the shown decimals, it is shifted one place. 9.996 with
    // two decimals would read "10.00", so it becomes 0.9996 with the exponent raised by one, and
    // digitsOf then shows "1.00".
    if (fixedDecimals(mantissa, p.maxDecimals).toDouble() >= 10.0) {
        mantissa /= 10.0;
        ++exponent;
    }
    // The exponent is padded to expDigits. A minus is always shown, a plus only for "E+", so
    // exponent 4 with "E+00" gives "+04".
    QString exp = QString::number(std::abs(exponent)).rightJustified(p.expDigits, u'0');
    if (exponent < 0)
        exp.prepend(u'-');
    else if (p.expAlwaysSign)
        exp.prepend(u'+');
    return p.prefix + digitsOf(mantissa, p) + u'E' + exp + p.suffix;
}

} // namespace

// Non-finite values and an empty format are settled before any parsing; an empty format gives up
// to 15 significant digits.
QString formatFloat(double value, const QString& format) {
    if (!std::isfinite(value))
        return kNotANumberMark;
    if (format.isEmpty())
        return QString::number(value, 'g', 15);
    const QStringList parts = sections(format);
    const NumberPattern first = parsePattern(parts[0]);
    // Whether the value counts as zero is judged by rounding with the first section's decimals,
    // even when another section is then used. Example: -0.004 with "0.00;(0.00);'nil'" rounds to
    // zero and shows "nil".
    const bool roundsToZero = fixedDecimals(std::fabs(value), first.maxDecimals).toDouble() == 0.0;
    if (roundsToZero && parts.size() > 2 && !parts[2].isEmpty())
        return formatSection(0.0, parsePattern(parts[2]));
    // The negative section receives the magnitude, so it must supply its own sign marks. Without
    // one, a minus is prepended to the first section's text, but not for a value that rounds to
    // zero.
    if (value < 0 && !roundsToZero && parts.size() > 1 && !parts[1].isEmpty())
        return formatSection(-value, parsePattern(parts[1]));
    const QString text = formatSection(std::fabs(value), first);
    return value < 0 && !roundsToZero ? u'-' + text : text;
}

namespace {

// Counts how many characters from i match c, ignoring case; c is passed already lowercased.
qsizetype runLength(const QString& s, qsizetype i, QChar c) {
    qsizetype n = 0;
    while (i + n < s.size() && s[i + n].toLower() == c)
        ++n;
    return n;
}

// The first punctuation of a locale's date or time format; the format's own character when none.
QChar separatorOf(const QString& localeFormat, QChar fallback) {
    for (QChar c : localeFormat)
        if (c.isPunct() && c != u'\'')
            return c;
    return fallback;
}

} // namespace

// Each step consumes a quoted run, an am/pm or a/p marker, or a whole run of one letter. "m" means
// minutes only right after an hour, which afterHour tracks. ':', quoted text and the am/pm markers
// leave afterHour set, so "hh:mm" shows minutes. Runs of any other character are copied.
QString formatDateTime(const QDateTime& value, const QString& format) {
    const QLocale locale;
    if (format.isEmpty())
        return value.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    const QDate d = value.date();
    const QTime t = value.time();
    // The twelve-hour clock applies to the whole format if either marker appears anywhere in it.
    const bool twelveHour = format.contains(QLatin1String("am/pm"), Qt::CaseInsensitive) ||
                            format.contains(QLatin1String("a/p"), Qt::CaseInsensitive);
    const QChar dateSep = separatorOf(locale.dateFormat(QLocale::ShortFormat), u'/');
    const QChar timeSep = separatorOf(locale.timeFormat(QLocale::ShortFormat), u':');
    auto num = [](int v, qsizetype width) { return QString::number(v).rightJustified(width, u'0'); };

    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        const QChar lc = c.toLower();
        if (c == u'\'' || c == u'"') {
            // An unclosed quote copies the rest of the format.
            const qsizetype end = format.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        if (format.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? u'a' : u'p';
            i += 3;
            continue;
        }
        const qsizetype n = runLength(format, i, lc);
        if (lc == u'd') {
            out += n >= 4   ? locale.dayName(d.dayOfWeek(), QLocale::LongFormat)
                   : n == 3 ? locale.dayName(d.dayOfWeek(), QLocale::ShortFormat)
                            : num(d.day(), n);
            afterHour = false;
        } else if (lc == u'm' && afterHour) {
            out += num(t.minute(), std::min<qsizetype>(n, 2));
            afterHour = false;
        } else if (lc == u'm') {
            out += n >= 4   ? locale.monthName(d.month(), QLocale::LongFormat)
                   : n == 3 ? locale.monthName(d.month(), QLocale::ShortFormat)
                            : num(d.month(), n);
        } else if (lc == u'y') {
            // One or two y's keep the last two digits of the year, padded to two; three or more
            // give the year padded to four.
            out += n <= 2 ? num(d.year() % 100, 2) : num(d.year(), 4);
            afterHour = false;
        } else if (lc == u'h') {
            int h = t.hour();
            if (twelveHour)
                h = h % 12 == 0 ? 12 : h % 12;
            out += num(h, std::min<qsizetype>(n, 2));
            afterHour = true;
        } else if (lc == u'n') {
            out += num(t.minute(), std::min<qsizetype>(n, 2));
            afterHour = false;
        } else if (lc == u's') {
            out += num(t.second(), std::min<qsizetype>(n, 2));
            afterHour = false;
        } else if (lc == u'z') {
            // Runs shorter than three pad to one digit only, so 7 ms shows as "7" with "z" and as
            // "007" with "zzz".
            out += num(t.msec(), n >= 3 ? 3 : 1);
            afterHour = false;
        } else if (c == u'/') {
            out += dateSep;
        } else if (c == u':') {
            out += timeSep;
        } else {
            out.append(QString(n, c));
        }
        i += std::max<qsizetype>(n, 1);
    }
    return out;
}

} // namespace brenvik
