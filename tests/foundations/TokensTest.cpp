/*
 * Tests splitting text by a separator string: GetToken returns the piece at an index, CountTokens
 * counts pieces up to the last one that is not blank, and SetTagIndex puts a byte into bits 16 to
 * 23 of a tag.
 */
#include "foundations/Tokens.h"

#include <gtest/gtest.h>

using namespace brenvik;

namespace {

TEST(Tokens, GetTokenCutsAtEverySeparator) {
    // The cases show that matching is case-sensitive ("aXbxc" splits only at "x"), blanks around
    // pieces are kept, an empty separator makes the whole text piece 0, and an index past the end
    // gives empty text.
    struct Case {
        QString text;
        QString separator;
        std::uint16_t index;
        QString token;
    } cases[] = {
        {"a;b;;c", ";", 0, "a"}, {"a;b;;c", ";", 1, "b"}, {"a;b;;c", ";", 2, ""},
        {"a;b;;c", ";", 3, "c"}, {"a;b;;c", ";", 4, ""},  {"whole", ";", 0, "whole"},
        {"whole", ";", 1, ""},   {"a##b", "##", 1, "b"},  {" a ## b ", "##", 1, " b "},
        {"aXbxc", "x", 1, "c"},  {"a;b", "", 0, "a;b"},   {"a;b", "", 1, ""},
        {"", ";", 0, ""},        {"a;", ";", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetToken(c.text, c.separator, c.index), c.token)
            << c.text.toStdString() << " [" << c.index << "]";
}

TEST(Tokens, CountTokensCountsUpToTheLastNonBlankPiece) {
    // Empty text still counts as 1; a trailing piece of only whitespace is not counted, but a
    // blank piece in the middle is.
    struct Case {
        QString text;
        QString separator;
        std::uint16_t count;
    } cases[] = {
        {"", "##", 1},        {"a", "##", 1},           {"a##b", "##", 2},
        {"a##b##", "##", 2},  {"##a", "##", 2},         {"a####b", "##", 3},
        {"a## ##b", "##", 3}, {"a##b## \t\n", "##", 2}, {"a;b", "", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountTokens(c.text, c.separator), c.count) << c.text.toStdString();
}

TEST(Tokens, SetTagIndexReplacesBits16To23) {
    EXPECT_EQ(SetTagIndex(2, 0x2A), 0x2002A);
    // Only the low 8 bits of 300 are kept, which is 44.
    EXPECT_EQ(SetTagIndex(300, 0) >> 16, 44);
    // -1 sets bits 16 to 23 to all ones, while the other bits come from the index and stay as they
    // were.
    EXPECT_EQ(SetTagIndex(1, -1), static_cast<std::int32_t>(0xFF01FFFFu));
    // The old bits 16 to 23 of the tag are cleared before the new index is put in.
    EXPECT_EQ(SetTagIndex(0, 0x00FF0808), 0x0808);
}

} // namespace
