/*
 * Accepts TCP clients and decides for each one whether it is served, answered with a refusal, or
 * cut off. Each accepted socket becomes an RpcConnection whose hooks call back into this server to
 * dispatch requests, admit greeted clients, resume held-back readers and log endings. A request
 * runs `dispatch`, then `answer` or `execute`, then `deliver`: it is decoded, run against the
 * method table, encoded, checked against the send budget and written, possibly spoiled or delayed.
 * `m_connections`, `m_withoutLogin` and `m_clientConnections` are shared bookkeeping that the
 * closed handler and `trackLogin` keep in step.
 */
#include "appserver/rpc/RpcServer.h"

#include "appserver/rpc/DescriptorReserve.h"
#include "appserver/rpc/EventGuard.h"
#include "appserver/rpc/RpcConnection.h"
#include "platform/core/Exception.h"
#include "platform/wire/MessageCodec.h"
#include "platform/wire/NotLoggedIn.h"
#include "platform/wire/ProtocolError.h"
#include "platform/wire/WireLimits.h"

#include <QTcpSocket>
#include <QThread>
#include <QtEndian>
#include <algorithm>

namespace brenvik::rpc {

using dbx::ParamDirection;

namespace {

// Connections being refused at once: past this many, more are cut off without an answer.
constexpr int kMaxRefusing = 64;

} // namespace

// The reopen timer listens again on the address and port saved by `listen`, so after
// `refuseConnectionsFor` clients find the server on the same port even when it was first chosen by
// the system.
RpcServer::RpcServer(QObject* parent) : QObject(parent) {
    connect(&m_tcp, &QTcpServer::newConnection, this, &RpcServer::onNewConnection);
    m_reopen.setSingleShot(true);
    connect(&m_reopen, &QTimer::timeout, this, [this] {
        if (!m_tcp.listen(m_address, m_port))
            qWarning("Cannot listen again on port %u: %s", m_port, qPrintable(m_tcp.errorString()));
    });
    // Polls once a second, only while accepting is paused for lack of descriptors.
    m_descriptorCheck.setInterval(1000);
    connect(&m_descriptorCheck, &QTimer::timeout, this, &RpcServer::resumeWhenDescriptorsFree);
}

RpcServer::~RpcServer() {
    // Before the members go: a closing connection reports back into them.
    for (const auto& [id, connection] : m_connections) {
        // Cut off first, so the closed handler cannot erase entries from `m_connections` while
        // this loop walks it.
        connection->disconnect(this);
        delete connection;
    }
}

// On the server's thread `f` runs at once; from any other thread the caller blocks until the
// server's thread has run it. Calling the blocking form from the server's own thread would
// deadlock, hence the check.
template <typename F> void RpcServer::inServerThread(F&& f) {
    if (QThread::currentThread() == thread())
        f();
    else
        QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

// Only the last entry may be the result. For params (In, Result, Out), i = 1 is a Result with i +
// 1 < 3, so this throws. A second method of the same name replaces the first.
void RpcServer::addMethod(const QString& fullName, Method method) {
    const auto& params = method.signature.params;
    for (size_t i = 0; i + 1 < params.size(); ++i)
        if (params[i].direction == ParamDirection::Result)
            throw InvalidOperation(QStringLiteral("%1: the result must be the last entry").arg(fullName));
    m_methods.insert(fullName, std::move(method));
}

void RpcServer::registerMethod(const QString& fullName, MethodSignature signature, MethodHandler handler) {
    addMethod(fullName, Method{std::move(signature), std::move(handler)});
}

void RpcServer::declareMethod(const QString& fullName, MethodSignature signature) {
    addMethod(fullName, Method{std::move(signature), {}});
}

// The budgets were filled from the default limits when the server was built, so they are copied
// again here.
void RpcServer::setLimits(const ServerLimits& limits) {
    m_limits = limits;
    m_budget.limit = limits.maxReceivingBytes;
    m_sendBudget.perClient = limits.maxUnsentBytes;
    m_sendBudget.total = limits.maxUnsentTotalBytes;
}

void RpcServer::setGreetingHandler(std::function<void(CallContext&)> handler) {
    m_greeted = std::move(handler);
}

// `serverPort` gives the real port when 0 was asked for; address and port are kept only on
// success.
bool RpcServer::listen(const QHostAddress& address, quint16 port) {
    if (!m_tcp.listen(address, port))
        return false;
    m_address = address;
    m_port = m_tcp.serverPort();
    return true;
}

// Counts connections not refusing, including those still waiting for their greeting.
int RpcServer::connectionCount() const {
    return static_cast<int>(std::count_if(m_connections.begin(), m_connections.end(),
                                          [](const auto& entry) { return !entry.second->refusing(); }));
}

void RpcServer::onNewConnection() {
    guardEvent("Accepting a connection", [this] { acceptNewConnections(); });
    // Taking a connection lets the server accept again, so each one pauses it anew while few are left.
    if (!fewDescriptorsLeft())
        return;
    m_tcp.pauseAccepting();
    if (!m_descriptorCheck.isActive()) {
        qWarning("Fewer than %d file descriptors are left: no new connection is accepted until some are "
                 "free again",
                 kDescriptorReserve);
        m_descriptorCheck.start();
    }
}

void RpcServer::resumeWhenDescriptorsFree() {
    if (fewDescriptorsLeft())
        return;
    m_descriptorCheck.stop();
    m_tcp.resumeAccepting();
    qWarning("File descriptors are free again: new connections are accepted");
}

// Example: with maxConnections 10, 10 served, none without a login and 74 connections in all, 74 -
// 10 = 64 are refusing, which reaches kMaxRefusing, so the socket is aborted unanswered. With 73
// in all it is kept and answered with the refusal instead.
void RpcServer::acceptNewConnections() {
    while (QTcpSocket* socket = m_tcp.nextPendingConnection()) {
        QString refusal;
        int served = connectionCount();
        // `served` was counted before the eviction, so it is lowered here by hand.
        if (served >= m_limits.maxConnections && evictOneWithoutLogin())
            --served;
        if (served >= m_limits.maxConnections) {
            if (static_cast<int>(m_connections.size()) - served >= kMaxRefusing) {
                m_refusals.note("connections cut off unanswered",
                                QStringLiteral("Connection from %1 cut off: too many connections")
                                    .arg(socket->peerAddress().toString()));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            refusal =
                QStringLiteral("the server serves as many connections as it takes (%1); try again later")
                    .arg(m_limits.maxConnections);
        }
        // Ids start at 1 and only grow, so the ordering of `m_withoutLogin` by id is the order of
        // acceptance.
        const quint64 id = m_nextId++;
        RpcConnection::Hooks hooks{
            [this](RpcConnection& c, const QByteArray& payload) { dispatch(c, payload); },
            [this](RpcConnection& c) { return admit(c); },
            [this] {
                // Any connection's replies going out can lower the total that holds every client
                // back, so each connection is offered a resume.
                for (const auto& [otherId, other] : m_connections)
                    other->resumeIfHeld();
            },
            [this](const char* kind, const QString& detail) { m_refusals.note(kind, detail); }};
        auto* connection =
            new RpcConnection(id, socket, std::move(hooks), m_limits, m_budget, m_sendBudget, refusal, this);
        m_connections.emplace(id, connection);
        // Connections being refused never enter this set, so eviction never picks them.
        if (refusal.isEmpty())
            m_withoutLogin.insert(id);
        // The find guard makes a second report of the same id harmless. The per-client count is
        // lowered only for served connections, which are the ones `admit` counted. `deleteLater`
        // is used because the connection is still emitting this signal.
        connect(connection, &RpcConnection::closed, this, [this](quint64 closedId) {
            const auto it = m_connections.find(closedId);
            if (it == m_connections.end())
                return;
            RpcConnection* closed = it->second;
            if (closed->served() && --m_clientConnections[closed->client()] <= 0)
                m_clientConnections.remove(closed->client());
            m_withoutLogin.erase(closedId);
            closed->deleteLater();
            m_connections.erase(it);
            emit connectionClosed(closedId);
        });
    }
}

// `begin()` of the set is the smallest id, which is the oldest connection.
bool RpcServer::evictOneWithoutLogin() {
    // A newcomer takes the place at once: one that logs in promptly always gets in, however many
    // connections others open and never log in on.
    if (m_withoutLogin.empty())
        return false;
    m_connections.at(*m_withoutLogin.begin())
        ->closeFor("connections closed without a login to make room for a new one",
                   QStringLiteral("every connection is taken and it has not logged in"));
    return true;
}

// Example: with maxClientConnections 3 and this client already at 3, the connection is refused and
// leaves `m_withoutLogin`, since it is no longer served. Otherwise it is counted before the
// greeting handler runs, and that handler may mark it logged in before `trackLogin` looks.
QString RpcServer::admit(RpcConnection& connection) {
    const QByteArray& client = connection.client();
    if (m_clientConnections.value(client) >= m_limits.maxClientConnections) {
        m_withoutLogin.erase(connection.context().connectionId);
        return QStringLiteral("this client has %1 connections to the server, as many as one client may "
                              "have; try again later")
            .arg(m_limits.maxClientConnections);
    }
    ++m_clientConnections[client];
    if (m_greeted)
        m_greeted(connection.context());
    trackLogin(connection);
    return {};
}

// An open connection that is not logged in goes back into the set, for instance after a call that
// ended its login.
void RpcServer::trackLogin(RpcConnection& connection) {
    const quint64 id = connection.context().connectionId;
    if (connection.context().loggedIn || !connection.open())
        m_withoutLogin.erase(id);
    else
        m_withoutLogin.insert(id);
}

const RpcServer::Method* RpcServer::find(const QString& name) const {
    const auto it = m_methods.constFind(name);
    return it == m_methods.cend() ? nullptr : &it.value();
}

// A malformed payload throws out of `decodeRequest`, which ends the connection in RpcConnection.
// Failures after decoding become error replies instead.
void RpcServer::dispatch(RpcConnection& connection, const QByteArray& payload) {
    const wire::Request request = wire::decodeRequest(payload);
    const wire::Reply reply = answer(connection.context(), request);
    trackLogin(connection); // a login, or a call that ended it
    QByteArray frame;
    try {
        frame = wire::encodeReply(reply);
    } catch (const wire::ProtocolError& e) {
        // An answer too large to send fails that call only: the client's message was fine.
        frame = wire::encodeReply(wire::ErrorReply{
            QStringLiteral("The answer to %1 cannot be sent: %2").arg(wire::methodOf(request), e.Message())});
    }
    // A reply that would push all clients' waiting replies past the total is swapped for a short
    // error, so the call is answered without holding the large reply.
    if (!m_sendBudget.fits(frame.size())) {
        qWarning("The answer to %s on connection %llu given up: replies to all clients wait to go out",
                 qPrintable(wire::methodOf(request)),
                 static_cast<unsigned long long>(connection.context().connectionId));
        frame = wire::encodeReply(wire::ErrorReply{
            QStringLiteral("The server is busy: it cannot hold an answer of %1 bytes now; try again later")
                .arg(frame.size())});
    }
    deliver(connection, std::move(frame));
}

wire::Reply RpcServer::answer(CallContext& context, const wire::Request& request) {
    // Preparing needs only the signature, so a declared method without a handler prepares fine.
    if (const auto* prepare = std::get_if<wire::PrepareRequest>(&request)) {
        const Method* method = find(prepare->method);
        if (!method)
            return wire::ErrorReply{QStringLiteral("Unknown server method \"%1\"").arg(prepare->method)};
        return wire::PrepareReply{method->signature.params};
    }
    return execute(context, std::get<wire::ExecuteRequest>(request));
}

wire::Reply RpcServer::execute(CallContext& context, const wire::ExecuteRequest& request) {
    const Method* method = find(request.method);
    if (!method)
        return wire::ErrorReply{QStringLiteral("Unknown server method \"%1\"").arg(request.method)};
    if (!method->handler)
        return wire::ErrorReply{QStringLiteral("%1 is not supported by this server").arg(request.method)};
    const auto& params = method->signature.params;
    if (request.values.size() != params.size())
        return wire::ErrorReply{QStringLiteral("%1 takes %2 values, %3 were sent")
                                    .arg(request.method)
                                    .arg(params.size())
                                    .arg(request.values.size())};
    // Out and Result slots are cleared, so the handler sees only the values it is given. The
    // handler may resize the vector, which is checked after it returns.
    std::vector<Variant> values = request.values;
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].direction == ParamDirection::Out || params[i].direction == ParamDirection::Result)
            values[i] = Variant();
    try {
        method->handler(context, values);
    } catch (const wire::NotLoggedIn& e) {
        return wire::ErrorReply{e.Message(), true};
    } catch (const Exception& e) {
        return wire::ErrorReply{e.Message()};
    } catch (const std::exception& e) {
        return wire::ErrorReply{QString::fromUtf8(e.what())};
    }
    if (values.size() != params.size())
        return wire::ErrorReply{
            QStringLiteral("%1 answered with the wrong number of values").arg(request.method)};
    wire::ExecuteReply reply;
    // Every value not marked In goes back, in order. For params (In, Out, Result) the reply
    // carries two values.
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].direction != ParamDirection::In)
            reply.values.push_back(std::move(values[i]));
    return reply;
}

