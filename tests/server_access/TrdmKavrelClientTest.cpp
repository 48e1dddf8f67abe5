#include "server_access/RecordingDbx.h"
#include "server_access/uServerMethods.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QPoint>
#include <QPointer>
#include <functional>

using namespace brenvik;
using brenvik::test::RecordingConnection;

namespace {

// connection is declared before proxy, so it is built first and destroyed last, and the proxy's
// commands can still decrement its liveCommands when they are freed.
class ProxyTest : public ::testing::Test {
protected:
    // Joined with single spaces, the same way the expected journals in the cases are written.
    QString journal() const { return connection.journal.join(u' '); }

    RecordingConnection connection;
    TrdmKavrelClient proxy{&connection, false};
};

// name is both the method called and the suffix expected in the command text.
struct ShapeCase {
    const char* name;
    std::function<void(TrdmKavrelClient&)> call;
    const char* journal;
};

} // namespace

TEST(TrdmKavrelClient, RefusesAMissingConnection) {
    try {
        TrdmKavrelClient proxy(nullptr, false);
        FAIL() << "no exception";
    } catch (const InvalidOperation& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Connection cannot be nil.  Make sure the connection has been opened."));
    }
    // The one-argument constructor refuses null in the same way.
    EXPECT_THROW(TrdmKavrelClient{nullptr}, InvalidOperation);
}

