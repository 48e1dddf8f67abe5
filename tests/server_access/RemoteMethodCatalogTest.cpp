/*
 * Tests the remote-method catalogue: its size, order and uniqueness, that name lookup is exact, a
 * set of signatures written out as text, and the rule that some parameter kinds only go toward the
 * server. signature() turns a method into one comparable string, so a mismatch prints the whole
 * parameter list in the failure message.
 */
#include "server_access/RemoteMethodCatalog.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace brenvik;

namespace {

// Var and out parameters get a "var " or "out " prefix and in parameters none. Each type is
// written as its enum number, parameters are joined by "; " and the result follows " -> ". A
// method without parameters comes out as " -> " plus the result's number.
QString signature(const RemoteMethod& m) {
    QStringList parts;
    for (const RemoteParam& p : m.params)
        parts << QStringLiteral("%1%2:%3")
                     .arg(p.mode == ParamMode::Var   ? QStringLiteral("var ")
                          : p.mode == ParamMode::Out ? QStringLiteral("out ")
                                                     : QString())
                     .arg(QLatin1StringView(p.name))
                     .arg(int(p.type));
    return parts.join(u"; ") + QStringLiteral(" -> %1").arg(int(m.result));
}

// An unknown name gives "<missing>", so the comparison fails with readable output instead of
// dereferencing null.
QString signatureOf(const char* name) {
    const RemoteMethod* m = findRemoteMethod(QString::fromLatin1(name));
    return m ? signature(*m) : QStringLiteral("<missing>");
}

} // namespace

TEST(RemoteMethodCatalog, HoldsEveryMethodOnceInDeclarationOrder) {
    const auto& methods = remoteMethods();
    // The fixed positions check the declaration order, and the set catches any name that appears
    // twice, naming it in the message.
    ASSERT_EQ(methods.size(), 156u);
    EXPECT_STREQ(methods.front().name, "dsGetFieldsBeforeOpen");
    EXPECT_STREQ(methods[11].name, "CheckConnection");
    EXPECT_STREQ(methods[16].name, "LogIn");
    EXPECT_STREQ(methods.back().name, "LogOffSession");
    QSet<QString> names;
    for (const RemoteMethod& m : methods) {
        EXPECT_FALSE(names.contains(QString::fromLatin1(m.name))) << "twice: " << m.name;
        names.insert(QString::fromLatin1(m.name));
    }
}

TEST(RemoteMethodCatalog, LookupIsExactAndKeepsTheServersSpelling) {
    // These misspellings are the server's own names and must be found exactly as written; both
    // PostServicOrderRMTrade and PostServiceOrderRMTrade are separate methods.
    for (const char* name : {"RelocataAttachedFiles", "PostServicOrderRMTrade", "PostServiceOrderRMTrade",
                             "GetServereDate", "GetSecondeShopOrders", "GetCountOfDocsSalesHystory",
                             "PostLeasingInterStandart", "Set_LastRegisteredActivity"}) {
        const RemoteMethod* m = findRemoteMethod(QString::fromLatin1(name));
        ASSERT_NE(m, nullptr) << name;
        EXPECT_STREQ(m->name, name);
    }
    // Corrected spellings, other letter case, a trailing space and the empty name must all miss,
    // so lookup is exact, case-sensitive and does no trimming.
    for (const char* name : {"RelocateAttachedFiles", "GetServerDate", "login", "LogIn ", ""})
        EXPECT_EQ(findRemoteMethod(QString::fromLatin1(name)), nullptr) << name;
}

TEST(RemoteMethodCatalog, SpotChecksOfSignatures) {
    using enum TypeWord;
    // The name is left empty because signature() does not include it; only parameters and result
    // are compared.
    auto sig = [](std::vector<RemoteParam> params, TypeWord result) {
        return signature(RemoteMethod{"", std::move(params), result});
    };
    const auto in = ParamMode::In, var = ParamMode::Var, out = ParamMode::Out;
    EXPECT_EQ(signatureOf("LogIn"), sig({{"inUserName", in, Text},
                                         {"inPassword", in, Text},
                                         {"inBGroup", in, Text},
                                         {"inCompany", in, Text},
                                         {"inLanguage", in, Text},
                                         {"outUserRights", out, Text},
                                         {"inExtraParams", var, Variant},
                                         {"OutConfSettings", out, Variant}},
                                        Int32));
    EXPECT_EQ(signatureOf("RequestValue"), sig({{"ID", in, Int32},
                                                {"TableName", in, Text},
                                                {"RequestFields", in, Text},
                                                {"FilterString", in, Variant},
                                                {"ResultValues", var, Variant},
                                                {"blnReturnAll", in, Boolean}},
                                               Int32));
    // The two methods with near-identical names differ in the type of their second parameter, the
    // mode of their third and their last parameter.
    EXPECT_EQ(signatureOf("PostServicOrderRMTrade"), sig({{"Doc_Id", in, Text},
                                                          {"SelectOpt", in, Boolean},
                                                          {"outCreatedDocs", var, Variant},
                                                          {"Int8Param", in, Int8}},
                                                         Int32));
    EXPECT_EQ(signatureOf("PostServiceOrderRMTrade"), sig({{"Doc_Id", in, Text},
                                                           {"SelectOpt", in, Int32},
                                                           {"outCreatedDocs", out, Variant},
                                                           {"inPaymentDistrib", in, Variant}},
                                                          Int32));
    EXPECT_EQ(signatureOf("PostFundsTransfer"), sig({{"Doc_Id", in, Text},
                                                     {"TransOption", in, Int16},
                                                     {"BankAccount_Id", in, Text},
                                                     {"TotalValue", in, Double}},
                                                    Int32));
    // A None result means there is no result slot, which is how RecordingCommand counts its
    // values.
    EXPECT_EQ(signatureOf("ProviderOnGetTableName"),
              sig({{"Sender", in, Object}, {"DataSet", in, DataSet}, {"TableName", var, Text}}, None));
    EXPECT_EQ(signatureOf("WebRequest"), sig({{"s", in, Text}}, JsonObject));
    EXPECT_EQ(signatureOf("GetServereDate"), sig({}, DateTime));
    EXPECT_EQ(signatureOf("PostItemJrnl_SL"),
              sig({{"inParams", in, Variant}, {"BusinessGroup_Id", in, Text}}, Variant));
}

// Some kinds only travel one way; the call shape has no accessor for the other.
TEST(RemoteMethodCatalog, OneWayKindsTravelOnlyTheirWay) {
    // This matches the value interface, which has SetInt8, SetInt16 and SetDBXReader but no
    // getters for them. JsonObject appears only as a result, and None never as a parameter.
    for (const RemoteMethod& m : remoteMethods()) {
        for (const RemoteParam& p : m.params) {
            EXPECT_NE(p.type, TypeWord::None) << m.name;
            EXPECT_NE(p.type, TypeWord::JsonObject) << m.name << " " << p.name;
            const bool sendOnly = p.type == TypeWord::Int8 || p.type == TypeWord::Int16 ||
                                  p.type == TypeWord::DataSet || p.type == TypeWord::Object;
            EXPECT_FALSE(sendOnly && p.mode != ParamMode::In) << m.name << " " << p.name;
        }
        for (TypeWord sendOnly : {TypeWord::Int8, TypeWord::Int16, TypeWord::DataSet, TypeWord::Object})
            EXPECT_NE(m.result, sendOnly) << m.name;
    }
}
