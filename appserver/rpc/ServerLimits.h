#pragma once

#include <QtGlobal>

namespace brenvik::rpc {

// What one server lets its clients cost it.
struct ServerLimits {
    // Connections served at once; one more is answered with a refusal in the greeting.
    int maxConnections = 256;
    // Replies waiting to go out to one client: past this its further requests are not read until
    // it has taken its replies.
    qint64 maxUnsentBytes = 4 * 1024 * 1024;
    // Bytes of messages still arriving, over all clients, counted by the size each announces;
    // messages up to kSmallMessage are not counted, so small calls always get through. A message
    // that does not fit is refused and its connection closed.
    qint64 maxReceivingBytes = 256 * 1024 * 1024;
    // A connection whose client has not logged in is closed after this long without a message
    // (0: never).
    int loginIdleMs = 30000;

    static constexpr qint64 kSmallMessage = 64 * 1024;
};

// The bytes of unfinished messages held over all connections of one server.
struct ReceiveBudget {
    qint64 limit = 0;
    qint64 used = 0;
    bool take(qint64 n) {
        if (used + n > limit)
            return false;
        used += n;
        return true;
    }
    void give(qint64 n) { used -= n; }
};

} // namespace brenvik::rpc
