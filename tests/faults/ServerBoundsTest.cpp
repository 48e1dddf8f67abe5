// The reference server's bounds hold per client and for all clients together, however many keys and
// connections one program makes on this computer, while the agent keeps being served.
#include "AgentFaultFixture.h"
#include "ServerClients.h"
#include "appserver/AppDatabase.h"
#include "support/PeakMemory.h"
#include "support/RawClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtEndian>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace brenvik;
using namespace brenvik::test;

namespace {

QByteArray key(char c) {
    return QByteArray(wire::kClientKeySize, c);
}

// A client of its own key, logged in with the demo user.
std::unique_ptr<RawClient> loggedInClient(quint16 port, const QByteArray& clientKey) {
    auto client = std::make_unique<RawClient>(port, clientKey);
    const QString error = RawClient::errorOf(client->execute("TrdmKavrel.LogIn", demoLogin()));
    EXPECT_EQ(error, "");
    return client;
}

std::vector<Variant> printFormLookup(int id) {
    return {Variant(int32_t(0)),
            Variant("S_AppPrintForms"),
            Variant("PrintForm"),
            Variant::arrayOf(
                {Variant::arrayOf({Variant("ID"), Variant("="), Variant(int32_t(id)), Variant("")})}),
            Variant(),
            Variant(false)};
}

// Sends the request count times, in batches each sent whole before its answers are read, as a program
// that does not wait for its answers does; the error texts of the answers that are errors.
QStringList callMany(RawClient& client, const QByteArray& request, int count) {
    constexpr int kBatch = 4000;
    QStringList errors;
    for (int sent = 0; sent < count; sent += kBatch) {
        const int batch = std::min(kBatch, count - sent);
        client.send(request.repeated(batch));
        for (int i = 0; i < batch; ++i)
            if (const QString error = RawClient::errorOf(client.receive()); !error.isEmpty())
                errors << error;
    }
    return errors;
}

// A plain socket connected to the server on loopback that has sent the client greeting with the key;
// -1 when that failed. systemBuffers: the size of this side's system buffers (0: as the system likes).
int greetedSocket(quint16 port, const QByteArray& clientKey, int systemBuffers = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    for (const int option : {SO_RCVBUF, SO_SNDBUF})
        if (systemBuffers > 0)
            ::setsockopt(fd, SOL_SOCKET, option, &systemBuffers, sizeof systemBuffers);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray greeting = wire::encodeClientGreeting(clientKey);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0 ||
        ::send(fd, greeting.constData(), size_t(greeting.size()), MSG_NOSIGNAL) != greeting.size()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A program that opens connections as fast as perSecond says, each greeting with a key of its own and
// never logging in, until stop; it keeps each open until the server closes it. opened counts those it
// opened.
std::thread strangersFlood(quint16 port, int perSecond, std::atomic<bool>& stop, std::atomic<int>& opened) {
    return std::thread([port, perSecond, &stop, &opened] {
        std::vector<pollfd> open;
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; !stop; ++n) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * n / perSecond));
            QByteArray stranger = key('f');
            stranger.replace(0, 8, QByteArray::number(n).rightJustified(8, '0'));
            if (const int fd = greetedSocket(port, stranger); fd >= 0) {
                ++opened;
                open.push_back({fd, POLLRDHUP, 0});
            }
            if (n % 50 != 0)
                continue;
            ::poll(open.data(), open.size(), 0);
            std::erase_if(open, [](const pollfd& p) {
                const bool closed = (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
                if (closed)
                    ::close(p.fd);
                return closed;
            });
        }
        for (const pollfd& p : open)
            ::close(p.fd);
    });
}

// A connection of its own written by hand with plain sockets, for sending far more than the server
// reads without holding it in this process: each send takes what the system takes at once.
class PlainConnection {
public:
    // systemBuffers: the size of this side's system buffers (0: as the system likes); small ones leave
    // what is sent and not read in the server rather than in the system.
    PlainConnection(quint16 port, const QByteArray& clientKey, int systemBuffers = 0)
        : m_fd(greetedSocket(port, clientKey, systemBuffers)) {
        if (m_fd < 0)
            throw Exception("no connection, or no greeting sent");
    }
    ~PlainConnection() { ::close(m_fd); }
    PlainConnection(const PlainConnection&) = delete;
    PlainConnection& operator=(const PlainConnection&) = delete;

