#pragma once

#include "foundations/RecordFields.h"

#include <QString>
#include <cstdint>

namespace brenvik {

// Rounds to a whole number, halves away from zero, after reading x × 10 back from 15 significant
// decimal digits (so 14.999999999999998 counts as 15). Raises Exception when the result does not
// fit in 64 bits.
std::int64_t RoundHalfUp(long double x);

// Rounds to `digits` decimals as written in decimal (1.005 gives 1.01). x comes back unchanged
// for negative digits and when the scaled value is too large to round.
long double RoundToDecimals(int digits, long double x);

// Gender: 1 neuter, 2 masculine, 3 feminine. Empty text outside 1..9 (and for 1, 2 outside 1..3).
QString DigitWord(int digit, int gender);

// Bulgarian words for 0..999 (0 gives empty text). Some results hold two blanks in a row.
QString HundredsToWords(int n, int gender);

// The amount in Bulgarian words with its hundredths as figures: "сто  и пет  и 0.00".
// Integer parts up to 999 999 999 999 are spelled; larger amounts, infinities and NaN raise
// Exception.
QString SpellAmount(double amount);

// The words of TotalVAT (document currency) or TotalVAT_LCY; empty text without that field.
QString SpellDocumentTotal(bool documentCurrency, const RecordFields& record);

} // namespace brenvik
