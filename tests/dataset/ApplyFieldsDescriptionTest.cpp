/*
 * Checks how ApplyFieldsDescription reshapes an open ClientDataSet from an array of per-field
 * descriptors. Each test opens a data set over a FakeAppServer whose packet has six fields, passes
 * descriptors built by descr, and then reads each field's label, visibility, tag, formats, origin
 * and index. The tests show three things: fields are put into descriptor order, a descriptor's
 * array index is kept in bits 16 to 23 of the tag, and an error stops the pass after the fields
 * already handled.
 */
#include "foundations/fields/ApplyFieldsDescription.h"
#include "dataset/FakeAppServer.h"

#include <gtest/gtest.h>

using namespace brenvik;
using brenvik::test::FakeAppServer;

namespace {

// One descriptor: name, label, type code, visible flag, flag, display format, origin; the rest Null.
Variant descr(const Variant& name, const Variant& label, const Variant& type, const Variant& visible,
              const Variant& flag, const Variant& format, const Variant& origin) {
    // Fourteen slots are needed because a descriptor with only thirteen makes
    // ApplyFieldsDescription throw VariantError, as the last test shows. The slots not named here
    // stay Null.
    std::vector<Variant> e(14, Variant::null());
    e[0] = name;
    e[1] = label;
    e[2] = type;
    e[5] = visible;
    e[7] = flag;
    e[10] = format;
    e[13] = origin;
    return Variant::arrayOf(std::move(e));
}

// Shorthand for a Null descriptor element, so the tables below show which slots are left empty.
const Variant N = Variant::null();

class ApplyFieldsDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These are the fields the fake provider reports. Open receives them in this order and
        // gets no rows.
        server.packet.fields = {{"Id", FieldType::Integer, 0},       {"Amount", FieldType::Float, 0},
                                {"Made", FieldType::DateTime, 0},    {"Stamp", FieldType::TimeStamp, 0},
                                {"Name", FieldType::WideString, 40}, {"Price", FieldType::Currency, 0}};
        // This name prefixes DataSetError messages, as in "cdsPrintingTail: Field 'Ghost' not
        // found".
        cds.setName(QStringLiteral("cdsPrintingTail"));
        cds.setRemoteServer(&server);
        cds.setProviderName(QStringLiteral("DP1"));
        cds.Open();
    }
    Field& f(const char* name) { return cds.FieldByName(QString::fromLatin1(name)); }
    // Lists field names by current index, to see where ApplyFieldsDescription moved each one.
    std::vector<QString> order() {
        std::vector<QString> out;
        for (int i = 0; i < cds.FieldCount(); ++i)
            out.push_back(cds.Fields(i).FieldName());
        return out;
    }
    FakeAppServer server;
    ClientDataSet cds;
};

} // namespace

TEST_F(ApplyFieldsDescriptionTest, AppliesEveryRuleAndTakesTheDescriptorsOrder) {
    // Set beforehand so the test can see that this edit format survives a display format without a
    // final comma.
    f("Price").setEditFormat(QStringLiteral("kept"));
    const Variant d = Variant::arrayOf({
        descr("Name", "Име", "1", "1", "1", "#,##0.00", "T.Name"), // text: format ignored
        descr("Amount", "Сума", Variant(int32_t(0)), Variant(int32_t(1)), "0", "#,##0.00,", "T.Amount"),
        descr("Made", N, "4", "0", N, "dd.mm.yyyy", N),
        descr("Stamp", "", "7", N, "1", "hh:nn", "T.Stamp"),
        descr("Price", "Цена", "00", "1", "1", "0.00", ""),
    });
    ApplyFieldsDescription(cds, d);

    // Described fields take the descriptors' order from index 0, and Id, which has no descriptor,
    // ends up after them.
    EXPECT_EQ(order(), (std::vector<QString>{"Name", "Amount", "Made", "Stamp", "Price", "Id"}));

    EXPECT_EQ(f("Name").DisplayLabel(), QStringLiteral("Име"));
    EXPECT_TRUE(f("Name").Visible());
    // Name's descriptor index is 0, so only low bits remain. In these tests 0x8 appears wherever
    // the visible flag is "1", and 0x2 wherever the flag element is "1".
    EXPECT_EQ(f("Name").Tag(), 0x8 | 0x2 | 0x40);
    EXPECT_TRUE(f("Name").DisplayFormat().isEmpty());
    EXPECT_EQ(f("Name").Origin(), QStringLiteral("T.Name"));

    EXPECT_EQ(f("Amount").Tag(), 0x8 | 0x20 | (1 << 16)) << "numbers compare as text";
    EXPECT_EQ(f("Amount").DisplayFormat(), QStringLiteral("#,##0.00,"));
    // The edit format is the display format with its final comma dropped, so "#,##0.00," becomes
    // "#,##0.00".
    EXPECT_EQ(f("Amount").EditFormat(), QStringLiteral("#,##0.00"));

    EXPECT_EQ(f("Made").DisplayLabel(), QStringLiteral("Made")) << "a Null label leaves the label";
    EXPECT_FALSE(f("Made").Visible());
    // Index 2 gives 2 << 16. The visible flag "0" adds no 0x8, and the Null flag adds no 0x2.
    EXPECT_EQ(f("Made").Tag(), 0x200 | (2 << 16));
    EXPECT_EQ(f("Made").DisplayFormat(), QStringLiteral("dd.mm.yyyy"));
    EXPECT_TRUE(f("Made").Origin().isEmpty());

    EXPECT_FALSE(f("Stamp").Visible()) << "a Null visible flag hides";
    EXPECT_EQ(f("Stamp").Tag(), 0x800 | 0x2 | (3 << 16));
    EXPECT_EQ(f("Stamp").DisplayFormat(), QStringLiteral("hh:nn"));

    EXPECT_EQ(f("Price").Tag(), 0x8 | 0x2 | (4 << 16)) << "\"00\" is not \"0\"";
    EXPECT_EQ(f("Price").EditFormat(), QStringLiteral("kept")) << "no final comma, edit format unchanged";

    EXPECT_EQ(f("Id").Tag(), 0) << "a field without a descriptor is left alone";
}