    // Sends what the system takes of bytes from offset on, without waiting; the new offset.
    qsizetype sendSome(const QByteArray& bytes, qsizetype offset) {
        const ssize_t n = ::send(m_fd, bytes.constData() + offset, size_t(bytes.size() - offset),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        return n > 0 ? offset + n : offset;
    }

private:
    int m_fd = -1;
};

class ServerBounds : public AgentFaultFixture {};

} // namespace

// One client's replies wait over all its connections against one bound: while its first connection
// does not read a large answer, its second is not served. Over all clients, a large answer that does
// not fit is answered "busy" instead of being held. Small calls of others go through all along.
TEST_F(ServerBounds, RepliesNobodyReadsAreBoundPerClientOverItsConnectionsAndForTheServer) {
    restartWith({"--max-unsent-kib", "1024", "--max-unsent-total-kib", "8192"});
    // An answer larger than what the system's buffers of a connection take in (4 MiB sent, 32 MiB
    // received at most), so that much of it waits in the server.
    server.sql("INSERT INTO S_AppPrintForms (ID, Comp_Id, PrintForm_Id, Name, PrintForm) "
               "VALUES (99, 1, 99, 'large', zeroblob(41943040))");
    CountingDM& printing = startAgent(true);
    const auto first = loggedInClient(server.port(), key('g'));
    // The agent's calls run event loops in this thread, where the socket would otherwise read the
    // answer on its own and let the server's waiting replies go.
    first->socket().setReadBufferSize(64 * 1024);
    RawClient second(server.port(), key('g'));
    AgentClient agent(server.port());
    ASSERT_EQ(agent.logIn(), 0);

    const QByteArray check = second.request("TrdmKavrel.CheckConnection", {}); // prepared while served
    first->send(first->request("TrdmKavrel.RequestValue", printFormLookup(99)));
    EXPECT_TRUE(agent.methods().CheckConnection()); // the server has taken the first request by now
    second.send(check);
    EXPECT_FALSE(second.socket().waitForReadyRead(3000)) << "the second connection was served";
    EXPECT_EQ(agent.queueForm(), 100);

    const auto third = loggedInClient(server.port(), key('t'));
    EXPECT_TRUE(RawClient::errorOf(third->execute("TrdmKavrel.RequestValue", printFormLookup(99)))
                    .startsWith("The server is busy: it cannot hold an answer of"));
    EXPECT_TRUE(agent.methods().CheckConnection());
    const int row = server.queue(1, 1);
    EXPECT_TRUE(waitFor([&] { return !server.queued(row); })) << logText().toStdString();
    EXPECT_EQ(printing.prints[row].size(), 1u);

    // Once the first connection takes its answer, the second is served, and the large answer fits again.
    const wire::Reply answer = first->receive();
    ASSERT_TRUE(std::holds_alternative<wire::ExecuteReply>(answer))
        << RawClient::errorOf(answer).toStdString();
    EXPECT_EQ(std::get<wire::ExecuteReply>(answer).values[0].toBytes().size(), 41943040);
    EXPECT_EQ(RawClient::errorOf(second.receive()), "");
    EXPECT_EQ(RawClient::errorOf(third->execute("TrdmKavrel.RequestValue", printFormLookup(99))), "");
}

