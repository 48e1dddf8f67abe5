#pragma once

namespace brenvik::dbx {

// Direction of a declared server-method parameter, as Prepare reports it.
// The numeric values travel on the wire; do not renumber.
enum class ParamDirection { In = 0, InOut = 1, Out = 2, Result = 3 };

} // namespace brenvik::dbx
