/*
 * Implements SqlConnection through a private Impl that holds the settings, the live transport and
 * the waiting flag, and is itself the DbxConnection handed out while open. Open checks the state
 * and port, then has ClientTransport connect with a copy of the settings and a handler that routes
 * a lost connection into Impl::close, the same path Close takes. The transport's waiting callback
 * keeps the flag current and emits callWaitingChanged, and Open refuses to start while that flag
 * is set.
 */
#include "platform/dbx/SqlConnection.h"

#include "platform/dbx/ClientTransport.h"
#include "platform/dbx/TcpDbxCommand.h"
#include "platform/wire/Greeting.h"

#include <QRandomGenerator>

namespace brenvik::dbx {

namespace {
// Used until the setters change them: a fresh connection targets localhost on port 2038.
ClientTransport::Settings defaultSettings() {
    ClientTransport::Settings settings;
    settings.host = QStringLiteral("localhost");
    settings.port = 2038;
    return settings;
}
} // namespace

struct SqlConnection::Impl : DbxConnection {
    ClientTransport::Settings settings = defaultSettings();
    std::shared_ptr<ClientTransport> transport;
    std::function<void()> afterDisconnect;
    bool waiting = false;

    Impl() {
        // One key for every connection this object opens: the server knows the client again by it
        // (and by its address) after a reconnect, without a new login.
        settings.clientKey.resize(wire::kClientKeySize);
        // Fills the key 32 bits at a time, so kClientKeySize / 4 words cover its bytes.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(settings.clientKey.data()),
                                              wire::kClientKeySize / 4);
    }

    std::unique_ptr<DbxCommand> CreateCommand() override {
        if (!transport)
            throw Exception(QStringLiteral("Not connected to the server"));
        // The command is given the transport it is created on; later reopening does not rebind it.
        return std::make_unique<TcpDbxCommand>(transport);
    }

    // Close and lost connections end here: the callback runs once per opened connection.
    void close() {
        if (!transport)
            return;
        // Moving the transport out first makes Connected false and makes any nested close, from
        // shutdown or from the callback, return at once, so afterDisconnect fires only once per
        // opened connection.
        const auto closing = std::move(transport);
        closing->shutdown();
        if (afterDisconnect)
            afterDisconnect();
    }
};

SqlConnection::SqlConnection(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
    // These callbacks go into the settings before Open copies them, so each later connection
    // reports through this object.
    d->settings.onWaiting = [this](bool waiting) {
        d->waiting = waiting;
        emit callWaitingChanged(waiting);
    };
    d->settings.onNotLoggedIn = [this](const QString& message) { emit notLoggedIn(message); };
}

SqlConnection::~SqlConnection() {
    // Quietly: the owner is going away, so there is nobody left to tell.
    if (d->transport)
        d->transport->shutdown();
}

void SqlConnection::setHostName(const QString& host) {
    d->settings.host = host;
}
QString SqlConnection::hostName() const {
    return d->settings.host;
}
void SqlConnection::setPort(int port) {
    d->settings.port = port;
}
int SqlConnection::port() const {
    return d->settings.port;
}
void SqlConnection::setConnectTimeout(int ms) {
    d->settings.connectTimeoutMs = ms;
}
int SqlConnection::connectTimeout() const {
    return d->settings.connectTimeoutMs;
}
void SqlConnection::setCommunicationTimeout(int ms) {
    d->settings.communicationTimeoutMs = ms;
}
int SqlConnection::communicationTimeout() const {
    return d->settings.communicationTimeoutMs;
}
void SqlConnection::setGreetingTimeout(int ms) {
    d->settings.greetingTimeoutMs = ms;
}

void SqlConnection::Open() {
    // Opening an open connection does nothing.
    if (d->transport)
        return;
    if (d->waiting)
        throw InvalidOperation(QStringLiteral("The connection to the server is still being made"));
    if (d->settings.port <= 0 || d->settings.port > 65535)
        throw Exception(QStringLiteral("Invalid server port %1").arg(d->settings.port));
    // The loss handler captures Impl, so a dropped transport ends in the same close as Close does.
    Impl* impl = d.get();
    d->transport = ClientTransport::connect(d->settings, [impl] { impl->close(); });
}

void SqlConnection::Close() {
    d->close();
}

bool SqlConnection::Connected() const {
    return d->transport != nullptr;
}

void SqlConnection::setAfterDisconnect(std::function<void()> callback) {
    d->afterDisconnect = std::move(callback);
}

void SqlConnection::setAbandonWhen(std::function<bool()> predicate) {
    d->settings.abandonWhen = std::move(predicate);
}

bool SqlConnection::CallWaiting() const {
    return d->waiting;
}

DbxConnection* SqlConnection::DBXConnection() {
    // Impl is the command factory itself, offered only while a transport exists.
    return d->transport ? d.get() : nullptr;
}

} // namespace brenvik::dbx
