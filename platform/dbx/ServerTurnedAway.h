#pragma once

#include "platform/core/Exception.h"

namespace brenvik::dbx {

// The server answered the greeting and turned the connection away for now (it serves as many
// connections as it takes): the address is right, and a later attempt may be served.
class ServerTurnedAway : public Exception {
public:
    using Exception::Exception;
};

} // namespace brenvik::dbx
