#pragma once

#include "platform/core/Exception.h"

namespace brenvik {

// The data-access layer's error (a missing field, a closed or empty data set, a missing provider).
// The message starts with the data set's name, as "<name>: <text>", when the data set has one.
class DataSetError : public Exception {
public:
    using Exception::Exception;
};

} // namespace brenvik