// Out parameters are never written, var parameters are written and read back, the result comes last
// from the ordinal after the parameters, each through the accessor of its kind.
TEST_F(ProxyTest, CallShapeWritesAndReadsTheRightOrdinals) {
    // These variables are shared by all cases; LogIn gets v both as its var and as its out
    // variant.
    QString text;
    Variant v;
    double d = 0;
    int32_t i = 0;
    // Every case has all setters first, then ExecuteUpdate, then reads in ascending ordinal with
    // the result last. In LogIn, out rights at 5 and out settings at 7 are never set, var extra at
    // 6 is set and read, and the result is read at 8. Methods without a result, such as
    // RemoveClient, read nothing afterwards.
    const std::vector<ShapeCase> cases = {
        {"LogIn", [&](auto& p) { p.LogIn("u", "md5", "bg", "co", "BUL", text, v, v); },
         "SetWideString(0) SetWideString(1) SetWideString(2) SetWideString(3) SetWideString(4) "
         "SetAsVariant(6) "
         "ExecuteUpdate GetWideString(5) GetAsVariant(6) GetAsVariant(7) GetInt32(8)"},
        {"RequestData", [&](auto& p) { p.RequestData(7, 0, "P", Variant(), "", Variant::null(), v, 1); },
         "SetInt32(0) SetInt32(1) SetWideString(2) SetAsVariant(3) SetWideString(4) SetAsVariant(5) "
         "SetInt32(7) "
         "ExecuteUpdate GetAsVariant(6) GetInt32(8)"},
        {"RequestValue", [&](auto& p) { p.RequestValue(0, "T", "Id", Variant(), v, false); },
         "SetInt32(0) SetWideString(1) SetWideString(2) SetAsVariant(3) SetAsVariant(4) SetBoolean(5) "
         "ExecuteUpdate GetAsVariant(4) GetInt32(6)"},
        {"CreateDynamicProvider", [&](auto& p) { p.CreateDynamicProvider(text, true); },
         "SetWideString(0) SetBoolean(1) ExecuteUpdate GetWideString(0) GetInt32(2)"},
        {"CheckConnection", [&](auto& p) { p.CheckConnection(); }, "ExecuteUpdate GetBoolean(0)"},
        {"SetDBCustomConnection", [&](auto& p) { p.SetDBCustomConnection("cs", 1); },
         "SetWideString(0) SetInt8(1) ExecuteUpdate GetInt32(2)"},
        {"RemoveClient", [&](auto& p) { p.RemoveClient(); }, "ExecuteUpdate"},
        {"Set_LastRegisteredActivity", [&](auto& p) { p.Set_LastRegisteredActivity(1.5); },
         "SetDouble(0) ExecuteUpdate"},
        {"GetConfigOptions", [&](auto& p) { p.GetConfigOptions(v, "Main"); },
         "SetWideString(1) ExecuteUpdate GetAsVariant(0) GetInt32(2)"},
        {"RegisterClient", [&](auto& p) { p.RegisterClient(text, "c", "1.0", text); },
         "SetWideString(1) SetWideString(2) ExecuteUpdate GetWideString(0) GetWideString(3) GetInt32(4)"},
        {"PostDiffProtocolAMK", [&](auto& p) { p.PostDiffProtocolAMK("d", v, 2); },
         "SetWideString(0) SetInt8(2) ExecuteUpdate GetAsVariant(1) GetInt32(3)"},
        {"PostFundsTransfer", [&](auto& p) { p.PostFundsTransfer("d", 3, "b", 9.5); },
         "SetWideString(0) SetInt16(1) SetWideString(2) SetDouble(3) ExecuteUpdate GetInt32(4)"},
        {"GetPostingInfo", [&](auto& p) { p.GetPostingInfo(1, i, i, text, text); },
         "SetInt32(0) SetInt32(1) SetInt32(2) SetWideString(3) SetWideString(4) ExecuteUpdate "
         "GetInt32(1) GetInt32(2) GetWideString(3) GetWideString(4) GetInt32(5)"},
        {"GetSaleLineDiscount", [&](auto& p) { p.GetSaleLineDiscount(Variant(), d, d, d); },
         "SetAsVariant(0) ExecuteUpdate GetDouble(1) GetDouble(2) GetDouble(3) GetInt32(4)"},
        {"AnnulDocument",
         [&](auto& p) { p.AnnulDocument("d", 1, "why", QDateTime::currentDateTime(), Variant(), v); },
         "SetWideString(0) SetInt8(1) SetWideString(2) SetAsDateTime(3) SetAsVariant(4) ExecuteUpdate "
         "GetAsVariant(5) GetInt32(6)"},
        {"GetServereDate", [&](auto& p) { p.GetServereDate(); }, "ExecuteUpdate GetAsDateTime(0)"},
        {"PostItemJrnl_SL", [&](auto& p) { p.PostItemJrnl_SL(Variant(), "bg"); },
         "SetAsVariant(0) SetWideString(1) ExecuteUpdate GetAsVariant(2)"},
    };
    // Only the journal is cleared between cases. created.back() is each case's own command because
    // every case calls a different method and the proxy keeps its commands alive.
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        connection.journal.clear();
        c.call(proxy);
        EXPECT_EQ(journal(), QString::fromLatin1(c.journal));
        EXPECT_EQ(connection.created.back()->text, QStringLiteral("TrdmKavrel.") + QLatin1StringView(c.name));
    }
}

TEST_F(ProxyTest, CommandIsCreatedAndPreparedOnceAndReused) {
    proxy.CheckConnection();
    ASSERT_EQ(connection.createCount, 1);
    EXPECT_EQ(connection.prepareCount, 1);
    EXPECT_EQ(connection.created[0]->commandType, dbx::kServerMethodCommandType);
    EXPECT_EQ(connection.created[0]->text, QStringLiteral("TrdmKavrel.CheckConnection"));

    proxy.CheckConnection();
    EXPECT_EQ(connection.createCount, 1);
    EXPECT_EQ(connection.prepareCount, 1);
    // Both calls ran, but on the one command that was created and prepared by the first call.
    EXPECT_EQ(connection.journal.count(QStringLiteral("ExecuteUpdate")), 2);

    // Names one letter apart are two server methods, each with its own command.
    Variant docs;
    // The third call reuses the first method's command, so three commands exist in total: one for
    // CheckConnection and one for each of the two PostServi methods.
    proxy.PostServicOrderRMTrade("d", true, docs, 1);
    proxy.PostServiceOrderRMTrade("d", 1, docs, Variant());
    proxy.PostServicOrderRMTrade("d", true, docs, 1);
    ASSERT_EQ(connection.createCount, 3);
    EXPECT_EQ(connection.prepareCount, 3);
    EXPECT_EQ(connection.created[1]->text, QStringLiteral("TrdmKavrel.PostServicOrderRMTrade"));
    EXPECT_EQ(connection.created[2]->text, QStringLiteral("TrdmKavrel.PostServiceOrderRMTrade"));

    // A new proxy (after a reconnect) prepares again.
    TrdmKavrelClient next(&connection, false);
    next.CheckConnection();
    EXPECT_EQ(connection.createCount, 4);
    EXPECT_EQ(connection.prepareCount, 4);
}

