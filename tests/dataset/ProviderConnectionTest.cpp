/*
 * A server-method command and connection stand in for the database layer so that
 * ProviderConnection's provider calls can be checked against a FakeAppServer. ProviderDbx creates
 * a ProviderCommand for each command the connection asks for and keeps a raw pointer to it, so a
 * test can read each command's type and text afterwards. Each command counts its Prepare calls in
 * the connection's shared counter. It matches its text to a provider method and answers
 * ExecuteUpdate by passing its parameter slots to the fake server and writing the outputs back.
 * The tests check that each method is prepared only once and that a server declaring a different
 * parameter list is refused.
 */
#include "platform/dataset/ProviderConnection.h"
#include "dataset/FakeAppServer.h"
#include "platform/dataset/ClientDataSet.h"

#include <gtest/gtest.h>

using namespace brenvik;
using brenvik::test::FakeAppServer;

namespace {

// A server-method command that answers the provider methods from a FakeAppServer, reading and
// writing its parameters by the shared ordinals.
class ProviderCommand : public dbx::DbxCommand {
public:
    // prepares is a reference to the connection's counter, so prepares are summed over all
    // commands, while extraParams is copied here and later changes to it do not reach this
    // command.
    ProviderCommand(FakeAppServer& server, int& prepares, int extraParams)
        : m_server(server), m_prepares(prepares), m_extra(extraParams) {}

    void setCommandType(const QString& type) override { commandType = type; }
    void setText(const QString& t) override { text = t; }
    void Prepare() override {
        ++m_prepares;
        // Only the two provider methods are known; if no command text matches, m_method stays null
        // and Prepare throws.
        for (const provider::Method* m : {&provider::getRecordsMethod(), &provider::applyUpdatesMethod()})
            if (m->commandText() == text)
                m_method = m;
        if (m_method == nullptr)
            throw Exception(QStringLiteral("unknown method ") + text);
        std::vector<dbx::ParamDirection> listed;
        for (const provider::Param& p : m_method->params)
            listed.push_back(p.direction);
        // The extra In entries go before Result, so the declared list grows by one per extra. The
        // second test expects GetRecords with one extra to be refused with "8 parameters; 7
        // expected".
        listed.insert(listed.end(), size_t(m_extra), dbx::ParamDirection::In);
        listed.push_back(dbx::ParamDirection::Result);
        checkDeclared(text, listed);
        // There is one slot per declared entry, so parameterCount and parameter() also cover the
        // extras and the Result ordinal.
        m_values.resize(listed.size());
    }
    bool prepared() const override { return m_method != nullptr; }
    int parameterCount() const override { return int(m_values.size()); }
    dbx::DbxValue& parameter(int ordinal) override { return m_values.at(size_t(ordinal)); }
    dbx::ParamDirection parameterDirection(int ordinal) const override {
        return m_method->params.at(size_t(ordinal)).direction;
    }
    void ExecuteUpdate() override {
        // Inputs are read by the ordinals the provider namespaces share, the same ones the
        // connection wrote them to.
        auto in = [&](int o) { return m_values[size_t(o)].GetAsVariant(); };
        if (m_method == &provider::getRecordsMethod()) {
            using namespace provider::getRecords;
            // RecsOut, Params and OwnerData are in/out. They are copied into locals for the fake
            // server's reference arguments and stored back into their slots below, where the
            // connection reads them after ExecuteUpdate.
            int32_t recsOut = 0;
            Variant params = in(Params), ownerData = in(OwnerData);
            const Variant result =
                m_server.AS_GetRecords(in(ProviderName).toString(), in(Count).toInt(), recsOut,
                                       in(Options).toInt(), in(CommandText).toString(), params, ownerData);
            m_values[RecsOut].SetInt32(recsOut);
            m_values[Params].SetAsVariant(params);
            m_values[OwnerData].SetAsVariant(ownerData);
            m_values[Result].SetAsVariant(result);
        } else {
            using namespace provider::applyUpdates;
            int32_t errorCount = 0;
            Variant ownerData = in(OwnerData);
            const Variant result = m_server.AS_ApplyUpdates(in(ProviderName).toString(), in(Delta),
                                                            in(MaxErrors).toInt(), errorCount, ownerData);
            m_values[ErrorCount].SetInt32(errorCount);
            m_values[OwnerData].SetAsVariant(ownerData);
            m_values[Result].SetAsVariant(result);
        }
    }

