// The nine methods the agent calls, through the proxy, against the reference server over loopback.
#include "appserver/AppDatabase.h"
#include "appserver/DemoData.h"
#include "appserver/ServerHost.h"
#include "appserver/rpc/RpcServerThread.h"
#include "foundations/MD5Hex.h"
#include "platform/dbx/SqlConnection.h"
#include "server_access/uServerMethods.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace brenvik;

namespace {

// Builds one filter entry of four items: field, operator, value, and the conjunction that joins it
// to the next entry. The tests use "AND" when another entry follows and an empty text on the last
// one.
Variant condition(const QString& field, const QString& op, const Variant& value, const QString& conjunction) {
    return Variant::arrayOf({Variant(field), Variant(op), value, Variant(conjunction)});
}

// Each test gets a fresh database in its own temporary directory, a server thread on loopback, an
// opened connection to it and a proxy over that connection.
class ProxyLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a valid directory there is nowhere to put main.db, and a failed ASSERT in SetUp
        // stops the test before the server starts.
        ASSERT_TRUE(dir.isValid());
        const QString db = dir.filePath(QStringLiteral("main.db"));
        // The path is captured by value, so it stays valid whenever the thread runs this setup,
        // even after SetUp's local db is gone.
        server = std::make_unique<rpc::RpcServerThread>([db](rpc::RpcServer& s) {
            auto* host = new appserver::ServerHost(s, db); // owned by the server
            // The tests rely on rows they expect here: the demo/demo user, the S_WMSOptions row
            // with Id 1 and the query list of form 100.
            appserver::fillDemoData(host->service().mainDatabase());
        });
        connection.setHostName(QStringLiteral("127.0.0.1"));
        // start() yields the port to use, and the port has to be set before Open() connects.
        connection.setPort(server->start());
        connection.Open();
        // False as the second argument leaves objects the proxy sends with the caller; the
        // one-argument form, as the other test file shows, frees them once they are sent.
        proxy = std::make_unique<TrdmKavrelClient>(connection.DBXConnection(), false);
    }
    // Runs in the reverse order of SetUp. The proxy and its commands go first, then the connection
    // is closed, then the server stops, so nothing outlives what it was made from.
    void TearDown() override {
        proxy.reset();
        connection.Close();
        server->stop();
    }

    // Sends only the MD5Hex of the password, with business group and company "1" and language
    // "BUL". The rights and settings it gets back are dropped, and the server's result is
    // returned: 0 on success, -1 for a wrong password.
    int32_t logIn(const QString& user, const QString& password) {
        QString rights;
        Variant extra = Variant::arrayOf({Variant("host"), Variant("user")}), settings;
        return proxy->LogIn(user, MD5Hex(password), QStringLiteral("1"), QStringLiteral("1"),
                            QStringLiteral("BUL"), rights, extra, settings);
    }

    QTemporaryDir dir;
    std::unique_ptr<rpc::RpcServerThread> server;
    dbx::SqlConnection connection;
    std::unique_ptr<TrdmKavrelClient> proxy;
};

} // namespace

TEST_F(ProxyLoopback, SessionMethods) {
    EXPECT_TRUE(proxy->CheckConnection());
    EXPECT_TRUE(proxy->CheckConnection()); // the prepared command again

    EXPECT_EQ(logIn(QStringLiteral("demo"), QStringLiteral("demo")), 0);
    // A wrong password comes back as -1, not as an exception.
    EXPECT_EQ(logIn(QStringLiteral("demo"), QStringLiteral("wrong")), -1);
    // Starting from "stale" shows that GetConstant really overwrote the text with the server's
    // value for that key.
    QString text = QStringLiteral("stale");
    proxy->GetConstant(QStringLiteral("err_Login_Invalid"), QStringLiteral("BUL"), text);
    EXPECT_EQ(text, QStringLiteral("Невалидно потребителско име или парола."));

    QString error = QStringLiteral("stale");
    // Only the catalogue part decides the outcome here: an arbitrary Data Source with main.db
    // passes, while a missing catalogue returns false.
    EXPECT_TRUE(proxy->TestDbConnection(QStringLiteral("Data Source=x;Initial Catalog=main.db"), error));
    EXPECT_FALSE(proxy->TestDbConnection(QStringLiteral("Initial Catalog=missing"), error));
    EXPECT_FALSE(error.isEmpty());

    // -1 is the failure result; any other value counts as success.
    EXPECT_NE(proxy->SetDBCustomConnection(QStringLiteral("Initial Catalog=main.db"), 1), -1);
    const QString saved = proxy->GetConnectionString();
    EXPECT_FALSE(saved.isEmpty());
    // A string the server hands back after switching must itself be accepted as a connection
    // string.
    EXPECT_NE(proxy->SetDBCustomConnection(saved, 1), -1); // what the reconnect hands back
    EXPECT_EQ(proxy->SetDBCustomConnection(QStringLiteral("Initial Catalog=missing"), 1), -1);
}

// Each step feeds the next one. The print form id from S_WMSOptions selects the query list row,
// that row's BaseTable qualifies the filter fields, and the provider name from
// CreateDynamicProvider goes into RequestData.
TEST_F(ProxyLoopback, DataMethods) {
    ASSERT_EQ(logIn(QStringLiteral("demo"), QStringLiteral("demo")), 0);
    // ResultValues is a var parameter, so this text is sent but replaced; with one requested field
    // and blnReturnAll false the answer is a single value, here 100.
    Variant form = QStringLiteral("sent, means nothing");
    ASSERT_EQ(proxy->RequestValue(0, QStringLiteral("S_WMSOptions"), QStringLiteral("PrintingTailForm_Id"),
                                  Variant::arrayOf({condition("Id", "=", Variant(int32_t(1)), "")}), form,
                                  false),
              1);
    ASSERT_EQ(form.toInt(), 100);

    Variant query;
    ASSERT_EQ(proxy->RequestValue(0, QStringLiteral("S_QueryList"), QStringLiteral("Id,BaseTable"),
                                  Variant::arrayOf({condition("Form_Id", "=", Variant(int32_t(100)), "AND"),
                                                    condition("Ds_Index", "=", Variant(int8_t(0)), "")}),
                                  query, false),
              1);
    // With two requested fields the answer is an array in field order, so index 1 is BaseTable.
    ASSERT_TRUE(query.isArray());
    const QString baseTable = query[1].toString();

    QString provider;
    proxy->CreateDynamicProvider(provider, true);
    EXPECT_FALSE(provider.isEmpty());

    // Starting from a text makes the isArray check show that the server's reply replaced it.
    Variant descriptors = QStringLiteral("stale");
    proxy->RequestData(
        100, 0, provider,
        Variant::arrayOf({condition(baseTable + ".BusinessGroup_Id", "=", Variant(int32_t(1)), "AND"),
                          condition(baseTable + ".PrinterNo", "=", Variant(int32_t(1)), "")}),
        QString(), Variant::null(), descriptors, 1);
    EXPECT_TRUE(descriptors.isArray());
}

// A method the catalogue declares but the reference server does not serve throws an Exception
// whose message contains "not supported", instead of hanging or crashing.
TEST_F(ProxyLoopback, DeclaredMethodsTheServerDoesNotServeFailClearly) {
    try {
        proxy->GetServereDate();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("not supported"))) << e.what();
    }
    EXPECT_TRUE(proxy->CheckConnection()); // the connection goes on
}