TEST_F(ProxyTest, VarValuesAreSentAndReplacedByTheServers) {
    QString provider;
    // Ordinal 0 is the var provider name and ordinal 2 is the result. The sent check shows that
    // the caller's empty text went out before the answer replaced it.
    connection.answers = {{0, Variant(QStringLiteral("DynProv17"))}, {2, Variant(int32_t(0))}};
    EXPECT_EQ(proxy.CreateDynamicProvider(provider, true), 0);
    EXPECT_EQ(provider, QStringLiteral("DynProv17"));
    EXPECT_EQ(connection.sent.at(0), Variant(QString()));

    int32_t source = 11, target = 12;
    QString sourceFields = QStringLiteral("a"), targetFields = QStringLiteral("b");
    connection.answers.clear();
    // With no answers, serverValue() fills them: 105 for the result at 5, 101 and 102 for ordinals
    // 1 and 2. sent holds the caller's values and an unassigned result slot.
    EXPECT_EQ(proxy.GetPostingInfo(5, source, target, sourceFields, targetFields), 105);
    EXPECT_EQ(connection.sent,
              (std::vector<Variant>{Variant(int32_t(5)), Variant(int32_t(11)), Variant(int32_t(12)),
                                    Variant("a"), Variant("b"), Variant()}));
    EXPECT_EQ(source, 101);
    EXPECT_EQ(target, 102);
    EXPECT_EQ(sourceFields, QStringLiteral("server 3"));
    EXPECT_EQ(targetFields, QStringLiteral("server 4"));

    // An answer of no value replaces the caller's value too.
    QString shipmentNo = QStringLiteral("S1"), shipmentId = QStringLiteral("I1"), error = QStringLiteral("E");
    // Both an unassigned answer at 1 and a null one at 2 turn into an empty QString, while ordinal
    // 3 falls back to "server 3".
    connection.answers = {{1, Variant()}, {2, Variant::null()}};
    proxy.PostSaleOrderShip("d", shipmentNo, shipmentId, error, true);
    EXPECT_EQ(connection.sent.at(1), Variant("S1"));
    EXPECT_EQ(shipmentNo, QString());
    EXPECT_EQ(shipmentId, QString());
    EXPECT_EQ(error, QStringLiteral("server 3"));
}

// Whether preparing or executing fails: out texts and variants are empty, var parameters and out
// values of other kinds keep what the caller had.
TEST_F(ProxyTest, FailedCallEmptiesOutTextsAndVariantsAndKeepsTheRest) {
    // Each pass uses a fresh connection and proxy and makes exactly one of the two steps fail.
    for (bool failPrepare : {true, false}) {
        SCOPED_TRACE(failPrepare ? "prepare fails" : "execution fails");
        RecordingConnection failing;
        failing.failPrepare = failPrepare;
        failing.failExecute = !failPrepare;
        TrdmKavrelClient p(&failing, false);

        QString rights = QStringLiteral("old");
        Variant extra(QStringLiteral("client info")), settings(int32_t(5));
        // After the throw, out rights is emptied, out settings is unassigned and var extra still
        // holds the caller's value.
        EXPECT_THROW(p.LogIn("u", "p", "bg", "co", "BUL", rights, extra, settings), Exception);
        EXPECT_EQ(rights, QString());
        EXPECT_TRUE(settings.isUnassigned());
        EXPECT_EQ(extra, Variant(QStringLiteral("client info")));

        double rate = 1.95583;
        EXPECT_THROW(p.GetCurrencyRate("EUR", QDateTime::currentDateTime(), 1, rate), Exception);
        // An out double is left as the caller had it.
        EXPECT_EQ(rate, 1.95583);
    }
}

