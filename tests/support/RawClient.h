#pragma once

#include "platform/core/Exception.h"
#include "platform/wire/FrameReader.h"
#include "platform/wire/Greeting.h"
#include "platform/wire/MessageCodec.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QTcpSocket>
#include <memory>
#include <vector>

namespace brenvik::test {

// A client of the protocol written out by hand, for what the agent's own client layers never do: a
// connection from another local address, the key of another client's greeting, requests sent without
// reading their replies, messages left half sent.
class RawClient {
public:
    static constexpr int kWaitMs = 30000;

    RawClient(quint16 port, QByteArray key, const QHostAddress& from = QHostAddress::LocalHost)
        : m_key(std::move(key)) {
        m_socket.bind(from);
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        if (!m_socket.waitForConnected(kWaitMs))
            throw Exception("no connection: " + m_socket.errorString());
        m_socket.write(wire::encodeClientGreeting(m_key));
        QByteArray in;
        const QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired()) {
            in += m_socket.readAll();
            if (const auto greeting = wire::readServerGreeting(in)) {
                m_refusal = greeting->refusal;
                return;
            }
            if (!m_socket.waitForReadyRead(100) && m_socket.state() != QAbstractSocket::ConnectedState)
                break;
        }
        throw Exception("no greeting from the server");
    }

    const QString& refusal() const { return m_refusal; }
    QTcpSocket& socket() { return m_socket; }

    // The method's request with the given in and var values in order (out and result entries are
    // filled in), as the agent's command would send it; prepares the method the first time.
    QByteArray request(const QString& method, const std::vector<Variant>& inValues) {
        if (!m_params.contains(method)) {
            const auto reply = call(wire::PrepareRequest{method});
            const auto* prepared = std::get_if<wire::PrepareReply>(&reply);
            if (!prepared)
                throw Exception("cannot prepare " + method);
            m_params.insert(method, prepared->params);
        }
        wire::ExecuteRequest execute{method, {}};
        size_t next = 0;
        for (const wire::ParamInfo& p : m_params.value(method)) {
            const bool sent =
                p.direction == dbx::ParamDirection::In || p.direction == dbx::ParamDirection::InOut;
            execute.values.push_back(sent && next < inValues.size() ? inValues[next++] : Variant());
        }
        return wire::encodeRequest(execute);
    }
    wire::Reply execute(const QString& method, const std::vector<Variant>& inValues) {
        send(request(method, inValues));
        return receive();
    }
    // The error text of an error reply, empty for any other reply.
    static QString errorOf(const wire::Reply& reply) {
        const auto* error = std::get_if<wire::ErrorReply>(&reply);
        return error ? error->message : QString();
    }

    void send(const QByteArray& bytes) {
        m_socket.write(bytes);
        while (m_socket.bytesToWrite() > 0)
            if (!m_socket.waitForBytesWritten(kWaitMs))
                throw Exception("cannot send: " + m_socket.errorString());
    }
    wire::Reply receive() {
        const QDeadlineTimer deadline(kWaitMs);
        for (;;) {
            m_frames.append(m_socket.readAll());
            if (auto payload = m_frames.next())
                return wire::decodeReply(*payload);
            if (deadline.hasExpired() ||
                (!m_socket.waitForReadyRead(100) && m_socket.state() != QAbstractSocket::ConnectedState &&
                 m_socket.bytesAvailable() == 0))
                throw Exception("no reply: " + m_socket.errorString());
        }
    }
    // Whether the server closed the connection within the bound.
    bool closedByServer(int boundMs = kWaitMs) {
        const QDeadlineTimer deadline(boundMs);
        while (m_socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            m_socket.waitForReadyRead(50);
            m_frames.append(m_socket.readAll());
        }
        return m_socket.state() != QAbstractSocket::ConnectedState;
    }

private:
    wire::Reply call(const wire::Request& request) {
        send(wire::encodeRequest(request));
        return receive();
    }

    QByteArray m_key;
    QTcpSocket m_socket;
    QString m_refusal;
    wire::FrameReader m_frames;
    QHash<QString, std::vector<wire::ParamInfo>> m_params;
};

} // namespace brenvik::test
