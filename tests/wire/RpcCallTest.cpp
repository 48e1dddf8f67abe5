/*
 * Runs a real RPC server on a background thread and drives it through SqlConnection and its DBX
 * commands over loopback TCP. A fixture registers a fixed set of server methods, opens one
 * connection per test and counts disconnect callbacks. Tests prepare commands by method name, set
 * parameters and call ExecuteUpdate. They cover parameter lists, value types crossing the wire,
 * server errors that leave the connection open, limits checked before sending and declaration
 * mismatches. They also cover spoiled replies, dropped peers, timeouts and refused connections,
 * each of which must close the connection with exactly one callback.
 */
#include "VariantSamples.h"
#include "appserver/rpc/RpcServerThread.h"
#include "platform/dbx/SqlConnection.h"
#include "platform/dbx/TcpDbxCommand.h"
#include "platform/wire/Greeting.h"
#include "platform/wire/MessageCodec.h"
#include "platform/wire/NotLoggedIn.h"
#include "platform/wire/WireLimits.h"

#include <QTcpSocket>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

using namespace brenvik;
using namespace brenvik::dbx;
using namespace brenvik::rpc;

namespace {

// Upper bound in ms for polling waits; each wait ends as soon as its condition holds.
constexpr int kWaitMs = 10000;

// Builds a ParamInfo entry of name, direction and type name from literals for the registration
// lists below.
ParamInfo param(const char* name, ParamDirection direction, const char* type) {
    return {QString::fromUtf8(name), direction, QString::fromUtf8(type)};
}

// A result entry has an empty name and is listed last, after the parameters.
ParamInfo result(const char* type) {
    return param("", ParamDirection::Result, type);
}

// The methods every test here calls.
void registerTestMethods(RpcServer& server, std::atomic<int>& lastEchoType) {
    // This server has no logins: every client counts as logged in, so its messages may be large.
    server.setGreetingHandler([](CallContext& context) { context.loggedIn = true; });
    // Always returns true, so tests can confirm a connection still carries calls after a failure.
    server.registerMethod("TrdmKavrel.CheckConnection", {{result("Boolean")}},
                          [](CallContext&, std::vector<Variant>& v) { v[0] = Variant(true); });
    // in int32, var variant, out text, result int32.
    server.registerMethod(
        "TrdmKavrel.Mixed",
        {{param("a", ParamDirection::In, "int32"), param("b", ParamDirection::InOut, "variant"),
          param("c", ParamDirection::Out, "text"), result("int32")}},
        [](CallContext& context, std::vector<Variant>& v) {
            // Out and result slots must reach the handler unassigned, even when the client command
            // still holds values from an earlier call. Throwing here turns such a leak into a
            // failed call.
            if (!v[2].isUnassigned() || !v[3].isUnassigned())
                throw Exception("out entries arrived filled");
            // The var parameter comes back as a two-element array with low bound 1, holding its
            // old value and then a. For example, a=21 and b=null give [null, 21] at indices 1 and
            // 2.
            v[1] = Variant::arrayOf(1, {v[1], v[0]});
            v[2] = Variant(QStringLiteral("изход %1").arg(v[0].toInt()));
            // Returns twice a, plus 1 when the connection id is positive: a=21 gives 43 and a=-4
            // gives -7. The test's a*2+1 therefore needs connectionId above zero.
            v[3] = Variant(int32_t(v[0].toInt() * 2 + int(context.connectionId > 0)));
        });
    server.registerMethod("TrdmKavrel.Echo", {{param("v", ParamDirection::In, "variant"), result("variant")}},
                          [&lastEchoType](CallContext&, std::vector<Variant>& v) {
                              // Stored in an atomic because the handler runs on the server thread
                              // while the test reads the value on its own thread.
                              lastEchoType = static_cast<int>(v[0].type());
                              v[1] = v[0];
                          });
    server.registerMethod("TrdmKavrel.Fail", {{result("int32")}},
                          [](CallContext&, std::vector<Variant>&) { throw Exception("Грешка на сървъра"); });
    server.registerMethod(
        "TrdmKavrel.NeedsLogin", {{result("int32")}}, [](CallContext&, std::vector<Variant>&) {
            // NotLoggedIn is its own exception type. The client raises it as that type and also
            // emits notLoggedIn.
            throw wire::NotLoggedIn("NeedsLogin is refused: this client has not logged in to the server");
        });
    server.registerMethod("TrdmKavrel.FailStd", {{}}, [](CallContext&, std::vector<Variant>&) {
        // A standard exception rather than the library's Exception; its what() text must still
        // reach the client as the error message.
        throw std::runtime_error("std failure");
    });
    // An answer the wire cannot carry (arrays nested too deep).
    server.registerMethod(
        "TrdmKavrel.TooDeep", {{result("variant")}},
        [](CallContext&, std::vector<Variant>& v) { v[0] = test::nested(wire::kMaxNesting + 1); });
    // Has a parameter list but no handler, so Prepare succeeds and only the call itself is refused
    // as not supported.
    server.declareMethod("TrdmKavrel.GetCompaniesList", {{param("List", ParamDirection::Out, "variant")}});
    // Drops every connection from inside a call, so the client loses its peer while waiting for
    // this reply.
    server.registerMethod("TrdmKavrel.Vanish", {{result("Boolean")}},
                          [&server](CallContext&, std::vector<Variant>&) { server.dropAllConnections(); });
}

// Each test gets a fresh server thread and an open connection; disconnects counts afterDisconnect
// callbacks.
class RpcCall : public testing::Test {
protected:
    // Both timeouts are set very large, so only tests that lower them run into one. The callback
    // counter is wired up before Open, so every later disconnect is counted.
    void SetUp() override {
        port = serverThread.start();
        connection.setHostName("127.0.0.1");
        connection.setPort(port);
        connection.setConnectTimeout(12000000);
        connection.setCommunicationTimeout(12000000);
        connection.setAfterDisconnect([this] { ++disconnects; });
        connection.Open();
    }

