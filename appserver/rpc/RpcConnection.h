#pragma once

#include "appserver/rpc/MethodSignature.h"
#include "appserver/rpc/ServerLimits.h"
#include "platform/wire/FrameReader.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>

class QTcpSocket;

namespace brenvik::rpc {

// One client connection of the server: takes the client's greeting and answers it, then splits the
// byte stream into messages, hands each to the dispatcher and writes back what it is given. A message
// that breaks the protocol ends this connection only. While replies to its client (over all its
// connections) wait to go out beyond the limit, or replies to all clients beyond theirs, its requests
// are left unread.
class RpcConnection : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Handles one request payload (answering through send); raises wire::ProtocolError when malformed.
        std::function<void(RpcConnection&, const QByteArray& payload)> dispatch;
        // Runs once the client's greeting is in, before its first request: the refusal to answer the
        // greeting with, or empty to serve the connection.
        std::function<QString(RpcConnection&)> greeted;
        // Runs when replies of this connection went out or were given up: requests held back may be read.
        std::function<void()> drained;
        // Tells what ended the connection, for the log (see RefusalLog).
        std::function<void(const char* kind, const QString& detail)> ended;
    };

    // refusal: when not empty, the greeting is answered with it and the connection closed.
    RpcConnection(quint64 id, QTcpSocket* socket, Hooks hooks, const ServerLimits& limits,
                  ReceiveBudget& budget, SendBudget& sendBudget, QString refusal, QObject* parent);
    ~RpcConnection() override;

    CallContext& context() { return m_context; }
    // Whose connection this is: its address, and once it has greeted, its key.
    const QByteArray& client() const { return m_client; }
    bool open() const { return !m_closed; }
    bool refusing() const { return !m_refusal.isEmpty(); }
    // Greeted and served: it counts among its client's connections.
    bool served() const { return m_greeted && !refusing(); }
    // Milliseconds since the connection was accepted.
    qint64 age() const { return m_age.elapsed(); }
    // Reads the requests held back while its client had too many replies waiting, once that is over.
    void resumeIfHeld();
    // Writes bytes; closeAfter closes the connection once they are out.
    void send(const QByteArray& bytes, bool closeAfter = false);
    // Ends the connection at once, as if the cable were pulled.
    void drop();
    // Drops it with a log line saying why it was closed, summed up under kind (see Hooks::ended).
    void closeFor(const char* kind, const QString& why);

signals:
    void closed(quint64 id);

private:
    void onReadyRead();
    void onBytesWritten();
    void onIdle();
    bool takeGreeting();
    void takeMessages();
    // Takes the room of the message at the front (a large one) from the budget of messages arriving.
    void reserveForFront();
    void refuse(const QString& message);
    void logEnd(const char* kind, const char* what, const QString& why);
    void markClosed();
    // Brings the client's count of waiting replies up to date with the socket.
    void account();
    bool heldBack();
    void checkSizeBeforeLogin(qint64 size) const;

    CallContext m_context;
    QTcpSocket* m_socket;
    Hooks m_hooks;
    const ServerLimits& m_limits;
    ReceiveBudget& m_budget;
    SendBudget& m_sendBudget;
    QByteArray m_client;            // address and key: whose replies these are
    qint64 m_unsent = 0;            // counted in m_sendBudget
    qint64 m_queued = 0;            // bytes ever handed to the socket
    qint64 m_released = 0;          // of them, those of frames wholly out
    std::deque<qint64> m_frameEnds; // where each frame still in the socket ends, in m_queued
    QElapsedTimer m_age;
    QString m_refusal;
    QByteArray m_greeting;
    bool m_greeted = false;
    wire::FrameReader m_frames;
    qint64 m_reserved = 0;
    bool m_held = false; // its client's replies are not taken: its requests wait
    bool m_reading = false;
    QTimer m_idle;
    bool m_closed = false;
};

} // namespace brenvik::rpc
