/*
 * Narrows the text to one byte per code unit, with anything above 127 becoming '?'. It then hashes
 * these bytes with Qt's MD5 and returns the hex digest as text.
 */
#include "foundations/MD5Hex.h"

#include <QCryptographicHash>

namespace brenvik {

QString MD5Hex(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text)
        bytes.append(c.unicode() <= 127 ? static_cast<char>(c.unicode()) : '?');
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace brenvik