    // Prepare fetches the method's parameter list from the server; the command then has one
    // parameter slot per entry.
    std::unique_ptr<DbxCommand> prepared(const char* method) {
        auto command = connection.DBXConnection()->CreateCommand();
        command->setCommandType(kServerMethodCommandType);
        command->setText(QString::fromUtf8(method));
        command->Prepare();
        return command;
    }

    // CheckConnection has only a result, which is parameter 0.
    bool checkConnection() {
        auto command = prepared("TrdmKavrel.CheckConnection");
        command->ExecuteUpdate();
        return command->parameter(0).GetBoolean();
    }

    // Declared before serverThread, so it exists when the registration lambda captures it. Members
    // are destroyed in reverse order, so connection goes before serverThread.
    std::atomic<int> lastEchoType{-1};
    RpcServerThread serverThread{[this](RpcServer& s) { registerTestMethods(s, lastEchoType); }};
    RpcServer& server() { return serverThread.server(); }
    quint16 port = 0;
    SqlConnection connection;
    int disconnects = 0;
};

} // namespace

// Parameter indices follow the registration order with the result last. With four entries, indices
// 4 and -1 are out of range and throw.
TEST_F(RpcCall, PrepareLearnsTheParameterListInOrderWithTheResultLast) {
    auto command = prepared("TrdmKavrel.Mixed");
    ASSERT_EQ(command->parameterCount(), 4);
    const ParamDirection expected[] = {ParamDirection::In, ParamDirection::InOut, ParamDirection::Out,
                                       ParamDirection::Result};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(command->parameterDirection(i), expected[i]);
    // parameterInfo exists only on the TCP command class. A dynamic_cast to a reference throws
    // std::bad_cast if the command is of another class.
    auto& tcp = dynamic_cast<TcpDbxCommand&>(*command);
    EXPECT_EQ(tcp.parameterInfo(1).name, "b");
    EXPECT_EQ(tcp.parameterInfo(2).type, "text");
    EXPECT_THROW(command->parameter(4), InvalidOperation);
    EXPECT_THROW(command->parameter(-1), InvalidOperation);
}

