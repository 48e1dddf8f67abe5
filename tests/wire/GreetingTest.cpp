// The opening exchange: both sides refuse a peer that is not ours, clearly, before any call.
#include "platform/wire/Greeting.h"
#include "appserver/rpc/RpcServerThread.h"
#include "platform/dbx/SqlConnection.h"
#include "platform/wire/ProtocolError.h"
#include "support/ForeignPeer.h"

#include <QTcpSocket>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace brenvik;
using namespace brenvik::rpc;
using dbx::SqlConnection;
using test::ForeignPeer;

namespace {

// Upper bound in ms for connecting and for waiting until the server closes a raw socket.
constexpr int kWaitMs = 10000;

// Writes the 16-bit little-endian field at byte offset 8, which these tests treat as the protocol
// version, to forge a greeting of another version. The greeting is taken by value, so the caller's
// bytes stay as they were.
QByteArray withVersion(QByteArray greeting, quint16 version) {
    qToLittleEndian<quint16>(version, greeting.data() + 8);
    return greeting;
}

// The server's refusal to a raw client that opened with these bytes; empty when it took them.
QString refusalFor(quint16 port, const QByteArray& opening) {
    // Sends the opening bytes over a bare socket, then collects everything the server writes until
    // it closes. The refusal is read from the server greeting found in those bytes.
    QTcpSocket raw;
    raw.connectToHost("127.0.0.1", port);
    if (!raw.waitForConnected(kWaitMs))
        return "no connection";
    raw.write(opening);
    QByteArray in;
    // Reading inside the wait loop drains data as it arrives. The final readAll picks up bytes
    // that came in together with the close.
    if (!QTest::qWaitFor(
            [&] {
                in += raw.readAll();
                return raw.state() == QAbstractSocket::UnconnectedState;
            },
            kWaitMs))
        return "not closed";
    in += raw.readAll();
    const auto greeting = wire::readServerGreeting(in);
    // A missing or incomplete greeting is reported with the received bytes in hex, so a failing
    // expectation shows what came back.
    return greeting ? greeting->refusal : QString("no greeting: " + in.toHex());
}

// Turns Open's exception into its message so tests can compare texts; an empty string means the
// connection opened.
QString openError(SqlConnection& connection) {
    try {
        connection.Open();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

// Registers a method with one Boolean result that always returns true. A successful call proves
// the connection still carries calls.
void registerCheck(RpcServer& server) {
    server.registerMethod("TrdmKavrel.CheckConnection", {{{"", dbx::ParamDirection::Result, "Boolean"}}},
                          [](CallContext&, std::vector<Variant>& v) { v[0] = Variant(true); });
}

// Prepares and runs that method over the given connection and returns its single result, parameter
// 0.
bool check(SqlConnection& connection) {
    auto command = connection.DBXConnection()->CreateCommand();
    command->setCommandType(dbx::kServerMethodCommandType);
    command->setText("TrdmKavrel.CheckConnection");
    command->Prepare();
    command->ExecuteUpdate();
    return command->parameter(0).GetBoolean();
}

} // namespace

// Readers work on byte prefixes. Too few bytes give nullopt, meaning wait for more, and a complete
// greeting is parsed even with bytes after it. Bytes that cannot begin a valid greeting throw
// ProtocolError as soon as they show it.
TEST(Greeting, ReadingTellsOurPeerFromOthersAsSoonAsTheBytesShowIt) {
    const QByteArray key(wire::kClientKeySize, 'k');
    const QByteArray client = wire::encodeClientGreeting(key);
    const QByteArray server = wire::encodeServerGreeting();
    const QByteArray refusing = wire::encodeServerGreeting("no room");

    EXPECT_EQ(wire::readClientGreeting(client)->clientKey, key);
    // One byte short of a client greeting counts as incomplete, not as wrong.
    EXPECT_FALSE(wire::readClientGreeting(client.left(client.size() - 1)).has_value());
    // size is the number of bytes the greeting used, which lets a caller skip past it to what
    // follows.
    EXPECT_EQ(wire::readServerGreeting(server)->size, server.size());
    EXPECT_EQ(wire::readServerGreeting(refusing + "more")->refusal, "no room");
    EXPECT_FALSE(wire::readServerGreeting(refusing.left(refusing.size() - 1)).has_value());

    // Each row holds the bytes, which reader to feed them to, and a fragment the ProtocolError
    // message must contain. Three bytes ("BRX") are already enough to be refused, so the readers
    // do not wait for a full greeting before judging.
    const struct {
        QByteArray bytes;
        bool fromServer;
        const char* reason;
    } wrong[] = {
        {"HTTP/1.1 400 Bad Request\r\n", true,
         "not a Brenvik application server (it answered \"HTTP/1.1 400 Bad "
         "Request\")"},
        {"BRX", true, "not a Brenvik application server"},
        {client, true, "not a Brenvik application server"}, // our own greeting echoed back
        {withVersion(server, 2), true,
         "the server speaks version 2 of the Brenvik protocol, this program version 1"},
        {"GET / HTTP/1.1\r\n", false, "did not open with the Brenvik greeting (it sent \"GET / HTTP/1.1\")"},
        {QByteArray::fromHex("0500000001"), false,
         "did not open with the Brenvik greeting"}, // a bare message
        {server, false, "did not open with the Brenvik greeting"},
        {withVersion(client, 7), false,
         "the client speaks version 7 of the Brenvik protocol, this server version 1"},
    };
    // A reader that returns normally, even with nullopt, counts as accepting the bytes and fails
    // the test.
    for (const auto& w : wrong) {
        try {
            if (w.fromServer)
                wire::readServerGreeting(w.bytes);
            else
                wire::readClientGreeting(w.bytes);
            ADD_FAILURE() << "accepted " << w.bytes.toHex().toStdString();
        } catch (const wire::ProtocolError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(w.reason))) << e.Message().toStdString();
        }
    }
}

