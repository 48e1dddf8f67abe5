#pragma once

#include "foundations/TFormat_MIME64.h"
#include "foundations/TFormat_UU.h"

#include <QString>

namespace brenvik {

// Format codes of EncodeText/DecodeText; any other code leaves the text as it is.
constexpr int kFormatMIME64 = 4196;
constexpr int kFormatMIME64Alt = -1;
constexpr int kFormatUU = 21845;

QString EncodeText(const QString& Value, int Format);
// Raises Exception("Value is not an valid UU format") for bad UU text; base64 never fails.
QString DecodeText(const QString& Value, int Format);

} // namespace brenvik
