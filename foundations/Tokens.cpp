#include "foundations/Tokens.h"

namespace brenvik {

namespace {

// Position of the next separator at or after from, or -1. An empty separator matches nowhere.
qsizetype FindSeparator(const QString& text, const QString& separator, qsizetype from) {
    if (separator.isEmpty())
        return -1;
    return text.indexOf(separator, from, Qt::CaseSensitive);
}

} // namespace

QString GetToken(const QString& Text, const QString& Separator, std::uint16_t Index) {
    qsizetype start = 0;
    qsizetype found = FindSeparator(Text, Separator, start);
    for (std::uint16_t removed = 0; removed < Index; ++removed) {
        if (found < 0)
            return QString();
        start = found + Separator.size();
        found = FindSeparator(Text, Separator, start);
    }
    return Text.mid(start, found < 0 ? -1 : found - start);
}

std::uint16_t CountTokens(const QString& Text, const QString& Separator) {
    // What is left after a separator is non-blank exactly when it reaches past the last character
    // above code 32.
    qsizetype lastNonBlank = Text.size() - 1;
    while (lastNonBlank >= 0 && Text[lastNonBlank].unicode() <= 32)
        --lastNonBlank;
    std::uint16_t count = 1;
    for (qsizetype found = FindSeparator(Text, Separator, 0); found >= 0;
         found = FindSeparator(Text, Separator, found + Separator.size())) {
        if (found + Separator.size() <= lastNonBlank)
            ++count;
    }
    return count;
}

std::int32_t SetTagIndex(std::int32_t Index, std::int32_t Tag) {
    const auto index = static_cast<std::uint32_t>(Index);
    const auto tag = static_cast<std::uint32_t>(Tag);
    return static_cast<std::int32_t>(((index << 16) & 0xFF0000u) | (tag & 0xFF00FFFFu));
}

} // namespace brenvik
