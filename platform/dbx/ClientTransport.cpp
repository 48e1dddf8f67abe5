/*
 * Implements one client connection. open connects the socket and runs the greeting exchange; after
 * that, exchange sends one framed request and waits for exactly one framed answer. Every wait goes
 * through waitForSocket, which runs a local event loop for at most kEndCheckMs, so abandonWhen is
 * checked often and a loop ended from outside is noticed. The flags m_inCall and m_alive are
 * shared between calls and the idle signal handlers and decide whether a socket event is a loss to
 * report or belongs to the running call. Every loss goes through reportLoss, which takes m_onLost
 * before calling it, so the owner is told only once.
 */
#include "platform/dbx/ClientTransport.h"

#include "platform/core/Exception.h"
#include "platform/dbx/CallAbandoned.h"
#include "platform/dbx/ServerTurnedAway.h"
#include "platform/wire/Greeting.h"
#include "platform/wire/MessageCodec.h"
#include "platform/wire/NotLoggedIn.h"
#include "platform/wire/ProtocolError.h"
#include "platform/wire/SocketOptions.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace brenvik::dbx {

namespace {

QDeadlineTimer deadlineFor(int ms) {
    // Any limit of 0 or less means no deadline, matching the settings' "0: no limit".
    return ms > 0 ? QDeadlineTimer(ms) : QDeadlineTimer(QDeadlineTimer::Forever);
}

// What a blocking wait may still use of its deadline (-1: no limit).
int remainingMs(const QDeadlineTimer& deadline) {
    if (deadline.isForever())
        return -1;
    // An expired deadline gives 0, never a negative value that the caller would take for no limit.
    return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
}

// How often a wait looks whether the program is ending.
constexpr int kEndCheckMs = 100;

// Marks a call in progress, so that the socket's own signals leave the loss handling to the call.
class CallGuard {
public:
    // The destructor clears the flag on every exit, a raise included, so a failed call does not
    // leave idle events ignored for good.
    explicit CallGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~CallGuard() { m_flag = false; }

private:
    bool& m_flag;
};

// Tells the owner for as long as a wait for the server lasts.
class WaitScope {
public:
    // Reports true on entry and false on every exit, including a raise out of the wait.
    explicit WaitScope(const std::function<void(bool)>& onWaiting) : m_onWaiting(onWaiting) {
        if (m_onWaiting)
            m_onWaiting(true);
    }
    ~WaitScope() {
        if (m_onWaiting)
            m_onWaiting(false);
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    const std::function<void(bool)>& m_onWaiting;
};

} // namespace

ClientTransport::ClientTransport(const Settings& settings) : m_settings(settings) {}

std::shared_ptr<ClientTransport> ClientTransport::connect(const Settings& settings,
                                                          std::function<void()> onLost) {
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<ClientTransport> t(new ClientTransport(settings));
    t->open();
    // onLost is set only after open succeeds, so a failed opening raises without ever reporting a
    // loss.
    t->m_onLost = std::move(onLost);
    return t;
}

void ClientTransport::open() {
    // Checked before any socket exists, so no connection is started once the program is ending.
    if (abandonRequested())
        throw CallAbandoned(QStringLiteral("The program is ending: no connection to the server is made"));
    const WaitScope waiting(m_settings.onWaiting);
    const QDeadlineTimer deadline = deadlineFor(m_settings.connectTimeoutMs);
    m_socket = std::make_unique<QTcpSocket>();
    m_socket->connectToHost(m_settings.host, static_cast<quint16>(m_settings.port));
    // The state is checked again after each wait. UnconnectedState means the attempt failed, and
    // errorString says why; otherwise only the deadline ends the loop early.
    while (m_socket->state() != QAbstractSocket::ConnectedState) {
        if (m_socket->state() == QAbstractSocket::UnconnectedState || deadline.hasExpired())
            refuse(m_socket->state() == QAbstractSocket::UnconnectedState
                       ? m_socket->errorString()
                       : QStringLiteral("no answer within %1 ms").arg(m_settings.connectTimeoutMs));
        waitForSocket(deadline);
    }
    wire::applySocketOptions(*m_socket);
    greet();
    // m_alive is set only after a successful greeting, so a refused or broken greeting leaves the
    // transport unusable for exchange.
    m_alive = true;
    // A loss noticed while no call runs (the event loop delivers these).
    QObject::connect(m_socket.get(), &QTcpSocket::disconnected, m_socket.get(), [this] { onIdleEvent(); });
    QObject::connect(m_socket.get(), &QTcpSocket::errorOccurred, m_socket.get(), [this] { onIdleEvent(); });
    QObject::connect(m_socket.get(), &QTcpSocket::readyRead, m_socket.get(), [this] { onIdleEvent(); });
}

// Aborts the socket before raising so that no half-open connection stays behind. Failure defaults
// to Exception; ServerTurnedAway is used when the server refuses in its greeting.
template <class Failure> void ClientTransport::refuse(const QString& reason) {
    m_socket->abort();
    throw Failure(QStringLiteral("Cannot connect to the server at %1:%2: %3")
                      .arg(m_settings.host)
                      .arg(m_settings.port)
                      .arg(reason));
}

void ClientTransport::greet() {
    // The smaller of the two limits applies: a connect limit of 3000 and a greeting limit of 5000
    // give 3000. A connect limit of 0 leaves only the greeting limit.
    const int limitMs = m_settings.connectTimeoutMs > 0
                            ? std::min(m_settings.connectTimeoutMs, m_settings.greetingTimeoutMs)
                            : m_settings.greetingTimeoutMs;
    const QDeadlineTimer deadline = deadlineFor(limitMs);
    const QByteArray hello = wire::encodeClientGreeting(m_settings.clientKey);
    if (m_socket->write(hello) != hello.size())
        refuse(m_socket->errorString());
    m_socket->flush();
    QByteArray received;
    for (;;) {
        // Bytes accumulate across waits. readServerGreeting yields nothing while the greeting is
        // incomplete, and raises ProtocolError for bytes that cannot be one.
        received += m_socket->readAll();
        try {
            if (const auto greeting = wire::readServerGreeting(received)) {
                if (!greeting->refusal.isEmpty())
                    refuse<ServerTurnedAway>(QStringLiteral("the server refused the connection: ") +
                                             greeting->refusal);
                // Bytes beyond the greeting's own size arrived before any request, which this
                // exchange never expects.
                if (received.size() > greeting->size)
                    refuse(QStringLiteral("the server sent data after its greeting"));
                return;
            }
        } catch (const wire::ProtocolError& e) {
            refuse(e.Message());
        }
        // Bytes that are already buffered are read at once instead of waiting for another signal.
        if (m_socket->bytesAvailable() > 0)
            continue;
        // The closed state is checked before the deadline, so a peer that hangs up gets this
        // message rather than the time-out one.
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            refuse(QStringLiteral("the program there closed the connection without the Brenvik greeting; it "
                                  "is not a Brenvik application server"));
        if (deadline.hasExpired())
            refuse(QStringLiteral("the program there did not answer the Brenvik greeting within %1 ms; it is "
                                  "not a Brenvik application server, or it does not answer")
                       .arg(limitMs));
        waitForSocket(deadline);
    }
}

ClientTransport::~ClientTransport() {
    // shutdown disconnects the socket's signals and aborts it first, so nothing calls back into
    // the object being destroyed.
    shutdown();
    // May run inside one of the socket's own signals: let the event loop delete it.
    if (m_socket)
        m_socket.release()->deleteLater();
}

void ClientTransport::shutdown() {
    m_alive = false;
    m_onLost = nullptr;
    if (m_socket) {
        // Removes every connection from the socket's signals, the idle handlers included, so no
        // loss is reported after a shutdown.
        m_socket->disconnect();
        m_socket->abort();
    }
}

void ClientTransport::onIdleEvent() {
    // During a call, the call's own checks handle a loss. Before the greeting and after shutdown
    // m_alive is false, so events are ignored.
    if (m_inCall || !m_alive)
        return;
    // The server only ever answers: data while idle breaks the protocol as much as a closed socket.
    if (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0)
        return;
    reportLoss();
}

void ClientTransport::reportLoss() {
    const auto self = shared_from_this(); // the report may drop the owner's reference
    // Taken before shutdown clears it, so a second report finds it empty and the owner is told
    // only once.
    const auto lost = std::move(m_onLost);
    shutdown();
    if (lost)
        lost();
}

void ClientTransport::fail(const QString& message) {
    // The owner hears of the loss before the exception reaches the caller.
    reportLoss();
    throw Exception(message);
}

void ClientTransport::unexpectedReply() {
    fail(QStringLiteral("Invalid message from the server: unexpected answer"));
}

bool ClientTransport::abandonRequested() const {
    return m_settings.abandonWhen && m_settings.abandonWhen();
}

void ClientTransport::abandon() {
    // An answer that came later would be taken for the next call's: the connection goes.
    reportLoss();
    throw CallAbandoned(QStringLiteral("The program is ending: the server's answer is no longer awaited"));
}

// Returns after any socket signal or when the timer fires. The timer runs for kEndCheckMs or for
// the rest of the deadline if that is shorter: 40 ms left gives 40, and no limit gives 100.
// Callers then recheck their own condition and deadline and wait again.
void ClientTransport::waitForSocket(const QDeadlineTimer& deadline) {
    QEventLoop loop;
    bool woken = false;
    const auto wake = [&woken, &loop] {
        woken = true;
        loop.quit();
    };
    QTcpSocket* socket = m_socket.get();
    QObject::connect(socket, &QTcpSocket::connected, &loop, wake);
    QObject::connect(socket, &QTcpSocket::readyRead, &loop, wake);
    QObject::connect(socket, &QTcpSocket::bytesWritten, &loop, wake);
    QObject::connect(socket, &QTcpSocket::disconnected, &loop, wake);
    QObject::connect(socket, &QTcpSocket::errorOccurred, &loop, wake);
    QTimer moment;
    moment.setSingleShot(true);
    QObject::connect(&moment, &QTimer::timeout, &loop, wake);
    const int remaining = remainingMs(deadline);
    moment.start(remaining < 0 ? kEndCheckMs : std::min(remaining, kEndCheckMs));
    loop.exec();
    // A loop that ended without us: the application is ending all of its event loops.
    if (!woken || abandonRequested())
        abandon();
}

void ClientTransport::failWhenGoneOrLate(const QDeadlineTimer& deadline, const char* what) {
    // The loss is checked before the deadline, so a peer that is gone is reported with the
    // socket's error text even after the deadline has passed.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        fail(QStringLiteral("The connection to the server was lost: ") + m_socket->errorString());
    if (deadline.hasExpired())
        fail(QStringLiteral("The server did not %1 within %2 ms")
                 .arg(QLatin1String(what))
                 .arg(m_settings.communicationTimeoutMs));
}

QByteArray ClientTransport::awaitPayload(const QDeadlineTimer& deadline) {
    for (;;) {
        try {
            if (m_socket->bytesAvailable() > 0)
                m_frames.append(m_socket->readAll());
            // Only one answer may follow a request, so any partial frame left behind the payload
            // breaks the protocol.
            if (auto payload = m_frames.next()) {
                if (m_frames.hasPartial())
                    fail(QStringLiteral("Invalid message from the server: data after the answer"));
                return *payload;
            }
        } catch (const wire::ProtocolError& e) {
            fail(QStringLiteral("Invalid message from the server: ") + e.Message());
        }
        failWhenGoneOrLate(deadline, "answer");
        waitForSocket(deadline);
    }
}

wire::Reply ClientTransport::exchange(const wire::Request& request, qsizetype keepParams) {
    // The first two checks raise before anything is written and leave the connection as it is;
    // abandon, in contrast, closes it.
    if (!m_alive)
        throw Exception(QStringLiteral("Not connected to the server"));
    // Calls wait in an event loop: whatever runs there must not interleave its own call.
    if (m_inCall)
        throw InvalidOperation(QStringLiteral("Another call to the server is still waiting for its answer"));
    if (abandonRequested())
        abandon();
    const QByteArray frame = wire::encodeRequest(request); // too large: raises, connection untouched
    // From here until exchange returns or raises, the guard keeps onIdleEvent from handling the
    // socket's signals.
    const CallGuard guard(m_inCall);
    const WaitScope waiting(m_settings.onWaiting);
    const QDeadlineTimer deadline = deadlineFor(m_settings.communicationTimeoutMs);
    // A short write means the socket did not take the whole frame; this is handled as a lost
    // connection.
    if (m_socket->write(frame) != frame.size())
        fail(QStringLiteral("The connection to the server was lost: ") + m_socket->errorString());
    m_socket->flush(); // most requests go out whole at once, without a turn of the event loop
    // The same deadline covers both sending and the answer, so communicationTimeoutMs bounds the
    // whole exchange.
    while (m_socket->bytesToWrite() > 0) {
        failWhenGoneOrLate(deadline, "take the request");
        waitForSocket(deadline);
    }
    wire::Reply reply;
    const QByteArray payload = awaitPayload(deadline);
    try {
        // keepParams is passed through to decodeReply; execute relies on the default of
        // kMaxValuesPerMessage.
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
    // A server error reply raises without reportLoss; only protocol and connection failures close
    // the socket.
    if (const auto* error = std::get_if<wire::ErrorReply>(&reply)) {
        if (error->notLoggedIn) {
            if (m_settings.onNotLoggedIn)
                m_settings.onNotLoggedIn(error->message);
            throw wire::NotLoggedIn(error->message);
        }
        throw Exception(error->message);
    }
    return reply;
}

wire::PrepareReply ClientTransport::prepare(const QString& method, qsizetype keepParams) {
    wire::Reply reply = exchange(wire::PrepareRequest{method}, keepParams);
    auto* prepared = std::get_if<wire::PrepareReply>(&reply);
    // An answer of another kind counts as a protocol breach and closes the connection.
    if (!prepared)
        unexpectedReply();
    return std::move(*prepared);
}

wire::ExecuteReply ClientTransport::execute(wire::ExecuteRequest request, size_t expectedValues) {
    wire::Reply reply = exchange(std::move(request));
    auto* executed = std::get_if<wire::ExecuteReply>(&reply);
    // The value count must equal the caller's count of var, out and result entries; any difference
    // closes the connection.
    if (!executed || executed->values.size() != expectedValues)
        unexpectedReply();
    return std::move(*executed);
}

} // namespace brenvik::dbx
