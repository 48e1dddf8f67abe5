/*
 * Exercises the session side of KavrelService directly, without the network. It covers login
 * codes, refusal texts, fault switches and connection checks, and each client's chosen database
 * and login, which persist in the main database across a restart. It also tests ClientSessions
 * with an injected clock for expiry and its limits on logins and database choices, and the
 * validation of connection strings, which must not alter the files they name.
 */
#include "ServiceFixture.h"

#include "appserver/ConnectionString.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace brenvik::appserver::test {

namespace {

// One login attempt: a label printed on failure, the credentials sent, and the code expected back.
struct LoginCase {
    const char* what;
    const char* user;
    const char* password;
    const char* group;
    const char* company;
    int expected;
};

} // namespace

using SessionMethods = ServiceFixture;

// The codes are 0 when accepted, -1 for a wrong password or an unknown user, -5 for an inactive
// user, and -4 for any fault in the user name, group or company.
TEST_F(SessionMethods, LogInAnswersTheCodesTheAgentKnows) {
    const LoginCase cases[] = {
        {"accepted", "ivan", "secret", "10", "1", 0},
        {"user name without regard to case", "IVAN", "secret", "10", "1", 0},
        {"wrong password", "ivan", "wrong", "10", "1", -1},
        {"unknown user", "nobody", "secret", "10", "1", -1},
        {"inactive user", "petar", "secret", "10", "1", -5},
        {"empty user name", "", "secret", "10", "1", -4},
        {"unknown business group", "ivan", "secret", "99", "1", -4},
        {"group of another company", "ivan", "secret", "20", "1", -4},
        {"company not a number", "ivan", "secret", "10", "x", -4},
    };
    for (const LoginCase& c : cases) {
        QString rights = QStringLiteral("stale");
        Variant extra = Variant::arrayOf({Variant("host"), Variant("user"), Variant("1.0.0.0")});
        const Variant sentExtra = extra;
        Variant conf = Variant("stale");
        const QString password = MD5Hex(QString::fromUtf8(c.password));
        EXPECT_EQ(service->LogIn(caller, QString::fromUtf8(c.user), password, QString::fromUtf8(c.group),
                                 QString::fromUtf8(c.company), QStringLiteral("BUL"), rights, extra, conf),
                  c.expected)
            << c.what;
        // Whatever the outcome, extra must come back exactly as it was sent.
        EXPECT_EQ(extra, sentExtra) << c.what;
    }
}

TEST_F(SessionMethods, LoginRefusalSwitchAnswersItsCodeUntilCleared) {
    QString rights;
    Variant extra, conf;
    const QString password = MD5Hex(QStringLiteral("secret"));
    // Any login answers 7, including a valid one, until clear() is called.
    faults.refuseLogins(7);
    EXPECT_EQ(service->LogIn(caller, "ivan", password, "10", "1", "BUL", rights, extra, conf), 7);
    faults.clear();
    EXPECT_EQ(service->LogIn(caller, "ivan", password, "10", "1", "BUL", rights, extra, conf), 0);
}

