#pragma once

#include "platform/wire/Messages.h"

#include <QByteArray>
#include <QByteArrayView>

namespace brenvik::wire {

// Whole framed messages, ready to write to the socket. Raise ProtocolError when too large.
QByteArray encodeRequest(const Request& request);
QByteArray encodeReply(const Reply& reply);

// One message payload (without its length prefix), as FrameReader hands it out. Anything but a
// well-formed message of the expected side raises ProtocolError.
Request decodeRequest(QByteArrayView payload);
Reply decodeReply(QByteArrayView payload);

} // namespace brenvik::wire
