#include "appserver/rpc/RpcConnection.h"

#include "platform/wire/MessageCodec.h"
#include "platform/wire/ProtocolError.h"
#include "platform/wire/SocketOptions.h"

#include <QTcpSocket>

namespace brenvik::rpc {

RpcConnection::RpcConnection(quint64 id, QTcpSocket* socket, Dispatcher dispatcher, QObject* parent)
    : QObject(parent), m_context{id, socket->peerAddress()}, m_socket(socket),
      m_dispatcher(std::move(dispatcher)) {
    m_socket->setParent(this);
    wire::applySocketOptions(*m_socket);
    connect(m_socket, &QTcpSocket::readyRead, this, &RpcConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &RpcConnection::markClosed);
}

RpcConnection::~RpcConnection() {
    m_socket->disconnect(this);
}

void RpcConnection::markClosed() {
    if (m_closed)
        return;
    m_closed = true;
    emit closed(m_context.connectionId);
}

void RpcConnection::send(const QByteArray& bytes, bool closeAfter) {
    if (m_closed)
        return;
    m_socket->write(bytes);
    m_socket->flush(); // out now, not on the next turn of the event loop
    if (closeAfter)
        m_socket->disconnectFromHost();
}

void RpcConnection::drop() {
    if (m_closed)
        return;
    m_socket->abort();
    markClosed();
}

void RpcConnection::refuse(const QString& reason) {
    qWarning("Connection %llu from %s dropped: %s", static_cast<unsigned long long>(m_context.connectionId),
             qPrintable(m_context.peer.toString()), qPrintable(reason));
    // Tell the client why, then close: the rest of its stream cannot be trusted.
    send(wire::encodeReply(wire::ErrorReply{QStringLiteral("Invalid message: ") + reason}), true);
    m_socket->readAll();
}

void RpcConnection::onReadyRead() {
    if (m_closed || m_socket->state() == QAbstractSocket::ClosingState) {
        m_socket->readAll();
        return;
    }
    try {
        m_frames.append(m_socket->readAll());
        while (!m_closed) {
            const auto payload = m_frames.next();
            if (!payload)
                break;
            m_dispatcher(*this, *payload);
        }
    } catch (const wire::ProtocolError& e) {
        refuse(e.Message());
    }
}

} // namespace brenvik::rpc
