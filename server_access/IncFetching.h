#pragma once

#include "platform/dataset/ClientDataSet.h"

namespace brenvik {

// A client data set that can carry the "IncFetchData" exchange with its provider: every request for
// records may wrap, in OwnerData, the key fields by which records are fetched, the key values of the
// last record fetched and that record's number; the provider answers with new ones in the same form.
// The data set also notes whether the last request got all records.
class TIncClientDataSet : public ClientDataSet {
    Q_OBJECT
public:
    static constexpr int32_t kAllRecords = 2147483647;

    explicit TIncClientDataSet(QObject* AOwner = nullptr);

    int32_t DefaultPacketRecords = -1; // the packet size at construction
    bool HasAllRecords = false;        // the last request got all records

    const QString& PacketFields() const { return FPacketFields; }
    // Takes effect at the next reset of the exchange state.
    void SetPacketFields(const QString& value) { FPacketFields = value; }

    Variant RequestRecordPacket(int32_t Count, int32_t& RecsOut, int32_t Options, const QString& CommandText,
                                Variant& Params) override;
    void GetAllRecords();
    void ResetIncrementalFetching();

private:
    void ResetIncFetchState();
    Variant BuildIncFetchRequest(const QString& Fields, const Variant& Values, int32_t LastRecNo) const;
    static void WrapOwnerData(Variant& OwnerData, const Variant& Request);
    static void SplitIncFetchReply(Variant& OwnerData, Variant& Reply);

    QString FIncFetchFields;
    Variant FIncFetchValues;
    QString FPacketFields;
    int32_t FLastFetchedRecNo = 0;
};

} // namespace brenvik
