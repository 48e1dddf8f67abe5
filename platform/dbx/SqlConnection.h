#pragma once

#include "platform/dbx/DbxCommand.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace brenvik::dbx {

class ClientTransport;

// The connection to the application server: host, port and time-outs, opened and closed
// explicitly. While open it offers a DbxConnection on which server-method commands are created.
// Open raises brenvik::Exception with a clear message when the server cannot be reached.
// Losing the connection (peer gone, protocol error, time-out) closes it and fires the
// after-disconnect callback, exactly as Close does for an open connection.
// Opening and calls wait for the server in a local event loop (ClientTransport): windows paint and
// timers run meanwhile, and whatever runs then must not start a second call (CallWaiting tells).
class SqlConnection : public QObject {
    Q_OBJECT
public:
    explicit SqlConnection(QObject* parent = nullptr);
    ~SqlConnection() override;

    void setHostName(const QString& host);
    QString hostName() const;
    void setPort(int port);
    int port() const;
    void setConnectTimeout(int ms);
    int connectTimeout() const;
    void setCommunicationTimeout(int ms);
    int communicationTimeout() const;
    // How long a server has to answer the opening greeting (default 5 s, or the connect time-out
    // when that is shorter).
    void setGreetingTimeout(int ms);

    void Open();
    void Close();
    bool Connected() const;

    // Called after the connection was closed or lost (never when it was not open).
    void setAfterDisconnect(std::function<void()> callback);

    // Asked before each opening and call and while one waits: once true, the program is ending and
    // they give up at once with CallAbandoned (a waiting call within a moment, closing the
    // connection). For the connections opened after it is set.
    void setAbandonWhen(std::function<bool()> predicate);
    // An opening or a call waits for the server.
    bool CallWaiting() const;

    // The open connection's command factory; nullptr while closed.
    DbxConnection* DBXConnection();

signals:
    void callWaitingChanged(bool waiting);
    // A call was refused because the server does not know the client's login; the call then raises
    // wire::NotLoggedIn.
    void notLoggedIn(const QString& message);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace brenvik::dbx
