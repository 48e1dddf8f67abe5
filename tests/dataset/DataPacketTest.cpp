/*
 * Checks DataPacket's byte form: encode followed by decode must give back the same fields, rows
 * and change list. Decode must also reject every truncated or corrupted input with an Exception.
 * The sample packet covers each field type, and its second row holds the empty and absent values
 * that are easiest to lose on the way.
 */
#include "platform/dataset/DataPacket.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace brenvik;

namespace {

// Row 0 holds ordinary values. Row 1 holds Null, empty text, Null, an invalid QDateTime, empty
// bytes, false, an unassigned Variant and the smallest int8.
DataPacket sample() {
    DataPacket p;
    p.fields = {{"Id", FieldType::Integer, 0},     {"Name", FieldType::WideString, 40},
                {"Amount", FieldType::Float, 0},   {"When", FieldType::DateTime, 0},
                {"PrintForm", FieldType::Blob, 0}, {"Flag", FieldType::Boolean, 0},
                {"Big", FieldType::LargeInt, 0},   {"Small", FieldType::SmallInt, 0}};
    p.rows.push_back({Variant(int32_t(7)), Variant(QStringLiteral("Фактура №1")), Variant(12.5),
                      Variant(QDateTime::fromMSecsSinceEpoch(1700000000123)),
                      Variant(QByteArray("\0\x01\xff", 3)), Variant(true), Variant(int64_t(-1) << 40),
                      Variant(int16_t(-3))});
    p.rows.push_back({Variant::null(), Variant(QString()), Variant::null(), Variant(QDateTime()),
                      Variant(QByteArray()), Variant(false), Variant(), Variant(int8_t(-128))});
    return p;
}

// Compares fields by name, type and size, every cell by Variant equality, and the change lists as
// a whole.
void expectSame(const DataPacket& a, const DataPacket& b) {
    ASSERT_EQ(a.fields.size(), b.fields.size());
    for (size_t i = 0; i < a.fields.size(); ++i) {
        EXPECT_EQ(a.fields[i].name, b.fields[i].name);
        EXPECT_EQ(a.fields[i].type, b.fields[i].type);
        EXPECT_EQ(a.fields[i].size, b.fields[i].size);
    }
    ASSERT_EQ(a.rows.size(), b.rows.size());
    for (size_t i = 0; i < a.rows.size(); ++i)
        for (size_t j = 0; j < a.rows[i].size(); ++j)
            EXPECT_EQ(a.rows[i][j], b.rows[i][j]) << "row " << i << " field " << j;
    EXPECT_EQ(a.changes, b.changes);
}

} // namespace

TEST(DataPacket, RoundTripsEveryValueKindAndKeepsNullApartFromUnassigned) {
    const DataPacket p = sample();
    const DataPacket back = DataPacket::decode(p.encode());
    expectSame(p, back);
    // Null and unassigned stay distinct, and an empty QString comes back as Text rather than Null.
    EXPECT_TRUE(back.rows[1][0].isNull());
    EXPECT_TRUE(back.rows[1][6].isUnassigned());
    EXPECT_EQ(back.rows[1][1].type(), Variant::Type::Text);
}

TEST(DataPacket, RoundTripsDeltaAndMetadataOnlyPackets) {
    DataPacket delta = sample();
    // A delta needs one change per row, so two rows take two Deleted entries.
    delta.changes = {RowChange::Deleted, RowChange::Deleted};
    expectSame(delta, DataPacket::decode(delta.encode()));

    DataPacket empty = sample();
    // With no rows, only the field list travels.
    empty.rows.clear();
    expectSame(empty, DataPacket::decode(empty.encode()));
}

TEST(DataPacket, EncodeRefusesInconsistentPackets) {
    DataPacket ragged = sample();
    // Makes row 1 one value short of the field count.
    ragged.rows[1].pop_back();
    EXPECT_THROW(ragged.encode(), Exception);

    DataPacket badDelta = sample();
    // Gives one change for two rows.
    badDelta.changes = {RowChange::Deleted};
    EXPECT_THROW(badDelta.encode(), Exception);

    DataPacket arrayCell = sample();
    // A cell may not hold an array value.
    arrayCell.rows[0][0] = Variant::arrayOf({Variant(1)});
    EXPECT_THROW(arrayCell.encode(), Exception);
}

TEST(DataPacket, EveryTruncationIsAClearError) {
    const QByteArray bytes = sample().encode();
    // Every prefix must fail, from 0 bytes up to one byte short of the whole.
    for (qsizetype n = 0; n < bytes.size(); ++n)
        EXPECT_THROW(DataPacket::decode(bytes.left(n)), Exception) << "prefix " << n;
}

TEST(DataPacket, MalformedInputIsRefused) {
    DataPacket one;
    one.fields = {{"Id", FieldType::Integer, 0}};
    one.rows = {{Variant(int32_t(1))}};
    // One integer field named "Id" and one row give every part a fixed offset. The two-character
    // name takes four bytes from offset 14, which puts the type at 18.
    const QByteArray good = one.encode();
    // Offsets: 0 magic, 4 version, 5 flags, 6 field count, 10 name length, 14 name, 18 type, 19 size,
    // 23 row count, 27 cell tag.
    struct Case {
        const char* what;
        int offset;
        QByteArray patch;
    };
    const Case cases[] = {
        {"signature", 0, "XRDP"},
        {"version", 4, QByteArray(1, 2)},
        {"flags", 5, QByteArray(1, 4)},
        {"field count", 6, QByteArray("\xff\xff\x00\x00", 4)},
        {"field name length", 10, QByteArray("\xff\xff\xff\x7f", 4)},
        {"field type", 18, QByteArray(1, 99)},
        {"negative size", 19, QByteArray("\xff\xff\xff\xff", 4)},
        {"row count beyond the bytes", 23, QByteArray("\xff\xff\xff\xff", 4)},
        {"value tag", 27, QByteArray(1, 42)},
    };
    for (const Case& c : cases) {
        QByteArray bad = good;
        // Overwrites the same number of bytes at the offset, so the bad input is as long as the
        // good one.
        bad.replace(c.offset, c.patch.size(), c.patch);
        EXPECT_THROW(DataPacket::decode(bad), Exception) << c.what;
    }
    // A decode must use up every byte, so one extra zero is refused.
    EXPECT_THROW(DataPacket::decode(good + QByteArray(1, 0)), Exception) << "trailing byte";
    try {
        DataPacket::decode(QByteArray("nope"));
        FAIL();
    } catch (const Exception& e) {
        // Every decode error message starts with this prefix.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Malformed data packet"))) << e.what();
    }
}