TEST_F(SessionMethods, RefusalTextsExistInBulgarian) {
    for (const char* id : {"err_Login_Invalid", "err_NoCorectLoginData", "err_UserIsNotActive"}) {
        QString text;
        EXPECT_EQ(service->GetConstant(caller, QString::fromLatin1(id), QStringLiteral("BUL"), text), 1)
            << id;
        EXPECT_FALSE(text.isEmpty()) << id;
        EXPECT_TRUE(text.contains(QChar(0x0435))) << id; // Cyrillic
    }
    QString text = QStringLiteral("stale");
    // An unknown language answers 0 and empties the text, overwriting "stale".
    EXPECT_EQ(service->GetConstant(caller, QStringLiteral("err_Login_Invalid"), QStringLiteral("ENG"), text),
              0);
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(SessionMethods, CheckConnectionFailsForTheNextCallsAsked) {
    EXPECT_TRUE(service->CheckConnection(caller));
    // A positive count fails exactly that many next checks; -1 fails every check until clear().
    faults.failConnectionChecks(2);
    EXPECT_FALSE(service->CheckConnection(caller));
    EXPECT_FALSE(service->CheckConnection(caller));
    EXPECT_TRUE(service->CheckConnection(caller));
    faults.failConnectionChecks(-1);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(service->CheckConnection(caller));
    faults.clear();
    EXPECT_TRUE(service->CheckConnection(caller));
}

TEST_F(SessionMethods, TheChosenDatabaseAndTheLoginBelongToTheClientAndOutliveTheServer) {
    {
        // A second database beside main.db whose S_WMSOptions row 1 holds 900 instead of 500, so
        // formId shows which database a caller is using.
        AppDatabase other(dir.filePath(QStringLiteral("branch.db")), AppDatabase::OpenMode::CreateIfMissing);
        other.run(QStringLiteral("INSERT INTO Companies VALUES (1, 'Branch')"));
        other.run(QStringLiteral("INSERT INTO BusinessGroups VALUES (10, 1, 'Branch group')"));
        other.run(QStringLiteral("INSERT INTO S_WMSOptions VALUES (1, 900)"));
        other.run(QStringLiteral("INSERT INTO Users (UserName, Password) VALUES ('ivan', ?)"),
                  {MD5Hex("secret")});
    }
    // A new connection id with the same client string: login and database choice follow the
    // client, not the connection.
    const Caller reconnected{2, caller.client};
    const Caller otherClient{3, QStringLiteral("127.0.0.1/another-program")};
    const Variant filter = conditions({cond("Id", "=", "1")});
    const auto formId = [&](const Caller& c) {
        Variant value;
        EXPECT_EQ(service->RequestValue(c, 0, "S_WMSOptions", "PrintingTailForm_Id", filter, value, false),
                  1);
        return value.toInt();
    };
    const auto logIn = [&](const Caller& c) {
        QString rights;
        Variant extra, conf;
        return service->LogIn(c, "ivan", MD5Hex("secret"), "10", "1", "BUL", rights, extra, conf);
    };
    const QString custom = QStringLiteral(
        "Data Source=srv;Initial Catalog=branch;User Id=sa;Password=x;Persist Security Info = True;");
    // The catalog "branch" resolves to branch.db in the server's directory, as the saved string
    // below shows. Choosing a database does not log the client in.
    EXPECT_EQ(service->SetDBCustomConnection(caller, custom, 1), 0);
    EXPECT_FALSE(service->loggedIn(caller));
    EXPECT_EQ(logIn(caller), 0);
    EXPECT_TRUE(service->loggedIn(reconnected));
    EXPECT_FALSE(service->loggedIn(otherClient));

    EXPECT_EQ(formId(caller), 900);
    EXPECT_EQ(formId(reconnected), 900) << "a later connection of the client keeps its database";
    EXPECT_EQ(formId(otherClient), 500) << "another client keeps the server's own database";
    const QString saved = service->GetConnectionString(reconnected);
    EXPECT_EQ(ConnectionString::value(saved, QStringLiteral("Initial Catalog")), QStringLiteral("branch.db"));

    // The server restarted over the same file: the client is still logged in, on its database.
    service.reset();
    service = std::make_unique<KavrelService>(dir.filePath(QStringLiteral("main.db")), faults);
    EXPECT_TRUE(service->loggedIn(reconnected));
    EXPECT_EQ(formId(reconnected), 900);
    EXPECT_FALSE(service->loggedIn(otherClient));

    // Until it sets another (here the string handed out for the server's own database).
    EXPECT_EQ(service->SetDBCustomConnection(reconnected, service->GetConnectionString(otherClient), 1), 0);
    EXPECT_EQ(formId(reconnected), 500);
    EXPECT_EQ(service->SetDBCustomConnection(reconnected, saved, 1), 0);
    EXPECT_EQ(formId(caller), 900);

    // A refused login ends the client's login; its database stays chosen.
    faults.refuseLogins(-1);
    EXPECT_EQ(logIn(caller), -1);
    EXPECT_FALSE(service->loggedIn(caller));
    faults.clear();
    EXPECT_EQ(formId(caller), 900);
}

TEST_F(SessionMethods, ALoginExpiresWhenTheClientGoesUnusedForTheExpiryTime) {
    qint64 now = 1000000;
    // Logins expire after 3600 of the clock's units without use, and at most 10000 are kept. Each
    // loggedIn call counts as a use.
    ClientSessions sessions(service->mainDatabase(), 3600, 10000, [&now] { return now; });
    sessions.logIn("a");
    now += 3000;
    EXPECT_TRUE(sessions.loggedIn("a")); // a use keeps it
    now += 3000;
    EXPECT_TRUE(sessions.loggedIn("a"));
    // The last use was at +6000, so +9601 is 3601 past it, one more than the expiry time.
    now += 3601;
    EXPECT_FALSE(sessions.loggedIn("a"));
    EXPECT_FALSE(sessions.loggedIn("b"));

    // Swept without a use, and gone from the store too.
    sessions.logIn("c");
    now += 3601;
    // expire() drops the login without any use first, and also deletes its row from ClientLogins.
    sessions.expire();
    EXPECT_EQ(service->mainDatabase().scalar("SELECT COUNT(*) FROM ClientLogins WHERE Client = 'c'").toInt(),
              0);
    EXPECT_FALSE(sessions.loggedIn("c"));
}

// Keys cost nothing: past the most logins kept, logins never used since they were made end first, the
// oldest of them, and an agent that uses its login keeps it.
TEST_F(SessionMethods, PastTheMostLoginsKeptTheLeastUsedEnds) {
    qint64 now = 1000000;
    // At most three logins are kept. At the time of each new login, idle was last used at +10 and
    // agent at +20.
    ClientSessions sessions(service->mainDatabase(), 3600, 3, [&now] { return now; });
    sessions.logIn("agent");
    sessions.logIn("idle");
    now += 10;
    EXPECT_TRUE(sessions.loggedIn("idle"));
    now += 10;
    EXPECT_TRUE(sessions.loggedIn("agent"));
    for (int i = 0; i < 20; ++i) {
        ++now;
        // From fresh1 on, each login past three ends the oldest login never used since it was
        // made. fresh0 through fresh18 end in turn, while agent and idle stay because both were
        // used.
        sessions.logIn(QStringLiteral("fresh%1").arg(i));
    }
    EXPECT_TRUE(sessions.loggedIn("agent"));
    EXPECT_TRUE(sessions.loggedIn("idle"));
    EXPECT_TRUE(sessions.loggedIn("fresh19"));
    EXPECT_FALSE(sessions.loggedIn("fresh18"));
    EXPECT_EQ(service->mainDatabase().scalar("SELECT COUNT(*) FROM ClientLogins").toInt(), 3);
    // Among logins all used, the one unused the longest ends.
    ++now;
    EXPECT_TRUE(sessions.loggedIn("fresh19"));
    EXPECT_TRUE(sessions.loggedIn("agent"));
    ++now;
    // All three remaining logins have been used; idle's last use, at +10, is the oldest, so the
    // newcomer ends it.
    sessions.logIn("newcomer");
    EXPECT_FALSE(sessions.loggedIn("idle"));
    EXPECT_TRUE(sessions.loggedIn("agent"));
}

TEST_F(SessionMethods, AFloodOfClientsWithoutALoginNeverTakesTheDatabaseAClientJustChose) {
    qint64 now = 1000000;
    ClientSessions sessions(service->mainDatabase(), 3600, 10000, [&now] { return now; });
    sessions.setDatabase("agent", "branch.db"); // its login follows, perhaps after a dialog
    int taken = 1;
    // The agent's choice plus flood1 through flood9999 fill the 10000 places, so the attempt at
    // 10000 is refused with "try again later".
    for (; taken < 20000; ++taken) {
        try {
            sessions.setDatabase(QStringLiteral("flood%1").arg(taken), "other.db");
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains("try again later")) << e.Message().toStdString();
            break;
        }
    }
    EXPECT_EQ(taken, 10000);
    now += 599;
    // Still refused 599 later, since choices this young are not displaced.
    EXPECT_THROW(sessions.setDatabase("late", "other.db"), Exception);
    // Changing a choice the client already holds needs no new place, and it makes flood1's choice
    // the newest.
    sessions.setDatabase("flood1", "branch.db"); // a client that has one changes it
    sessions.logIn("agent");
    EXPECT_EQ(sessions.database("agent"), "branch.db");

    // The agent's login left room for one; past that, older choices of clients without a login make
    // room, the oldest first, and the logged-in client's stays.
    now += 2;
    // The agent's login freed its place, and late takes it. later then displaces the oldest choice
    // without a login, which is flood2, since flood1 was just renewed.
    sessions.setDatabase("late", "other.db");
    sessions.setDatabase("later", "other.db");
    EXPECT_EQ(sessions.database("late"), "other.db");
    EXPECT_EQ(sessions.database("later"), "other.db");
    EXPECT_EQ(sessions.database("flood2"), "");
    EXPECT_EQ(sessions.database("flood3"), "other.db");
    EXPECT_EQ(sessions.database("agent"), "branch.db");
}

