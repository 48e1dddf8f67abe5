#pragma once

class QAbstractSocket;

namespace brenvik::wire {

// Options for a connected socket of either side. Small messages go out at once (no Nagle delay),
// and TCP keep-alive probes notice a peer that vanished without closing (power cut, cable pulled)
// in about a minute: first probe after 30 s idle, then every 10 s, given up after 3 unanswered.
void applySocketOptions(QAbstractSocket& socket);

} // namespace brenvik::wire
