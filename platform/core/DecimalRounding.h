#pragma once

#include <cstdint>

namespace brenvik {

// Rounds to a whole number, halves away from zero, after reading x × 10 back from 15 significant
// decimal digits (so 14.999999999999998 counts as 15). Raises Exception when the result does not
// fit in 64 bits.
std::int64_t RoundHalfUp(long double x);

// Rounds to `digits` decimals as written in decimal (1.005 gives 1.01). x comes back unchanged
// for negative digits, for values that are not finite and when the scaled value × 10 is 2^53 or
// more, where a double no longer tells the digit to round at. Figures on a document and the
// amount in words both round this way, so they agree.
long double RoundToDecimals(int digits, long double x);

} // namespace brenvik