    QString commandType, text;

private:
    FakeAppServer& m_server;
    int& m_prepares;
    int m_extra;
    const provider::Method* m_method = nullptr;
    std::vector<dbx::DbxValue> m_values;
};

class ProviderDbx : public dbx::DbxConnection {
public:
    explicit ProviderDbx(FakeAppServer& server) : m_server(server) {}
    // The caller owns the returned command. commands keeps only a raw pointer to it, which lets a
    // test inspect the command while its owner keeps it alive.
    std::unique_ptr<dbx::DbxCommand> CreateCommand() override {
        auto c = std::make_unique<ProviderCommand>(m_server, prepares, extraParams);
        commands.push_back(c.get());
        return c;
    }
    std::vector<ProviderCommand*> commands;
    int prepares = 0;
    int extraParams = 0;

private:
    FakeAppServer& m_server;
};

} // namespace

// Two open/delete/apply cycles still give two commands and two prepares, so each method's command
// is made and prepared once and then reused.
TEST(ProviderConnection, CallsTheProviderMethodsAsServerMethodCommandsPreparedOnce) {
    FakeAppServer server;
    server.packet = test::queuePacket(4);
    server.onGetRecords = [](auto&, int32_t&, Variant& params, Variant& ownerData) {
        params = Variant("params back");
        ownerData = Variant::arrayOf({Variant(1), Variant("x")});
    };
    ProviderDbx dbx(server);
    ProviderConnection connection(&dbx);

    ClientDataSet cds;
    cds.setRemoteServer(&connection);
    cds.setProviderName(QStringLiteral("DP3"));
    cds.setParams(Variant(int32_t(9)));
    Variant afterOwnerData;
    cds.setAfterGetRecords([&](Variant& ownerData) { afterOwnerData = ownerData; });
    cds.Open();
    cds.Delete();
    EXPECT_EQ(cds.ApplyUpdates(-1), 0);
    cds.Close();
    cds.Open();
    cds.Delete();
    cds.ApplyUpdates(-1);

    ASSERT_EQ(dbx.commands.size(), 2u);
    EXPECT_EQ(dbx.prepares, 2);
    EXPECT_EQ(dbx.commands[0]->commandType, dbx::kServerMethodCommandType);
    EXPECT_EQ(dbx.commands[0]->text, QStringLiteral("TrdmKavrel.AS_GetRecords"));
    EXPECT_EQ(dbx.commands[1]->text, QStringLiteral("TrdmKavrel.AS_ApplyUpdates"));

    ASSERT_EQ(server.getRecordsCalls.size(), 3u);
    EXPECT_EQ(server.getRecordsCalls[0].providerName, QStringLiteral("DP3"));
    EXPECT_EQ(server.getRecordsCalls[0].count, -1);
    EXPECT_EQ(server.getRecordsCalls[0].options, grMetaData);
    EXPECT_EQ(server.getRecordsCalls[0].params, Variant(int32_t(9)));
    EXPECT_EQ(server.getRecordsCalls[1].options, grReset);
    EXPECT_EQ(cds.Params(), Variant("params back"));
    EXPECT_EQ(afterOwnerData, Variant::arrayOf({Variant(1), Variant("x")}));
    EXPECT_EQ(cds.RecordCount(), 3);

    ASSERT_EQ(server.applyCalls.size(), 2u);
    EXPECT_EQ(server.applyCalls[0].providerName, QStringLiteral("DP3"));
    EXPECT_EQ(server.applyCalls[0].maxErrors, -1);
    EXPECT_EQ(server.applyCalls[0].delta.rows.size(), 1u);
}

TEST(ProviderConnection, RefusesToCallWithoutAConnectionOrWithAnotherSignature) {
    FakeAppServer server;
    int32_t recsOut = 0;
    Variant params, ownerData;
    // A ProviderConnection with no database connection refuses to call with InvalidOperation.
    ProviderConnection none;
    EXPECT_THROW(none.AS_GetRecords("DP", -1, recsOut, grMetaData, {}, params, ownerData), InvalidOperation);

    ProviderDbx dbx(server);
    // This is set before the command is created, because ProviderCommand copies it at
    // construction.
    dbx.extraParams = 1;
    ProviderConnection connection(&dbx);
    try {
        connection.AS_GetRecords("DP", -1, recsOut, grMetaData, {}, params, ownerData);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("The server declares TrdmKavrel.AS_GetRecords with 8 parameters; 7 expected"));
    }

    // A new connection replaces the commands prepared on the old one.
    dbx.extraParams = 0;
    // A fresh ProviderDbx whose commands list starts empty. Its single entry after the call shows
    // that GetRecords was prepared anew on it rather than reused from dbx.
    ProviderDbx other(server);
    connection.setConnection(&other);
    connection.AS_GetRecords("DP", -1, recsOut, grMetaData, {}, params, ownerData);
    EXPECT_EQ(other.commands.size(), 1u);
}
