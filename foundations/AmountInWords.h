#pragma once

#include "foundations/RecordFields.h"
#include "platform/core/DecimalRounding.h"

#include <QString>
#include <cstdint>

namespace brenvik {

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