TEST_F(RpcCall, InVarOutAndResultValuesTravel) {
    auto command = prepared("TrdmKavrel.Mixed");
    // Two rounds on the same command. The second round shows that old out and result values are
    // not sent back in, since the handler would throw, and that they are overwritten.
    for (int32_t a : {21, -4}) {
        command->parameter(0).SetInt32(a);
        command->parameter(1).SetAsVariant(Variant::null());
        command->ExecuteUpdate();
        EXPECT_EQ(command->parameter(0).GetInt32(), a) << "an in value is not read back";
        EXPECT_TRUE(command->parameter(1).GetAsVariant() ==
                    Variant::arrayOf(1, {Variant::null(), Variant(a)}));
        EXPECT_EQ(command->parameter(2).GetWideString(), QStringLiteral("изход %1").arg(a));
        // a=21 gives 43 and a=-4 gives -7, the +1 coming from a positive connection id.
        EXPECT_EQ(command->parameter(3).GetInt32(), a * 2 + 1);
    }
    EXPECT_TRUE(checkConnection());
}

TEST_F(RpcCall, EveryVariantKindKeepsItsKindThroughACall) {
    auto command = prepared("TrdmKavrel.Echo");
    // Each sample makes a round trip through Echo; both the type the server saw and the returned
    // value must equal the sample.
    for (const auto& [name, value] : test::variantSamples()) {
        SCOPED_TRACE(name);
        command->parameter(0).SetAsVariant(value);
        command->ExecuteUpdate();
        EXPECT_EQ(lastEchoType.load(), static_cast<int>(value.type()));
        EXPECT_TRUE(command->parameter(1).GetAsVariant() == value);
    }
    // The typed setters decide the kind that reaches the server.
    command->parameter(0).SetInt8(5);
    command->ExecuteUpdate();
    EXPECT_EQ(lastEchoType.load(), static_cast<int>(Variant::Type::Int8));
    // The value 5 set as Int8 and then as Int16 arrives with exactly those types, not widened to a
    // common integer type.
    command->parameter(0).SetInt16(5);
    command->ExecuteUpdate();
    EXPECT_EQ(lastEchoType.load(), static_cast<int>(Variant::Type::Int16));
}

