/*
 * Checks every remote method of the TrdmKavrelClient proxy against the catalogue from
 * remoteMethods(). callWithDefaults calls a method through a member pointer with value-initialised
 * arguments and records each argument as a Variant before and after the call. A
 * RecordingConnection logs each accessor the proxy uses and feeds back serverValue for each
 * ordinal it reads. expectedJournal rebuilds that log from the catalogue entry alone, so the
 * proxy's code and its declared shape are checked against each other. everyMethod must list the
 * methods in catalogue order, and the first test enforces this.
 */
#include "server_access/RecordingDbx.h"
#include "server_access/uServerMethods.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <functional>
#include <tuple>

// Every public method of the proxy, called once with default values: its parameter kinds and
// directions must agree with its catalogue entry, it must run its own server method, send its in
// and var parameters with the accessor of their kind, and hand back what the server left at each
// var, out and result ordinal.

using namespace brenvik;
using brenvik::test::RecordingConnection;
using brenvik::test::serverValue;

namespace {

// One overload per parameter kind the proxy uses, so the fold in callWithDefaults turns any
// argument into a comparable Variant.
Variant toVariant(const QString& v) {
    return Variant(v);
}
Variant toVariant(int32_t v) {
    return Variant(v);
}
Variant toVariant(int8_t v) {
    return Variant(v);
}
Variant toVariant(int16_t v) {
    return Variant(v);
}
Variant toVariant(bool v) {
    return Variant(v);
}
Variant toVariant(double v) {
    return Variant(v);
}
Variant toVariant(const QDateTime& v) {
    return Variant(v);
}
Variant toVariant(const Variant& v) {
    return v;
}
// Data set and object parameters default to nullptr and the proxy sends them as SetNull, so they
// are recorded only as an empty Variant.
Variant toVariant(RemoteDataSet*) {
    return Variant();
}
Variant toVariant(QObject*) {
    return Variant();
}
// A JSON object is compared as its compact JSON text.
Variant toVariant(const QJsonObject& v) {
    return Variant(QString::fromUtf8(QJsonDocument(v).toJson(QJsonDocument::Compact)));
}

struct Outcome {
    std::vector<Variant> before; // the arguments as passed
    std::vector<Variant> after;  // the arguments after the call
    // Stays a default Variant when the method returns void.
    Variant result;
};

// R and A are deduced from the member pointer. The tuple holds each parameter type with const and
// reference removed, so text starts empty, numbers start at zero, bools start false and pointers
// start null. The elements are passed as lvalues, so var and out reference parameters write
// straight back into the tuple.
template <class R, class... A>
Outcome callWithDefaults(TrdmKavrelClient& proxy, R (TrdmKavrelClient::*method)(A...)) {
    std::tuple<std::remove_cvref_t<A>...> args{};
    Outcome outcome;
    // A comma fold runs from left to right, so before[k] lines up with parameter k.
    std::apply([&](auto&... a) { (outcome.before.push_back(toVariant(a)), ...); }, args);
    // if constexpr keeps a void call from being used as a value.
    if constexpr (std::is_void_v<R>)
        std::apply([&](auto&... a) { (proxy.*method)(a...); }, args);
    else
        outcome.result = toVariant(std::apply([&](auto&... a) { return (proxy.*method)(a...); }, args));
    // Taken after the call, so after[k] shows what the proxy wrote back into each reference
    // parameter.
    std::apply([&](auto&... a) { (outcome.after.push_back(toVariant(a)), ...); }, args);
    return outcome;
}

struct MethodCase {
    const char* name;
    std::function<Outcome(TrdmKavrelClient&)> call;
};

// #name gives the text that the tests match against the catalogue and against the command text.
// &TrdmKavrelClient::name must name a single, non-overloaded member, because callWithDefaults
// deduces its types from that pointer.
#define PROXY_METHOD(name)                                                                                   \
    MethodCase {                                                                                             \
#name, [](TrdmKavrelClient & p) { return callWithDefaults(p, &TrdmKavrelClient::name); }             \
    }

// Built once on first use. The order must match remoteMethods() entry by entry, or
// ListedHereInDeclarationOrder fails.
const std::vector<MethodCase>& everyMethod() {
    static const std::vector<MethodCase> cases = {
        PROXY_METHOD(dsGetFieldsBeforeOpen),
        PROXY_METHOD(ProviderOnGetTableName),
        PROXY_METHOD(ProviderAfterGetRecords),
        PROXY_METHOD(ProviderBeforeGetRecords),
        PROXY_METHOD(DSServerModuleDestroy),
        PROXY_METHOD(DSServerModuleCreate),
        PROXY_METHOD(RemoveClient),
        PROXY_METHOD(GetConnectedClientsDetails),
        PROXY_METHOD(GetConfigOptions),
        PROXY_METHOD(SetConfigOptions),
        PROXY_METHOD(TestDbConnection),
        PROXY_METHOD(CheckConnection),
        PROXY_METHOD(GetSessionId),
        PROXY_METHOD(SendMessageToSomeClient),
        PROXY_METHOD(MakeTransfer),
        PROXY_METHOD(WebRequest),
        PROXY_METHOD(LogIn),
        PROXY_METHOD(SetDBCustomConnection),
        PROXY_METHOD(GetConnectionString),
        PROXY_METHOD(DeleteDynamicProvider),
        PROXY_METHOD(CreateDynamicProvider),
        PROXY_METHOD(RequestData),
        PROXY_METHOD(UpdateRibbonSettings),
        PROXY_METHOD(UpdateUserSettings),
        PROXY_METHOD(GetCurrencyRate),
        PROXY_METHOD(GetEShopOrders),
        PROXY_METHOD(GetSecondeShopOrders),
        PROXY_METHOD(Set_LastRegisteredActivity),
        PROXY_METHOD(Get_LastRegisteredActivity),
        PROXY_METHOD(GetCompaniesList),
        PROXY_METHOD(GetBGroupsList),
        PROXY_METHOD(GetUsersList),
        PROXY_METHOD(GetLanguagesList),
        PROXY_METHOD(Get_ServerName),
        PROXY_METHOD(GetConstants),
        PROXY_METHOD(GetConstant),
        PROXY_METHOD(GetPurchLineDiscount),
        PROXY_METHOD(GetPurchLinePrice),
        PROXY_METHOD(GetSaleLinePrice),
        PROXY_METHOD(GetSaleLineDiscount),
        PROXY_METHOD(ExecuteSQLScript),
        PROXY_METHOD(RegisterClient),
        PROXY_METHOD(UpdateClientInterface),
        PROXY_METHOD(AddNodeToFavoritesTree),
        PROXY_METHOD(DeleteNodeFromFavoritesTree),
        PROXY_METHOD(UpdateFavoritesTreeView),
        PROXY_METHOD(GetServereDate),
        PROXY_METHOD(GetQueryID),
        PROXY_METHOD(DisableFlowFields),
        PROXY_METHOD(EnableFlowFields),
        PROXY_METHOD(CheckSaleContragentParams),
        PROXY_METHOD(CheckItemUnitCost),
        PROXY_METHOD(GetFormsDescription),
        PROXY_METHOD(GetFieldsDescription),
        PROXY_METHOD(CheckInDocument),
        PROXY_METHOD(CheckOutDocument),
        PROXY_METHOD(UpdateClientData),
        PROXY_METHOD(GetNextSerieNo),
        PROXY_METHOD(GetAbsoluteNoSerie_Id),
        PROXY_METHOD(BeginTransaction),
        PROXY_METHOD(CommitTransaction),
        PROXY_METHOD(RollbackTransaction),
        PROXY_METHOD(ChangePassword),
        PROXY_METHOD(GetCountOfDocs),
        PROXY_METHOD(PostPayJournal),
        PROXY_METHOD(RequestFiscalPrinterData),
        PROXY_METHOD(FiscalCheckPrinted),
        PROXY_METHOD(AnnulJournal),
        PROXY_METHOD(ExecuteStoredProcedure),
        PROXY_METHOD(PostSale),
        PROXY_METHOD(PostItemCharge),
        PROXY_METHOD(RelocataAttachedFiles),
        PROXY_METHOD(ReplaceDocsFromGlobal),
        PROXY_METHOD(PostGlobalDoc),
        PROXY_METHOD(InvoiceFiscalCheckPrinted),
        PROXY_METHOD(DeleteGlobalDoc),
        PROXY_METHOD(GetLogFileName),
        PROXY_METHOD(DeleteCompany),
        PROXY_METHOD(ItemCostCorrection),
        PROXY_METHOD(SetReusableGroup_Id),
        PROXY_METHOD(CopyTables),
        PROXY_METHOD(SetLinkedContragentsGroup),
        PROXY_METHOD(CopyCompany),
        PROXY_METHOD(GetItemParams),
        PROXY_METHOD(AnnulDocument),
        PROXY_METHOD(AnnulGlobalDoc),
        PROXY_METHOD(CheckSaleDocumentMaxDate),
        PROXY_METHOD(GetContragentDue),
        PROXY_METHOD(GetContragentParams),
        PROXY_METHOD(GetCountOfDocsSalesHystory),
        PROXY_METHOD(PostSaleCrMemo),
        PROXY_METHOD(PostSaleOrder),
        PROXY_METHOD(PostProtocol),
        PROXY_METHOD(AnnulProtocol),
        PROXY_METHOD(PostFundsTransfer),
        PROXY_METHOD(GetContragentPurchDue),
        PROXY_METHOD(PostPurchCrMemo),
        PROXY_METHOD(PostPurchase),
        PROXY_METHOD(ConvertPurchOffer),
        PROXY_METHOD(PostPurchOrder),
        PROXY_METHOD(PostPurchProtocol),
        PROXY_METHOD(AnnulPurchProtocol),
        PROXY_METHOD(PostTransfer),
        PROXY_METHOD(GetFreeQtyByBG),
        PROXY_METHOD(PostItemJournal),
        PROXY_METHOD(PostCondemnProtocol),
        PROXY_METHOD(AnnulServiceOrder),
        PROXY_METHOD(PostServiceOrder),
        PROXY_METHOD(PostResourceJnl),
        PROXY_METHOD(PostFAJournal),
        PROXY_METHOD(AnnulFAJournal),
        PROXY_METHOD(PostJobJournal),
        PROXY_METHOD(ChangeEShopPassword),
        PROXY_METHOD(ConvertSaleOffer),
        PROXY_METHOD(PostLeasing),
        PROXY_METHOD(PostLeasingInterStandart),
        PROXY_METHOD(PostLeasingBGStandart),
        PROXY_METHOD(PostLeasingLoan),
        PROXY_METHOD(PostProduction),
        PROXY_METHOD(PostServiceOrderKIA),
        PROXY_METHOD(PostServicOrderRMTrade),
        PROXY_METHOD(GetTourRoomPrice),
        PROXY_METHOD(PostDiffProtocolAMK),
        PROXY_METHOD(PostServiceOrderRMTradeStandard),
        PROXY_METHOD(PostPurchaseRMTrade),
        PROXY_METHOD(SaveEMailHistory),
        PROXY_METHOD(TestClientDBConnection),
        PROXY_METHOD(PostRevisionCheck),
        PROXY_METHOD(GetPostingDataValues),
        PROXY_METHOD(GetComp_ID),
        PROXY_METHOD(GetBGroup_ID),
        PROXY_METHOD(GetNextRecordNo),
        PROXY_METHOD(RequestValue),
        PROXY_METHOD(ApplyCntrEntries),
        PROXY_METHOD(InitDSBuf),
        PROXY_METHOD(GetPostingInfo),
        PROXY_METHOD(PostSaleOrderShip),
        PROXY_METHOD(PostSaleOrderReturn),
        PROXY_METHOD(PostSaleOrderRejection),
        PROXY_METHOD(MovePostSaleOrder),
        PROXY_METHOD(PostPurchOrderReceipt),
        PROXY_METHOD(PostPurchOrderReturn),
        PROXY_METHOD(PostPurchOrderRejection),
        PROXY_METHOD(PostPurchOrderInvoice),
        PROXY_METHOD(PostPurchOrderReceiptAndInvoice),
        PROXY_METHOD(MovePostPurchOrder),
        PROXY_METHOD(CalcAvrPrice),
        PROXY_METHOD(PostServiceOrderRMTrade),
        PROXY_METHOD(PostPayJournalByFilter),
        PROXY_METHOD(GetMakeGL),
        PROXY_METHOD(PostItemJrnl_SL),
        PROXY_METHOD(PostItemJournalByFilter),
        PROXY_METHOD(RequestFiscalPrinterDataNotInvoiced),
        PROXY_METHOD(AnnulDocuments),
        PROXY_METHOD(PostServiceOrderAdvanced),
        PROXY_METHOD(LogOffSession),
    };
    return cases;
}

// Gives the setter name the journal should show for a sent parameter of each kind. Kinds that are
// not listed map to "?", so a parameter of such a kind makes the journals differ instead of
// passing unnoticed.
QString sendAccessor(TypeWord type) {
    switch (type) {
    case TypeWord::Text:
        return QStringLiteral("SetWideString");
    case TypeWord::Int32:
        return QStringLiteral("SetInt32");
    case TypeWord::Int8:
        return QStringLiteral("SetInt8");
    case TypeWord::Int16:
        return QStringLiteral("SetInt16");
    case TypeWord::Boolean:
        return QStringLiteral("SetBoolean");
    case TypeWord::Double:
        return QStringLiteral("SetDouble");
    case TypeWord::DateTime:
        return QStringLiteral("SetAsDateTime");
    case TypeWord::Variant:
        return QStringLiteral("SetAsVariant");
    case TypeWord::DataSet:
    case TypeWord::Object:
        return QStringLiteral("SetNull"); // the defaults are nullptr
    default:
        return QStringLiteral("?");
    }
}

// Getter names for var, out and result values. Int8, Int16, DataSet and Object have no getter here
// and map to "?".
QString readAccessor(TypeWord type) {
    switch (type) {
    case TypeWord::Text:
        return QStringLiteral("GetWideString");
    case TypeWord::Int32:
        return QStringLiteral("GetInt32");
    case TypeWord::Boolean:
        return QStringLiteral("GetBoolean");
    case TypeWord::Double:
        return QStringLiteral("GetDouble");
    case TypeWord::DateTime:
        return QStringLiteral("GetAsDateTime");
    case TypeWord::Variant:
        return QStringLiteral("GetAsVariant");
    case TypeWord::JsonObject:
        return QStringLiteral("GetJSONValue");
    default:
        return QStringLiteral("?");
    }
}

// The journal lists the setters for every non-out parameter in ordinal order, then ExecuteUpdate,
// then the getters for every non-in parameter, then the result getter. For example, (in Text, out
// Int32) with a Boolean result gives "SetWideString(0) ExecuteUpdate GetInt32(1) GetBoolean(2)". A
// var parameter appears on both sides.
QString expectedJournal(const RemoteMethod& m) {
    QStringList journal;
    const auto at = [](const QString& accessor, std::size_t k) {
        return QStringLiteral("%1(%2)").arg(accessor).arg(k);
    };
    for (std::size_t k = 0; k < m.params.size(); ++k)
        if (m.params[k].mode != ParamMode::Out)
            journal << at(sendAccessor(m.params[k].type), k);
    journal << QStringLiteral("ExecuteUpdate");
    for (std::size_t k = 0; k < m.params.size(); ++k)
        if (m.params[k].mode != ParamMode::In)
            journal << at(readAccessor(m.params[k].type), k);
    // The result is read at the ordinal just past the last parameter, which is params.size().
    if (m.result != TypeWord::None)
        journal << at(readAccessor(m.result), m.params.size());
    return journal.join(u' ');
}

} // namespace

