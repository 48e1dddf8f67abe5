// A whole data packet as a provider sends it, opened in a client data set and used as the agent
// uses one: every value shown, a record deleted and the deletion applied, with the same bytes
// coming back as the provider's errors packet, and appended as a further packet.
#include "platform/dataset/ClientDataSet.h"

using namespace brenvik;

namespace {

// A provider that answers every request with the fuzzer's bytes.
class BytesProvider : public AppServer {
public:
    explicit BytesProvider(const QByteArray& bytes) : m_bytes(bytes) {}
    Variant AS_GetRecords(const QString&, int32_t count, int32_t& recsOut, int32_t, const QString&, Variant&,
                          Variant&) override {
        recsOut = count;
        return Variant(m_bytes);
    }
    Variant AS_ApplyUpdates(const QString&, const Variant&, int32_t, int32_t& errorCount, Variant&) override {
        errorCount = 1;
        return Variant(m_bytes);
    }

private:
    QByteArray m_bytes;
};

void showEveryValue(ClientDataSet& cds) {
    for (cds.First(); !cds.Eof(); cds.Next())
        for (int i = 0; i < cds.FieldCount(); ++i) {
            (void)cds.Fields(i).DisplayText();
            (void)cds.Fields(i).AsString();
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    BytesProvider provider(bytes);
    ClientDataSet cds;
    cds.setRemoteServer(&provider);
    cds.setProviderName(QStringLiteral("DP1"));
    try {
        cds.Open();
    } catch (const Exception&) {
        return 0; // refused with a clear error: the data set stays closed
    }
    showEveryValue(cds);
    try {
        cds.First();
        if (cds.RecordCount() > 0) {
            cds.Delete();
            cds.ApplyUpdates(-1);
        }
    } catch (const Exception&) {
    }
    try {
        cds.AppendData(Variant(bytes), true);
    } catch (const Exception&) {
    }
    showEveryValue(cds);
    cds.Close();
    return 0;
}
