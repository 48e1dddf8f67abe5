// The reference server as an administrator leaves it running for many clients: logins that count, a
// database and providers per client, and bounds that hold while other clients keep being served.
#include "AgentFaultFixture.h"
#include "ServerClients.h"
#include "appserver/AppDatabase.h"
#include "appserver/DemoData.h"
#include "support/PeakMemory.h"
#include "support/RawClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace brenvik;
using namespace brenvik::test;

namespace {

class ServerTrust : public AgentFaultFixture {
protected:
    QString folderFile(const QString& name) const { return QFileInfo(server.dbPath()).dir().filePath(name); }
};

} // namespace

TEST_F(ServerTrust, OnlyTheCallsBeforeALoginAnswerAndALoginHoldsForItsClientOnItsAddressOnly) {
    RawClient stranger(server.port(), kOtherKey);
    const auto refused = [](const wire::Reply& reply, const char* method) {
        return RawClient::errorOf(reply).contains(
            QStringLiteral("%1 is refused: this client has not logged in to the server").arg(method));
    };
    EXPECT_TRUE(refused(stranger.execute("TrdmKavrel.RequestValue", formLookup()), "RequestValue"));
    EXPECT_TRUE(refused(stranger.execute("TrdmKavrel.CreateDynamicProvider", {Variant(""), Variant(true)}),
                        "CreateDynamicProvider"));
    EXPECT_TRUE(refused(stranger.execute("TrdmKavrel.GetConstant", {Variant("anything"), Variant("BUL")}),
                        "GetConstant"));
    EXPECT_TRUE(refused(stranger.execute("TrdmKavrel.AS_GetRecords", {Variant("dp"), Variant(int32_t(-1))}),
                        "TrdmKavrel.AS_GetRecords"));
    // What the agent calls before its login answers.
    EXPECT_EQ(RawClient::errorOf(stranger.execute("TrdmKavrel.CheckConnection", {})), "");
    EXPECT_EQ(RawClient::errorOf(
                  stranger.execute("TrdmKavrel.GetConstant", {Variant("err_Login_Invalid"), Variant("BUL")})),
              "");
    EXPECT_EQ(RawClient::errorOf(stranger.execute("TrdmKavrel.GetConnectionString", {})), "");

    RawClient agent(server.port(), kAgentKey);
    const wire::Reply login = agent.execute("TrdmKavrel.LogIn", demoLogin());
    ASSERT_TRUE(std::holds_alternative<wire::ExecuteReply>(login)) << RawClient::errorOf(login).toStdString();
    EXPECT_EQ(std::get<wire::ExecuteReply>(login).values.back().toInt(), 0);

    // The same client again, on a new connection: no new login.
    RawClient reconnected(server.port(), kAgentKey);
    EXPECT_EQ(RawClient::errorOf(reconnected.execute("TrdmKavrel.RequestValue", formLookup())), "");
    // Its key from another address, and another client of the same address: refused.
    RawClient elsewhere(server.port(), kAgentKey, QHostAddress("127.0.0.2"));
    EXPECT_TRUE(refused(elsewhere.execute("TrdmKavrel.RequestValue", formLookup()), "RequestValue"));
    EXPECT_TRUE(refused(stranger.execute("TrdmKavrel.RequestValue", formLookup()), "RequestValue"));
}

TEST_F(ServerTrust, WithoutFaultsSwitchedOnNoClientOfThisComputerSwitchesAFault) {
    restartWith({});
    RawClient stranger(server.port(), kOtherKey);
    RawClient agent(server.port(), kAgentKey);
    ASSERT_EQ(RawClient::errorOf(agent.execute("TrdmKavrel.LogIn", demoLogin())), "");
    for (RawClient* client : {&stranger, &agent}) {
        for (const char* fault : {"refuse-logins", "drop-connections", "corrupt"})
            EXPECT_EQ(
                RawClient::errorOf(client->execute("Admin.SetFault", {Variant(fault), Variant(int32_t(-1))})),
                "This server takes no faults: it was started without --faults");
    }
    const wire::Reply login = stranger.execute("TrdmKavrel.LogIn", demoLogin());
    ASSERT_TRUE(std::holds_alternative<wire::ExecuteReply>(login)) << RawClient::errorOf(login).toStdString();
    EXPECT_EQ(std::get<wire::ExecuteReply>(login).values.back().toInt(), 0);
    EXPECT_EQ(RawClient::errorOf(agent.execute("TrdmKavrel.RequestValue", formLookup())), "");
}

