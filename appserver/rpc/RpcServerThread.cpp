/*
 * Runs an RpcServer on a dedicated QThread. start moves an anchor QObject onto the thread, then
 * blocks while a lambda queued on that anchor builds the server, applies the setup and listens
 * there. stop queues the server's deletion on the same thread, then quits and joins it.
 */
#include "appserver/rpc/RpcServerThread.h"

#include "platform/core/Exception.h"

namespace brenvik::rpc {

RpcServerThread::RpcServerThread(Setup setup) : m_setup(std::move(setup)) {}

RpcServerThread::~RpcServerThread() {
    stop();
}

quint16 RpcServerThread::start(const QHostAddress& address, quint16 port) {
    // A repeated start returns the port already bound, ignoring the new address and port.
    if (m_server)
        return m_server->serverPort();
    m_anchor = new QObject;
    m_anchor->moveToThread(&m_thread);
    m_thread.start();
    bool listening = false;
    QString error;
    // BlockingQueuedConnection makes the caller wait, which is what lets the lambda capture
    // listening and error by reference.
    QMetaObject::invokeMethod(
        m_anchor,
        [&] {
            // What the setup throws is carried back to the caller, never out of the thread's event loop.
            try {
                m_server = new RpcServer;
                if (m_setup)
                    m_setup(*m_server);
                listening = m_server->listen(address, port);
                error = m_server->errorString();
            } catch (const Exception& e) {
                error = e.Message();
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
        },
        Qt::BlockingQueuedConnection);
    // A setup that throws leaves listening false, so its message is raised here after stop has
    // deleted the partly set up server.
    if (!listening) {
        stop();
        throw Exception(QStringLiteral("The test server cannot start: %1").arg(error));
    }
    return m_server->serverPort();
}

void RpcServerThread::stop() {
    if (!m_anchor)
        return;
    QMetaObject::invokeMethod(
        m_anchor,
        [this] {
            delete m_server;
            m_server = nullptr;
            m_anchor->deleteLater(); // runs as the thread finishes
        },
        Qt::BlockingQueuedConnection);
    // Cleared first, so that a later stop, such as the destructor's after an explicit one, returns
    // at once.
    m_anchor = nullptr;
    m_thread.quit();
    m_thread.wait();
}

} // namespace brenvik::rpc
