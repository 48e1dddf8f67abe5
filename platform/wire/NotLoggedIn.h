#pragma once

#include "platform/core/Exception.h"

namespace brenvik::wire {

// A call refused because the server does not know the caller's login (it never logged in, or the
// server ended its login since). Travels as a reply of its own, so that the client can log in again
// instead of taking it for any other error.
class NotLoggedIn : public Exception {
public:
    using Exception::Exception;
};

} // namespace brenvik::wire