// The command stays stored when preparing fails and is used again as it is.
TEST_F(ProxyTest, CommandWhosePreparationFailedIsKeptWithoutPreparingAgain) {
    // The second call still throws, yet makes no new command and no second Prepare, as both counts
    // stay at 1.
    connection.failPrepare = true;
    EXPECT_THROW(proxy.CheckConnection(), Exception);
    connection.failPrepare = false;
    EXPECT_THROW(proxy.CheckConnection(), Exception);
    EXPECT_EQ(connection.createCount, 1);
    EXPECT_EQ(connection.prepareCount, 1);
    EXPECT_EQ(connection.created[0]->text, QStringLiteral("TrdmKavrel.CheckConnection"));
}

TEST_F(ProxyTest, ObjectParametersTravelAsJsonOrNull) {
    // A null object goes through SetNull, and sent records it as null.
    proxy.DSServerModuleCreate(nullptr);
    EXPECT_EQ(journal(), QStringLiteral("SetNull(0) ExecuteUpdate"));
    EXPECT_TRUE(connection.sent.at(0).isNull());

    QObject sender;
    sender.setObjectName(QStringLiteral("Form1"));
    sender.setProperty("Tag", 7);
    Variant ownerData(int32_t(1));
    // The object is sent as JSON text whose "type" is "QObject" here and whose "fields" hold the
    // object name and its dynamic property Tag. With ownership off the proxy leaves the object
    // itself alone.
    proxy.ProviderAfterGetRecords(&sender, ownerData);
    const QJsonObject json = QJsonDocument::fromJson(connection.sent.at(0).toString().toUtf8()).object();
    EXPECT_EQ(json[u"type"].toString(), QStringLiteral("QObject"));
    EXPECT_EQ(json[u"fields"][u"objectName"].toString(), QStringLiteral("Form1"));
    EXPECT_EQ(json[u"fields"][u"Tag"].toInt(), 7);
    EXPECT_EQ(sender.objectName(), QStringLiteral("Form1")); // still the caller's
}

// Built with one argument, the proxy deletes the object after sending it through SetJSONValue, so
// the QPointer turns null.
TEST(TrdmKavrelClient, InstanceOwnerFreesObjectsOnceSent) {
    RecordingConnection connection;
    TrdmKavrelClient proxy(&connection); // ownership on
    QPointer<QObject> sender = new QObject;
    proxy.DSServerModuleDestroy(sender);
    EXPECT_TRUE(sender.isNull());
    EXPECT_EQ(connection.journal.join(u' '), QStringLiteral("SetJSONValue(0) ExecuteUpdate"));
}

// A QPoint property cannot be turned into JSON, so the call throws before ExecuteUpdate and the
// object keeps its property.
TEST_F(ProxyTest, ObjectThatCannotBeConvertedFailsBeforeExecuting) {
    QObject sender;
    sender.setProperty("Where", QPoint(1, 2));
    EXPECT_THROW(proxy.DSServerModuleCreate(&sender), Exception);
    EXPECT_FALSE(connection.journal.contains(QStringLiteral("ExecuteUpdate")));
    EXPECT_EQ(sender.property("Where").toPoint(), QPoint(1, 2));
}