// Each ForeignPeer kind listens locally and answers unlike a Brenvik server. Open must fail with
// the host:port prefix and the matching reason. Because no connection was ever made, the
// disconnect callback must not fire.
TEST(Greeting, TheClientRefusesAPeerThatIsNoServerOfOurs) {
    const struct {
        ForeignPeer::Kind kind;
        const char* reason;
    } peers[] = {
        {ForeignPeer::Kind::Silent, "did not answer the Brenvik greeting within 300 ms"},
        {ForeignPeer::Kind::WebServer,
         "not a Brenvik application server (it answered \"HTTP/1.1 400 Bad Request\")"},
        {ForeignPeer::Kind::Echo, "not a Brenvik application server"},
    };
    for (const auto& p : peers) {
        ForeignPeer peer(p.kind);
        SqlConnection connection;
        int disconnects = 0;
        connection.setAfterDisconnect([&] { ++disconnects; });
        connection.setHostName("127.0.0.1");
        connection.setPort(peer.port());
        // The connect timeout is very large, so only the 300 ms greeting timeout can end the
        // Silent case; that 300 ms also appears in the expected text.
        connection.setConnectTimeout(12000000);
        connection.setGreetingTimeout(300);
        const QString error = openError(connection);
        EXPECT_TRUE(error.startsWith(
            QStringLiteral("Cannot connect to the server at 127.0.0.1:%1: ").arg(peer.port())))
            << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(p.reason))) << error.toStdString();
        EXPECT_FALSE(connection.Connected());
        EXPECT_EQ(disconnects, 0);
    }
}

// A proper client connects before the raw attempts. Its check at the end shows that refusing bad
// clients leaves other connections served.
TEST(Greeting, TheServerRefusesAClientWithoutOurGreetingAndServesTheOthers) {
    RpcServerThread server(registerCheck);
    const quint16 port = server.start();
    SqlConnection connection;
    connection.setHostName("127.0.0.1");
    connection.setPort(port);
    connection.Open();

    // A well-formed client greeting filled with 'k' as its key, used as the base for the version-2
    // forgery.
    const QByteArray client = wire::encodeClientGreeting(QByteArray(wire::kClientKeySize, 'k'));
    EXPECT_TRUE(
        refusalFor(port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n")
            .contains("the client did not open with the Brenvik greeting (it sent \"GET / HTTP/1.1\")"));
    EXPECT_TRUE(refusalFor(port, withVersion(client, 2))
                    .contains("the client speaks version 2 of the Brenvik protocol, this server version 1"));
    EXPECT_TRUE(check(connection));
}

// The server is limited to two connections, so a third Open is refused inside the greeting, with
// the limit in the message. After one client closes, the server frees its slot asynchronously, so
// the third Open is retried until it succeeds.
TEST(Greeting, PastItsConnectionLimitTheServerRefusesInTheGreeting) {
    RpcServerThread server([](RpcServer& s) {
        registerCheck(s);
        ServerLimits limits;
        limits.maxConnections = 2;
        s.setLimits(limits);
        // Each counts as logged in, so none is closed to make room for the next.
        s.setGreetingHandler([](CallContext& context) { context.loggedIn = true; });
    });
    const quint16 port = server.start();
    SqlConnection connections[3];
    for (SqlConnection& c : connections) {
        c.setHostName("127.0.0.1");
        c.setPort(port);
    }
    connections[0].Open();
    connections[1].Open();
    EXPECT_EQ(
        openError(connections[2]),
        QStringLiteral("Cannot connect to the server at 127.0.0.1:%1: the server refused the connection: the "
                       "server serves as many connections as it takes (2); try again later")
            .arg(port));
    EXPECT_TRUE(check(connections[0]));
    connections[1].Close();
    // The client's Close reaches the server only when the server handles the socket close, so Open
    // is polled rather than tried once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return openError(connections[2]).isEmpty(); }, kWaitMs));
    EXPECT_TRUE(check(connections[2]));
}
