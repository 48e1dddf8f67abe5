#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace brenvik::wire {

// The opening exchange of every connection, before any message: the client sends its greeting, the
// server answers with its own, and only then do messages flow. Each greeting starts with the magic
// "BRENVIK", a role byte ('C' from the client, 'S' from the server, so that a peer echoing our bytes
// back is no server) and the protocol version (u16). The client's carries a key of its own, the same
// on every connection of one client, by which the server knows the client again after a reconnect.
// The server's carries a refusal text, empty when it takes the connection.
constexpr qsizetype kClientKeySize = 16;
constexpr qsizetype kClientGreetingSize = 7 + 1 + 2 + kClientKeySize;
// The server's greeting up to and including its refusal text's count.
constexpr qsizetype kServerGreetingHead = 7 + 1 + 2 + 4;
constexpr qsizetype kMaxRefusalLength = 1024; // code units

QByteArray encodeClientGreeting(QByteArrayView clientKey);
QByteArray encodeServerGreeting(const QString& refusal = {});

// Reading a greeting from the first bytes of the stream: nothing while too few bytes are in, the
// greeting and the number of bytes it took once complete. A peer that is not our own, or speaks
// another version, raises ProtocolError with a text meant for the user, as soon as the bytes show it.
struct ClientGreeting {
    QByteArray clientKey;
};
struct ServerGreeting {
    QString refusal; // empty: the server takes the connection
    qsizetype size = 0;
};
std::optional<ClientGreeting> readClientGreeting(QByteArrayView bytes);
std::optional<ServerGreeting> readServerGreeting(QByteArrayView bytes);

} // namespace brenvik::wire
