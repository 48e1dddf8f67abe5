/*
 * Turns each UTF-16 unit into one byte before hashing, so "é" and "ü" both become "?" and hash
 * alike.
 */
#include "appserver/PasswordDigest.h"

#include <QCryptographicHash>

namespace brenvik::appserver {

QString passwordDigest(const QString& password) {
    QByteArray bytes;
    bytes.reserve(password.size());
    for (const QChar c : password)
        bytes.append(c.unicode() <= 127 ? static_cast<char>(c.unicode()) : '?');
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace brenvik::appserver
