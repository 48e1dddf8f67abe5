#pragma once

#include "platform/dataset/DataPacket.h"

#include <QStringList>
#include <vector>

namespace brenvik::appserver {

struct QueryDefinition;

// The Field descriptors of a prepared query: one 14-element array per field, described fields first in
// their Position order, then the other fields in query order (label left alone, visible, type code "0").
// Element 0 name, 1 label, 2 type code, 5 visible "1"/"0", 7 flag "1"/"0", 10 display format, 13 origin
// ("BaseTable.Field" for a column of the base table); the others are Null. Descriptions of fields that
// the query does not return are left out, so every descriptor names a field of the data set.
Variant fieldDescriptors(const QueryDefinition& query, const std::vector<PacketField>& fields,
                         const QStringList& baseTableColumns);

} // namespace brenvik::appserver