// Each failing method must raise an Exception carrying the server's text. Afterwards the same
// connection still answers a check and records no disconnect.
TEST_F(RpcCall, ServerErrorsRaiseWithTheirTextAndTheConnectionStays) {
    struct Case {
        const char* method;
        bool failsAtPrepare;
        QString message;
        // Raised as a refusal for want of a login, told apart from other errors.
        bool notLoggedIn = false;
    };
    const Case cases[] = {
        {"TrdmKavrel.Fail", false, QStringLiteral("Грешка на сървъра")},
        {"TrdmKavrel.NeedsLogin", false,
         QStringLiteral("NeedsLogin is refused: this client has not logged in to the server"), true},
        {"TrdmKavrel.FailStd", false, QStringLiteral("std failure")},
        {"TrdmKavrel.TooDeep", false,
         QStringLiteral("The answer to TrdmKavrel.TooDeep cannot be sent: Malformed message: arrays nested "
                        "deeper than %1")
             .arg(wire::kMaxNesting)},
        {"TrdmKavrel.GetCompaniesList", false,
         QStringLiteral("TrdmKavrel.GetCompaniesList is not supported by this server")},
        {"TrdmKavrel.NoSuchMethod", true,
         QStringLiteral("Unknown server method \"TrdmKavrel.NoSuchMethod\"")},
    };
    QStringList loginRefusals;
    // Collects notLoggedIn signals; only the NeedsLogin case may emit one.
    QObject::connect(&connection, &SqlConnection::notLoggedIn,
                     [&loginRefusals](const QString& message) { loginRefusals << message; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        auto command = connection.DBXConnection()->CreateCommand();
        // Unlike prepared(), no command type is set here, and Prepare must still find existing
        // server methods by name.
        command->setText(QString::fromUtf8(c.method));
        try {
            command->Prepare();
            // Only NoSuchMethod should fail at Prepare; for every other case, reaching this line
            // leads on to ExecuteUpdate.
            EXPECT_FALSE(c.failsAtPrepare);
            command->ExecuteUpdate();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
            // Checks the dynamic type of the caught exception, so NotLoggedIn has to derive from
            // Exception to be caught here.
            EXPECT_EQ(dynamic_cast<const wire::NotLoggedIn*>(&e) != nullptr, c.notLoggedIn);
        }
        EXPECT_TRUE(connection.Connected());
        EXPECT_TRUE(checkConnection());
    }
    EXPECT_EQ(loginRefusals, QStringList{QStringLiteral(
                                 "NeedsLogin is refused: this client has not logged in to the server")});
    EXPECT_EQ(disconnects, 0);
}

// A call the receiver would refuse is refused by the sender with its own error; the connection stays.
TEST_F(RpcCall, ACallBeyondTheProtocolsLimitsFailsAloneBeforeItIsSent) {
    // These values are refused on the client before sending, so lastEchoType stays -1 because the
    // server handler never runs.
    auto echo = prepared("TrdmKavrel.Echo");
    const struct Case {
        Variant value;
        QString message;
    } cases[] = {
        {Variant::arrayCreate(0, int(wire::kMaxValuesPerMessage)),
         QStringLiteral("The call of TrdmKavrel.Echo cannot be sent: more than %1 values in one message")
             .arg(wire::kMaxValuesPerMessage)},
        {test::nested(wire::kMaxNesting + 1),
         QStringLiteral("The call of TrdmKavrel.Echo cannot be sent: Malformed message: arrays nested "
                        "deeper than %1")
             .arg(wire::kMaxNesting)},
        {Variant(QByteArray(wire::kMaxMessageSize, 'x')),
         QStringLiteral("The call of TrdmKavrel.Echo cannot be sent: Message too large to send (more than %1 "
                        "bytes)")
             .arg(wire::kMaxMessageSize)},
    };
    for (const Case& c : cases) {
        echo->parameter(0).SetAsVariant(c.value);
        try {
            echo->ExecuteUpdate();
            ADD_FAILURE() << "sent";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(lastEchoType.load(), -1) << "nothing reached the server";
        EXPECT_TRUE(connection.Connected());
    }
    // The array, its elements and the Unassigned result fill the budget exactly.
    echo->parameter(0).SetAsVariant(Variant::arrayCreate(0, int(wire::kMaxValuesPerMessage) - 2));
    echo->ExecuteUpdate();
    EXPECT_EQ(echo->parameter(1).GetAsVariant().count(), int(wire::kMaxValuesPerMessage) - 2);
    EXPECT_EQ(disconnects, 0);
}

// The list a server reports is compared with the caller's declaration before the command keeps it;
// a difference fails that call and the connection stays.
TEST_F(RpcCall, PrepareRefusesAParameterListOtherThanDeclared) {
    using D = ParamDirection;
    // Each declaration differs from the server's list by its count, by one direction, or by
    // whether it has a result. Counts leave out the result: Mixed has three parameters plus a
    // result, so a declaration with four entries before its Result reads "3 parameters; 4
    // expected". Entry numbers are zero-based, so entry 1 is b, which the server declares as var.
    const struct Case {
        std::vector<D> declared;
        QString message;
    } cases[] = {
        {{D::In, D::InOut, D::Out, D::Out, D::Result},
         QStringLiteral("The server declares TrdmKavrel.Mixed with 3 parameters; 4 expected")},
        {{D::In, D::InOut, D::Result},
         QStringLiteral("The server declares TrdmKavrel.Mixed with 3 parameters; 2 expected")},
        {{D::In, D::Out, D::Out, D::Result},
         QStringLiteral("The server declares entry 1 of TrdmKavrel.Mixed as var; out expected")},
        {{D::In, D::InOut, D::Out},
         QStringLiteral("The server declares TrdmKavrel.Mixed with a result; none expected")},
    };
    for (const Case& c : cases) {
        auto command = connection.DBXConnection()->CreateCommand();
        command->setText(QStringLiteral("TrdmKavrel.Mixed"));
        command->setDeclaredParameters(c.declared);
        try {
            command->Prepare();
            ADD_FAILURE() << "prepared";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // A refused Prepare keeps nothing of the server's list: the command stays unprepared with
        // zero parameters.
        EXPECT_FALSE(command->prepared());
        EXPECT_EQ(command->parameterCount(), 0);
    }
    // The matching declaration of three parameters and a result prepares normally on the same
    // connection.
    auto command = connection.DBXConnection()->CreateCommand();
    command->setText(QStringLiteral("TrdmKavrel.Mixed"));
    command->setDeclaredParameters({D::In, D::InOut, D::Out, D::Result});
    command->Prepare();
    EXPECT_EQ(command->parameterCount(), 4);
    EXPECT_TRUE(checkConnection());
    EXPECT_EQ(disconnects, 0);
}

// Each fault spoils exactly one reply. The call must throw, the connection must close with one
// callback, and the command left without its connection must keep throwing on later use.
TEST_F(RpcCall, SpoiledRepliesRaiseAndCloseTheConnectionOnce) {
    for (ReplyFault fault : {ReplyFault::Malformed, ReplyFault::Truncated, ReplyFault::Oversize}) {
        SCOPED_TRACE(static_cast<int>(fault));
        // Reset for each fault, and reopened because the previous fault closed the connection.
        disconnects = 0;
        if (!connection.Connected())
            connection.Open();
        auto command = prepared("TrdmKavrel.CheckConnection");
        server().spoilNextReplies(fault, 1);
        EXPECT_THROW(command->ExecuteUpdate(), Exception);
        EXPECT_FALSE(connection.Connected());
        // DBXConnection is null once the connection is closed.
        EXPECT_EQ(connection.DBXConnection(), nullptr);
        EXPECT_EQ(disconnects, 1);
        // The command outlives its connection and fails cleanly.
        EXPECT_THROW(command->ExecuteUpdate(), Exception);
        EXPECT_THROW(command->Prepare(), Exception);
    }
    connection.Open();
    EXPECT_TRUE(checkConnection());
}

TEST_F(RpcCall, ThePeerVanishingDuringACallRaisesAndDisconnectsOnce) {
    // The server drops all connections while answering Vanish, so the error comes from the call in
    // progress.
    auto command = prepared("TrdmKavrel.Vanish");
    try {
        command->ExecuteUpdate();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("The connection to the server was lost")) << e.what();
    }
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(disconnects, 1);
    // Lets queued socket events run; neither they nor the later Close may fire the callback a
    // second time.
    QCoreApplication::processEvents();
    connection.Close();
    EXPECT_EQ(disconnects, 1);
}

// With no call in flight, the loss is seen only when the event loop handles the socket's close, so
// the test polls until the callback fires.
TEST_F(RpcCall, ThePeerVanishingWhileIdleIsNoticedByTheEventLoop) {
    auto before = prepared("TrdmKavrel.CheckConnection");
    server().dropAllConnections();
    EXPECT_TRUE(QTest::qWaitFor([&] { return disconnects > 0; }, kWaitMs));
    EXPECT_FALSE(connection.Connected());
    QCoreApplication::processEvents();
    EXPECT_EQ(disconnects, 1);
    EXPECT_THROW(before->ExecuteUpdate(), Exception);

    connection.Open();
    // Reopening gives the connection a new transport, and commands prepared on the old one stay
    // unusable.
    EXPECT_THROW(before->ExecuteUpdate(), Exception) << "a command of the old connection stays dead";
    EXPECT_TRUE(checkConnection());
}

// Close fires the callback for the open connection; the second Close, on an already closed
// connection, must not fire it again.
TEST_F(RpcCall, CloseFiresTheCallbackOnlyForAnOpenConnection) {
    connection.Close();
    connection.Close();
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(connection.DBXConnection(), nullptr);
}

TEST_F(RpcCall, ANoAnswerWithinTheCommunicationTimeoutClosesTheConnection) {
    connection.Close();
    // Close and Open are needed for the new timeout to apply. A timeout of 200 against a reply
    // delay of 60000 makes the wait expire first.
    connection.setCommunicationTimeout(200);
    connection.Open();
    auto command = prepared("TrdmKavrel.CheckConnection");
    server().setReplyDelay(60000);
    EXPECT_THROW(command->ExecuteUpdate(), Exception);
    EXPECT_FALSE(connection.Connected());
    // Reset so that later replies from this server are not held back.
    server().setReplyDelay(0);
}

// While the server refuses, Open throws with host:port in the message, and no disconnect fires
// because nothing was opened. Open is then retried until the 300 ms refusal window ends.
TEST_F(RpcCall, RefusedConnectionsRaiseOnOpenUntilTheServerTakesThemAgain) {
    connection.Close();
    server().refuseConnectionsFor(300);
    disconnects = 0;
    try {
        connection.Open();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("127.0.0.1:%1").arg(port))) << e.what();
    }
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(disconnects, 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            try {
                connection.Open();
                return true;
            } catch (const Exception&) {
                return false;
            }
        },
        kWaitMs));
    EXPECT_TRUE(checkConnection());
}

