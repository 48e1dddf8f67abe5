#pragma once

#include "platform/core/Exception.h"

namespace brenvik::wire {

// A message that breaks the wire protocol: malformed, truncated, oversize or unexpected.
class ProtocolError : public Exception {
public:
    using Exception::Exception;
};

} // namespace brenvik::wire
