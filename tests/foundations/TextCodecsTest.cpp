/*
 * Tests EncodeText and DecodeText, which choose a codec by format number: base64 without padding,
 * UU lines, or, for formats 0 and 1, the text unchanged. Decoding hands the input back unchanged
 * when its first character is outside the alphabet or it holds no whole byte, and bad UU text
 * throws an Exception with a fixed message. Round trips cover every code unit up to 255, and
 * base64 text that starts with "=" carries units above 255.
 */
#include "foundations/TextCodecs.h"

#include "platform/core/Exception.h"

#include <gtest/gtest.h>

using namespace brenvik;

namespace {

// Builds a text from raw UTF-16 units, which is needed for expected results that are not printable
// characters.
QString Units(std::initializer_list<char16_t> units) {
    QString s;
    for (char16_t u : units)
        s.append(QChar(u));
    return s;
}

TEST(TextCodecs, EncodeExamples) {
    // Three bytes make four base64 symbols, and a shorter tail makes two or three symbols with no
    // "=" padding; in UU, "#" is the length symbol for 3 bytes, followed by four symbols.
    struct Case {
        QString value;
        int format;
        QString coded;
    } cases[] = {
        {"abc", kFormatMIME64, "YWJj"},
        {"ab", kFormatMIME64, "YWI"},
        {"a", kFormatMIME64, "YQ"},
        {"abc", kFormatMIME64Alt, "YWJj"},
        {"", kFormatMIME64, ""},
        {"abc", kFormatUU, "#86)C"},
        {"", kFormatUU, ""},
        {"abc", 0, "abc"},
        {"абв", 1, "абв"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeText(c.value, c.format), c.coded) << c.value.toStdString() << " / " << c.format;
}

TEST(TextCodecs, DecodeExamples) {
    struct Case {
        QString value;
        int format;
        QString decoded;
    } cases[] = {
        {"YWJj", kFormatMIME64, "abc"},
        {"YWI", kFormatMIME64, "ab"},
        {"YQ", kFormatMIME64, "a"},
        {"", kFormatMIME64, ""},
        {"Y", kFormatMIME64, "Y"},         // six bits, no whole byte: back unchanged
        {" YWJj", kFormatMIME64, " YWJj"}, // first character outside the alphabet
        {"YWJj YWJj", kFormatMIME64, "abc"},
        {"YWI=", kFormatMIME64, "ab@"}, // "=" is a symbol of value 64, not padding
        {"=YWJj", kFormatMIME64, Units({0x01, 0x85, 0x89})},
        {"#86)C", kFormatUU, "abc"},
        {"`#86)C", kFormatUU, "abc"},  // a line without data, then the next line
        {"#86\n)C", kFormatUU, "abc"}, // non-symbols inside a line are skipped
        {"YWJj", 0, "YWJj"},
        {"YWJj", 1, "YWJj"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeText(c.value, c.format), c.decoded) << c.value.toStdString() << " / " << c.format;
}

TEST(TextCodecs, UULinesHold45BytesAndFollowEachOtherDirectly) {
    const QString text(46, QChar(u'x'));
    const QString coded = EncodeText(text, kFormatUU);
    // 46 bytes make one full line of 45 bytes ("M" plus 60 symbols), followed directly by a line
    // of 1 byte ("!" plus 4 symbols), with no line break in between: 66 characters.
    ASSERT_EQ(coded.size(), 1 + 60 + 1 + 4);
    EXPECT_EQ(coded[0], QChar(u'M'));
    EXPECT_EQ(coded[61], QChar(u'!'));
    EXPECT_EQ(DecodeText(coded, kFormatUU), text);
}

TEST(TextCodecs, BadUUTextRaisesTheUUError) {
    const QString bad[] = {
        " #86)C",                       // a blank is no length symbol
        "N" + QString(64, QChar(u'!')), // 46 bytes
        "#86)C\n#86)C",                 // a line break between lines is read as a length symbol
        "#86)",                         // cut off inside a group
        "&86)C",                        // cut off after the first group of a six-byte line
    };
    // Every bad text must raise, never come back unchanged as base64 input can.
    for (const QString& value : bad) {
        try {
            DecodeText(value, kFormatUU);
            ADD_FAILURE() << "no error for " << value.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Value is not an valid UU format") << value.toStdString();
        }
    }
}

TEST(TextCodecs, EveryTextOfCodeUnitsUpTo255SurvivesBothCodecs) {
    QString all;
    for (char16_t u = 0; u < 256; ++u)
        all.append(QChar(u));
    // Lengths run 0, 17, 34 up to 255, each with a tail of len % 5 units taken from the end, so
    // texts of many lengths and both ends of the range are tried.
    for (qsizetype len = 0; len <= all.size(); len += 17) {
        const QString text = all.left(len) + all.right(len % 5);
        EXPECT_EQ(DecodeText(EncodeText(text, kFormatMIME64), kFormatMIME64), text) << len;
        EXPECT_EQ(DecodeText(EncodeText(text, kFormatUU), kFormatUU), text) << len;
    }
    // Text whose units are all 255 or below never gets an "=" anywhere.
    EXPECT_FALSE(EncodeText(all, kFormatMIME64).contains('='));
}

TEST(TextCodecs, TextAboveCodeUnit255SurvivesBase64) {
    for (const QString& text : {QString("Парола"), QString("pass-дума"), QString("€")}) {
        const QString coded = EncodeText(text, kFormatMIME64);
        // Units above 255 make the coded text start with "=", and it still decodes back whole.
        EXPECT_TRUE(coded.startsWith('=')) << coded.toStdString();
        EXPECT_EQ(DecodeText(coded, kFormatMIME64), text);
    }
}

} // namespace
