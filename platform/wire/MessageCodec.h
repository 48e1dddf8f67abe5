#pragma once

#include "platform/wire/Messages.h"
#include "platform/wire/WireLimits.h"

#include <QByteArray>
#include <QByteArrayView>

namespace brenvik::wire {

// Whole framed messages, ready to write to the socket. Raise ProtocolError when too large.
QByteArray encodeRequest(const Request& request);
QByteArray encodeReply(const Reply& reply);

// The method a request names, cut to 200 characters for messages (the name is the client's text).
QString methodOf(const Request& request);

// One message payload (without its length prefix), as FrameReader hands it out. Anything but a
// well-formed message of the expected side raises ProtocolError.
Request decodeRequest(QByteArrayView payload);
// A prepare reply keeps at most keepParams + 1 of its entries (all are checked): enough for the
// receiver to see that a list is longer than the method it asked for declares, without storing it.
Reply decodeReply(QByteArrayView payload, qsizetype keepParams = kMaxValuesPerMessage);

} // namespace brenvik::wire