namespace {
// Reports its own destruction through freed and always gives the same packet bytes.
struct PacketDataSet : RemoteDataSet {
    explicit PacketDataSet(bool* freed = nullptr) : freed(freed) {}
    ~PacketDataSet() override {
        if (freed)
            *freed = true;
    }
    QByteArray dataPacket() const override { return QByteArrayLiteral("packet"); }
    bool* freed;
};
} // namespace

// The data set goes through SetDBXReader as its packet, the null Sender through SetNull, and the
// var table name is sent and then replaced by "server 2".
TEST_F(ProxyTest, DataSetsTravelAsTheirPacket) {
    PacketDataSet dataSet;
    QString table = QStringLiteral("Items");
    proxy.ProviderOnGetTableName(nullptr, &dataSet, table);
    EXPECT_EQ(journal(),
              QStringLiteral("SetNull(0) SetDBXReader(1) SetWideString(2) ExecuteUpdate GetWideString(2)"));
    EXPECT_EQ(connection.sent.at(1), Variant(QByteArrayLiteral("packet")));
    EXPECT_EQ(connection.sent.at(2), Variant("Items"));
    EXPECT_EQ(table, QStringLiteral("server 2"));

    connection.journal.clear();
    proxy.dsGetFieldsBeforeOpen(nullptr);
    EXPECT_EQ(journal(), QStringLiteral("SetNull(0) ExecuteUpdate"));

    // Only a proxy that owns what it sends frees the data set after the call.
    RecordingConnection owned;
    TrdmKavrelClient owner(&owned);
    bool freed = false;
    owner.dsGetFieldsBeforeOpen(new PacketDataSet(&freed));
    EXPECT_TRUE(freed);
}

TEST_F(ProxyTest, WebRequestReturnsAJsonObject) {
    // The result sits at ordinal 1 and is read through GetJSONValue. A null answer gives an empty
    // object, and the text of a JSON array throws VariantError.
    connection.answers = {{1, Variant(QStringLiteral("{\"status\":\"ok\"}"))}};
    EXPECT_EQ(proxy.WebRequest("/x")[u"status"].toString(), QStringLiteral("ok"));
    EXPECT_EQ(journal(), QStringLiteral("SetWideString(0) ExecuteUpdate GetJSONValue(1)"));

    connection.answers = {{1, Variant::null()}};
    EXPECT_TRUE(proxy.WebRequest("/x").isEmpty());
    connection.answers = {{1, Variant(QStringLiteral("[1,2]"))}};
    EXPECT_THROW(proxy.WebRequest("/x"), VariantError);
}

// A proxy that makes no call creates no command. Two different methods leave two live commands,
// and destroying the proxy brings the count back to 0.
TEST(TrdmKavrelClient, DestroyingAProxyFreesExactlyTheCommandsItMade) {
    RecordingConnection connection;
    { TrdmKavrelClient unused(&connection, false); }
    EXPECT_EQ(connection.createCount, 0);
    {
        TrdmKavrelClient used(&connection, false);
        used.CheckConnection();
        used.GetConnectionString();
        EXPECT_EQ(connection.liveCommands, 2);
    }
    EXPECT_EQ(connection.liveCommands, 0);
}

// Values are read back in ordinal order, so a read that fails leaves the later ones untouched.
TEST_F(ProxyTest, FailedReadBackKeepsTheValuesReadBeforeIt) {
    int32_t source = 1, target = 2;
    QString sourceFields = QStringLiteral("a"), targetFields = QStringLiteral("b");
    // Ordinal 2 is target, so source at 1 has already become 101 when the read of target throws;
    // target and both texts keep the caller's values.
    connection.answers = {{2, Variant(QStringLiteral("not a number"))}};
    EXPECT_THROW(proxy.GetPostingInfo(5, source, target, sourceFields, targetFields), VariantError);
    EXPECT_EQ(source, 101);
    EXPECT_EQ(target, 2);
    EXPECT_EQ(sourceFields, QStringLiteral("a"));
    EXPECT_EQ(targetFields, QStringLiteral("b"));
}
