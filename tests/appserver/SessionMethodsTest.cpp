#include "ServiceFixture.h"

#include "appserver/ConnectionString.h"

#include <QFile>

namespace brenvik::appserver::test {

namespace {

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
        EXPECT_EQ(extra, sentExtra) << c.what;
    }
}

TEST_F(SessionMethods, LoginRefusalSwitchAnswersItsCodeUntilCleared) {
    QString rights;
    Variant extra, conf;
    const QString password = MD5Hex(QStringLiteral("secret"));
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
    EXPECT_EQ(service->GetConstant(caller, QStringLiteral("err_Login_Invalid"), QStringLiteral("ENG"), text),
              0);
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(SessionMethods, CheckConnectionFailsForTheNextCallsAsked) {
    EXPECT_TRUE(service->CheckConnection(caller));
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

TEST_F(SessionMethods, CustomConnectionSwitchesTheConnectionsDatabase) {
    {
        AppDatabase other(dir.filePath(QStringLiteral("branch.db")), AppDatabase::OpenMode::CreateIfMissing);
        other.run(QStringLiteral("INSERT INTO Companies VALUES (1, 'Branch')"));
        other.run(QStringLiteral("INSERT INTO S_WMSOptions VALUES (1, 900)"));
    }
    const Caller other{2, caller.client};
    const Variant filter = conditions({cond("Id", "=", "1")});
    const QString custom = QStringLiteral(
        "Data Source=srv;Initial Catalog=branch;User Id=sa;Password=x;Persist Security Info = True;");
    EXPECT_EQ(service->SetDBCustomConnection(caller, custom, 1), 0);

    Variant value;
    ASSERT_EQ(service->RequestValue(caller, 0, "S_WMSOptions", "PrintingTailForm_Id", filter, value, false),
              1);
    EXPECT_EQ(value.toInt(), 900);
    ASSERT_EQ(service->RequestValue(other, 0, "S_WMSOptions", "PrintingTailForm_Id", filter, value, false),
              1);
    EXPECT_EQ(value.toInt(), 500) << "another connection keeps the server's own database";

    // The string handed out is accepted again, as after a reconnect.
    const QString saved = service->GetConnectionString(caller);
    EXPECT_EQ(ConnectionString::value(saved, QStringLiteral("Initial Catalog")), QStringLiteral("branch.db"));
    service->connectionClosed(caller.connectionId);
    const Caller reconnected{3, caller.client};
    EXPECT_EQ(service->SetDBCustomConnection(reconnected, saved, 1), 0);
    ASSERT_EQ(
        service->RequestValue(reconnected, 0, "S_WMSOptions", "PrintingTailForm_Id", filter, value, false),
        1);
    EXPECT_EQ(value.toInt(), 900);
    EXPECT_EQ(service->SetDBCustomConnection(other, service->GetConnectionString(other), 1), 0);
}

TEST_F(SessionMethods, ConnectionStringsThatNameNoDatabaseAreRefused) {
    QFile junk(dir.filePath(QStringLiteral("junk.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a database at all, just some bytes that are long enough to be read");
    junk.close();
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
    QString error = QStringLiteral("stale");
    EXPECT_TRUE(service->TestDbConnection(
        caller,
        QStringLiteral("Data Source=x;Initial Catalog=main;Provider=SQLOLEDB.1;Integrated Security=SSPI;"),
        error));
    EXPECT_TRUE(error.isEmpty());
}

} // namespace brenvik::appserver::test