void RpcServer::deliver(RpcConnection& connection, QByteArray frame) {
    bool closeAfter = false;
    // Each reply delivered while the count is above zero uses up one spoiling.
    if (m_faultCount > 0) {
        --m_faultCount;
        switch (m_fault) {
        case ReplyFault::Malformed:
            frame = QByteArray::fromHex("0300000001ee00"); // version 1, no such kind, one stray byte
            break;
        case ReplyFault::Truncated:
            frame.chop(1);
            closeAfter = true;
            break;
        case ReplyFault::Oversize:
            frame = QByteArray(wire::kFrameHeaderSize, '\0') + frame;
            // Keeps the reply but puts a header before it whose little-endian length is one past
            // the largest message accepted.
            qToLittleEndian<quint32>(static_cast<quint32>(wire::kMaxMessageSize + 1), frame.data());
            break;
        }
    }
    if (m_replyDelay <= 0) {
        connection.send(frame, closeAfter);
        return;
    }
    RpcConnection* target = &connection;
    // With the connection as the timer's context, a connection destroyed before the delay ends
    // never gets the call. `send` on a closed one returns at once.
    QTimer::singleShot(m_replyDelay, target, [target, frame, closeAfter] {
        guardEvent("Sending a delayed reply", [&] { target->send(frame, closeAfter); });
    });
}

void RpcServer::dropAllConnections() {
    inServerThread([this] {
        // A copy is walked because each drop reports closed, and the closed handler erases from
        // `m_connections`.
        const auto connections = m_connections; // drop() removes entries
        for (const auto& [id, connection] : connections)
            connection->drop();
    });
}

void RpcServer::refuseConnectionsFor(int ms) {
    inServerThread([this, ms] {
        // `m_port` is set only by a successful listen.
        if (m_port == 0)
            return; // never listened: nothing to reopen
        m_tcp.close();
        m_reopen.start(ms);
    });
}

void RpcServer::setReplyDelay(int ms) {
    inServerThread([this, ms] { m_replyDelay = ms; });
}

void RpcServer::spoilNextReplies(ReplyFault fault, int count) {
    inServerThread([this, fault, count] {
        m_fault = fault;
        m_faultCount = count;
    });
}

} // namespace brenvik::rpc
