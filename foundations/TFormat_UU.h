#pragma once

#include <QByteArray>

namespace brenvik {

// The UU codec of stored settings: lines of up to 45 bytes, each a length symbol and groups of
// four symbols, joined with nothing between them.
class TFormat_UU {
public:
    TFormat_UU() = delete;

    // Codes the first Size bytes of Value.
    static QByteArray DoEncode(const QByteArray& Value, int Size);
    // Decodes the first Size bytes of Value. Raises Exception("Value is not an valid UU format")
    // for a length symbol that is not a symbol or stands for more than 45 bytes, and for a text
    // that ends inside a line.
    static QByteArray DoDecode(const QByteArray& Value, int Size);
};

// The 64 UU symbols in value order: the grave accent, then "!" to "_".
const QByteArray& UUTable();

// Position of the first Value among the first Len bytes of Table, or -1.
int IndexOfByte(char Value, const char* Table, int Len);

} // namespace brenvik
