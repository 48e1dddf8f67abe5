#include "appserver/rpc/RpcConnection.h"

#include "appserver/rpc/EventGuard.h"
#include "platform/core/Exception.h"
#include "platform/wire/Greeting.h"
#include "platform/wire/MessageCodec.h"
#include "platform/wire/ProtocolError.h"
#include "platform/wire/SocketOptions.h"

#include <QTcpSocket>

namespace brenvik::rpc {

namespace {
// What the socket takes from the system at a time: more waits in the system's buffers, so that a
// client sending faster than it is served is held back by TCP itself.
constexpr qint64 kReadChunk = 64 * 1024;
// What the system holds of one connection's requests, and of its replies.
constexpr int kSystemBuffer = 256 * 1024;
// A refused connection waits this long at most for the greeting it is to answer.
constexpr int kRefusalWaitMs = 2000;
} // namespace

RpcConnection::RpcConnection(quint64 id, QTcpSocket* socket, Hooks hooks, const ServerLimits& limits,
                             ReceiveBudget& budget, SendBudget& sendBudget, QString refusal, QObject* parent)
    : QObject(parent), m_context{id, socket->peerAddress(), {}, false}, m_socket(socket),
      m_hooks(std::move(hooks)), m_limits(limits), m_budget(budget), m_sendBudget(sendBudget),
      m_client(m_context.peer.toString().toLatin1()), m_refusal(std::move(refusal)) {
    m_age.start();
    m_socket->setParent(this);
    m_socket->setReadBufferSize(kReadChunk);
    wire::applySocketOptions(*m_socket);
    // The system's buffers of the connection, fixed instead of growing to megabytes each: what a client
    // sends faster than it is served waits in the client, and what it does not read waits in the
    // server, where the bounds on replies count it.
    m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, QVariant(kSystemBuffer));
    m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(kSystemBuffer));
    connect(m_socket, &QTcpSocket::readyRead, this, &RpcConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &RpcConnection::onBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &RpcConnection::markClosed);
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &RpcConnection::onIdle);
    const int idleMs = refusing() ? kRefusalWaitMs : m_limits.loginIdleMs;
    if (idleMs > 0)
        m_idle.start(idleMs);
}

RpcConnection::~RpcConnection() {
    m_socket->disconnect(this);
    m_budget.give(m_reserved);
    m_sendBudget.add(m_client, -m_unsent);
}

void RpcConnection::markClosed() {
    if (m_closed)
        return;
    m_closed = true;
    m_idle.stop();
    m_budget.give(m_reserved);
    m_reserved = 0;
    // What the client never took no longer waits for it.
    m_sendBudget.add(m_client, -m_unsent);
    m_unsent = 0;
    emit closed(m_context.connectionId);
    if (m_hooks.drained)
        m_hooks.drained();
}

void RpcConnection::account() {
    // The socket keeps a frame whole until its last byte is out: count it so.
    const qint64 written = m_closed ? m_queued : m_queued - m_socket->bytesToWrite();
    while (!m_frameEnds.empty() && m_frameEnds.front() <= written) {
        m_released = m_frameEnds.front();
        m_frameEnds.pop_front();
    }
    const qint64 now = m_closed ? 0 : m_queued - m_released;
    m_sendBudget.add(m_client, now - m_unsent);
    m_unsent = now;
}

bool RpcConnection::heldBack() {
    if (!m_sendBudget.holdsBack(m_client))
        return false;
    m_held = true;
    return true;
}

void RpcConnection::resumeIfHeld() {
    if (!m_held || m_closed || m_sendBudget.holdsBack(m_client))
        return;
    m_held = false;
    // Not from inside a write: take up the waiting requests on the next turn of the event loop.
    QMetaObject::invokeMethod(this, &RpcConnection::onReadyRead, Qt::QueuedConnection);
}

void RpcConnection::send(const QByteArray& bytes, bool closeAfter) {
    if (m_closed)
        return;
    m_socket->write(bytes);
    m_queued += bytes.size();
    m_frameEnds.push_back(m_queued);
    m_socket->flush(); // out now, not on the next turn of the event loop
    account();
    if (closeAfter)
        m_socket->disconnectFromHost();
}

void RpcConnection::onBytesWritten() {
    account();
    if (m_hooks.drained)
        m_hooks.drained();
}

void RpcConnection::drop() {
    if (m_closed)
        return;
    m_socket->abort();
    markClosed();
}

void RpcConnection::closeFor(const char* kind, const QString& why) {
    logEnd(kind, "closed", why);
    drop();
}