// The ASSERT stops the test before the loop could index past the shorter list.
TEST(EveryRemoteMethod, ListedHereInDeclarationOrder) {
    const auto& methods = remoteMethods();
    ASSERT_EQ(everyMethod().size(), methods.size());
    for (std::size_t i = 0; i < methods.size(); ++i)
        EXPECT_STREQ(everyMethod()[i].name, methods[i].name);
}

// Each method gets a new connection and proxy, so createCount and the journal hold that single
// call only.
TEST(EveryRemoteMethod, RunsItsOwnServerMethodWithTheDeclaredShape) {
    for (const MethodCase& c : everyMethod()) {
        SCOPED_TRACE(c.name);
        const RemoteMethod* m = findRemoteMethod(QString::fromLatin1(c.name));
        ASSERT_NE(m, nullptr);
        RecordingConnection connection;
        TrdmKavrelClient proxy(&connection, false);
        Outcome outcome;
        // The outcome is assigned inside ASSERT_NO_THROW so that an exception fails this method's
        // trace instead of ending the whole test.
        ASSERT_NO_THROW(outcome = c.call(proxy));

        // One call must create exactly one command, and the command text is the class prefix
        // joined to the method name.
        ASSERT_EQ(connection.createCount, 1);
        EXPECT_EQ(connection.created[0]->text, QStringLiteral("TrdmKavrel.") + QLatin1StringView(c.name));
        EXPECT_EQ(connection.journal.join(u' '), expectedJournal(*m));
        for (std::size_t k = 0; k < m->params.size(); ++k) {
            const int ordinal = static_cast<int>(k);
            // In parameters must come back as they were passed. Var and out parameters must hold
            // what the connection supplied for their kind at that ordinal.
            const Variant expected = m->params[k].mode == ParamMode::In
                                         ? outcome.before[k]
                                         : serverValue(m->params[k].type, ordinal);
            EXPECT_EQ(outcome.after[k], expected) << m->params[k].name;
        }
        // The result is expected at ordinal params.size(), the same ordinal expectedJournal reads
        // it from.
        const Variant expectedResult = serverValue(m->result, static_cast<int>(m->params.size()));
        EXPECT_EQ(outcome.result, expectedResult);
    }
}
