#pragma once

#include <QByteArray>
#include <QHash>
#include <QtGlobal>

namespace brenvik::rpc {

// What one server lets its clients cost it.
struct ServerLimits {
    // Connections served at once; one more is answered with a refusal in the greeting.
    int maxConnections = 256;
    // Replies waiting to go out to one client, over all its connections: past this its further
    // requests are not read until it has taken its replies.
    qint64 maxUnsentBytes = 4 * 1024 * 1024;
    // Replies waiting to go out to all clients: a reply larger than kSmallMessage that would take them
    // past this is answered "busy" instead (unless none waits), and past it no client that has
    // replies waiting is read.
    qint64 maxUnsentTotalBytes = 256 * 1024 * 1024;
    // Bytes of messages still arriving, over all clients, counted by the size each announces;
    // messages up to kSmallMessage are not counted, so small calls always get through. A message
    // that does not fit is refused and its connection closed.
    qint64 maxReceivingBytes = 256 * 1024 * 1024;
    // Connections of one client (its address and key) at once: the agent needs a handful. One more is
    // answered with a refusal in the greeting, so that one client cannot take every connection.
    int maxClientConnections = 8;
    // A connection whose client has not logged in is closed after this long without a message
    // (0: never). With every connection taken, a new one takes the place of the oldest connection
    // without a login at once: programs that never log in cannot keep out one that does.
    int loginIdleMs = 30000;

    // Small calls: not counted against the bounds on messages arriving and replies going out. Before
    // its login a client may send no larger message.
    static constexpr qint64 kSmallMessage = 64 * 1024;
};

// The bytes of replies waiting to go out, per client and over all clients, of one server.
struct SendBudget {
    qint64 perClient = 0;
    qint64 total = 0;
    qint64 used = 0;
    QHash<QByteArray, qint64> byClient;

    void add(const QByteArray& client, qint64 delta) {
        if (delta == 0)
            return;
        used += delta;
        qint64& n = byClient[client];
        n += delta;
        if (n == 0)
            byClient.remove(client);
    }
    // Whether the client's requests wait until it has taken its replies.
    bool holdsBack(const QByteArray& client) const {
        const qint64 n = byClient.value(client);
        return n > perClient || (used > total && n > 0);
    }
    // Whether a reply of that size may wait to go out: one large reply does while nothing else waits.
    bool fits(qint64 bytes) const {
        return bytes <= ServerLimits::kSmallMessage || used == 0 || used + bytes <= total;
    }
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
