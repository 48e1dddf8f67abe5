/*
 * Codes byte strings to and from a UU form with no line breaks. DoEncode cuts the input into
 * 45-byte lines, writes each line's length as a symbol and packs every 3 bytes into 4 six-bit
 * symbols. DoDecode reads a length symbol, then as many 4-symbol groups as that length needs, and
 * keeps only the length's bytes. Both look symbols up in UUTable, which is built once on first
 * use.
 */
#include "foundations/TFormat_UU.h"

#include "platform/core/Exception.h"

#include <algorithm>
#include <cstdint>

namespace brenvik {

namespace {

constexpr int kLineBytes = 45;

// A negative Size becomes 0, and a Size past the end covers the whole value.
int Clamp(int size, const QByteArray& value) {
    return std::clamp<int>(size, 0, static_cast<int>(value.size()));
}

[[noreturn]] void Invalid() {
    throw Exception(QStringLiteral("Value is not an valid UU format"));
}

int SymbolValue(char c) {
    return IndexOfByte(c, UUTable().constData(), static_cast<int>(UUTable().size()));
}

} // namespace

const QByteArray& UUTable() {
    static const QByteArray table = [] {
        QByteArray t(1, '`');
        for (char c = '!'; c <= '_'; ++c)
            t.append(c);
        return t;
    }();
    return table;
}

int IndexOfByte(char Value, const char* Table, int Len) {
    for (int i = 0; i < Len; ++i)
        if (Table[i] == Value)
            return i;
    return -1;
}

QByteArray TFormat_UU::DoEncode(const QByteArray& Value, int Size) {
    const int size = Clamp(Size, Value);
    const QByteArray& table = UUTable();
    QByteArray result;
    // A full line takes 61 symbols: one length symbol plus 15 groups of 4.
    result.reserve(size / kLineBytes * 61 + 65);
    for (int pos = 0; pos < size;) {
        const int len = std::min(kLineBytes, size - pos);
        result.append(table[len]);
        for (int g = 0; g < len; g += 3) {
            std::uint32_t group = 0;
            for (int k = 0; k < 3; ++k) {
                const int i = pos + g + k;
                // Bytes past the line's end are padded with zeros. A 4-byte input gives table[4]
                // and then two groups, 9 symbols in all.
                group = (group << 8) | (g + k < len ? static_cast<unsigned char>(Value[i]) : 0u);
            }
            for (int shift = 18; shift >= 0; shift -= 6)
                result.append(table[(group >> shift) & 0x3F]);
        }
        pos += len;
    }
    return result;
}

QByteArray TFormat_UU::DoDecode(const QByteArray& Value, int Size) {
    const int size = Clamp(Size, Value);
    QByteArray result;
    int pos = 0;
    // The next symbol's value, skipping anything that is not a symbol; a text cut off inside a
    // line is as invalid as a bad length symbol.
    auto nextSymbol = [&]() {
        while (pos < size) {
            const int v = SymbolValue(Value[pos++]);
            if (v >= 0)
                return static_cast<std::uint32_t>(v);
        }
        Invalid();
    };
    while (pos < size) {
        // The length symbol is read directly, without the skipping nextSymbol does, so any
        // non-symbol here raises. table[0] gives an empty line.
        int len = SymbolValue(Value[pos++]);
        if (len < 0 || len > kLineBytes)
            Invalid();
        while (len > 0) {
            std::uint32_t group = 0;
            for (int k = 0; k < 4; ++k)
                group = (group << 6) | nextSymbol();
            // Keeping at most len bytes per group drops the encoder's zero padding. len may go
            // below zero, which ends the loop.
            for (int k = 0; k < std::min(len, 3); ++k)
                result.append(static_cast<char>((group >> (16 - 8 * k)) & 0xFF));
            len -= 3;
        }
    }
    return result;
}

} // namespace brenvik