TEST_F(SessionMethods, ConnectionStringsThatNameNoDatabaseAreRefused) {
    QFile junk(dir.filePath(QStringLiteral("junk.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a database at all, just some bytes that are long enough to be read");
    junk.close();
    // Each string must be refused, both by setting and by testing. The catalog must be a bare name
    // of an existing database of this server inside its own directory.
    const char* const refused[] = {
        "Data Source=srv;",             // no catalog
        "Initial Catalog=missing;",     // no such file
        "Initial Catalog=../main.db;",  // a path
        "Initial Catalog=/etc/passwd;", // a path
        "Initial Catalog=junk.db;",     // not a database of this server
    };
    for (const char* s : refused) {
        EXPECT_EQ(service->SetDBCustomConnection(caller, QString::fromUtf8(s), 1), -1) << s;
        QString error;
        EXPECT_FALSE(service->TestDbConnection(caller, QString::fromUtf8(s), error)) << s;
        EXPECT_FALSE(error.isEmpty()) << s;
    }
    // A message never shows where the server keeps its files.
    QString error;
    // The message names the file but not the directory it is in.
    EXPECT_FALSE(service->TestDbConnection(caller, "Initial Catalog=junk.db", error));
    EXPECT_FALSE(error.contains(dir.path())) << error.toStdString();
    EXPECT_TRUE(error.contains("junk.db")) << error.toStdString();

    error = QStringLiteral("stale");
    // Only the catalog counts. "main" resolves to main.db, which is this server's own database,
    // and the other keys are ignored.
    EXPECT_TRUE(service->TestDbConnection(
        caller,
        QStringLiteral("Data Source=x;Initial Catalog=main;Provider=SQLOLEDB.1;Integrated Security=SSPI;"),
        error));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

TEST_F(SessionMethods, TheDatabaseTestOnlyReadsTheFile) {
    {
        AppDatabase ours(dir.filePath(QStringLiteral("ours.db")), AppDatabase::OpenMode::CreateIfMissing);
        // Leaves the file in rollback-journal mode, so no WAL side files remain beside it that
        // would upset the directory listing below.
        ours.run(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    QFile(dir.filePath(QStringLiteral("empty.db"))).open(QIODevice::WriteOnly);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(dir.filePath(QStringLiteral("foreign.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery(QStringLiteral("CREATE TABLE Other (X)"), db);
        db.close();
    }
    // This comes after db has gone out of scope, so no handle to the "foreign" connection remains
    // open.
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    const auto contents = [&](const char* name) {
        QFile f(dir.filePath(QString::fromUtf8(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    };
    // ours.db is a database of this server, empty.db has no bytes, and foreign.db is a valid
    // SQLite file with an unrelated table. Only the first is accepted.
    const struct {
        const char* file;
        bool accepted;
    } cases[] = {{"ours.db", true}, {"empty.db", false}, {"foreign.db", false}};
    for (const auto& c : cases) {
        const QByteArray before = contents(c.file);
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        QString error;
        EXPECT_EQ(service->TestDbConnection(caller, QStringLiteral("Initial Catalog=%1").arg(c.file), error),
                  c.accepted)
            << c.file << " " << error.toStdString();
        EXPECT_EQ(contents(c.file), before) << c.file;
        // The directory listing must not change, so the test opens nothing that leaves a journal
        // or a new file behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), files) << c.file << ": nothing written beside it";
    }
}

} // namespace brenvik::appserver::test
