// Opens a client data set of 10,000 and of 100,000 queue rows through a provider that answers with
// a prepared packet, and reports the time per row at both sizes and their ratio (goal: about 1).
#include "bench/TimePerRow.h"
#include "platform/dataset/ClientDataSet.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

using namespace brenvik;

namespace {

class PreparedProvider : public AppServer {
public:
    explicit PreparedProvider(QByteArray packet) : m_packet(std::move(packet)) {}
    Variant AS_GetRecords(const QString&, int32_t, int32_t& recsOut, int32_t options, const QString&,
                          Variant&, Variant&) override {
        recsOut = m_rows;
        return options & grReset ? Variant::null() : Variant(m_packet);
    }
    Variant AS_ApplyUpdates(const QString&, const Variant&, int32_t, int32_t& errorCount, Variant&) override {
        errorCount = 0;
        return Variant::null();
    }
    int32_t m_rows = 0;

private:
    QByteArray m_packet;
};

QByteArray queuePacket(int rows) {
    DataPacket p;
    p.fields = {{"Id", FieldType::Integer, 0},        {"PrintForm_Id", FieldType::Integer, 0},
                {"Quantity", FieldType::Integer, 0},  {"BusinessGroup_Id", FieldType::WideString, 20},
                {"PrinterNo", FieldType::Integer, 0}, {"DocNumber", FieldType::WideString, 40},
                {"Created", FieldType::DateTime, 0}};
    p.rows.reserve(size_t(rows));
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1700000000000);
    for (int i = 0; i < rows; ++i)
        p.rows.push_back({Variant(int32_t(i + 1)), Variant(int32_t(100 + i % 50)),
                          Variant(int32_t(1 + i % 3)), Variant(QStringLiteral("BG%1").arg(i % 7)),
                          Variant(int32_t(i % 4)),
                          Variant(QStringLiteral("Фактура %1").arg(i, 10, 10, QLatin1Char('0'))),
                          Variant(base.addSecs(i))});
    return p.encode();
}

// Best of several openings (about a million rows in all, so that both sizes get the same chance on
// a busy machine), in nanoseconds per row; every opening walks the rows once.
double nsPerRow(int rows) {
    PreparedProvider provider(queuePacket(rows));
    provider.m_rows = rows;
    return bench::bestNsPerRow(rows, std::max(5, 1000000 / rows), [&] {
        ClientDataSet cds;
        cds.setRemoteServer(&provider);
        cds.setProviderName(QStringLiteral("DP1"));
        QElapsedTimer t;
        t.start();
        cds.Open();
        int64_t sum = 0;
        Field& id = cds.FieldByName(QStringLiteral("Id"));
        for (cds.First(); !cds.Eof(); cds.Next())
            sum += id.AsInteger();
        const double ns = double(t.nsecsElapsed());
        if (cds.RecordCount() != rows || sum != int64_t(rows) * (rows + 1) / 2)
            std::fprintf(stderr, "wrong result for %d rows\n", rows);
        return ns;
    });
}

} // namespace

int main() {
    bench::reportTimePerRow("data set open", nsPerRow);
    return 0;
}