// Programs that never log in fill every connection and keep checking theirs; a client that logs in
// still gets a connection within a few seconds, and the agent logged in before prints all along.
TEST_F(ServerBounds, ConnectionsThatNeverLogInCannotKeepOutAClientThatDoes) {
    restartWith({"--max-connections", "6"});
    CountingDM& printing = startAgent(true);
    std::vector<std::unique_ptr<RawClient>> strangers;
    const auto keepSlotsTaken = [&] {
        std::erase_if(strangers, [](const std::unique_ptr<RawClient>& s) {
            try {
                return !s->refusal().isEmpty() ||
                       !RawClient::errorOf(s->execute("TrdmKavrel.CheckConnection", {})).isEmpty();
            } catch (const Exception&) {
                return true;
            }
        });
        for (int i = 0; i < 3; ++i)
            strangers.push_back(std::make_unique<RawClient>(server.port(), key('s')));
    };
    keepSlotsTaken();

    AgentClient newcomer(server.port());
    QElapsedTimer trying;
    trying.start();
    bool served = false;
    while (!served && trying.elapsed() < 30000) {
        keepSlotsTaken();
        try {
            served = newcomer.logIn() == 0;
        } catch (const Exception&) {
            QThread::msleep(200);
        }
    }
    EXPECT_TRUE(served) << "a client that logs in was kept out for " << trying.elapsed() << " ms";
    keepSlotsTaken();
    EXPECT_EQ(newcomer.queueForm(), 100) << "a newcomer that logged in keeps its connection";

    const int row = server.queue(1, 1);
    EXPECT_TRUE(waitFor([&] { return !server.queued(row); })) << logText().toStdString();
    EXPECT_EQ(printing.prints[row].size(), 1u);
}

// Keys cost nothing: the bounds on providers and on logins hold for all clients together, and the
// agent, which uses its login and its few providers, keeps printing.
TEST_F(ServerBounds, FreshKeysDoNotMultiplyTheBoundsOnProvidersAndLogins) {
    restartWith({"--max-providers", "30", "--max-providers-total", "50", "--max-logins", "8"});
    CountingDM& printing = startAgent(true);
    std::vector<std::unique_ptr<RawClient>> hogs;
    std::vector<std::pair<RawClient*, QString>> made;
    for (char c : {'h', 'i', 'j', 'k'}) {
        hogs.push_back(loggedInClient(server.port(), key(c)));
        for (int i = 0; i < 30; ++i) {
            const wire::Reply reply =
                hogs.back()->execute("TrdmKavrel.CreateDynamicProvider", {Variant(), Variant(true)});
            if (const auto* values = std::get_if<wire::ExecuteReply>(&reply))
                made.emplace_back(hogs.back().get(), values->values[0].toString());
            else
                EXPECT_TRUE(RawClient::errorOf(reply).contains("at most 50 providers for all its clients"))
                    << RawClient::errorOf(reply).toStdString();
        }
    }
    EXPECT_GT(made.size(), 50u) << "those of a client holding more made room";
    int kept = 0;
    for (const auto& [hog, name] : made)
        if (!RawClient::errorOf(
                 hog->execute("TrdmKavrel.AS_GetRecords", {Variant(name), Variant(int32_t(-1))}))
                 .contains("does not exist"))
            ++kept;
    EXPECT_LE(kept, 50);

    for (char c = 'l'; c < 'v'; ++c)
        loggedInClient(server.port(), key(c));
    EXPECT_LE(appserver::AppDatabase(server.dbPath(), appserver::AppDatabase::OpenMode::ExistingOnly)
                  .scalar("SELECT COUNT(*) FROM ClientLogins")
                  .toInt(),
              8);

    const std::vector<int> rows{server.queue(1, 1), server.queue(2, 2)};
    EXPECT_TRUE(waitFor([&] { return server.queueLength() == 0; })) << logText().toStdString();
    expectEveryRowPrintedOnceAndDeleted(rows);
    EXPECT_EQ(printing.cdsPrintingTail.Active(), true);
}

// At the bounds on providers a creation costs about what one below them does: while a client at its own
// limit is refused, and while another creates past the bound of all clients, a third client is answered
// within a second.
TEST_F(ServerBounds, AtTheProviderBoundsCreatingCostsLittleAndOthersAreAnsweredAtOnce) {
    // The defaults: 50000 providers for one client, 100000 for all.
    const auto first = loggedInClient(server.port(), key('p'));
    const auto second = loggedInClient(server.port(), key('q'));
    const auto third = loggedInClient(server.port(), key('r'));
    AgentClient other(server.port());
    ASSERT_EQ(other.logIn(), 0);
    const QByteArray create = first->request("TrdmKavrel.CreateDynamicProvider", {Variant(), Variant(true)});
    ASSERT_EQ(callMany(*first, create, 50000), QStringList());
    ASSERT_EQ(callMany(*second, create, 50000), QStringList());

    for (const auto& [creator, refusal] :
         {std::pair{first.get(), "at most 50000 providers for one client"}, {third.get(), ""}}) {
        constexpr int kCreations = 3000;
        creator->send(create.repeated(kCreations));
        // The server is at them once the first is answered.
        QStringList errors{RawClient::errorOf(creator->receive())};
        QElapsedTimer waited;
        waited.start();
        EXPECT_TRUE(other.methods().CheckConnection());
        EXPECT_LT(waited.elapsed(), 1000) << "while " << (*refusal ? "refusing" : "creating past the bound");
        for (int i = 1; i < kCreations; ++i)
            errors << RawClient::errorOf(creator->receive());
        const qsizetype failed = errors.size() - errors.count(QString());
        EXPECT_EQ(failed, *refusal ? kCreations : 0) << errors.first().toStdString();
        if (*refusal) {
            EXPECT_EQ(errors.filter(refusal).size(), kCreations) << errors.first().toStdString();
        }
    }
}

