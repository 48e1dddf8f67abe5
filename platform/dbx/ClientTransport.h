#pragma once

#include "platform/core/Exception.h"
#include "platform/wire/FrameReader.h"
#include "platform/wire/Messages.h"
#include "platform/wire/WireLimits.h"

#include <QString>
#include <functional>
#include <memory>

class QDeadlineTimer;
class QTcpSocket;

namespace brenvik::dbx {

// One TCP connection to the server and its request/answer exchange. A call (and the opening) waits
// for the answer in a local event loop, so that windows paint and timers, signals and user input are
// served meanwhile; a second call started from there raises InvalidOperation instead of going out.
// Once the owner's abandonWhen holds, a waiting call gives up within a moment, and so does every later
// call and opening, raising CallAbandoned; so does a wait whose event loop the application ends.
// Any failure of the connection itself (peer gone, time-out, a message that breaks the protocol)
// closes it, reports the loss through onLost exactly once, and then raises; the onLost callback
// may destroy whatever started the call, so callers touch nothing of theirs after a raise.
// Held by shared_ptr: commands keep a weak reference and fail cleanly once it is gone.
class ClientTransport : public std::enable_shared_from_this<ClientTransport> {
public:
    struct Settings {
        QString host;
        int port = 0;
        int connectTimeoutMs = 0;       // 0: no limit
        int communicationTimeoutMs = 0; // 0: no limit
        // Sent in the greeting of every connection of one client (wire/Greeting.h).
        QByteArray clientKey;
        // How long the server has to answer the greeting: a program that is no server of ours
        // may never answer, whatever the connect time-out.
        int greetingTimeoutMs = 5000;
        // Asked before each call and while one waits: true gives it up (the program is ending).
        std::function<bool()> abandonWhen;
        // Told when a wait for the server begins (true) and when it ends (false).
        std::function<void(bool)> onWaiting;
        // Told of a call refused because the server does not know the client's login, with the
        // server's text, before the call raises wire::NotLoggedIn.
        std::function<void(const QString&)> onNotLoggedIn;
    };

    // Connects; raises brenvik::Exception when the server cannot be reached.
    static std::shared_ptr<ClientTransport> connect(const Settings& settings, std::function<void()> onLost);
    ~ClientTransport();
    ClientTransport(const ClientTransport&) = delete;
    ClientTransport& operator=(const ClientTransport&) = delete;

    bool alive() const { return m_alive; }
    // A server error reply raises brenvik::Exception with the server's text (wire::NotLoggedIn for a
    // not-logged-in reply); the connection stays.
    // keepParams: see wire::decodeReply.
    wire::PrepareReply prepare(const QString& method, qsizetype keepParams);
    // expectedValues: how many values the answer must carry (the var, out and result entries).
    wire::ExecuteReply execute(wire::ExecuteRequest request, size_t expectedValues);
    // Closes without reporting a loss (ever after).
    void shutdown();

private:
    explicit ClientTransport(const Settings& settings);
    void open();
    void greet();
    // Gives up the opening: closes the socket and raises Failure with "Cannot connect to the server
    // at ...: reason".
    template <class Failure = Exception> [[noreturn]] void refuse(const QString& reason);
    wire::Reply exchange(const wire::Request& request, qsizetype keepParams = wire::kMaxValuesPerMessage);
    QByteArray awaitPayload(const QDeadlineTimer& deadline);
    // Runs the event loop until the socket has news, the deadline passes or a moment went by;
    // raises CallAbandoned (closing the connection) when the program is ending.
    void waitForSocket(const QDeadlineTimer& deadline);
    // Fails when the connection is gone, or the deadline passed ("The server did not <what> ...").
    void failWhenGoneOrLate(const QDeadlineTimer& deadline, const char* what);
    bool abandonRequested() const;
    [[noreturn]] void abandon();
    [[noreturn]] void fail(const QString& message);
    [[noreturn]] void unexpectedReply();
    void onIdleEvent();
    // Closes and tells the owner, once.
    void reportLoss();

    Settings m_settings;
    std::unique_ptr<QTcpSocket> m_socket;
    wire::FrameReader m_frames;
    std::function<void()> m_onLost;
    bool m_alive = false;
    bool m_inCall = false;
};

} // namespace brenvik::dbx
