#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace brenvik::test {

// A program on a loopback port that is no server of ours, on a thread of its own so that a client
// blocking in its connect still gets its answer. Silent: takes the connection and never answers.
// WebServer: answers whatever arrives with an HTTP error and closes. Echo: sends back what arrives.
class ForeignPeer {
public:
    enum class Kind { Silent, WebServer, Echo };

    explicit ForeignPeer(Kind kind) {
        std::promise<quint16> listening;
        auto port = listening.get_future();
        m_thread = std::thread([this, kind, promise = std::move(listening)]() mutable {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost);
            promise.set_value(server.serverPort());
            std::vector<std::unique_ptr<QTcpSocket>> kept; // silent: held open, never answered
            while (!m_stop) {
                if (!server.waitForNewConnection(20))
                    continue;
                std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
                if (kind == Kind::Silent) {
                    kept.push_back(std::move(socket));
                    continue;
                }
                while (!m_stop && socket->state() == QAbstractSocket::ConnectedState) {
                    if (!socket->waitForReadyRead(20))
                        continue;
                    const QByteArray in = socket->readAll();
                    socket->write(kind == Kind::Echo
                                      ? in
                                      : QByteArray("HTTP/1.1 400 Bad Request\r\nContent-Length: "
                                                   "0\r\nConnection: close\r\n\r\n"));
                    socket->waitForBytesWritten(2000);
                    if (kind == Kind::WebServer) {
                        socket->disconnectFromHost();
                        break;
                    }
                }
            }
        });
        m_port = port.get();
    }
    ~ForeignPeer() {
        m_stop = true;
        m_thread.join();
    }
    ForeignPeer(const ForeignPeer&) = delete;
    ForeignPeer& operator=(const ForeignPeer&) = delete;

    quint16 port() const { return m_port; }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    quint16 m_port = 0;
};

} // namespace brenvik::test
