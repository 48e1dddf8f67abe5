#pragma once

#include <QByteArray>

namespace brenvik {

// A data set handed to a remote method: it travels as its encoded data packet.
class RemoteDataSet {
public:
    virtual ~RemoteDataSet() = default;
    virtual QByteArray dataPacket() const = 0;
};

} // namespace brenvik
