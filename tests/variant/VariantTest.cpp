/*
 * Checks the Variant value type. An unassigned Variant and null are different values, and each
 * integer width is kept as its own type. It covers how values convert to int, string and bool, and
 * how arrays index from a chosen low bound and copy on write.
 */
#include "platform/variant/Variant.h"

#include <gtest/gtest.h>

using brenvik::Variant;
using brenvik::VariantError;

TEST(Variant, NullAndUnassignedStayApart) {
    EXPECT_NE(Variant(), Variant::null());
    EXPECT_TRUE(Variant().isUnassigned());
    EXPECT_TRUE(Variant::null().isNull());
    EXPECT_EQ(Variant().toString(), QString());
    // Converting null to text throws, but varToStr maps it to an empty string.
    EXPECT_THROW(Variant::null().toString(), VariantError);
    EXPECT_EQ(brenvik::varToStr(Variant::null()), QString());
}

TEST(Variant, IntegerKindsKeepTheirType) {
    EXPECT_EQ(Variant(int8_t{1}).type(), Variant::Type::Int8);
    EXPECT_EQ(Variant(int16_t{1}).type(), Variant::Type::Int16);
    EXPECT_EQ(Variant(int32_t{1}).type(), Variant::Type::Int32);
    // Equality compares type as well as value, so 1 stored as int8 differs from 1 stored as int32.
    EXPECT_NE(Variant(int8_t{1}), Variant(int32_t{1}));
}

TEST(Variant, Conversions) {
    EXPECT_EQ(Variant(QStringLiteral(" 42 ")).toInt(), 42);
    EXPECT_EQ(Variant(2.5).toInt(), 2); // half to even
    EXPECT_EQ(Variant(int64_t{5000000000}).toString(), QStringLiteral("5000000000"));
    // Five billion fits in int64 but not in an int, so toInt throws rather than cutting the value
    // down.
    EXPECT_THROW(Variant(int64_t{5000000000}).toInt(), VariantError);
    EXPECT_THROW(Variant(QStringLiteral("abc")).toInt(), VariantError);
    EXPECT_TRUE(Variant(int32_t{3}).toBool());
}

TEST(Variant, ArraysWithLowBoundAndCopyOnWrite) {
    // A low bound of 1 with two elements gives indices 1 and 2, so indices 0 and 3 are out of
    // range.
    Variant a = Variant::arrayOf(1, {Variant("x"), Variant(int32_t{2})});
    EXPECT_EQ(a.lowBound(), 1);
    EXPECT_EQ(a.highBound(), 2);
    EXPECT_EQ(a[1].toString(), QStringLiteral("x"));
    EXPECT_THROW(a[0], VariantError);
    EXPECT_THROW(a[3], VariantError);
    // b starts out sharing a's elements, and writing b[2] must detach it, so a[2] still reads 2.
    Variant b = a;
    b[2] = Variant("changed");
    EXPECT_EQ(a[2].toInt(), 2);
    EXPECT_EQ(Variant::arrayOf({a, Variant::null()}).count(), 2);
    EXPECT_THROW(Variant(int32_t{1})[0], VariantError);
}
