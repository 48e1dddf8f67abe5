#include "foundations/TFormat_MIME64.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringView>
#include <cstdint>

namespace brenvik {

namespace {

constexpr char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
constexpr int kSymbolCount = 65;
constexpr QChar kWideMarker = QLatin1Char('=');

int SymbolValue(char16_t c) {
    for (int i = 0; i < kSymbolCount; ++i)
        if (kAlphabet[i] == c)
            return i;
    return -1;
}

std::uint32_t Octet(QChar c) {
    return c.unicode() & 0xFFu;
}
std::uint32_t Octet(char c) {
    return static_cast<unsigned char>(c);
}

// Codes a sequence of 8-bit values: the bytes of a QByteArray or the code units 0 to 255 of a QString.
template <typename Units> QString EncodeOctets(const Units& units) {
    QString result;
    result.reserve((units.size() * 4 + 2) / 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (auto unit : units) {
        acc = (acc << 8) | Octet(unit);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            result.append(QChar(kAlphabet[acc >> bits]));
            acc &= (1u << bits) - 1;
        }
    }
    if (bits > 0)
        result.append(QChar(kAlphabet[acc << (6 - bits)]));
    return result;
}

// Decodes up to the first character outside the alphabet; left-over bits are dropped.
QByteArray DecodeOctets(QStringView value) {
    QByteArray result;
    result.reserve(value.size() * 3 / 4 + 1);
    std::uint32_t acc = 0;
    int bits = 0;
    for (QChar c : value) {
        const int symbol = SymbolValue(c.unicode());
        if (symbol < 0)
            break;
        // "=" is worth 64, one bit more than a symbol carries: it spills into the bits before it.
        acc = acc * 64 + static_cast<std::uint32_t>(symbol);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            result.append(static_cast<char>((acc >> bits) & 0xFFu));
            acc &= (1u << bits) - 1;
        }
    }
    return result;
}

bool HasWideUnit(const QString& value) {
    for (QChar c : value)
        if (c.unicode() > 0xFF)
            return true;
    return false;
}

} // namespace

QString TFormat_MIME64::DoEncode(const QString& Value) {
    if (HasWideUnit(Value))
        return kWideMarker + EncodeOctets(Value.toUtf8());
    return EncodeOctets(Value);
}

QString TFormat_MIME64::DoDecode(const QString& Value) {
    if (Value.startsWith(kWideMarker)) {
        // Only the exact form the encoder writes for wide text is read as UTF-8.
        const QByteArray utf8 = DecodeOctets(QStringView(Value).mid(1));
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString wide = decoder.decode(utf8);
        if (!decoder.hasError() && HasWideUnit(wide) && DoEncode(wide) == Value)
            return wide;
    }
    return QString::fromLatin1(DecodeOctets(Value));
}

} // namespace brenvik