// One logged-in client cannot take every connection: past its own few, its new connections are refused,
// while a newcomer of another client gets in and the agent prints.
TEST_F(ServerBounds, OneClientHasAFewConnectionsAndTheOthersTheRest) {
    restartWith({"--max-connections", "12"}); // and the default of 8 for one client
    CountingDM& printing = startAgent(true);
    const auto hog = loggedInClient(server.port(), key('h'));
    std::vector<std::unique_ptr<RawClient>> served;
    QStringList refusals;
    for (int i = 0; i < 11; ++i) {
        auto more = std::make_unique<RawClient>(server.port(), key('h'));
        if (more->refusal().isEmpty())
            served.push_back(std::move(more));
        else
            refusals << more->refusal();
    }
    EXPECT_EQ(served.size(), 7u);
    ASSERT_EQ(refusals.size(), 4);
    EXPECT_EQ(refusals.first(),
              "this client has 8 connections to the server, as many as one client may have; try again later");
    EXPECT_EQ(RawClient::errorOf(served.back()->execute("TrdmKavrel.RequestValue", formLookup())), "");

    AgentClient newcomer(server.port());
    EXPECT_EQ(newcomer.logIn(), 0);
    const int row = server.queue(1, 1);
    EXPECT_TRUE(waitFor([&] { return !server.queued(row); })) << logText().toStdString();
    EXPECT_EQ(printing.prints[row].size(), 1u);
}

// A flood of connections that greet and never log in, a thousand a second, keeps out no client that
// logs in promptly: an agent started during it prints its rows within seconds. The server's log sums
// the connections it closed to make room up, instead of a line for each.
TEST_F(ServerBounds, AnAgentStartedDuringAFloodOfConnectionsThatNeverLogInPrintsItsRows) {
    const QString log = dir.filePath("server.log");
    server.setLogFile(log);
    restartWith({}); // the default of 256 connections
    // A stranger's refused database choices, as many as it likes, are summed up in the log too.
    try {
        RawClient chooser(server.port(), key('c'));
        const QByteArray choice = chooser.request("TrdmKavrel.SetDBCustomConnection",
                                                  {Variant("Initial Catalog=nowhere"), Variant(int8_t(1))});
        EXPECT_EQ(callMany(chooser, choice, 500), QStringList());
    } catch (const Exception& e) {
        ADD_FAILURE() << "the chooser: " << e.Message().toStdString();
    }
    std::atomic<bool> stop{false};
    std::atomic<int> opened{0};
    std::thread flood = strangersFlood(server.port(), 1000, stop, opened);
    EXPECT_TRUE(waitFor([&] { return opened >= 1000; }, 60000)) << "the flood did not start";

    // Newcomers that log in at once always get in.
    int admitted = 0;
    for (int i = 0; i < 10; ++i) {
        try {
            AgentClient newcomer(server.port());
            admitted += newcomer.logIn() == 0;
        } catch (const Exception& e) {
            ADD_FAILURE() << "newcomer " << i << ": " << e.Message().toStdString();
        }
    }
    EXPECT_EQ(admitted, 10);

    reconnectDelayMs = 3000; // as the program waits between its attempts
    startAgent(true);
    EXPECT_EQ(logged("TDM.SetConnected"), QStringList()) << "the agent was turned away";
    const std::vector<int> rows{server.queue(1, 1), server.queue(2, 2), server.queue(1, 1)};
    EXPECT_TRUE(waitFor([&] { return server.queueLength() == 0; }, 20000)) << logText().toStdString();
    const int floodSize = opened;
    stop = true;
    flood.join();
    expectEveryRowPrintedOnceAndDeleted(rows);
    EXPECT_GT(floodSize, 2000);

    QFile lines(log);
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    const QByteArray text = lines.readAll();
    EXPECT_LE(text.count("every connection is taken"), 2) << text.left(2000).toStdString();
    EXPECT_EQ(text.count("SetDBCustomConnection refused"), 1) << text.left(2000).toStdString();
    EXPECT_LT(text.count('\n'), 50) << text.left(2000).toStdString();
}

