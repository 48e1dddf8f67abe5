#pragma once

#include <QString>

namespace brenvik::appserver {

// The form in which clients send and the server stores a password: 32 lowercase hex digits of the MD5
// of one byte per UTF-16 code unit (the unit itself up to 127, "?" for any other).
QString passwordDigest(const QString& password);

} // namespace brenvik::appserver
