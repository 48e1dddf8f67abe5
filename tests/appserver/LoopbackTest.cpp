// The server as the agent meets it: the real protocol over loopback, the proxy, the provider
// connection and the client data set; the server runs on a thread of its own.
#include "TestData.h"

#include "appserver/AppDatabase.h"
#include "appserver/ServerHost.h"
#include "appserver/rpc/RpcServerThread.h"
#include "foundations/MD5Hex.h"
#include "foundations/fields/ApplyFieldsDescription.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/ProviderConnection.h"
#include "platform/dbx/SqlConnection.h"
#include "server_access/uServerMethods.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace brenvik::appserver::test {

namespace {

// A condition is an array of four: field, operator, value and a conjunction to the next condition.
// The conjunction defaults to an empty string, which the last condition in a list leaves as is
// (see queueFilter).
Variant cond(Variant field, Variant op, Variant value, Variant conj = Variant(QString())) {
    return Variant::arrayOf({std::move(field), std::move(op), std::move(value), std::move(conj)});
}

// Before each test, this fixture fills a temporary database, starts the real server over it, dials
// it on loopback and logs in. Each test therefore begins as a logged-in agent.
class Loopback : public ::testing::Test {
protected:
    // Order matters here: the port to dial exists only after start(), and every test assumes the
    // login with "secret" was accepted (code 0).
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        {
            // The braces end db's lifetime before the server starts, so the server opens the file
            // only after the test data has been written.
            AppDatabase db(path, AppDatabase::OpenMode::CreateIfMissing);
            fillTestData(db);
        }
        port = serverThread.start();
        connect();
        ASSERT_EQ(logIn("secret"), 0);
    }

    // This sends user ivan with the MD5Hex of the password, group 10, company 1 and language BUL,
    // and returns the server's code: 0 when accepted, -1 for a wrong password. rights and conf are
    // filled by the call and dropped.
    int32_t logIn(const char* password) {
        QString rights;
        Variant extra = Variant::arrayOf({Variant("pc"), Variant("user"), Variant("1.0.0.0")});
        Variant conf;
        return proxy->LogIn("ivan", MD5Hex(password), "10", "1", "BUL", rights, extra, conf);
    }

    // The proxy and the provider connection both ride on the same DBX connection, so both must be
    // rebuilt whenever that connection is.
    void connect() {
        connection.setHostName(QStringLiteral("127.0.0.1"));
        connection.setPort(port);
        connection.setConnectTimeout(10000);
        connection.setCommunicationTimeout(30000);
        connection.Open();
        proxy = std::make_unique<TrdmKavrelClient>(connection.DBXConnection(), false);
        providers.setConnection(connection.DBXConnection());
    }
    // Teardown runs in reverse order: proxy first, then providers detached, then the connection
    // closed, so nothing still uses the old DBX connection when it closes. No logIn follows, which
    // is what AReconnectNeedsNoLogin relies on.
    void reconnect() {
        proxy.reset();
        providers.setConnection(nullptr);
        connection.Close();
        connect();
    }

    // This reads the server's file directly rather than through the protocol, to see what
    // ApplyUpdates really changed. ExistingOnly keeps it from making a new file, and ORDER BY Id
    // gives insertion order.
    QStringList documentsInTable() {
        AppDatabase db(path, AppDatabase::OpenMode::ExistingOnly);
        QSqlQuery q = db.run(QStringLiteral("SELECT DocumentNo FROM PrintingTail ORDER BY Id"));
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // This moves the data set's cursor from First to Eof, so callers must not count on its
    // position afterwards.
    QStringList documentsIn(ClientDataSet& cds) {
        QStringList out;
        for (cds.First(); !cds.Eof(); cds.Next())
            out << cds.FieldByName(QStringLiteral("DocumentNo")).AsString();
        return out;
    }
    // Group and printer conditions joined by AND. For group "10" and printer 1 the test data
    // yields A-1, A-3 and A-4: A-2 is on printer 2 and B-1 is in group 20.
    Variant queueFilter(const char* group, int32_t printer) {
        return Variant::arrayOf({cond("PrintingTail.BusinessGroup_Id", "=", group, "AND"),
                                 cond("PrintingTail.PrinterNo", "=", printer)});
    }
    // The queue as the agent sets it up at connect time.
    void openQueue(ClientDataSet& cds, Variant& descriptors) {
        // The server fills in the provider's name through the reference, and the data set then
        // reaches it by that name through providers.
        QString name;
        proxy->CreateDynamicProvider(name, true);
        cds.setRemoteServer(&providers);
        cds.setProviderName(name);
        cds.setPacketRecords(-1);
        // Form 500 is the form that S_WMSOptions row 1 points at. The condition "1" = "2" never
        // holds, so the first open brings the full field structure and descriptors but no rows.
        proxy->RequestData(500, 0, name, Variant::arrayOf({cond("1", "=", "2")}), QString(), Variant::null(),
                           descriptors, 1);
        cds.Open();
    }

    // Members are destroyed in reverse order: proxy before providers and connection, and the
    // server thread before dir, so the thread stops before the temporary directory is removed.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("main.db"));
    ServerHost* host = nullptr; // lives on the server's thread; its fault switches are thread-safe
    // The factory builds the ServerHost over the server and the database path. It reads path,
    // which is declared before this member and so is already set.
    rpc::RpcServerThread serverThread{[this](rpc::RpcServer& s) { host = new ServerHost(s, path); }};
    quint16 port = 0;
    dbx::SqlConnection connection;
    ProviderConnection providers;
    std::unique_ptr<TrdmKavrelClient> proxy;
};

} // namespace

