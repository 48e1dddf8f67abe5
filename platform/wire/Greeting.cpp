/*
 * Builds and parses the opening greetings of the protocol. Each greeting has a head made of magic
 * text, a role byte and a little-endian 16-bit version. The client follows it with a zero-padded
 * key, and the server with a refusal text. The readers take whatever bytes have arrived and return
 * nothing until the whole greeting is in. They raise ProtocolError as soon as the bytes seen so
 * far cannot form a matching greeting, so a caller can call again each time more data arrives.
 */
#include "platform/wire/Greeting.h"

#include "platform/wire/ProtocolError.h"
#include "platform/wire/WireLimits.h"

#include <QtEndian>

namespace brenvik::wire {

namespace {

constexpr char kMagic[] = "BRENVIK";
// The magic's terminating zero is not sent.
constexpr qsizetype kMagicSize = sizeof(kMagic) - 1;
constexpr char kClientRole = 'C';
constexpr char kServerRole = 'S';

QByteArray head(char role) {
    QByteArray out(kMagic, kMagicSize);
    out.append(role);
    char version[2];
    qToLittleEndian<quint16>(kProtocolVersion, version);
    out.append(version, 2);
    return out;
}

// What the peer sent instead, for the message: its first line when it is text (a web server's
// status line), else its first bytes in hex.
QString shown(QByteArrayView bytes) {
    // Only the first 60 bytes are examined. A line of printable ASCII up to the first CR or LF is
    // quoted, so "HTTP/1.1 400 Bad Request\r\n" shows as that status line; otherwise up to 16
    // bytes appear as spaced hex.
    const QByteArrayView start = bytes.first(std::min<qsizetype>(bytes.size(), 60));
    QByteArray line;
    bool text = !start.isEmpty();
    for (const char c : start) {
        if (c == '\r' || c == '\n')
            break;
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
            text = false;
            break;
        }
        line.append(c);
    }
    if (text && !line.isEmpty())
        return QStringLiteral("\"%1\"").arg(QString::fromLatin1(line));
    return QStringLiteral("the bytes %1")
        .arg(
            QString::fromLatin1(start.first(std::min<qsizetype>(start.size(), 16)).toByteArray().toHex(' ')));
}

// Checks the magic, role and version as far as the bytes go; true once all of them are in.
bool checkHead(QByteArrayView bytes, char role, const QString& notOurs, const QString& otherVersion) {
    const QByteArray expected = head(role);
    // Magic and role are compared over the bytes present, so a wrong first byte fails at once. An
    // empty input passes and returns false.
    const qsizetype n = std::min<qsizetype>(bytes.size(), kMagicSize + 1);
    if (bytes.first(n) != QByteArrayView(expected).first(n))
        throw ProtocolError(notOurs.arg(shown(bytes)));
    if (bytes.size() < expected.size())
        return false;
    // The version sits right after the role byte and is checked only once both of its bytes are
    // in.
    const quint16 version = qFromLittleEndian<quint16>(bytes.data() + kMagicSize + 1);
    if (version != kProtocolVersion)
        throw ProtocolError(otherVersion.arg(version).arg(kProtocolVersion));
    return true;
}

} // namespace

QByteArray encodeClientGreeting(QByteArrayView clientKey) {
    QByteArray key = clientKey.toByteArray().left(kClientKeySize);
    // Keys shorter than kClientKeySize are padded with zero bytes, and longer ones are cut.
    key.append(QByteArray(kClientKeySize - key.size(), '\0'));
    return head(kClientRole) + key;
}

QByteArray encodeServerGreeting(const QString& refusal) {
    const QString text = refusal.left(kMaxRefusalLength);
    QByteArray out = head(kServerRole);
    char count[4];
    // The count is in UTF-16 units, and each unit follows it as two little-endian bytes.
    qToLittleEndian<quint32>(static_cast<quint32>(text.size()), count);
    out.append(count, 4);
    for (const QChar c : text) {
        char unit[2];
        qToLittleEndian<quint16>(c.unicode(), unit);
        out.append(unit, 2);
    }
    return out;
}

std::optional<ClientGreeting> readClientGreeting(QByteArrayView bytes) {
    if (!checkHead(bytes, kClientRole,
                   QStringLiteral("the client did not open with the Brenvik greeting (it sent %1)"),
                   QStringLiteral("the client speaks version %1 of the Brenvik protocol, this server "
                                  "version %2")) ||
        bytes.size() < kClientGreetingSize)
        return std::nullopt;
    return ClientGreeting{bytes.sliced(kClientGreetingSize - kClientKeySize, kClientKeySize).toByteArray()};
}

std::optional<ServerGreeting> readServerGreeting(QByteArrayView bytes) {
    if (!checkHead(bytes, kServerRole,
                   QStringLiteral("the program there is not a Brenvik application server (it answered %1)"),
                   QStringLiteral("the server speaks version %1 of the Brenvik protocol, this program "
                                  "version %2")) ||
        bytes.size() < kServerGreetingHead)
        return std::nullopt;
    const quint32 length = qFromLittleEndian<quint32>(bytes.data() + kServerGreetingHead - 4);
    // The announced length is bounded before the size is computed, so a large count cannot make
    // the reader wait for more than the limit allows.
    if (length > kMaxRefusalLength)
        throw ProtocolError(
            QStringLiteral("the server's greeting carries a refusal of %1 characters").arg(length));
    const qsizetype size = kServerGreetingHead + 2 * static_cast<qsizetype>(length);
    if (bytes.size() < size)
        return std::nullopt;
    ServerGreeting greeting;
    // size marks where the bytes that follow the greeting begin.
    greeting.size = size;
    for (qsizetype at = kServerGreetingHead; at < size; at += 2)
        greeting.refusal.append(QChar(qFromLittleEndian<quint16>(bytes.data() + at)));
    return greeting;
}

} // namespace brenvik::wire