TEST_F(ApplyFieldsDescriptionTest, NullTypeCodeSetsBit20AndSkippedElementsKeepTheirPosition) {
    // The middle element is not an array, so it is passed over, but it still counts: Id, third in
    // the array, gets position 2.
    ApplyFieldsDescription(cds, Variant::arrayOf({descr("Price", N, N, "1", N, N, N), Variant("not an array"),
                                                  descr("Id", N, "9", "1", N, N, N)}));
    EXPECT_EQ(f("Price").Tag(), 0x8 | 0x20);
    EXPECT_EQ(f("Id").Index(), 2);
    EXPECT_EQ((f("Id").Tag() >> 16) & 0xFF, 2);
    EXPECT_EQ(f("Id").Tag() & 0xFFFF, 0x8) << "an unknown type code gives no bit";
}

TEST_F(ApplyFieldsDescriptionTest, PositionPastTheLastFieldMovesToTheEndAndKeepsItsLowBits) {
    // The 300 placeholders put Id's descriptor at array index 300, far past the six fields.
    std::vector<Variant> items(300, Variant(int32_t(0)));
    items.push_back(descr("Id", N, "1", "1", N, N, N));
    ApplyFieldsDescription(cds, Variant::arrayOf(std::move(items)));
    EXPECT_EQ(f("Id").Index(), cds.FieldCount() - 1);
    // Only the low eight bits of the position fit in the tag: 300 = 256 + 44, so 44 is kept.
    EXPECT_EQ((f("Id").Tag() >> 16) & 0xFF, 44);
}

TEST_F(ApplyFieldsDescriptionTest, AMissingFieldStopsWithTheEarlierFieldsChanged) {
    // Ghost is third, with Price and Name before it and Id after it.
    const Variant d =
        Variant::arrayOf({descr("Price", "A", "1", "1", N, N, N), descr("Name", "B", "1", "1", N, N, N),
                          descr("Ghost", "C", "1", "1", N, N, N), descr("Id", "D", "1", "1", N, N, N)});
    try {
        ApplyFieldsDescription(cds, d);
        FAIL() << "no error";
    } catch (const DataSetError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("cdsPrintingTail: Field 'Ghost' not found"));
    }
    // Work done before the failure stays: Price and Name have their new labels and positions,
    // while Id, which comes after Ghost, keeps its own label.
    EXPECT_EQ(f("Price").DisplayLabel(), QStringLiteral("A"));
    EXPECT_EQ(f("Name").DisplayLabel(), QStringLiteral("B"));
    EXPECT_EQ(f("Name").Index(), 1);
    EXPECT_EQ(f("Id").DisplayLabel(), QStringLiteral("Id"));
}

TEST_F(ApplyFieldsDescriptionTest, AShortDescriptorRaisesBeforeChangingItsField) {
    std::vector<Variant> shortOne(13, Variant("1"));
    shortOne[0] = Variant("Name");
    EXPECT_THROW(ApplyFieldsDescription(cds, Variant::arrayOf({Variant::arrayOf(std::move(shortOne))})),
                 VariantError);
    // The error comes before any change to Name, so its label and index 4 are still what the
    // packet from SetUp gave.
    EXPECT_EQ(f("Name").DisplayLabel(), QStringLiteral("Name"));
    EXPECT_EQ(f("Name").Index(), 4);
}
