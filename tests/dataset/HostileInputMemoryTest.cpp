// The largest packets a hostile server can send cost memory in proportion to their bytes.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/ProviderMethods.h"
#include "support/PeakMemory.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace brenvik;

namespace {

// Most values a packet may hold.
constexpr uint32_t kMaxValues = 16 * 1024 * 1024;

// The byte form of a packet whose every row is the same run of value bytes.
QByteArray packetBytes(const std::vector<QString>& fields, uint32_t rows, const QByteArray& rowBytes) {
    QByteArray out("BRDP\x01\x00", 6);
    auto u32 = [&out](uint32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    u32(uint32_t(fields.size()));
    for (const QString& name : fields) {
        u32(uint32_t(name.size()));
        for (QChar c : name) {
            char b[2];
            qToLittleEndian<uint16_t>(c.unicode(), b);
            out.append(b, 2);
        }
        out.append(char(FieldType::Integer));
        u32(0);
    }
    u32(rows);
    out.reserve(out.size() + qsizetype(rows) * rowBytes.size());
    for (uint32_t i = 0; i < rows; ++i)
        out.append(rowBytes);
    return out;
}

// Answers every request with the same packet bytes.
class PacketServer : public AppServer {
public:
    explicit PacketServer(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    Variant AS_GetRecords(const QString&, int32_t count, int32_t& recsOut, int32_t, const QString&, Variant&,
                          Variant&) override {
        recsOut = count;
        return Variant(m_bytes);
    }
    Variant AS_ApplyUpdates(const QString&, const Variant&, int32_t, int32_t&, Variant&) override {
        return {};
    }

private:
    QByteArray m_bytes;
};

// A decoded value costs one Variant; nothing else may grow with the number of rows beyond a bookmark.
constexpr long long kBytesPerValue = sizeof(Variant) + sizeof(Bookmark);

} // namespace

// Once, and as the queue is refreshed (closed and opened again): the records of the closed set are
// given back first, so a refresh never holds two copies of the largest packet.
TEST(HostileInputMemory, TheLargestPacketOpensInADataSetWithinAFactorOfItsBytes) {
    if (!test::kMemoryMeasurable)
        GTEST_SKIP() << "memory is not the program's own under AddressSanitizer";
    // One field and as many one-byte rows (Null) as a packet may hold: the most values per byte.
    const QByteArray bytes = packetBytes({QStringLiteral("F")}, kMaxValues, QByteArray(1, '\x01'));
    for (const int opens : {1, 3}) {
        const auto growth = test::peakMemoryGrowth([&bytes, opens] {
            PacketServer server(bytes);
            ClientDataSet cds;
            cds.setRemoteServer(&server);
            cds.setProviderName(QStringLiteral("DP"));
            for (int i = 0; i < opens; ++i) {
                cds.Close();
                cds.Open();
            }
            if (cds.RecordCount() != int(kMaxValues) || !cds.Fields(0).Value().isNull())
                throw Exception("not opened as sent");
        });
        ASSERT_TRUE(growth.has_value()) << opens << " opens";
        // Before the records were stored compactly this was over 100 bytes per byte.
        EXPECT_LT(*growth, kBytesPerValue * bytes.size() + (64 << 20))
            << opens << " opens: " << *growth / bytes.size() << " per byte";
    }
}

TEST(HostileInputMemory, TheLargestErrorsPacketDecodesWithinAFactorOfItsBytes) {
    if (!test::kMemoryMeasurable)
        GTEST_SKIP() << "memory is not the program's own under AddressSanitizer";
    // RowIndex as an int8 and an empty message: three bytes per failed row.
    const QByteArray rowBytes("\x03\x07\x01", 3);
    const QByteArray bytes =
        packetBytes({QStringLiteral("RowIndex"), QStringLiteral("Message")}, kMaxValues / 2, rowBytes);
    const auto growth = test::peakMemoryGrowth([&bytes] {
        if (provider::decodeApplyErrors(Variant(bytes)).size() != kMaxValues / 2)
            throw Exception("not decoded as sent");
    });
    ASSERT_TRUE(growth.has_value());
    EXPECT_LT(*growth, kBytesPerValue * bytes.size() + (64 << 20)) << *growth / bytes.size() << " per byte";
}
