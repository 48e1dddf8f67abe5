#include "platform/core/Exception.h"

namespace brenvik {

// m_utf8 is declared after m_message, so it is built from the already-moved message; what() then
// returns this stored copy without converting.
Exception::Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}

Exception::~Exception() = default;

SilentAbort::SilentAbort() : Exception(QStringLiteral("Operation aborted")) {}

} // namespace brenvik
