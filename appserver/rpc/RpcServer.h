#pragma once

#include "appserver/rpc/MethodSignature.h"
#include "appserver/rpc/RefusalLog.h"
#include "appserver/rpc/ServerLimits.h"
#include "platform/wire/Messages.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <map>
#include <set>

namespace brenvik::rpc {

class RpcConnection;

// How the next replies are spoiled on purpose, for fault tests.
enum class ReplyFault {
    Malformed, // a whole message that is not a valid reply
    Truncated, // the reply cut short, then the connection closed
    Oversize,  // a length prefix above the largest message accepted
};

// The server side of the wire protocol: accepts many clients at once on one event loop and runs
// the registered methods. Methods are registered or declared before clients call them, from the
// server's thread. The fault switches may be called from any thread; they take effect before
// they return.
class RpcServer : public QObject {
    Q_OBJECT
public:
    explicit RpcServer(QObject* parent = nullptr);
    ~RpcServer() override;

    // fullName as clients prepare it, e.g. "TrdmKavrel.CheckConnection".
    void registerMethod(const QString& fullName, MethodSignature signature, MethodHandler handler);
    // Prepares fine; executing it answers "<fullName> is not supported by this server".
    void declareMethod(const QString& fullName, MethodSignature signature);

    // Before listening.
    void setLimits(const ServerLimits& limits);
    const ServerLimits& limits() const { return m_limits; }
    // Runs when a client's greeting is in, before its first request (it may mark the connection
    // logged in, for a client the methods already know).
    void setGreetingHandler(std::function<void(CallContext&)> handler);

    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 serverPort() const { return m_port; }
    QString errorString() const { return m_tcp.errorString(); }
    // Connections being served (not those being refused).
    int connectionCount() const;
    // Logs what clients can make happen at any rate, summed up (see RefusalLog).
    void note(const char* kind, const QString& detail) { m_refusals.note(kind, detail); }

    // Fault switches.
    void dropAllConnections();
    // Closes the listening socket (connection attempts are refused) and reopens it after ms.
    void refuseConnectionsFor(int ms);
    // Holds every reply back for ms (0: none) without holding up other clients.
    void setReplyDelay(int ms);
    // Spoils the next count replies in the given way.
    void spoilNextReplies(ReplyFault fault, int count);

signals:
    void connectionClosed(quint64 connectionId);

private:
    struct Method {
        MethodSignature signature;
        MethodHandler handler; // empty: declared only
    };

    void addMethod(const QString& fullName, Method method);
    void onNewConnection();
    void acceptNewConnections();
    void resumeWhenDescriptorsFree();
    // Closes the oldest connection without a login; false when there is none.
    bool evictOneWithoutLogin();
    // Serves the greeted connection unless its client has all the connections it may have: the refusal.
    QString admit(RpcConnection& connection);
    // Keeps the connection among those without a login, or takes it out once it has logged in.
    void trackLogin(RpcConnection& connection);
    void dispatch(RpcConnection& connection, const QByteArray& payload);
    wire::Reply answer(CallContext& context, const wire::Request& request);
    wire::Reply execute(CallContext& context, const wire::ExecuteRequest& request);
    const Method* find(const QString& name) const;
    void deliver(RpcConnection& connection, QByteArray frame);
    template <typename F> void inServerThread(F&& f);

    QTcpServer m_tcp;
    QHostAddress m_address;
    quint16 m_port = 0;
    QTimer m_reopen;
    QTimer m_descriptorCheck; // while accepting waits for free descriptors
    ServerLimits m_limits;
    ReceiveBudget m_budget{m_limits.maxReceivingBytes, 0};
    SendBudget m_sendBudget{m_limits.maxUnsentBytes, m_limits.maxUnsentTotalBytes, 0, {}};
    std::function<void(CallContext&)> m_greeted;
    QHash<QString, Method> m_methods;
    std::map<quint64, RpcConnection*> m_connections;
    std::set<quint64> m_withoutLogin;           // served connections not logged in, the oldest first
    QHash<QByteArray, int> m_clientConnections; // served connections of each client that greeted
    RefusalLog m_refusals;
    quint64 m_nextId = 1;
    int m_replyDelay = 0;
    ReplyFault m_fault = ReplyFault::Malformed;
    int m_faultCount = 0;
};

} // namespace brenvik::rpc
