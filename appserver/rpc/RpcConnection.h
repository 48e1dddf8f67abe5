#pragma once

#include "appserver/rpc/MethodSignature.h"
#include "platform/wire/FrameReader.h"

#include <QObject>
#include <functional>

class QTcpSocket;

namespace brenvik::rpc {

// One client connection of the server: splits its byte stream into messages, hands each to the
// dispatcher and writes back what it is given. A message that breaks the protocol ends this
// connection only.
class RpcConnection : public QObject {
    Q_OBJECT
public:
    // Handles one request payload (answering through send); raises wire::ProtocolError when malformed.
    using Dispatcher = std::function<void(RpcConnection&, const QByteArray& payload)>;

    RpcConnection(quint64 id, QTcpSocket* socket, Dispatcher dispatcher, QObject* parent);
    ~RpcConnection() override;

    CallContext& context() { return m_context; }
    bool open() const { return !m_closed; }
    // Writes bytes; closeAfter closes the connection once they are out.
    void send(const QByteArray& bytes, bool closeAfter = false);
    // Ends the connection at once, as if the cable were pulled.
    void drop();

signals:
    void closed(quint64 id);

private:
    void onReadyRead();
    void refuse(const QString& reason);
    void markClosed();

    CallContext m_context;
    QTcpSocket* m_socket;
    Dispatcher m_dispatcher;
    wire::FrameReader m_frames;
    bool m_closed = false;
};

} // namespace brenvik::rpc