// The most clients can make the server hold at once, at the default bounds: 250 clients without a login
// sending LogIn calls with 60 KiB of extra parameters and never reading the answers, while four clients
// that logged in leave messages of 64 MiB unfinished. The server's memory stays within the figure of
// docs/appserver.md, and a small call of another client is answered.
TEST_F(ServerBounds, WhatClientsMakeTheServerHoldStaysWithinItsStatedFigure) {
    if (!kMemoryMeasurable)
        GTEST_SKIP() << "memory is not measured under AddressSanitizer";
    const long long before = peakResidentBytes(server.pid());
    RawClient preparer(server.port(), key('z'));
    std::vector<Variant> bigLogin = demoLogin(); // with a wrong password: refused, and answered in full
    bigLogin[1] = Variant(MD5Hex("wrong"));
    bigLogin[5] = Variant(QString(30 * 1024, QLatin1Char('x'))); // 60 KiB as UTF-16
    const QByteArray login = preparer.request("TrdmKavrel.LogIn", bigLogin);
    ASSERT_GT(login.size(), 60 * 1024);
    ASSERT_LT(login.size(), 64 * 1024);
    const QByteArray loginCall = preparer.request("TrdmKavrel.LogIn", demoLogin());

    // The four that log in, then leave a message of (nearly) 64 MiB unfinished.
    QByteArray large(64 * 1024 * 1024 - 64, '\0');
    qToLittleEndian<quint32>(quint32(large.size() - 4), large.data());
    std::vector<std::unique_ptr<PlainConnection>> senders;
    std::vector<qsizetype> sent;
    for (int i = 0; i < 4; ++i) {
        QByteArray k = key('L');
        k[0] = char('0' + i);
        senders.push_back(std::make_unique<PlainConnection>(server.port(), k));
        ASSERT_EQ(senders.back()->sendSome(loginCall, 0), loginCall.size());
        sent.push_back(0);
    }
    std::vector<std::unique_ptr<PlainConnection>> strangers;
    std::vector<std::pair<int, qsizetype>> progress; // calls sent whole, bytes of the next one
    for (int i = 0; i < 250; ++i) {
        QByteArray k = key('s');
        k.replace(0, 4, QByteArray::number(i).rightJustified(4, '0'));
        strangers.push_back(std::make_unique<PlainConnection>(server.port(), k, 16384));
        progress.emplace_back(0, 0);
    }

    // Send until the server takes no more for a while (its bounds hold it) or all is sent.
    QElapsedTimer still;
    still.start();
    while (still.elapsed() < 2000) {
        bool moved = false;
        for (size_t i = 0; i < senders.size(); ++i) {
            const qsizetype offset = senders[i]->sendSome(large, std::min(sent[i], large.size() - 1));
            moved |= offset != sent[i];
            sent[i] = offset;
        }
        for (size_t i = 0; i < strangers.size(); ++i) {
            auto& [calls, offset] = progress[i];
            if (calls >= 200)
                continue;
            const qsizetype now = strangers[i]->sendSome(login, offset);
            moved |= now != offset;
            offset = now;
            if (offset == login.size()) {
                ++calls;
                offset = 0;
            }
        }
        if (moved)
            still.restart();
        else
            waitFor([] { return false; }, 20);
    }
    const long long held = peakResidentBytes(server.pid()) - before;
    AgentClient other(server.port());
    EXPECT_TRUE(other.methods().CheckConnection());
    EXPECT_LT(held, 650LL << 20) << (held >> 20) << " MiB, above the figure of docs/appserver.md, Limits";
}
