/*
 * Tests the stored-flag conversions, where any positive value reads as true and zero or less as
 * false, and MD5Hex, which hashes one byte per UTF-16 code unit, turning each unit above 127 into
 * "?" first.
 */
#include "foundations/SystemInfo.h"

#include <gtest/gtest.h>

using namespace brenvik;

namespace {

TEST(StoredFlags, OneOrMoreIsTrue) {
    EXPECT_EQ(BoolToInt(true), 1);
    EXPECT_EQ(BoolToInt(false), 0);
    EXPECT_FALSE(IntToBool(0));
    EXPECT_FALSE(IntToBool(-1));
    EXPECT_TRUE(IntToBool(1));
    EXPECT_TRUE(IntToBool(2));
}

TEST(MD5Hex, DigestOfOneBytePerCodeUnit) {
    EXPECT_EQ(MD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // Every code unit above 127 is "?": texts that differ only there hash alike.
    EXPECT_EQ(MD5Hex("парола1"), MD5Hex("??????1"));
    EXPECT_EQ(MD5Hex("абв"), MD5Hex("где"));
    EXPECT_EQ(MD5Hex(QString(QChar(0xE9))), MD5Hex("?"));
    EXPECT_NE(MD5Hex("абв"), MD5Hex("абвг"));
}

} // namespace