TEST_F(ServerTrust, TheChosenDatabaseOutlivesAReconnectAndARestartAndTheDatabaseTestChangesNoFile) {
    {
        appserver::AppDatabase branch(folderFile("branch.db"),
                                      appserver::AppDatabase::OpenMode::CreateIfMissing);
        appserver::fillDemoData(branch);
        branch.run("UPDATE S_WMSOptions SET PrintingTailForm_Id = 777");
        branch.run("PRAGMA journal_mode=DELETE");
    }
    AgentClient client(server.port());
    EXPECT_EQ(client.methods().SetDBCustomConnection("Data Source=x;Initial Catalog=branch;", 1), 0);
    ASSERT_EQ(client.logIn(), 0);
    EXPECT_EQ(client.queueForm(), 777);

    // Reconnected, with neither a login nor the string sent again.
    client.reconnect();
    EXPECT_EQ(client.queueForm(), 777);
    server.kill();
    ASSERT_TRUE(server.start());
    client.reconnect();
    EXPECT_EQ(client.queueForm(), 777);
    EXPECT_TRUE(client.methods().GetConnectionString().contains("Initial Catalog=branch.db"));
    AgentClient other(server.port());
    ASSERT_EQ(other.logIn(), 0);
    EXPECT_EQ(other.queueForm(), 100) << "another client keeps the server's own database";

    // The database test reads: an empty file, a text file, a database of ours in use and one in WAL mode
    // that no one has open stay as they were, and nothing is added beside them.
    QFile(folderFile("empty.db")).open(QIODevice::WriteOnly);
    {
        appserver::AppDatabase idle(folderFile("idle.db"), appserver::AppDatabase::OpenMode::CreateIfMissing);
        appserver::fillDemoData(idle);
        ASSERT_EQ(idle.scalar("PRAGMA journal_mode").toString(), "wal");
    }
    QFile notes(folderFile("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a database\n");
    notes.close();
    const auto contents = [&](const char* name) {
        QFile f(folderFile(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    };
    const QStringList files = QFileInfo(server.dbPath()).dir().entryList(QDir::Files);
    for (const char* name : {"empty.db", "notes.txt", "branch.db", "idle.db"}) {
        const QByteArray before = contents(name);
        QString error;
        EXPECT_EQ(other.methods().TestDbConnection(QStringLiteral("Initial Catalog=%1").arg(name), error),
                  QByteArray(name).endsWith(".db") && QByteArray(name) != "empty.db")
            << name;
        EXPECT_FALSE(error.contains(QFileInfo(server.dbPath()).path())) << error.toStdString();
        EXPECT_EQ(contents(name), before) << name;
    }
    EXPECT_EQ(QFileInfo(server.dbPath()).dir().entryList(QDir::Files), files);
}

TEST_F(ServerTrust, TwoAgentsOfOneComputerKeepPrintingWhileAForeignClientMakesHundredsOfProviders) {
    restartWith({"--max-providers", "40"});
    CountingDM& first = startAgent(true);
    std::unique_ptr<CountingDM> second = makeAgent("Second", 2, true);
    ASSERT_TRUE(second->cdsPrintingTail.Active());

    AgentClient foreign(server.port());
    ASSERT_EQ(foreign.logIn(), 0);
    int made = 0, attempts = 0;
    QStringList refusals;
    QTimer burst;
    QObject::connect(&burst, &QTimer::timeout, [&] {
        for (int i = 0; i < 10 && attempts < 300; ++i, ++attempts) {
            try {
                QString name;
                foreign.methods().CreateDynamicProvider(name, true);
                ++made;
            } catch (const Exception& e) {
                refusals << e.Message();
            }
        }
    });
    burst.start(5);

    std::vector<int> firstRows, secondRows;
    for (int i = 0; i < 4; ++i) {
        firstRows.push_back(server.queue(1 + i % 2, 1 + i % 2, 1, 1));
        secondRows.push_back(server.queue(1 + i % 2, 1 + i % 2, 1, 2));
    }
    EXPECT_TRUE(waitFor([&] { return attempts == 300 && server.queueLength() == 0; }))
        << logText().toStdString();
    burst.stop();

    expectEveryRowPrintedOnceAndDeleted(firstRows);
    for (const int row : secondRows)
        EXPECT_EQ(second->prints[row], std::vector<bool>{false}) << "row " << row;
    EXPECT_EQ(made, 40);
    ASSERT_EQ(refusals.size(), 260);
    EXPECT_TRUE(refusals.first().contains("at most 40 providers for one client"))
        << refusals.first().toStdString();
    EXPECT_FALSE(logText().contains("does not exist")) << logText().toStdString();
    EXPECT_TRUE(host.errors.isEmpty());
    EXPECT_EQ(first.jobs, 4);
}

TEST_F(ServerTrust, PastItsProviderLimitTheAgentLogsTheRefusalAndTheRowStays) {
    restartWith({"--max-providers", "2"});
    startAgent(true);
    const int row = server.queue(1, 1);
    EXPECT_TRUE(waitFor([&] {
        return logged("TDM.PrintSpecificRecord")
                   .filter(
                       "The print form 1 could not be fetched from the server: The server keeps at most 2 "
                       "providers for one client")
                   .size() >= 2;
    })) << logText().toStdString();
    EXPECT_TRUE(server.queued(row));
    EXPECT_TRUE(dm->prints.empty());
    EXPECT_TRUE(dm->cdsPrintingTail.Active());
}

// With every connection logged in, none is closed to make room for a newcomer.
TEST_F(ServerTrust, PastTheConnectionLimitANewConnectionIsRefusedClearlyAndTheOthersAreServed) {
    restartWith({"--max-connections", "3"});
    auto a = std::make_unique<RawClient>(server.port(), kOtherKey);
    ASSERT_EQ(RawClient::errorOf(a->execute("TrdmKavrel.LogIn", demoLogin())), "");
    RawClient b(server.port(), kOtherKey);
    AgentClient agent(server.port());
    ASSERT_EQ(agent.logIn(), 0);
    for (const QString& refusal : {a->refusal(), b.refusal()})
        EXPECT_EQ(refusal, "");
    RawClient past(server.port(), kOtherKey);
    EXPECT_EQ(past.refusal(), "the server serves as many connections as it takes (3); try again later");
    EXPECT_TRUE(past.closedByServer());
    AgentClient refused(server.port());
    try {
        refused.methods();
        ADD_FAILURE() << "a fourth connection was served";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("the server refused the connection: the server serves as many "
                                         "connections as it takes (3)"))
            << e.Message().toStdString();
    }
    EXPECT_TRUE(agent.methods().CheckConnection());
    a.reset();
    EXPECT_TRUE(waitFor([&] {
        try {
            return refused.methods().CheckConnection();
        } catch (const Exception&) {
            return false;
        }
    }));
}

TEST_F(ServerTrust, ConnectionsWithoutALoginAreClosedWhenIdleAndALoggedInOneStays) {
    restartWith({"--login-idle-ms", "300"});
    AgentClient agent(server.port());
    ASSERT_EQ(agent.logIn(), 0);
    // Two idle times pass for the agent while first one, then another connection without a login
    // (one that never even greets among them) is closed.
    RawClient unlogged(server.port(), kOtherKey);
    EXPECT_EQ(RawClient::errorOf(unlogged.execute("TrdmKavrel.CheckConnection", {})), "");
    EXPECT_TRUE(unlogged.closedByServer());
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(silent.waitForConnected(10000));
    EXPECT_TRUE(waitFor([&] { return silent.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(agent.losses, 0);
    EXPECT_EQ(agent.queueForm(), 100);
    // The agent's later connection is known from its greeting: it too may stay idle.
    agent.reconnect();
    agent.losses = 0;
    RawClient another(server.port(), kOtherKey);
    EXPECT_TRUE(another.closedByServer());
    EXPECT_TRUE(agent.methods().CheckConnection());
    EXPECT_EQ(agent.losses, 0);
}

TEST_F(ServerTrust, AClientThatDoesNotReadItsRepliesIsHeldBackAndTheOthersAreServed) {
    restartWith({"--max-unsent-kib", "64"});
    RawClient greedy(server.port(), kAgentKey);
    ASSERT_EQ(RawClient::errorOf(greedy.execute("TrdmKavrel.LogIn", demoLogin())), "");
    // Each answer carries a whole print form.
    const QByteArray request = greedy.request("TrdmKavrel.RequestValue",
                                              {Variant(int32_t(0)), Variant("S_AppPrintForms"),
                                               Variant("PrintForm"), Variant(), Variant(), Variant(false)});
    const QByteArray oneAnswer = [&] {
        greedy.send(request);
        const auto reply = greedy.receive();
        return wire::encodeReply(reply);
    }();
    ASSERT_GT(oneAnswer.size(), 4000);
    const int count = int(64 * 1024 * 1024 / oneAnswer.size()) + 1; // answers worth 64 MiB
    const long long before = test::residentBytes(server.pid());
    QByteArray all;
    for (int i = 0; i < count; ++i)
        all += request;
    greedy.send(all);

    // Others are served while the answers wait, and the server holds little of them.
    AgentClient other(server.port());
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(other.methods().CheckConnection());
    EXPECT_LT(test::residentBytes(server.pid()) - before, 24 * 1024 * 1024);

    // Once the client reads, every answer comes.
    int answered = 0;
    for (; answered < count; ++answered)
        if (!std::holds_alternative<wire::ExecuteReply>(greedy.receive()))
            break;
    EXPECT_EQ(answered, count);
}

// Only a logged-in client sends large messages: a stranger's is refused as soon as its size is known.
TEST_F(ServerTrust, MessagesStillArrivingShareABudgetAndSmallCallsAlwaysGetThrough) {
    restartWith({"--max-receiving-kib", "2048"}); // one message of 900 KiB takes it twice over
    // A message of 900 KiB: CheckConnection with a value too many, answered with an error.
    const QByteArray big = wire::encodeRequest(
        wire::ExecuteRequest{"TrdmKavrel.CheckConnection", {Variant(QString(450 * 1024, 'x')), Variant()}});
    ASSERT_GT(big.size(), 900 * 1024);
    RawClient stranger(server.port(), QByteArray(wire::kClientKeySize, 's'));
    stranger.send(big.left(64 * 1024));
    EXPECT_EQ(RawClient::errorOf(stranger.receive()),
              QStringLiteral("A client that has not logged in may send messages of at most 65536 bytes; this "
                             "one has %1")
                  .arg(big.size() - 4));
    EXPECT_TRUE(stranger.closedByServer());

    ASSERT_EQ(
        RawClient::errorOf(RawClient(server.port(), kOtherKey).execute("TrdmKavrel.LogIn", demoLogin())), "");
    RawClient slow(server.port(), kOtherKey);
    slow.send(big.left(big.size() / 2));

    RawClient second(server.port(), kOtherKey);
    second.send(big.left(64 * 1024));
    EXPECT_TRUE(RawClient::errorOf(second.receive())
                    .contains(QStringLiteral("The server is busy: it cannot take a message of %1 bytes now")
                                  .arg(big.size() - 4)));
    EXPECT_TRUE(second.closedByServer());
    AgentClient small(server.port());
    EXPECT_TRUE(small.methods().CheckConnection());

    slow.send(big.mid(big.size() / 2));
    EXPECT_TRUE(RawClient::errorOf(slow.receive()).contains("takes 1 values, 2 were sent"));
    RawClient third(server.port(), kOtherKey);
    third.send(big);
    EXPECT_TRUE(RawClient::errorOf(third.receive()).contains("takes 1 values, 2 were sent"));
}

TEST_F(ServerTrust, AQueueRowWhoseQuantityDoesNotFitItsFieldIsKeptAndLoggedWhileTheOtherRowsPrint) {
    const int text = server.queue(1, 1);
    const int tooLarge = server.queue(2, 2);
    const int fraction = server.queue(1, 1);
    const int good = server.queue(1, 1, 2);
    server.sql(QString("UPDATE PrintingTail SET Quantity = 'abc' WHERE Id = %1").arg(text));
    server.sql(QString("UPDATE PrintingTail SET Quantity = 4294967297 WHERE Id = %1").arg(tooLarge));
    server.sql(QString("UPDATE PrintingTail SET Quantity = 2.5 WHERE Id = %1").arg(fraction));
    CountingDM& agent = startAgent(false);
    for (int tick = 0; tick < 2; ++tick)
        agent.tmrGetRecordsTimer();

    expectEveryRowPrintedOnceAndDeleted({good});
    for (const int row : {text, tooLarge, fraction}) {
        EXPECT_TRUE(server.queued(row)) << "row " << row;
        EXPECT_EQ(agent.prints.count(row), 0u) << "row " << row;
    }
    // Each bad row is refused by the agent's own reading of its Quantity, at each tick, with its Id
    // and value.
    const QStringList refusals = logged("TDM.PrintSpecificRecord");
    for (const auto& [row, value] : {std::pair{text, "abc"}, {tooLarge, "4294967297"}, {fraction, "2.5"}})
        EXPECT_EQ(refusals
                      .filter(QString("Queue row %1 asks for \"%2\" copies, which is not a whole number of "
                                      "copies; the row stays in the queue")
                                  .arg(row)
                                  .arg(value))
                      .size(),
                  2)
            << logText().toStdString();
}

// A login is checked against one database and holds for it alone: a client that logs in to a database
// of its own making and then turns to the server's own is no longer logged in, and what it prepared
// under that login is gone. The server's own files are readable by their owner only.
TEST_F(ServerTrust, ALoginEndsWhenItsClientTurnsToAnotherDatabase) {
    {
        appserver::AppDatabase own(folderFile("own.db"), appserver::AppDatabase::OpenMode::CreateIfMissing);
        appserver::fillDemoData(own);
        own.run(QString("UPDATE Users SET Password = '%1'").arg(MD5Hex("mine")));
    }
    const auto result = [](const wire::Reply& reply) {
        const auto* values = std::get_if<wire::ExecuteReply>(&reply);
        return values ? values->values : std::vector<Variant>{Variant(RawClient::errorOf(reply))};
    };
    RawClient intruder(server.port(), kOtherKey);
    EXPECT_EQ(result(intruder.execute("TrdmKavrel.SetDBCustomConnection",
                                      {Variant("Initial Catalog=own"), Variant(int8_t(1))}))
                  .back()
                  .toInt(),
              0);
    std::vector<Variant> ownLogin = demoLogin();
    ownLogin[1] = Variant(MD5Hex("mine"));
    ASSERT_EQ(result(intruder.execute("TrdmKavrel.LogIn", ownLogin)).back().toInt(), 0);
    const QString provider =
        result(intruder.execute("TrdmKavrel.CreateDynamicProvider", {Variant(), Variant(true)}))
            .front()
            .toString();
    ASSERT_TRUE(provider.startsWith("dp")) << provider.toStdString();
    // The same database chosen again (the agent's reconnect) keeps the login.
    intruder.execute("TrdmKavrel.SetDBCustomConnection",
                     {Variant("Initial Catalog=own.db"), Variant(int8_t(1))});
    EXPECT_EQ(RawClient::errorOf(intruder.execute("TrdmKavrel.RequestValue", formLookup())), "");

    intruder.execute("TrdmKavrel.SetDBCustomConnection", {Variant(""), Variant(int8_t(0))});
    EXPECT_EQ(RawClient::errorOf(intruder.execute("TrdmKavrel.RequestValue", formLookup())),
              "RequestValue is refused: this client has not logged in to the server");
    EXPECT_TRUE(RawClient::errorOf(
                    intruder.execute("TrdmKavrel.AS_GetRecords", {Variant(provider), Variant(int32_t(-1))}))
                    .contains("has not logged in"));
    // Logged in to the server's own database, its providers of the other are gone.
    ASSERT_EQ(result(intruder.execute("TrdmKavrel.LogIn", demoLogin())).back().toInt(), 0);
    EXPECT_TRUE(RawClient::errorOf(
                    intruder.execute("TrdmKavrel.AS_GetRecords", {Variant(provider), Variant(int32_t(-1))}))
                    .contains("does not exist on this server"));

    for (const QString suffix : {"", "-wal", "-shm"}) {
        const QString file = server.dbPath() + suffix;
        EXPECT_EQ(QFile::permissions(file),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
            << file.toStdString();
    }
}

// An agent with automatic printing off only checks its connection, for longer than a login lasts
// unused: its login holds.
TEST_F(ServerTrust, CheckingTheConnectionKeepsALoginInUse) {
    restartWith({"--login-expiry-hours", "0.002"}); // about 7 s
    AgentClient agent(server.port());
    ASSERT_EQ(agent.logIn(), 0);
    QElapsedTimer checking;
    checking.start();
    while (checking.elapsed() < 16000) {
        ASSERT_TRUE(agent.methods().CheckConnection());
        QThread::msleep(200);
    }
    EXPECT_EQ(agent.queueForm(), 100);
}

namespace {

// Whether the process holds a lock on the file (SQLite's shared lock, which tells a writer beside it
// that the database is in use): a write lock over the whole file is refused for its sake.
bool lockedBy(const QString& path, qint64 pid) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid == pid;
    ::close(fd);
    return held;
}

// The POSIX locks the process holds, each as "type device:inode start end", sorted.
std::vector<std::string> locksOf(qint64 pid) {
    QFile table("/proc/locks");
    std::vector<std::string> locks;
    if (!table.open(QIODevice::ReadOnly))
        return locks;
    for (const QByteArray& line : table.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  READ 1234 08:01:5678 128 128"; a waiting request has "->" after the number.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 8 && f[1] == "POSIX" && f[4].toLongLong() == pid)
            locks.push_back((f[3] + ' ' + f[5] + ' ' + f[6] + ' ' + f[7]).toStdString());
    }
    std::sort(locks.begin(), locks.end());
    return locks;
}

// The processor time the process has used, in seconds.
double processorSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The descriptors the process has open on files whose path contains part.
int descriptorsOn(qint64 pid, const QString& part) {
    int count = 0;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        count += QFile::symLinkTarget(fds.filePath(fd)).contains(part) ? 1 : 0;
    return count;
}

bool testAnswer(const wire::Reply& reply, QString* error = nullptr) {
    const auto* values = std::get_if<wire::ExecuteReply>(&reply);
    if (!values)
        return false;
    if (error)
        *error = values->values[0].toString();
    return values->values[1].toBool();
}

int32_t choiceAnswer(const wire::Reply& reply) {
    const auto* values = std::get_if<wire::ExecuteReply>(&reply);
    return values ? values->values.back().toInt() : -99;
}

std::vector<Variant> catalog(const QString& name, int8_t custom = -1) {
    std::vector<Variant> values{Variant(QStringLiteral("Initial Catalog=%1").arg(name))};
    if (custom >= 0)
        values.push_back(Variant(custom));
    return values;
}

// A program of this computer that makes name each of the stand-ins in turn (renaming it there and back)
// as fast as it can, until stop.
std::thread swapping(const QString& name, const QStringList& standIns, std::atomic<bool>& stop) {
    return std::thread([name = QFile::encodeName(name), standIns, &stop] {
        while (!stop) {
            for (const QString& standIn : standIns) {
                const QByteArray other = QFile::encodeName(standIn);
                ::rename(other.constData(), name.constData());
                ::rename(name.constData(), other.constData());
            }
        }
    });
}

// A database of this server with the demo data, in rollback-journal mode as a copied file may be.
void makeDatabase(const QString& path) {
    appserver::AppDatabase db(path, appserver::AppDatabase::OpenMode::CreateIfMissing);
    appserver::fillDemoData(db);
    db.run("PRAGMA journal_mode=DELETE");
}

} // namespace

TEST_F(ServerTrust, TheDatabaseTestLeavesTheServerItsLocksAndQueueAddLeavesItsWalWhileTheAgentPrints) {
    startAgent(true);
    std::vector<int> rows{server.queue(1, 1)};
    ASSERT_TRUE(waitFor([&] { return server.queueLength() == 0; })) << logText().toStdString();
    const QString wal = server.dbPath() + "-wal";
    const QString shm = server.dbPath() + "-shm";
    ASSERT_TRUE(QFileInfo::exists(wal) && QFileInfo::exists(shm));
    ASSERT_TRUE(lockedBy(server.dbPath(), server.pid()));

    // The agent's server dialog tests the server's own database, as a stranger may, again and again.
    RawClient stranger(server.port(), kOtherKey);
    for (const char* name : {"server", "server.db", "server"}) {
        QString error;
        EXPECT_TRUE(testAnswer(stranger.execute("TrdmKavrel.TestDbConnection", catalog(name)), &error))
            << error.toStdString();
    }
    EXPECT_TRUE(lockedBy(server.dbPath(), server.pid())) << "the database test dropped the server's locks";

    // Writers beside the server: the command line and a program of this process; each closes its
    // connection, and neither takes itself for the last user.
    QProcess cli;
    cli.start(ServerChild::program(), {"--db", server.dbPath(), "queue-add", "--form", "2", "--bg", "1",
                                       "--printer", "1", "--doc-id", "2"});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    rows.push_back(cli.readAllStandardOutput().trimmed().toInt());
    rows.push_back(server.queue(1, 1));
    EXPECT_TRUE(QFileInfo::exists(wal) && QFileInfo::exists(shm)) << "the server's WAL was removed";
    EXPECT_TRUE(waitFor([&] { return server.queueLength() == 0; })) << logText().toStdString();

    // A restart shows the queue as the server left it: nothing comes back to be printed again.
    server.kill();
    ASSERT_TRUE(server.start());
    rows.push_back(server.queue(2, 2));
    EXPECT_TRUE(waitFor([&] { return server.queueLength() == 0 && dm->prints.count(rows.back()) > 0; }))
        << logText().toStdString();
    expectEveryRowPrintedOnceAndDeleted(rows);
}

TEST_F(ServerTrust, ADatabaseThatIsAPipeOrALinkOutOfTheFolderIsRefusedAtOnceEvenWhenItChangesMeanwhile) {
    startAgent(true);
    QTemporaryDir elsewhere;
    makeDatabase(elsewhere.filePath("theirs.db"));
    makeDatabase(folderFile("branch.db"));
    makeDatabase(folderFile("swap-file.db"));
    ASSERT_TRUE(QFile::link(elsewhere.filePath("theirs.db"), folderFile("outside.db")));
    ASSERT_TRUE(QFile::link(folderFile("branch.db"), folderFile("inside.db")));
    ASSERT_EQ(mkfifo(QFile::encodeName(folderFile("pipe.db")).constData(), 0600), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(folderFile("swap-pipe.db")).constData(), 0600), 0);

    RawClient stranger(server.port(), kOtherKey);
    const auto expectRefused = [&](const char* name, const char* reason) {
        QString error;
        EXPECT_FALSE(testAnswer(stranger.execute("TrdmKavrel.TestDbConnection", catalog(name)), &error))
            << name;
        EXPECT_TRUE(error.contains(reason)) << error.toStdString();
        EXPECT_EQ(choiceAnswer(stranger.execute("TrdmKavrel.SetDBCustomConnection", catalog(name, 1))), -1)
            << name;
    };
    expectRefused("outside", "leads out of the server's data folder");
    expectRefused("pipe", "is not a database file");
    EXPECT_TRUE(testAnswer(stranger.execute("TrdmKavrel.TestDbConnection", catalog("inside"))));

    // A program of this computer turns "swap.db" into a named pipe and back as fast as it can while
    // the database is tested: every test is answered.
    std::atomic<bool> stop{false};
    std::thread swapper =
        swapping(folderFile("swap.db"), {folderFile("swap-file.db"), folderFile("swap-pipe.db")}, stop);
    const int row = server.queue(1, 1);
    int answered = 0;
    for (int i = 0; i < 300; ++i) {
        try {
            if (std::holds_alternative<wire::ExecuteReply>(
                    stranger.execute("TrdmKavrel.TestDbConnection", catalog("swap"))))
                ++answered;
        } catch (const Exception& e) {
            ADD_FAILURE() << "test " << i << ": " << e.Message().toStdString();
            break;
        }
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(answered, 300);
    EXPECT_TRUE(waitFor([&] { return !server.queued(row); })) << logText().toStdString();
    expectEveryRowPrintedOnceAndDeleted({row});
    EXPECT_FALSE(QFileInfo::exists(folderFile("swap.db-shm")) ||
                 QFileInfo::exists(folderFile("swap-file.db-shm")));
}

// No name leads a test or a choice to a file the server has open: its "-shm" and "-wal", by their own
// names or by a hard link, are refused, and its database under another name is served by its own
// connection. The server keeps its locks, so a reader beside it and its clients go on as before.
TEST_F(ServerTrust, NoTestOrChoiceOpensAFileTheServerHasOpen) {
    AgentClient agent(server.port());
    ASSERT_EQ(agent.logIn(), 0);
    ASSERT_EQ(agent.queueForm(), 100);
    const QString shm = server.dbPath() + "-shm";
    ASSERT_TRUE(QFileInfo::exists(shm) && QFileInfo::exists(server.dbPath() + "-wal"));
    ASSERT_EQ(
        ::link(QFile::encodeName(shm).constData(), QFile::encodeName(folderFile("alias.db")).constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(server.dbPath()).constData(),
                     QFile::encodeName(folderFile("twin.db")).constData()),
              0);
    const std::vector<std::string> locks = locksOf(server.pid());
    ASSERT_FALSE(locks.empty());

    RawClient stranger(server.port(), kOtherKey);
    for (const char* name : {"server.db-shm", "server.db-wal", "alias"}) {
        QString error;
        EXPECT_FALSE(testAnswer(stranger.execute("TrdmKavrel.TestDbConnection", catalog(name)), &error))
            << name;
        EXPECT_TRUE(error.contains("is a file this server has open")) << error.toStdString();
        EXPECT_EQ(choiceAnswer(stranger.execute("TrdmKavrel.SetDBCustomConnection", catalog(name, 1))), -1)
            << name;
        ASSERT_EQ(locksOf(server.pid()), locks) << "after " << name;
    }
    EXPECT_TRUE(testAnswer(stranger.execute("TrdmKavrel.TestDbConnection", catalog("twin"))));
    EXPECT_EQ(choiceAnswer(stranger.execute("TrdmKavrel.SetDBCustomConnection", catalog("twin", 1))), 0);
    EXPECT_EQ(locksOf(server.pid()), locks);

    QElapsedTimer running;
    running.start();
    int calls = 0;
    while (running.elapsed() < 5000) {
        try {
            EXPECT_GE(server.queueLength(), 0);
            ASSERT_EQ(agent.queueForm(), 100);
            ++calls;
        } catch (const Exception& e) {
            FAIL() << "after " << calls << " calls: " << e.Message().toStdString();
        }
    }
    EXPECT_TRUE(server.running());
    EXPECT_EQ(locksOf(server.pid()), locks);
}

// A link swapped in between the check of a name and its opening is not followed: the file outside the
// folder it leads to is never read, by a test or by a choice with a login after it.
TEST_F(ServerTrust, ALinkSwappedInAfterTheCheckIsNeverFollowed) {
    QTemporaryDir elsewhere;
    const QString theirs = elsewhere.filePath("theirs.db");
    makeDatabase(theirs);
    appserver::AppDatabase(theirs, appserver::AppDatabase::OpenMode::ExistingOnly)
        .run("INSERT INTO Users (UserName, Password, Active) VALUES ('outsider', ?, 1)", {MD5Hex("out")});
    QFile notes(folderFile("race-file.db"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("a file of the folder that is not a database\n");
    notes.close();
    ASSERT_TRUE(QFile::link(theirs, folderFile("race-link.db")));

    std::atomic<bool> stop{false};
    std::thread swapper =
        swapping(folderFile("race.db"), {folderFile("race-file.db"), folderFile("race-link.db")}, stop);
    RawClient stranger(server.port(), kOtherKey);
    std::vector<Variant> outsider = demoLogin();
    outsider[0] = Variant("outsider");
    outsider[1] = Variant(MD5Hex("out"));
    int outsideRead = 0, insideRead = 0, loggedInOutside = 0;
    try {
        for (int i = 0; i < 1500; ++i) {
            QString error;
            if (testAnswer(stranger.execute("TrdmKavrel.TestDbConnection", catalog("race")), &error))
                ++outsideRead;
            else if (error.contains("race.db cannot be read as a database"))
                ++insideRead;
        }
        for (int i = 0; i < 150; ++i) {
            if (choiceAnswer(stranger.execute("TrdmKavrel.SetDBCustomConnection", catalog("race", 1))) != 0)
                continue;
            ++outsideRead;
            const wire::Reply login = stranger.execute("TrdmKavrel.LogIn", outsider);
            const auto* answer = std::get_if<wire::ExecuteReply>(&login);
            loggedInOutside += answer && answer->values.back().toInt() == 0;
            stranger.execute("TrdmKavrel.SetDBCustomConnection", {Variant(""), Variant(int8_t(0))});
        }
    } catch (const Exception& e) {
        ADD_FAILURE() << e.Message().toStdString();
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(outsideRead, 0);
    EXPECT_EQ(loggedInOutside, 0);
    EXPECT_GT(insideRead, 0) << "the file of the folder was never tested";
    EXPECT_TRUE(server.running());
}

TEST_F(ServerTrust, ADatabaseAnotherProgramKeepsLockedHoldsUpNoOtherClient) {
    startAgent(true);
    makeDatabase(folderFile("locked.db"));
    // Another program holds the file's exclusive lock for as long as it likes.
    appserver::AppDatabase holder(folderFile("locked.db"), appserver::AppDatabase::OpenMode::ExistingOnly);
    holder.run("PRAGMA journal_mode=DELETE");
    holder.run("BEGIN EXCLUSIVE");
    holder.run("DELETE FROM PrintingTail");

    AgentClient other(server.port());
    ASSERT_TRUE(other.methods().CheckConnection());

    // A stranger sends its calls on that file all at once, without waiting for their answers.
    RawClient stranger(server.port(), kOtherKey);
    QByteArray calls;
    for (int i = 0; i < 12; ++i)
        calls += stranger.request("TrdmKavrel.TestDbConnection", catalog("locked")) +
                 stranger.request("TrdmKavrel.SetDBCustomConnection", catalog("locked", 1));
    stranger.send(calls);
    // Once the server is at them, another client is answered well before the two minutes that 24 waits
    // for the lock would take, and the agent prints. Each of the stranger's calls is answered: the test
    // reads the file as it stands or says why not, the choice is refused.
    EXPECT_TRUE(std::holds_alternative<wire::ExecuteReply>(stranger.receive()));
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(other.methods().CheckConnection());
    EXPECT_LT(waited.elapsed(), 30000) << "another client waited for the locked file";
    const int row = server.queue(2, 2);
    EXPECT_TRUE(waitFor([&] { return !server.queued(row); })) << logText().toStdString();
    for (int i = 0; i < 12; ++i) {
        if (i > 0) {
            EXPECT_TRUE(std::holds_alternative<wire::ExecuteReply>(stranger.receive()));
        }
        EXPECT_EQ(choiceAnswer(stranger.receive()), -1);
    }
    holder.rollback();
    EXPECT_TRUE(testAnswer(stranger.execute("TrdmKavrel.TestDbConnection", catalog("locked"))));
    EXPECT_EQ(choiceAnswer(stranger.execute("TrdmKavrel.SetDBCustomConnection", catalog("locked", 1))), 0);
    expectEveryRowPrintedOnceAndDeleted({row});
}

TEST_F(ServerTrust, TheServerOutlivesItsOwnDatabaseLockedPastTheBusyTimeAndThenGoesOn) {
    // Unused providers and logins are expired every 15 s.
    restartWith({"--provider-idle-minutes", "1"});
    startAgent(true);
    const std::vector<int> rows{server.queue(1, 1), server.queue(2, 2)};
    {
        // Another program writes to the server's own database for longer than one expiry tick and
        // the server's busy time together.
        appserver::AppDatabase holder(server.dbPath(), appserver::AppDatabase::OpenMode::ExistingOnly);
        holder.transaction();
        QDeadlineTimer held(22000);
        waitFor([&] { return held.hasExpired(); }, 60000);
        EXPECT_TRUE(server.running()) << "the server ended while its database was locked";
        holder.rollback();
    }
    EXPECT_TRUE(waitFor([&] { return server.queueLength() == 0; })) << logText().toStdString();
    EXPECT_TRUE(server.running());
    expectEveryRowPrintedOnceAndDeleted(rows);
}

TEST_F(ServerTrust, DatabasesNoClientUsesAreClosedAndRunningOutOfDescriptorsStopsNothingForGood) {
    server.setOpenFileLimit(256);
    restartWith({});
    startAgent(true);
    // As many databases as descriptors would last for, each chosen by a client of its own that then goes.
    makeDatabase(folderFile("copy.db"));
    constexpr int kCopies = 120;
    int chosen = 0;
    for (int i = 0; i < kCopies; ++i) {
        const QString name = QStringLiteral("copy%1").arg(i);
        ASSERT_TRUE(QFile::copy(folderFile("copy.db"), folderFile(name + ".db")));
        try {
            QByteArray key(wire::kClientKeySize, 'k');
            key.replace(0, 4, QByteArray::number(i).rightJustified(4, '0'));
            RawClient keyed(server.port(), key);
            chosen += choiceAnswer(keyed.execute("TrdmKavrel.SetDBCustomConnection", catalog(name, 1))) == 0;
        } catch (const Exception& e) {
            ADD_FAILURE() << "client " << i << ": " << e.Message().toStdString();
            break;
        }
    }
    EXPECT_EQ(chosen, kCopies);
    EXPECT_LE(descriptorsOn(server.pid(), "/copy"), 3 * 32);

    // Connections that never greet take every descriptor there is: the server waits for free ones
    // instead of spinning, and the agent it serves already keeps printing.
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 300; ++i) {
        flood.push_back(std::make_unique<QTcpSocket>());
        flood.back()->connectToHost(QHostAddress::LocalHost, server.port());
    }
    const int row = server.queue(1, 1);
    const double before = processorSeconds(server.pid());
    QDeadlineTimer spell(4000);
    waitFor([&] { return spell.hasExpired(); }, 60000);
    EXPECT_LT(processorSeconds(server.pid()) - before, 2.0) << "the server spun while out of descriptors";
    EXPECT_TRUE(waitFor([&] { return !server.queued(row); })) << logText().toStdString();
    flood.clear();

    // Once they are free, a newcomer is served again.
    EXPECT_TRUE(waitFor([&] {
        try {
            AgentClient newcomer(server.port());
            newcomer.connection.setConnectTimeout(5000);
            return newcomer.methods().CheckConnection();
        } catch (const Exception&) {
            return false;
        }
    }));
    expectEveryRowPrintedOnceAndDeleted({row});
}