void RpcConnection::logEnd(const char* kind, const char* what, const QString& why) {
    const QString detail = QStringLiteral("Connection %1 from %2 %3: %4")
                               .arg(m_context.connectionId)
                               .arg(m_context.peer.toString(), QLatin1String(what), why);
    if (m_hooks.ended)
        m_hooks.ended(kind, detail);
    else
        qWarning("%s", qUtf8Printable(detail));
}

void RpcConnection::onIdle() {
    if (m_closed || m_context.loggedIn)
        return;
    if (refusing())
        closeFor("connections closed with no greeting to answer", QStringLiteral("no greeting to answer"));
    else
        closeFor("connections closed idle without a login", QStringLiteral("idle without a login"));
}

void RpcConnection::refuse(const QString& message) {
    logEnd("connections dropped after a message refused", "dropped", message);
    // Tell the client why, then close: the rest of its stream cannot be trusted.
    send(m_greeted ? wire::encodeReply(wire::ErrorReply{message}) : wire::encodeServerGreeting(message),
         true);
    m_socket->readAll();
}

bool RpcConnection::takeGreeting() {
    m_greeting += m_socket->read(wire::kClientGreetingSize - m_greeting.size());
    const auto greeting = wire::readClientGreeting(m_greeting);
    if (!greeting)
        return false;
    m_greeted = true;
    m_context.clientKey = greeting->clientKey;
    // From now on its replies count for its client: the address and the key, as the methods know it.
    m_sendBudget.add(m_client, -m_unsent);
    m_client = m_context.peer.toString().toLatin1() + '/' + m_context.clientKey.toHex();
    m_sendBudget.add(m_client, m_unsent);
    if (!refusing() && m_hooks.greeted)
        m_refusal = m_hooks.greeted(*this);
    if (refusing()) {
        logEnd("connections refused in the greeting", "refused", m_refusal);
        send(wire::encodeServerGreeting(m_refusal), true);
        return false;
    }
    send(wire::encodeServerGreeting());
    if (m_context.loggedIn)
        m_idle.stop();
    return true;
}

void RpcConnection::checkSizeBeforeLogin(qint64 size) const {
    // What a client calls before its login is small: a stranger's large message would cost the
    // server many times its size to decode.
    if (!m_context.loggedIn && size > ServerLimits::kSmallMessage)
        throw Exception(QStringLiteral("A client that has not logged in may send messages of at most %1 "
                                       "bytes; this one has %2")
                            .arg(ServerLimits::kSmallMessage)
                            .arg(size));
}

void RpcConnection::reserveForFront() {
    const qint64 size = m_frames.frontSize();
    checkSizeBeforeLogin(size);
    // A large message is held as it arrives and then once more as the values decoded from it, until
    // it is answered.
    const qint64 wanted = size > ServerLimits::kSmallMessage ? 2 * size : 0;
    if (wanted == m_reserved)
        return;
    m_budget.give(m_reserved);
    m_reserved = 0;
    if (!m_budget.take(wanted))
        throw Exception(
            QStringLiteral("The server is busy: it cannot take a message of %1 bytes now; try again "
                           "later")
                .arg(size));
    m_reserved = wanted;
}

void RpcConnection::takeMessages() {
    while (!m_closed && !heldBack()) {
        const auto payload = m_frames.next();
        if (!payload)
            break;
        checkSizeBeforeLogin(payload->size());
        m_hooks.dispatch(*this, *payload);
        if (m_context.loggedIn)
            m_idle.stop();
        else if (m_limits.loginIdleMs > 0)
            m_idle.start(m_limits.loginIdleMs);
    }
}

void RpcConnection::onReadyRead() {
    if (m_closed || m_socket->state() == QAbstractSocket::ClosingState || (m_greeted && refusing())) {
        m_socket->readAll();
        return;
    }
    if (m_reading)
        return; // a reply written inside a call brought us back here
    m_reading = true;
    try {
        if (m_greeted || takeGreeting()) {
            // Messages already in first; read more only while this client takes its replies.
            // The reservation of the message at the front holds until it has been answered.
            takeMessages();
            reserveForFront();
            while (!m_closed && !heldBack() && m_socket->bytesAvailable() > 0) {
                m_frames.append(m_socket->readAll());
                reserveForFront();
                takeMessages();
                reserveForFront();
            }
        }
    } catch (const wire::ProtocolError& e) {
        refuse(m_greeted ? QStringLiteral("Invalid message: ") + e.Message() : e.Message());
    } catch (const Exception& e) {
        refuse(e.Message());
    } catch (const std::exception& e) {
        // Out of memory, most likely: this connection ends, the server goes on.
        guardEvent("Ending a connection", [&] { refuse(QString::fromUtf8(e.what())); });
    }
    m_reading = false;
}

} // namespace brenvik::rpc
