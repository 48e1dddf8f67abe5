#pragma once

#include "platform/dataset/AppServer.h"
#include "platform/dataset/DataPacket.h"
#include "platform/dataset/ProviderMethods.h"

#include <functional>
#include <vector>

namespace brenvik::test {

// A provider held in memory: serves the rows of `packet` from a position that a request with
// metadata or a reset puts back to the start, and records every call.
class FakeAppServer : public AppServer {
public:
    struct GetRecordsCall {
        QString providerName;
        int32_t count;
        int32_t options;
        QString commandText;
        Variant params;
        Variant ownerData;
    };
    struct ApplyCall {
        QString providerName;
        DataPacket delta;
        int32_t maxErrors;
    };

    DataPacket packet;
    std::vector<GetRecordsCall> getRecordsCalls;
    std::vector<ApplyCall> applyCalls;
    // Optional overrides: change what a request returns in RecsOut, Params or OwnerData, or throw.
    std::function<void(const GetRecordsCall&, int32_t& recsOut, Variant& params, Variant& ownerData)>
        onGetRecords;
    std::function<Variant(const DataPacket& delta, int32_t& errorCount)> onApplyUpdates;

    Variant AS_GetRecords(const QString& providerName, int32_t count, int32_t& recsOut, int32_t options,
                          const QString& commandText, Variant& params, Variant& ownerData) override {
        getRecordsCalls.push_back({providerName, count, options, commandText, params, ownerData});
        if (options & (grMetaData | grReset))
            m_position = 0;
        DataPacket out;
        out.fields = packet.fields;
        if (!(options & grReset)) {
            const size_t left = packet.rows.size() - m_position;
            const size_t n = count < 0 ? left : std::min<size_t>(left, size_t(count));
            out.rows.assign(packet.rows.begin() + long(m_position),
                            packet.rows.begin() + long(m_position + n));
            m_position += n;
        }
        recsOut = static_cast<int32_t>(out.rows.size());
        if (onGetRecords)
            onGetRecords(getRecordsCalls.back(), recsOut, params, ownerData);
        return options & grReset ? Variant::null() : Variant(out.encode());
    }

    Variant AS_ApplyUpdates(const QString& providerName, const Variant& delta, int32_t maxErrors,
                            int32_t& errorCount, Variant&) override {
        applyCalls.push_back({providerName, DataPacket::decode(delta.toBytes()), maxErrors});
        errorCount = 0;
        return onApplyUpdates ? onApplyUpdates(applyCalls.back().delta, errorCount) : Variant::null();
    }

private:
    size_t m_position = 0;
};

// The queue's shape: Id, PrintForm_Id, Quantity, Name, PrintForm (blob); row i has Id i + 1.
inline DataPacket queuePacket(int rows) {
    DataPacket p;
    p.fields = {{"Id", FieldType::Integer, 0},
                {"PrintForm_Id", FieldType::Integer, 0},
                {"Quantity", FieldType::Integer, 0},
                {"Name", FieldType::WideString, 40},
                {"PrintForm", FieldType::Blob, 0}};
    p.rows.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i)
        p.rows.push_back({Variant(int32_t(i + 1)), Variant(int32_t(100 + i)), Variant(int32_t(1 + i % 3)),
                          Variant(QStringLiteral("Документ %1").arg(i + 1)), Variant(QByteArray("{}"))});
    return p;
}

} // namespace brenvik::test
