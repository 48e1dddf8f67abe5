#pragma once

#include "platform/dataset/ClientDataSet.h"
#include "platform/variant/Variant.h"

namespace brenvik {

// Applies the server's field descriptors to the fields of an open data set: label, visibility,
// display and edit formats, origin, position (the descriptor's place in the array) and flag bits
// in Tag. A descriptor that names a missing field raises DataSetError, and one with fewer than 14
// elements raises VariantError; either stops the routine there, and the fields handled before keep
// their changes. Elements that are not arrays are skipped but keep their position.
void ApplyFieldsDescription(ClientDataSet& DataSet, const Variant& Descriptors);

} // namespace brenvik
