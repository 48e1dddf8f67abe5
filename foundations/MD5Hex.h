#pragma once

#include <QString>

namespace brenvik {

// 32 lowercase hex digits of the MD5 of the text taken as one byte per UTF-16 code unit, every
// code unit above 127 as "?". The login password is sent and stored only in this form.
QString MD5Hex(const QString& text);

} // namespace brenvik
