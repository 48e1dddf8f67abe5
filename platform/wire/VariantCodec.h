#pragma once

#include "platform/variant/Variant.h"
#include "platform/wire/WireReader.h"
#include "platform/wire/WireWriter.h"

#include <vector>

namespace brenvik::wire {

// A Variant on the wire: one tag byte (the Variant::Type number), then the value.
// Arrays deeper than kMaxNesting raise ProtocolError on both sides.
void writeVariant(WireWriter& out, const Variant& v);
Variant readVariant(WireReader& in);
// A u32 count, then that many values.
void writeVariants(WireWriter& out, const std::vector<Variant>& values);
std::vector<Variant> readVariants(WireReader& in);

} // namespace brenvik::wire
