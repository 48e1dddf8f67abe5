/*
 * A client data set that, around each record request, wraps OwnerData in an array of a tag, key
 * fields, key values and last record number, with the previous OwnerData as second element. After
 * the server call the same shape is unwrapped: the reply's fields, values and record number become
 * the state for the next request, and the inner OwnerData goes on to DoAfterGetRecords. This state
 * resets when the set is inactive or grReset is passed.
 */
#include "server_access/IncFetching.h"

namespace brenvik {

namespace {
const QString kIncFetchTag = QStringLiteral("IncFetchData");
}

TIncClientDataSet::TIncClientDataSet(QObject* AOwner) : ClientDataSet(AOwner) {
    FLastFetchedRecNo = 0;
    // Taken once here; later changes to PacketRecords are not seen.
    DefaultPacketRecords = PacketRecords();
    HasAllRecords = false;
}

void TIncClientDataSet::ResetIncFetchState() {
    // Fields come from FPacketFields, which is why SetPacketFields takes effect only at a reset.
    FIncFetchFields = FPacketFields;
    FIncFetchValues = Variant();
}

Variant TIncClientDataSet::BuildIncFetchRequest(const QString& Fields, const Variant& Values,
                                                int32_t LastRecNo) const {
    // Element order is what the reply reading expects: tag, fields, values, last record number.
    return Variant::arrayOf({Variant(kIncFetchTag), Variant(Fields), Values, Variant(LastRecNo)});
}

void TIncClientDataSet::WrapOwnerData(Variant& OwnerData, const Variant& Request) {
    // The handlers' OwnerData becomes element 1, which SplitIncFetchReply restores.
    OwnerData = Variant::arrayOf({Request, OwnerData});
}

void TIncClientDataSet::SplitIncFetchReply(Variant& OwnerData, Variant& Reply) {
    if (!OwnerData.isArray())
        return;
    // Indexing an element that is not an array raises the variant error.
    const Variant& tag = OwnerData[0][0];
    if (tag.isEmptyOrNull() || tag.toString() != kIncFetchTag)
        return;
    Reply = OwnerData[0];
    // Copied out first because OwnerData is overwritten from its own element.
    const Variant providerOwnerData = OwnerData[1];
    OwnerData = providerOwnerData;
}

Variant TIncClientDataSet::RequestRecordPacket(int32_t Count, int32_t& RecsOut, int32_t Options,
                                               const QString& CommandText, Variant& Params) {
    if (!Active() || (Options & grReset) != 0)
        ResetIncFetchState();
    Variant OwnerData;
    // Runs before wrapping, so the handler's OwnerData ends up as the inner element.
    DoBeforeGetRecords(OwnerData);
    if (FIncFetchFields.isEmpty())
        FIncFetchFields = FPacketFields;
    if ((!Active() && Count >= 1) || (Active() && !ProviderEOF()))
        WrapOwnerData(OwnerData, BuildIncFetchRequest(FIncFetchFields, FIncFetchValues, FLastFetchedRecNo));

    Variant Result =
        appServer().AS_GetRecords(ProviderName(), Count, RecsOut, Options, CommandText, Params, OwnerData);

    // With DefaultPacketRecords 50, Count 20 and RecsOut 50, RecsOut becomes 20 and HasAllRecords
    // true; Count 50 with RecsOut 50 sets it false.
    if (DefaultPacketRecords == RecsOut && Count >= 0 && Count != RecsOut && Count != kAllRecords) {
        RecsOut = Count;
        HasAllRecords = true;
    } else {
        HasAllRecords = false;
    }
    if (Count == kAllRecords)
        HasAllRecords = true;
    UnpackParams(Params);

    Variant Reply;
    SplitIncFetchReply(OwnerData, Reply);
    // The reply's state is taken only when the default packet size is not kAllRecords.
    if (Reply.isArray() && DefaultPacketRecords != kAllRecords) {
        // Read the whole reply before taking any of it, so a bad reply leaves the state as it was.
        QString fields = Reply[1].toString();
        Variant values = Reply[2];
        const int32_t lastRecNo = Reply[3].toInt();
        FIncFetchFields = std::move(fields);
        FIncFetchValues = std::move(values);
        FLastFetchedRecNo = lastRecNo;
    }
    DoAfterGetRecords(OwnerData);
    return Result;
}

void TIncClientDataSet::GetAllRecords() {
    if (Eof())
        return;
    EmptyDataSet();
    int32_t RecsOut = 0;
    do {
        Variant params;
        const Variant packet = RequestRecordPacket(kAllRecords, RecsOut, 0, QString(), params);
        const int before = RecordCount();
        // The second argument is true once RecsOut stops being kAllRecords.
        AppendData(packet, RecsOut != kAllRecords);
        // A provider that keeps claiming more while sending nothing would never let this end.
        if (RecsOut == kAllRecords && RecordCount() == before)
            break;
    } while (RecsOut == kAllRecords);
}

void TIncClientDataSet::ResetIncrementalFetching() {
    // Fields are kept; only values and record number are cleared.
    FIncFetchValues = Variant::null();
    FLastFetchedRecNo = 0;
}

} // namespace brenvik
