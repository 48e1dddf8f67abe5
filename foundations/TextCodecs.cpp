#include "foundations/TextCodecs.h"

namespace brenvik {

namespace {

bool IsMIME64(int format) {
    return format == kFormatMIME64 || format == kFormatMIME64Alt;
}

// Runs a byte codec over the UTF-8 bytes of value and reads its output back as UTF-8.
template <typename Codec> QString ThroughUtf8(const QString& value, Codec codec) {
    const QByteArray bytes = value.toUtf8();
    return QString::fromUtf8(codec(bytes, static_cast<int>(bytes.size())));
}

// Picks the codec by format code. A base64 result that is empty (nothing to decode) gives the
// text back unchanged; an unknown code leaves it as it is.
template <typename Mime64, typename UU>
QString Apply(const QString& value, int format, Mime64 mime64, UU uu) {
    if (IsMIME64(format)) {
        const QString result = mime64(value);
        return result.isEmpty() ? value : result;
    }
    if (format == kFormatUU)
        return ThroughUtf8(value, uu);
    return value;
}

} // namespace

QString EncodeText(const QString& Value, int Format) {
    return Apply(Value, Format, &TFormat_MIME64::DoEncode, &TFormat_UU::DoEncode);
}

QString DecodeText(const QString& Value, int Format) {
    return Apply(Value, Format, &TFormat_MIME64::DoDecode, &TFormat_UU::DoDecode);
}

} // namespace brenvik
