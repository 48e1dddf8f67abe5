#pragma once

#include "platform/variant/Variant.h"

#include <QString>

namespace brenvik {

// Record-packet options of a provider request, as bits.
enum GetRecordOption : int { grMetaData = 1, grReset = 2, grXML = 4, grXMLUTF8 = 8 };

// The application-server interface through which a client data set reaches its provider.
// Data packets travel as Variant bytes in the format of DataPacket.
class AppServer {
public:
    virtual ~AppServer() = default;
    virtual Variant AS_GetRecords(const QString& providerName, int32_t count, int32_t& recsOut,
                                  int32_t options, const QString& commandText, Variant& params,
                                  Variant& ownerData) = 0;
    virtual Variant AS_ApplyUpdates(const QString& providerName, const Variant& delta, int32_t maxErrors,
                                    int32_t& errorCount, Variant& ownerData) = 0;
};

} // namespace brenvik
