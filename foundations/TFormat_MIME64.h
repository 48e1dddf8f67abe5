#pragma once

#include <QString>

namespace brenvik {

// The base64 codec of stored settings: one 8-bit value per UTF-16 code unit, no trailing "=",
// and "=" read back as a symbol of value 64.
//
// Text holding a code unit above 255 is coded as "=" followed by the coded UTF-8 bytes of the
// text. The encoder writes "=" nowhere else, so this form never collides with the coding of a
// text of code units 0 to 255, and the decoder gives such text back whole.
class TFormat_MIME64 {
public:
    TFormat_MIME64() = delete;

    static QString DoEncode(const QString& Value);
    static QString DoDecode(const QString& Value);
};

} // namespace brenvik
