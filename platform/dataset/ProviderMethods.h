#pragma once

#include "platform/dataset/DataPacket.h"
#include "platform/dbx/DbxCommand.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace brenvik::provider {

// The two server methods through which client data sets reach their providers. The client
// (ProviderConnection) and the reference server both use these declarations, so the ordinals,
// directions and value kinds agree by construction. Each method's result sits at the ordinal
// after its last parameter.

enum class ValueKind { Text, Int32, Variant };

struct Param {
    const char* name;
    dbx::ParamDirection direction; // In, InOut (var) or Out
    ValueKind kind;
};

struct Method {
    const char* name;          // "AS_GetRecords"
    std::vector<Param> params; // in ordinal order
    ValueKind result;

    QString commandText() const; // "TrdmKavrel.AS_GetRecords"
    int resultOrdinal() const { return static_cast<int>(params.size()); }
};

// AS_GetRecords(ProviderName text, Count int32, out RecsOut int32, Options int32, CommandText text,
//               var Params variant, var OwnerData variant): variant (the data packet's bytes)
namespace getRecords {
enum Ordinal { ProviderName, Count, RecsOut, Options, CommandText, Params, OwnerData, Result };
}
// AS_ApplyUpdates(ProviderName text, Delta variant (delta packet bytes), MaxErrors int32,
//                 out ErrorCount int32, var OwnerData variant): variant (the errors packet, see below)
namespace applyUpdates {
enum Ordinal { ProviderName, Delta, MaxErrors, ErrorCount, OwnerData, Result };
}

const Method& getRecordsMethod();
const Method& applyUpdatesMethod();

// The result of AS_ApplyUpdates: Null when every change was applied; otherwise the bytes of a
// data packet with the fields RowIndex (Integer: the 0-based row of the delta) and Message
// (WideString), one row per change that failed.
struct ApplyError {
    int rowIndex = 0;
    QString message;
};
Variant encodeApplyErrors(const std::vector<ApplyError>& errors);
// Raises brenvik::Exception when the value is neither Null/Unassigned nor a valid errors packet.
std::vector<ApplyError> decodeApplyErrors(const Variant& result);

} // namespace brenvik::provider
