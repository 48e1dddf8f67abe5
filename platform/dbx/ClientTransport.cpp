#include "platform/dbx/ClientTransport.h"

#include "platform/core/Exception.h"
#include "platform/wire/Greeting.h"
#include "platform/wire/MessageCodec.h"
#include "platform/wire/ProtocolError.h"
#include "platform/wire/SocketOptions.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

namespace brenvik::dbx {

namespace {

QDeadlineTimer deadlineFor(int ms) {
    return ms > 0 ? QDeadlineTimer(ms) : QDeadlineTimer(QDeadlineTimer::Forever);
}

// What a blocking wait may still use of its deadline (-1: no limit).
int remainingMs(const QDeadlineTimer& deadline) {
    if (deadline.isForever())
        return -1;
    return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
}

// Marks a call in progress, so that the socket's own signals leave the loss handling to the call.
class CallGuard {
public:
    explicit CallGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~CallGuard() { m_flag = false; }

private:
    bool& m_flag;
};

} // namespace

ClientTransport::ClientTransport(const Settings& settings) : m_settings(settings) {}

std::shared_ptr<ClientTransport> ClientTransport::connect(const Settings& settings,
                                                          std::function<void()> onLost) {
    std::shared_ptr<ClientTransport> t(new ClientTransport(settings));
    t->open();
    t->m_onLost = std::move(onLost);
    return t;
}

void ClientTransport::open() {
    m_socket = std::make_unique<QTcpSocket>();
    m_socket->connectToHost(m_settings.host, static_cast<quint16>(m_settings.port));
    if (!m_socket->waitForConnected(remainingMs(deadlineFor(m_settings.connectTimeoutMs)))) {
        const QString reason = m_socket->errorString();
        m_socket->abort();
        throw Exception(QStringLiteral("Cannot connect to the server at %1:%2: %3")
                            .arg(m_settings.host)
                            .arg(m_settings.port)
                            .arg(reason));
    }
    wire::applySocketOptions(*m_socket);
    greet();
    m_alive = true;
    // A loss noticed while no call runs (the event loop delivers these).
    QObject::connect(m_socket.get(), &QTcpSocket::disconnected, m_socket.get(), [this] { onIdleEvent(); });
    QObject::connect(m_socket.get(), &QTcpSocket::errorOccurred, m_socket.get(), [this] { onIdleEvent(); });
    QObject::connect(m_socket.get(), &QTcpSocket::readyRead, m_socket.get(), [this] { onIdleEvent(); });
}

void ClientTransport::greet() {
    const auto refuse = [this](const QString& reason) {
        m_socket->abort();
        throw Exception(QStringLiteral("Cannot connect to the server at %1:%2: %3")
                            .arg(m_settings.host)
                            .arg(m_settings.port)
                            .arg(reason));
    };
    const int limitMs = m_settings.connectTimeoutMs > 0
                            ? std::min(m_settings.connectTimeoutMs, m_settings.greetingTimeoutMs)
                            : m_settings.greetingTimeoutMs;
    const QDeadlineTimer deadline = deadlineFor(limitMs);
    const QByteArray hello = wire::encodeClientGreeting(m_settings.clientKey);
    if (m_socket->write(hello) != hello.size())
        refuse(m_socket->errorString());
    QByteArray received;
    for (;;) {
        received += m_socket->readAll();
        try {
            if (const auto greeting = wire::readServerGreeting(received)) {
                if (!greeting->refusal.isEmpty())
                    refuse(QStringLiteral("the server refused the connection: ") + greeting->refusal);
                if (received.size() > greeting->size)
                    refuse(QStringLiteral("the server sent data after its greeting"));
                return;
            }
        } catch (const wire::ProtocolError& e) {
            refuse(e.Message());
        }
        if (m_socket->state() != QAbstractSocket::ConnectedState ||
            !m_socket->waitForReadyRead(remainingMs(deadline))) {
            if (m_socket->bytesAvailable() > 0)
                continue;
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                refuse(
                    QStringLiteral("the program there closed the connection without the Brenvik greeting; it "
                                   "is not a Brenvik application server"));
            if (deadline.hasExpired())
                refuse(QStringLiteral(
                           "the program there did not answer the Brenvik greeting within %1 ms; it is "
                           "not a Brenvik application server, or it does not answer")
                           .arg(limitMs));
        }
    }
}

ClientTransport::~ClientTransport() {
    shutdown();
    // May run inside one of the socket's own signals: let the event loop delete it.
    if (m_socket)
        m_socket.release()->deleteLater();
}

void ClientTransport::shutdown() {
    m_alive = false;
    m_onLost = nullptr;
    if (m_socket) {
        m_socket->disconnect();
        m_socket->abort();
    }
}

void ClientTransport::onIdleEvent() {
    if (m_inCall || !m_alive)
        return;
    // The server only ever answers: data while idle breaks the protocol as much as a closed socket.
    if (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0)
        return;
    reportLoss();
}

void ClientTransport::reportLoss() {
    const auto self = shared_from_this(); // the report may drop the owner's reference
    const auto lost = std::move(m_onLost);
    shutdown();
    if (lost)
        lost();
}

void ClientTransport::fail(const QString& message) {
    reportLoss();
    throw Exception(message);
}

void ClientTransport::unexpectedReply() {
    fail(QStringLiteral("Invalid message from the server: unexpected answer"));
}

QByteArray ClientTransport::awaitPayload(const QDeadlineTimer& deadline) {
    for (;;) {
        try {
            if (m_socket->bytesAvailable() > 0)
                m_frames.append(m_socket->readAll());
            if (auto payload = m_frames.next()) {
                if (m_frames.hasPartial())
                    fail(QStringLiteral("Invalid message from the server: data after the answer"));
                return *payload;
            }
        } catch (const wire::ProtocolError& e) {
            fail(QStringLiteral("Invalid message from the server: ") + e.Message());
        }
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            fail(QStringLiteral("The connection to the server was lost"));
        if (!m_socket->waitForReadyRead(remainingMs(deadline))) {
            if (m_socket->state() == QAbstractSocket::ConnectedState && deadline.hasExpired())
                fail(QStringLiteral("The server did not answer within %1 ms")
                         .arg(m_settings.communicationTimeoutMs));
            if (m_socket->bytesAvailable() == 0)
                fail(QStringLiteral("The connection to the server was lost: ") + m_socket->errorString());
        }
    }
}

wire::Reply ClientTransport::exchange(const wire::Request& request, qsizetype keepParams) {
    if (!m_alive)
        throw Exception(QStringLiteral("Not connected to the server"));
    const QByteArray frame = wire::encodeRequest(request); // too large: raises, connection untouched
    const CallGuard guard(m_inCall);
    const QDeadlineTimer deadline = deadlineFor(m_settings.communicationTimeoutMs);
    if (m_socket->write(frame) != frame.size())
        fail(QStringLiteral("The connection to the server was lost: ") + m_socket->errorString());
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(remainingMs(deadline)))
            fail(deadline.hasExpired() && m_socket->state() == QAbstractSocket::ConnectedState
                     ? QStringLiteral("The server did not take the request within %1 ms")
                           .arg(m_settings.communicationTimeoutMs)
                     : QStringLiteral("The connection to the server was lost: ") + m_socket->errorString());
    }
    wire::Reply reply;
    const QByteArray payload = awaitPayload(deadline);
    try {
        reply = wire::decodeReply(payload, keepParams);
    } catch (const wire::ProtocolError& e) {
        fail(QStringLiteral("Invalid message from the server: ") + e.Message());
    }
    // The server may have closed right after answering; the signal saying so came during the call.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(
            m_socket.get(),
            [weak = weak_from_this()] {
                if (auto self = weak.lock())
                    self->onIdleEvent();
            },
            Qt::QueuedConnection);
    if (const auto* error = std::get_if<wire::ErrorReply>(&reply))
        throw Exception(error->message);
    return reply;
}

wire::PrepareReply ClientTransport::prepare(const QString& method, qsizetype keepParams) {
    wire::Reply reply = exchange(wire::PrepareRequest{method}, keepParams);
    auto* prepared = std::get_if<wire::PrepareReply>(&reply);
    if (!prepared)
        unexpectedReply();
    return std::move(*prepared);
}

wire::ExecuteReply ClientTransport::execute(wire::ExecuteRequest request, size_t expectedValues) {
    wire::Reply reply = exchange(std::move(request));
    auto* executed = std::get_if<wire::ExecuteReply>(&reply);
    if (!executed || executed->values.size() != expectedValues)
        unexpectedReply();
    return std::move(*executed);
}

} // namespace brenvik::dbx
