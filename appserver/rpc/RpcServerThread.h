#pragma once

#include "appserver/rpc/RpcServer.h"

#include <QThread>
#include <functional>

namespace brenvik::rpc {

// An RpcServer running on a thread of its own, for tests and benchmarks whose client blocks
// its own thread during a call. setup runs on the server's thread before it listens.
class RpcServerThread {
public:
    using Setup = std::function<void(RpcServer&)>;

    explicit RpcServerThread(Setup setup = {});
    ~RpcServerThread();
    RpcServerThread(const RpcServerThread&) = delete;
    RpcServerThread& operator=(const RpcServerThread&) = delete;

    // Starts the thread and listens; returns the port, raises brenvik::Exception when it cannot listen.
    quint16 start(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    // Closes every connection, destroys the server and ends the thread.
    void stop();
    // Its fault switches may be called from any thread; anything else belongs to the server's thread.
    RpcServer& server() { return *m_server; }

private:
    Setup m_setup;
    QThread m_thread;
    QObject* m_anchor = nullptr; // lives on m_thread, to run code there
    RpcServer* m_server = nullptr;
};

} // namespace brenvik::rpc
