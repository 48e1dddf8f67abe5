#pragma once

#include <QString>

namespace brenvik {

// The host name, or empty text when the system cannot give it.
QString GetComputerNameStr();

// The login name of the effective user, or "Unknown" when the system cannot give it.
QString GetWindowsUserName();

} // namespace brenvik