TEST_F(RpcCall, ABadClientMessageDropsThatConnectionOnly) {
    // The largest possible length prefix, far beyond the maximum message size.
    QByteArray oversize(4, '\xff');
    const QByteArray frames[] = {
        QByteArray::fromHex("02000000 0163"),                 // unknown kind
        wire::encodeReply(wire::ErrorReply{"not a request"}), // wrong side
        oversize,
    };
    // Each raw client sends a valid client greeting followed by one bad frame. The server must
    // answer with its greeting and an error text before closing that socket, while the fixture's
    // own connection keeps working.
    for (const QByteArray& frame : frames) {
        QTcpSocket raw;
        raw.connectToHost("127.0.0.1", port);
        ASSERT_TRUE(raw.waitForConnected(kWaitMs));
        const QByteArray greeting = wire::encodeServerGreeting();
        raw.write(wire::encodeClientGreeting(QByteArray(wire::kClientKeySize, 'k')) + frame);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return raw.state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
        // The server said why before closing.
        const QByteArray answer = raw.readAll();
        EXPECT_TRUE(answer.startsWith(greeting));
        EXPECT_TRUE(answer.contains(QByteArray("I\0n\0v\0a\0l\0i\0d", 13)));
        EXPECT_TRUE(checkConnection());
    }
    EXPECT_EQ(disconnects, 0);
}

// Open fails before any connection is made, leaving no transport. A Close afterwards must not fire
// the callback.
TEST(RpcConnect, AnUnreachableServerRaisesAClearError) {
    SqlConnection connection;
    int disconnects = 0;
    connection.setAfterDisconnect([&] { ++disconnects; });
    connection.setHostName("127.0.0.1");
    connection.setPort(1); // nothing listens on tcpmux
    EXPECT_THROW(connection.Open(), Exception);
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(connection.DBXConnection(), nullptr);
    connection.Close();
    EXPECT_EQ(disconnects, 0);
}
