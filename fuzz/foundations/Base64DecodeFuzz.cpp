// Base64 text of stored settings: decoding any text must neither fail nor lose a text that the
// encoder wrote.
#include "foundations/TextCodecs.h"

#include <cstdint>
#include <cstdlib>

using namespace brenvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString asUtf8 = QString::fromUtf8(bytes);
    const QString asUtf16(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    for (const QString& text : {asUtf8, asUtf16}) {
        DecodeText(text, kFormatMIME64);
        if (DecodeText(EncodeText(text, kFormatMIME64), kFormatMIME64) != text && !text.isEmpty()) {
            // Only unpaired surrogates may be lost, since they have no UTF-8 form.
            if (QString::fromUtf8(text.toUtf8()) == text)
                std::abort();
        }
    }
    const QString latin1 = QString::fromLatin1(bytes);
    if (DecodeText(EncodeText(latin1, kFormatMIME64), kFormatMIME64) != latin1)
        std::abort();
    return 0;
}