TEST_F(Loopback, TheAgentsMethodsAnswerAsItExpects) {

    Variant value;
    // Returns 1 when a row matches. Row 1 of S_WMSOptions holds 500, which passes the "<> empty"
    // test.
    EXPECT_EQ(proxy->RequestValue(
                  0, "S_WMSOptions", "PrintingTailForm_Id",
                  Variant::arrayOf({cond("Id", "=", "1", "AND"), cond("PrintingTailForm_Id", "<>", "")}),
                  value, false),
              1);
    EXPECT_EQ(value.toInt(), 500);
    // Asking for two fields, "Id,BaseTable", gives back an array, so value[1] is BaseTable. The
    // int32 and int8 values check that both integer widths travel in conditions.
    EXPECT_EQ(proxy->RequestValue(0, "S_QueryList", "Id,BaseTable",
                                  Variant::arrayOf({cond("Form_Id", "=", int32_t{500}, "AND"),
                                                    cond("Ds_Index", "=", int8_t{0})}),
                                  value, false),
              1);
    EXPECT_EQ(value[1].toString(), QStringLiteral("PrintingTail"));

    EXPECT_TRUE(proxy->CheckConnection());
    const QString connString = proxy->GetConnectionString();
    // The connection string the server hands out must be accepted when set back; only -1 would
    // mean refused.
    EXPECT_NE(proxy->SetDBCustomConnection(connString, 1), -1);
    QString error;
    EXPECT_TRUE(proxy->TestDbConnection(connString, error));
    EXPECT_FALSE(proxy->TestDbConnection("Initial Catalog=nothing-here", error));
    EXPECT_FALSE(error.isEmpty());

    try {
        // The client declares this method but the server only answers it with an error, which
        // reaches the client as an Exception.
        proxy->GetServereDate();
        ADD_FAILURE() << "a declared-only method answered";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("not supported by this server"))) << e.what();
    }
    EXPECT_TRUE(proxy->CheckConnection()) << "an error reply leaves the connection usable";

    // A refused login: the refusal's text still answers, the data no longer does.
    EXPECT_EQ(logIn("wrong"), -1);
    QString text;
    // Text constants still answer after the refusal.
    proxy->GetConstant("err_Login_Invalid", "BUL", text);
    EXPECT_FALSE(text.isEmpty());
    // The refused login ended the session, so this data call now throws.
    EXPECT_THROW(proxy->RequestValue(0, "S_WMSOptions", "Id", Variant::null(), value, false), Exception);
}

TEST_F(Loopback, QueueDataSetOpensFiltersAndDeletes) {
    ClientDataSet cds;
    Variant descriptors;
    openQueue(cds, descriptors);
    EXPECT_EQ(cds.RecordCount(), 0);
    // Seven is the number of columns in the PrintingTail query of S_QueryList, not the number of
    // field descriptions.
    EXPECT_EQ(cds.FieldCount(), 7);
    // The descriptors bring in order, labels and visibility from S_QueryFields: DocumentNo moves
    // to position 0, and Id, whose visible flag is 0, is hidden.
    ApplyFieldsDescription(cds, descriptors);
    EXPECT_EQ(cds.Fields(0).FieldName(), QStringLiteral("DocumentNo"));
    EXPECT_EQ(cds.FieldByName("DocumentNo").DisplayLabel(), QStringLiteral("Документ"));
    EXPECT_FALSE(cds.FieldByName("Id").Visible());

    // The poll: the business group and printer filter, then close and reopen.
    proxy->RequestData(500, 0, cds.ProviderName(), queueFilter("10", 1), QString(), Variant::null(),
                       descriptors, 1);
    cds.Close();
    cds.Open();
    EXPECT_EQ(documentsIn(cds), QStringList({"A-1", "A-3", "A-4"}));

    // Print: delete them and apply.
    cds.First();
    // Deleting A-1 leaves A-3 and A-4, so record number 2 is A-4. The ASSERT stops the test before
    // a wrong row could be deleted.
    cds.Delete();
    cds.setRecNo(2);
    ASSERT_EQ(cds.FieldByName("DocumentNo").AsString(), QStringLiteral("A-4"));
    cds.Delete();
    // Zero here means the apply reported no errors. The table then keeps A-2, A-3 and B-1, in Id
    // order.
    EXPECT_EQ(cds.ApplyUpdates(2147483647), 0);
    EXPECT_EQ(documentsInTable(), QStringList({"A-2", "A-3", "B-1"}));
}

