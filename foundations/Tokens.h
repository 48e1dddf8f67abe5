#pragma once

#include <QString>
#include <cstdint>

namespace brenvik {

// The piece of Text at Index (from 0) between occurrences of Separator; empty text past the last
// piece. Pieces are not trimmed. An empty separator never matches.
QString GetToken(const QString& Text, const QString& Separator, std::uint16_t Index);

// 1 plus the number of separators followed somewhere by a character above the blank: every
// non-blank piece has an index below the count.
std::uint16_t CountTokens(const QString& Text, const QString& Separator);

// Tag with bits 16 to 23 replaced by the low 8 bits of Index.
std::int32_t SetTagIndex(std::int32_t Index, std::int32_t Tag);

} // namespace brenvik
