#pragma once

#include "platform/core/Exception.h"

namespace brenvik::dbx {

// A call or an opening given up without the server's answer because the program is ending.
class CallAbandoned : public Exception {
public:
    using Exception::Exception;
};

} // namespace brenvik::dbx