TEST_F(Loopback, UnknownOrUnsafeConditionNamesAreRefusedAndChangeNothing) {
    ClientDataSet cds;
    Variant descriptors;
    openQueue(cds, descriptors);
    proxy->RequestData(500, 0, cds.ProviderName(), queueFilter("10", 1), QString(), Variant::null(),
                       descriptors, 1);
    // The three names are a field the table lacks, a name that carries a second statement, and a
    // bare expression. Each must be refused with a message that mentions a field.
    for (const char* field : {"PrintingTail.NoSuchField", "Id); DELETE FROM PrintingTail; --", "1 OR 1"}) {
        try {
            proxy->RequestData(500, 0, cds.ProviderName(), Variant::arrayOf({cond(field, "=", "1")}),
                               QString(), Variant::null(), descriptors, 1);
            ADD_FAILURE() << field << " was accepted";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("field"), Qt::CaseInsensitive)) << e.what();
        }
    }
    // All five queue rows are still there, so the DELETE inside the second name never ran.
    EXPECT_EQ(documentsInTable().size(), 5);
    // The provider keeps its last good preparation.
    cds.Close();
    cds.Open();
    EXPECT_EQ(documentsIn(cds), QStringList({"A-1", "A-3", "A-4"}));
}

TEST_F(Loopback, AReconnectNeedsNoLoginAndKeepsTheProviders) {
    ClientDataSet cds;
    Variant descriptors;
    openQueue(cds, descriptors);
    proxy->RequestData(500, 0, cds.ProviderName(), queueFilter("10", 1), QString(), Variant::null(),
                       descriptors, 1);

    // The server closes every connection from its side, so the next call on the old connection
    // throws rather than returning false.
    serverThread.server().dropAllConnections();
    EXPECT_THROW(proxy->CheckConnection(), Exception);
    // The client reconnects without a new login, and the provider keeps both its name and the
    // filter set before the drop.
    reconnect();
    EXPECT_TRUE(proxy->CheckConnection());
    cds.Close();
    cds.Open();
    EXPECT_EQ(documentsIn(cds), QStringList({"A-1", "A-3", "A-4"}));
}

TEST_F(Loopback, FaultSwitchesReachTheAgentsCalls) {
    // This calls the Admin.SetFault server method through a raw DBX command rather than the proxy,
    // passing the switch name as parameter 0 and its value as parameter 1.
    auto setFault = [&](const char* name, int32_t value) {
        auto command = connection.DBXConnection()->CreateCommand();
        command->setCommandType(dbx::kServerMethodCommandType);
        command->setText(QStringLiteral("Admin.SetFault"));
        command->Prepare();
        command->parameter(0).SetWideString(QString::fromLatin1(name));
        command->parameter(1).SetInt32(value);
        command->ExecuteUpdate();
    };
    QString rights;
    Variant extra, conf;
    setFault("refuse-logins", -5);
    // While refuse-logins is set, even the right password gets the switch's value back as the
    // login code.
    EXPECT_EQ(proxy->LogIn("ivan", MD5Hex("secret"), "10", "1", "BUL", rights, extra, conf), -5);
    setFault("fail-checks", 1);
    // With a value of 1, exactly the next check fails and the one after it passes again.
    EXPECT_FALSE(proxy->CheckConnection());
    EXPECT_TRUE(proxy->CheckConnection());
    setFault("clear", 0);
    EXPECT_EQ(proxy->LogIn("ivan", MD5Hex("secret"), "10", "1", "BUL", rights, extra, conf), 0);
    // An unknown switch name makes the server method fail, and that failure reaches the caller as
    // an Exception.
    EXPECT_THROW(setFault("no-such-fault", 0), Exception);
}

} // namespace brenvik::appserver::test
