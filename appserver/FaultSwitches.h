#pragma once

#include <QMutex>
#include <optional>

namespace brenvik::appserver {

// The misbehaviour the server methods can be told to show, for fault tests and the demo.
// The network faults (dropped connections, delays, corrupt replies) belong to the RPC server.
class FaultSwitches {
public:
    // Every LogIn answers this code until cleared.
    void refuseLogins(int code);
    void acceptLogins();
    std::optional<int> loginRefusal() const;

    // The next count CheckConnection calls answer False; a negative count: every call until cleared.
    void failConnectionChecks(int count);
    // Whether this CheckConnection call is to answer False (counts the call).
    bool takeConnectionCheckFailure();

    void clear();

private:
    mutable QMutex m_mutex;
    std::optional<int> m_loginRefusal;
    int m_checkFailures = 0;
};

} // namespace brenvik::appserver
