/*
 * Gives each remote method of the server module a typed C++ member that forwards to one
 * ServerMethodCaller. Each member passes its own unqualified name through __func__, which is
 * looked up exactly and case-sensitively in the catalogue, followed by its arguments in
 * declaration order. The catalogue entry decides which arguments are sent, which are read back and
 * where the result sits. The caller keeps one prepared command per method, so the first call of
 * each method also creates and prepares that command. Any failure, from a signature mismatch to an
 * error raised by the connection, reaches the caller of the member unchanged.
 */
#include "server_access/uServerMethods.h"

// Every method hands its own name (__func__) and its arguments to the one call shape.

namespace brenvik {

// Delegates with instanceOwner true. Every non-null QObject and RemoteDataSet handed to a member
// of this client is taken over and freed once its value is stored in the command, so callers must
// not use or free it afterwards.
TrdmKavrelClient::TrdmKavrelClient(dbx::DbxConnection* ADBXConnection)
    : TrdmKavrelClient(ADBXConnection, true) {}

// A null ADBXConnection makes the caller's constructor raise InvalidOperation, so no client exists
// without a connection. Pass false for AInstanceOwner to keep ownership of the objects and data
// sets passed in.
TrdmKavrelClient::TrdmKavrelClient(dbx::DbxConnection* ADBXConnection, bool AInstanceOwner)
    : m_caller(ADBXConnection, AInstanceOwner) {}

// Destroying m_caller resets the commands it created; the connection pointer it holds is not
// deleted by it.
TrdmKavrelClient::~TrdmKavrelClient() = default;

// A null DataSet is sent as a null value. Otherwise its data packet is sent, and under ownership
// the data set is deleted right after the packet is stored, before the command executes.
void TrdmKavrelClient::dsGetFieldsBeforeOpen(RemoteDataSet* DataSet) {
    m_caller.call<void>(__func__, DataSet);
}

// Sender is converted to JSON by a marshaller created for that one conversion, and DataSet travels
// as its packet. Under ownership both are freed once stored. TableName receives a new text only if
// the catalogue marks it var or out.
void TrdmKavrelClient::ProviderOnGetTableName(QObject* Sender, RemoteDataSet* DataSet, QString& TableName) {
    m_caller.call<void>(__func__, Sender, DataSet, TableName);
}

// If the catalogue marks OwnerData out, it is reset to an empty Variant before anything is sent.
// Its earlier content is then lost even when the execution later fails.
void TrdmKavrelClient::ProviderAfterGetRecords(QObject* Sender, Variant& OwnerData) {
    m_caller.call<void>(__func__, Sender, OwnerData);
}

// Same shape as ProviderAfterGetRecords; only the name differs, which selects a different
// catalogue entry and command slot.
void TrdmKavrelClient::ProviderBeforeGetRecords(QObject* Sender, Variant& OwnerData) {
    m_caller.call<void>(__func__, Sender, OwnerData);
}

// Under ownership Sender is freed after its JSON is stored, so it must be a heap object the caller
// no longer needs.
void TrdmKavrelClient::DSServerModuleDestroy(QObject* Sender) {
    m_caller.call<void>(__func__, Sender);
}

void TrdmKavrelClient::DSServerModuleCreate(QObject* Sender) {
    m_caller.call<void>(__func__, Sender);
}

// No arguments and no result: the catalogue entry must also declare none, or checkSignature raises
// InvalidOperation before any command is created.
void TrdmKavrelClient::RemoveClient() {
    m_caller.call<void>(__func__);
}

// Clients is the only argument, at ordinal 0. If it is declared var or out, whatever the server
// hands back arrives through GetAsVariant.
void TrdmKavrelClient::GetConnectedClientsDetails(Variant& Clients) {
    m_caller.call<void>(__func__, Clients);
}

// declaredDirections lists the two parameters and then Result, so the int32 result is read from
// ordinal 2, after Config and SectionName.
int32_t TrdmKavrelClient::GetConfigOptions(Variant& Config, const QString& SectionName) {
    return m_caller.call<int32_t>(__func__, Config, SectionName);
}

// Same shape as GetConfigOptions, with the Variant first; the int32 result again comes from
// ordinal 2.
int32_t TrdmKavrelClient::SetConfigOptions(const Variant& Config, const QString& SectionName) {
    return m_caller.call<int32_t>(__func__, Config, SectionName);
}

// The bool result is read with GetBoolean from ordinal 2. If ErrMsg is declared out, it is cleared
// at entry, so a call that fails after the signature check leaves it empty rather than stale.
bool TrdmKavrelClient::TestDbConnection(const QString& ConString, QString& ErrMsg) {
    return m_caller.call<bool>(__func__, ConString, ErrMsg);
}

// With no parameters, the result sits at ordinal 0.
bool TrdmKavrelClient::CheckConnection() {
    return m_caller.call<bool>(__func__);
}

// Text results are read with GetWideString into a value-initialised QString; on failure the
// exception propagates and nothing is returned.
QString TrdmKavrelClient::GetSessionId() {
    return m_caller.call<QString>(__func__);
}

// Four arguments at ordinals 0 to 3 and the bool result at 4; Arg is sent with SetInt32.
bool TrdmKavrelClient::SendMessageToSomeClient(const QString& SessionId, const QString& ClientId,
                                               const QString& Msg, int32_t Arg) {
    return m_caller.call<bool>(__func__, SessionId, ClientId, Msg, Arg);
}

// checkSignature compares the kinds of all five arguments with the catalogue in order. A mismatch
// at index 3, for instance, raises InvalidOperation naming argument 3 and its declared name before
// anything is sent.
int32_t TrdmKavrelClient::MakeTransfer(const Variant& ItemList, const Variant& BGList,
                                       int32_t PostTransOption, Variant& outCreatedDocuments,
                                       const QString& inComment) {
    return m_caller.call<int32_t>(__func__, ItemList, BGList, PostTransOption, outCreatedDocuments,
                                  inComment);
}

// The result goes through readJsonObject: a JSON null yields an empty object, any other non-object
// value raises VariantError, and an object is returned as is.
QJsonObject TrdmKavrelClient::WebRequest(const QString& s) {
    return m_caller.call<QJsonObject>(__func__, s);
}

// Eight arguments at ordinals 0 to 7 and the int32 result at 8, so declaredDirections reports nine
// entries. Any text or Variant arguments declared out are emptied before the in and var ones are
// sent.
int32_t TrdmKavrelClient::LogIn(const QString& inUserName, const QString& inPassword, const QString& inBGroup,
                                const QString& inCompany, const QString& inLanguage, QString& outUserRights,
                                Variant& inExtraParams, Variant& OutConfSettings) {
    return m_caller.call<int32_t>(__func__, inUserName, inPassword, inBGroup, inCompany, inLanguage,
                                  outUserRights, inExtraParams, OutConfSettings);
}

// IsCustom is sent with SetInt8. An Int8 parameter can only be sent: receive has no Int8 case and
// would throw after the command had already executed.
int32_t TrdmKavrelClient::SetDBCustomConnection(const QString& ConnStr, int8_t IsCustom) {
    return m_caller.call<int32_t>(__func__, ConnStr, IsCustom);
}

// Same shape as GetSessionId: no parameters, with the text result at ordinal 0.
QString TrdmKavrelClient::GetConnectionString() {
    return m_caller.call<QString>(__func__);
}

int32_t TrdmKavrelClient::DeleteDynamicProvider(const QString& ProviderName) {
    return m_caller.call<int32_t>(__func__, ProviderName);
}

// ProviderName comes first as a variable, so a var or out declaration lets the server replace it;
// isRemoteCDS is sent with SetBoolean.
int32_t TrdmKavrelClient::CreateDynamicProvider(QString& ProviderName, bool isRemoteCDS) {
    return m_caller.call<int32_t>(__func__, ProviderName, isRemoteCDS);
}

// Eight arguments, with ReturnFldDescr at ordinal 7 and the int32 result at 8. If FieldDescr is
// read back, it is overwritten with the server's Variant.
int32_t TrdmKavrelClient::RequestData(int32_t FormID, int32_t DSIndex, const QString& ProviderName,
                                      const Variant& FilterString, const QString& OrderCls,
                                      const Variant& varParams, Variant& FieldDescr, int32_t ReturnFldDescr) {
    return m_caller.call<int32_t>(__func__, FormID, DSIndex, ProviderName, FilterString, OrderCls, varParams,
                                  FieldDescr, ReturnFldDescr);
}

int32_t TrdmKavrelClient::UpdateRibbonSettings(const Variant& Data, const QString& Users) {
    return m_caller.call<int32_t>(__func__, Data, Users);
}

// Shares its signature with UpdateRibbonSettings but is a separate catalogue entry with its own
// prepared command.
int32_t TrdmKavrelClient::UpdateUserSettings(const Variant& Data, const QString& Users) {
    return m_caller.call<int32_t>(__func__, Data, Users);
}

// inDocumentDate is sent with SetAsDateTime and outCurrRate is read back with GetDouble. Doubles
// are not emptied at entry, so if the call throws, outCurrRate keeps the caller's value.
int32_t TrdmKavrelClient::GetCurrencyRate(const QString& inCurrency_Id, const QDateTime& inDocumentDate,
                                          int32_t inRateInd, double& outCurrRate) {
    return m_caller.call<int32_t>(__func__, inCurrency_Id, inDocumentDate, inRateInd, outCurrRate);
}

int32_t TrdmKavrelClient::GetEShopOrders(Variant& Orders) {
    return m_caller.call<int32_t>(__func__, Orders);
}

// The name must match the catalogue exactly, spelling included, or methodIndex raises
// InvalidOperation before anything reaches the server.
int32_t TrdmKavrelClient::GetSecondeShopOrders(Variant& Orders) {
    return m_caller.call<int32_t>(__func__, Orders);
}

// Value is sent with SetDouble, and because R is void the catalogue entry must declare no result.
void TrdmKavrelClient::Set_LastRegisteredActivity(double Value) {
    m_caller.call<void>(__func__, Value);
}

// The double result is read with GetDouble from ordinal 0.
double TrdmKavrelClient::Get_LastRegisteredActivity() {
    return m_caller.call<double>(__func__);
}

int32_t TrdmKavrelClient::GetCompaniesList(Variant& List) {
    return m_caller.call<int32_t>(__func__, List);
}

// CompanyID is at ordinal 0, List at 1 and the int32 result at 2.
int32_t TrdmKavrelClient::GetBGroupsList(const QString& CompanyID, Variant& List) {
    return m_caller.call<int32_t>(__func__, CompanyID, List);
}

// The two ids are sent in this order; both are texts, so swapping them would pass checkSignature
// unnoticed.
int32_t TrdmKavrelClient::GetUsersList(const QString& GroupID, const QString& CompID, Variant& List) {
    return m_caller.call<int32_t>(__func__, GroupID, CompID, List);
}

int32_t TrdmKavrelClient::GetLanguagesList(Variant& List) {
    return m_caller.call<int32_t>(__func__, List);
}

// The underscore is part of the looked-up name. __func__ gives the unqualified member name, so
// renaming this member changes which catalogue entry is used.
QString TrdmKavrelClient::Get_ServerName() {
    return m_caller.call<QString>(__func__);
}

int32_t TrdmKavrelClient::GetConstants(const QString& ProviderName, int32_t ConstType) {
    return m_caller.call<int32_t>(__func__, ProviderName, ConstType);
}

int32_t TrdmKavrelClient::GetConstant(const QString& ConstantId, const QString& Language,
                                      QString& outResult) {
    // outResult sits at ordinal 2 and the result at 3; if outResult is declared out, it is cleared
    // at entry.
    return m_caller.call<int32_t>(__func__, ConstantId, Language, outResult);
}

int32_t TrdmKavrelClient::GetPurchLineDiscount(const Variant& InVar, double& outDiscount) {
    return m_caller.call<int32_t>(__func__, InVar, outDiscount);
}

int32_t TrdmKavrelClient::GetPurchLinePrice(const Variant& inParams, double& outPrice) {
    return m_caller.call<int32_t>(__func__, inParams, outPrice);
}

// outAllowDiscount is an int32 variable read with GetInt32 if declared var or out. Unlike texts
// and variants, it is not emptied first.
int32_t TrdmKavrelClient::GetSaleLinePrice(const Variant& inParams, double& outPrice,
                                           int32_t& outAllowDiscount) {
    return m_caller.call<int32_t>(__func__, inParams, outPrice, outAllowDiscount);
}

// Three doubles follow inParams at ordinals 1 to 3. Any declared var or out are read back in
// ordinal order after the single execution, and the result comes from ordinal 4.
int32_t TrdmKavrelClient::GetSaleLineDiscount(const Variant& inParams, double& outDiscount,
                                              double& outUnitCost, double& outMaxDiscount) {
    return m_caller.call<int32_t>(__func__, inParams, outDiscount, outUnitCost, outMaxDiscount);
}

int32_t TrdmKavrelClient::ExecuteSQLScript(const QString& strSQL) {
    return m_caller.call<int32_t>(__func__, strSQL);
}

int32_t TrdmKavrelClient::RegisterClient(QString& SessionId, const QString& ClientId,
                                         const QString& inCLIENT_VER, QString& outERR_MESSAGE) {
    // SessionId leads as a variable, outERR_MESSAGE sits at ordinal 3 and the result at 4.
    return m_caller.call<int32_t>(__func__, SessionId, ClientId, inCLIENT_VER, outERR_MESSAGE);
}

int32_t TrdmKavrelClient::UpdateClientInterface(const Variant& inCLIENT_INTF, const QString& inCLIENT_VER,
                                                QString& outERR_MESSAGE) {
    // outERR_MESSAGE is at ordinal 2 and the int32 result at 3.
    return m_caller.call<int32_t>(__func__, inCLIENT_INTF, inCLIENT_VER, outERR_MESSAGE);
}

int32_t TrdmKavrelClient::AddNodeToFavoritesTree(const QString& Text, int32_t Data, int32_t SubIndex,
                                                 const QString& UserId, int32_t TreeId) {
    // Five arguments with the result at ordinal 5. Data, SubIndex and TreeId are all int32 values,
    // so their order must follow the server's declaration exactly.
    return m_caller.call<int32_t>(__func__, Text, Data, SubIndex, UserId, TreeId);
}

int32_t TrdmKavrelClient::DeleteNodeFromFavoritesTree(const QString& Text, int32_t Data,
                                                      const QString& UserId) {
    return m_caller.call<int32_t>(__func__, Text, Data, UserId);
}

int32_t TrdmKavrelClient::UpdateFavoritesTreeView(const Variant& InVar, const QString& UserId) {
    return m_caller.call<int32_t>(__func__, InVar, UserId);
}

QDateTime TrdmKavrelClient::GetServereDate() {
    // The date result is read with GetAsDateTime into a value-initialised QDateTime.
    return m_caller.call<QDateTime>(__func__);
}

int32_t TrdmKavrelClient::GetQueryID(int32_t FormID, int32_t Index) {
    // Both arguments are int32 values, so checkSignature cannot tell them apart if they are
    // swapped.
    return m_caller.call<int32_t>(__func__, FormID, Index);
}

int32_t TrdmKavrelClient::DisableFlowFields(const QString& ProviderNames) {
    return m_caller.call<int32_t>(__func__, ProviderNames);
}

int32_t TrdmKavrelClient::EnableFlowFields(const QString& ProviderNames) {
    return m_caller.call<int32_t>(__func__, ProviderNames);
}

int32_t TrdmKavrelClient::CheckSaleContragentParams(const QString& Contr_Id, double inTotalVat,
                                                    int8_t CheckAction) {
    // CheckAction is Int8 and therefore send-only; inTotalVat is sent with SetDouble.
    return m_caller.call<int32_t>(__func__, Contr_Id, inTotalVat, CheckAction);
}

int32_t TrdmKavrelClient::CheckItemUnitCost(const QString& Doc_Id, int8_t CheckOption) {
    return m_caller.call<int32_t>(__func__, Doc_Id, CheckOption);
}

int32_t TrdmKavrelClient::GetFormsDescription(const QString& Form_id, int32_t dsIndex, Variant& FormDescr) {
    // FormDescr is at ordinal 2 and the result at 3.
    return m_caller.call<int32_t>(__func__, Form_id, dsIndex, FormDescr);
}

int32_t TrdmKavrelClient::GetFieldsDescription(int32_t FormId, int32_t dsIndex, Variant& FieldsDesr) {
    return m_caller.call<int32_t>(__func__, FormId, dsIndex, FieldsDesr);
}

int32_t TrdmKavrelClient::CheckInDocument(const QString& DocId) {
    return m_caller.call<int32_t>(__func__, DocId);
}

int32_t TrdmKavrelClient::CheckOutDocument(const QString& DocId, int32_t OverrideDoc, QString& outUserId) {
    // outUserId is at ordinal 2 and the result at 3; OverrideDoc is sent with SetInt32.
    return m_caller.call<int32_t>(__func__, DocId, OverrideDoc, outUserId);
}

int32_t TrdmKavrelClient::UpdateClientData(const Variant& ClientData, const QString& OwnerData) {
    return m_caller.call<int32_t>(__func__, ClientData, OwnerData);
}

int32_t TrdmKavrelClient::GetNextSerieNo(const QString& Serie_Id, const QString& BG_ID, QString& outNewNo) {
    // outNewNo is at ordinal 2 and the result at 3.
    return m_caller.call<int32_t>(__func__, Serie_Id, BG_ID, outNewNo);
}

QString TrdmKavrelClient::GetAbsoluteNoSerie_Id() {
    return m_caller.call<QString>(__func__);
}

int32_t TrdmKavrelClient::BeginTransaction(Variant& ErrorMsg) {
    // Begin, commit and rollback each use their own command, created and prepared on first use.
    // ErrorMsg is a Variant variable that an out declaration clears at entry.
    return m_caller.call<int32_t>(__func__, ErrorMsg);
}

int32_t TrdmKavrelClient::CommitTransaction(Variant& ErrorMsg) {
    return m_caller.call<int32_t>(__func__, ErrorMsg);
}

int32_t TrdmKavrelClient::RollbackTransaction(Variant& ErrorMsg) {
    return m_caller.call<int32_t>(__func__, ErrorMsg);
}

int32_t TrdmKavrelClient::ChangePassword(const QString& NewPass, const QString& UserID) {
    return m_caller.call<int32_t>(__func__, NewPass, UserID);
}

int32_t TrdmKavrelClient::GetCountOfDocs(const QString& DocId, int32_t SaleOrPurch, int32_t DocType,
                                         const QString& Contragent_Id, Variant& Values) {
    // Five arguments, with Values at ordinal 4 and the result at 5.
    return m_caller.call<int32_t>(__func__, DocId, SaleOrPurch, DocType, Contragent_Id, Values);
}

int32_t TrdmKavrelClient::PostPayJournal(const QString& ProvName, Variant& outCreatedDocs) {
    return m_caller.call<int32_t>(__func__, ProvName, outCreatedDocs);
}

int32_t TrdmKavrelClient::RequestFiscalPrinterData(const QString& inMaster_Id, double inTotalVat,
                                                   Variant& outVar) {
    // inTotalVat is sent with SetDouble, outVar is at ordinal 2 and the result at 3.
    return m_caller.call<int32_t>(__func__, inMaster_Id, inTotalVat, outVar);
}

int32_t TrdmKavrelClient::FiscalCheckPrinted(const QString& Doc_Id) {
    return m_caller.call<int32_t>(__func__, Doc_Id);
}

int32_t TrdmKavrelClient::AnnulJournal(const QString& PostRecord_Id, const QString& AnnulDescr,
                                       const QDateTime& AnnulDate) {
    return m_caller.call<int32_t>(__func__, PostRecord_Id, AnnulDescr, AnnulDate);
}

int32_t TrdmKavrelClient::ExecuteStoredProcedure(const QString& ProcedureName, const Variant& ProcParams) {
    return m_caller.call<int32_t>(__func__, ProcedureName, ProcParams);
}

int32_t TrdmKavrelClient::PostSale(const QString& Doc_Id, Variant& outCreatedDocs,
                                   const Variant& inPaymentDistrib) {
    // outCreatedDocs sits between two sent values, at ordinal 1; the result is at 3.
    return m_caller.call<int32_t>(__func__, Doc_Id, outCreatedDocs, inPaymentDistrib);
}

int32_t TrdmKavrelClient::PostItemCharge(const QString& Doc_Id, bool SalePurch, Variant& DefVal,
                                         bool IsCrMemo, Variant& DetailIdRelation, double dItemChargeAmount) {
    // IsCrMemo and SalePurch are both Boolean and both Variants are variables. Swapping arguments
    // of the same kind would send values to the wrong parameters without checkSignature noticing.
    return m_caller.call<int32_t>(__func__, Doc_Id, SalePurch, DefVal, IsCrMemo, DetailIdRelation,
                                  dItemChargeAmount);
}

int32_t TrdmKavrelClient::RelocataAttachedFiles(const QString& OldDocId, const QString& NewDocId,
                                                int32_t OldType, int32_t NewType) {
    // The two ids and the two types would pass checkSignature even if swapped pairwise, so the
    // order must follow the server's declaration.
    return m_caller.call<int32_t>(__func__, OldDocId, NewDocId, OldType, NewType);
}

int32_t TrdmKavrelClient::ReplaceDocsFromGlobal(const QString& Doc_Id, int8_t DocType) {
    return m_caller.call<int32_t>(__func__, Doc_Id, DocType);
}

int32_t TrdmKavrelClient::PostGlobalDoc(const QString& Doc_Id, int8_t DocType, Variant& outCreatedDocs) {
    // DocType is Int8 and send-only; outCreatedDocs is at ordinal 2 and the result at 3.
    return m_caller.call<int32_t>(__func__, Doc_Id, DocType, outCreatedDocs);
}

int32_t TrdmKavrelClient::InvoiceFiscalCheckPrinted(const QString& Doc_Id) {
    return m_caller.call<int32_t>(__func__, Doc_Id);
}

int32_t TrdmKavrelClient::DeleteGlobalDoc(const QString& Doc_Id, int8_t DocType) {
    return m_caller.call<int32_t>(__func__, Doc_Id, DocType);
}

QString TrdmKavrelClient::GetLogFileName() {
    return m_caller.call<QString>(__func__);
}

int32_t TrdmKavrelClient::DeleteCompany(const QString& inComp_Id) {
    return m_caller.call<int32_t>(__func__, inComp_Id);
}

int32_t TrdmKavrelClient::ItemCostCorrection(const QDateTime& inDate) {
    return m_caller.call<int32_t>(__func__, inDate);
}

int32_t TrdmKavrelClient::SetReusableGroup_Id(const Variant& inArticleData, const QString& inGroup_Id,
                                              const QString& inCurrentItem_Id) {
    return m_caller.call<int32_t>(__func__, inArticleData, inGroup_Id, inCurrentItem_Id);
}

int32_t TrdmKavrelClient::CopyTables(const QString& TargetCompany, const Variant& TableList) {
    // TableList is sent with SetAsVariant; the result is at ordinal 2.
    return m_caller.call<int32_t>(__func__, TargetCompany, TableList);
}

int32_t TrdmKavrelClient::SetLinkedContragentsGroup(const Variant& inContragentData,
                                                    const QString& inGroup_Id) {
    return m_caller.call<int32_t>(__func__, inContragentData, inGroup_Id);
}

int32_t TrdmKavrelClient::CopyCompany(Variant& Params) {
    // Params is the only argument and a variable, so a var declaration lets the server replace it.
    return m_caller.call<int32_t>(__func__, Params);
}

int32_t TrdmKavrelClient::GetItemParams(const Variant& inVar, Variant& outVar) {
    return m_caller.call<int32_t>(__func__, inVar, outVar);
}

int32_t TrdmKavrelClient::AnnulDocument(const QString& Doc_Id, int8_t DocType, const QString& AnnulDescr,
                                        const QDateTime& AnnulDate, const Variant& DefParam,
                                        Variant& JournalValueLCY) {
    // Six arguments with the result at ordinal 6; DocType is Int8 and therefore only sent.
    return m_caller.call<int32_t>(__func__, Doc_Id, DocType, AnnulDescr, AnnulDate, DefParam,
                                  JournalValueLCY);
}

int32_t TrdmKavrelClient::AnnulGlobalDoc(const QString& Doc_Id, int8_t DocType, const QString& AnnulDescr,
                                         const QDateTime& AnnulDate) {
    return m_caller.call<int32_t>(__func__, Doc_Id, DocType, AnnulDescr, AnnulDate);
}

int32_t TrdmKavrelClient::CheckSaleDocumentMaxDate(const QString& DocumentDate,
                                                   const QString& PostingSeries_Id) {
    return m_caller.call<int32_t>(__func__, DocumentDate, PostingSeries_Id);
}

int32_t TrdmKavrelClient::GetContragentDue(const QString& inContragent_Id, int8_t inCheckOption,
                                           const QString& inDate, Variant& outVar) {
    // inCheckOption is Int8 and send-only; outVar is at ordinal 3 and the result at 4.
    return m_caller.call<int32_t>(__func__, inContragent_Id, inCheckOption, inDate, outVar);
}

int32_t TrdmKavrelClient::GetContragentParams(const Variant& inData, Variant& outData) {
    return m_caller.call<int32_t>(__func__, inData, outData);
}

int32_t TrdmKavrelClient::GetCountOfDocsSalesHystory(const QString& DocId, int32_t SaleOrPurch,
                                                     int32_t DocType, Variant& Values) {
    return m_caller.call<int32_t>(__func__, DocId, SaleOrPurch, DocType, Values);
}

int32_t TrdmKavrelClient::PostSaleCrMemo(const QString& Doc_Id, Variant& outCreatedDocs, bool ApplOption) {
    return m_caller.call<int32_t>(__func__, Doc_Id, outCreatedDocs, ApplOption);
}

int32_t TrdmKavrelClient::PostSaleOrder(const QString& Doc_Id, Variant& outCreatedDocs, int8_t SelectOpt,
                                        const Variant& inPaymentDistrib) {
    // SelectOpt is sent with SetInt8; the result is at ordinal 4.
    return m_caller.call<int32_t>(__func__, Doc_Id, outCreatedDocs, SelectOpt, inPaymentDistrib);
}

int32_t TrdmKavrelClient::PostProtocol(const QString& Doc_Id, Variant& outCreatedDocuments) {
    return m_caller.call<int32_t>(__func__, Doc_Id, outCreatedDocuments);
}

int32_t TrdmKavrelClient::AnnulProtocol(const QString& Doc_Id, const QString& AnnulDescr,
                                        const QDateTime& AnnulDate) {
    return m_caller.call<int32_t>(__func__, Doc_Id, AnnulDescr, AnnulDate);
}

int32_t TrdmKavrelClient::PostFundsTransfer(const QString& Doc_Id, int16_t TransOption,
                                            const QString& BankAccount_Id, double TotalValue) {
    // TransOption is Int16, sent with SetInt16 and, like Int8, never read back.
    return m_caller.call<int32_t>(__func__, Doc_Id, TransOption, BankAccount_Id, TotalValue);
}

int32_t TrdmKavrelClient::GetContragentPurchDue(const QString& inContragent_Id, int8_t inCheckOption,
                                                const QString& inDate, Variant& outVar) {
    return m_caller.call<int32_t>(__func__, inContragent_Id, inCheckOption, inDate, outVar);
}

int32_t TrdmKavrelClient::PostPurchCrMemo(const QString& Doc_Id, Variant& outCreatedDocs, bool ApplDoc) {
    return m_caller.call<int32_t>(__func__, Doc_Id, outCreatedDocs, ApplDoc);
}

int32_t TrdmKavrelClient::PostPurchase(const QString& DocId, Variant& outCreatedDocs) {
    return m_caller.call<int32_t>(__func__, DocId, outCreatedDocs);
}

int32_t TrdmKavrelClient::ConvertPurchOffer(int32_t DocType, const QString& Id, QString& SerNo) {
    // SerNo is a text variable at ordinal 2, and the result is at 3.
    return m_caller.call<int32_t>(__func__, DocType, Id, SerNo);
}

int32_t TrdmKavrelClient::PostPurchOrder(const QString& Doc_Id, Variant& outCreatedDocs, int8_t SelectOpt) {
    return m_caller.call<int32_t>(__func__, Doc_Id, outCreatedDocs, SelectOpt);
}

int32_t TrdmKavrelClient::PostPurchProtocol(const QString& Doc_Id, int32_t DocType,
                                            Variant& outCreatedDocuments) {
    return m_caller.call<int32_t>(__func__, Doc_Id, DocType, outCreatedDocuments);
}

int32_t TrdmKavrelClient::AnnulPurchProtocol(const QString& Doc_Id, int8_t DocType, const QString& AnnulDescr,
                                             const QDateTime& AnnulDate) {
    return m_caller.call<int32_t>(__func__, Doc_Id, DocType, AnnulDescr, AnnulDate);
}

int32_t TrdmKavrelClient::PostTransfer(const QString& Doc_Id, Variant& outCreatedDoc, int32_t TransOption) {
    return m_caller.call<int32_t>(__func__, Doc_Id, outCreatedDoc, TransOption);
}

int32_t TrdmKavrelClient::GetFreeQtyByBG(const QString& Item_id, const QString& comp_Id,
                                         const QString& BGList, Variant& OutVar) {
    return m_caller.call<int32_t>(__func__, Item_id, comp_Id, BGList, OutVar);
}

int32_t TrdmKavrelClient::PostItemJournal(const QString& ProvName, int8_t JournalType,
                                          Variant& outCreatedDocs) {
    return m_caller.call<int32_t>(__func__, ProvName, JournalType, outCreatedDocs);
}

int32_t TrdmKavrelClient::PostCondemnProtocol(const QString& Doc_Id, Variant& outParams) {
    return m_caller.call<int32_t>(__func__, Doc_Id, outParams);
}

int32_t TrdmKavrelClient::AnnulServiceOrder(const QString& Doc_Id, const QString& AnnulDescr,
                                            const QDateTime& AnnulDate) {
    return m_caller.call<int32_t>(__func__, Doc_Id, AnnulDescr, AnnulDate);
}

int32_t TrdmKavrelClient::PostServiceOrder(const QString& Doc_Id, int32_t SelectOpt, Variant& outCreatedDocs,
                                           const Variant& inPaymentDistrib) {
    // Unlike PostSaleOrder, SelectOpt here precedes outCreatedDocs and is int32; each signature
    // must match its own catalogue entry.
    return m_caller.call<int32_t>(__func__, Doc_Id, SelectOpt, outCreatedDocs, inPaymentDistrib);
}

int32_t TrdmKavrelClient::PostResourceJnl(const QString& ProvName) {
    return m_caller.call<int32_t>(__func__, ProvName);
}

int32_t TrdmKavrelClient::PostFAJournal(const QString& ProvName, bool GLIntegr, Variant& outResult) {
    // GLIntegr is sent with SetBoolean; outResult is at ordinal 2 and the result at 3.
    return m_caller.call<int32_t>(__func__, ProvName, GLIntegr, outResult);
}

int32_t TrdmKavrelClient::AnnulFAJournal(const QString& Doc_Id, const QString& AnnulDescr,
                                         const QDateTime& AnnulDate) {
    return m_caller.call<int32_t>(__func__, Doc_Id, AnnulDescr, AnnulDate);
}

int32_t TrdmKavrelClient::PostJobJournal(const QString& Doc_Id) {
    return m_caller.call<int32_t>(__func__, Doc_Id);
}

int32_t TrdmKavrelClient::ChangeEShopPassword(const QString& ID, const QString& OldPassword,
                                              const QString& NewPassword) {
    return m_caller.call<int32_t>(__func__, ID, OldPassword, NewPassword);
}

int32_t TrdmKavrelClient::ConvertSaleOffer(int32_t DocType, const QString& ID, QString& SerNo,
                                           const QString& SubDocumentType) {
    // SerNo is at ordinal 2 between two sent texts; the result is at 4.
    return m_caller.call<int32_t>(__func__, DocType, ID, SerNo, SubDocumentType);
}

int32_t TrdmKavrelClient::PostLeasing(const QString& Doc_Id, const Variant& InParams, Variant& OutParams) {
    return m_caller.call<int32_t>(__func__, Doc_Id, InParams, OutParams);
}

int32_t TrdmKavrelClient::PostLeasingInterStandart(const QString& Doc_Id, const Variant& InParams,
                                                   Variant& OutParams) {
    return m_caller.call<int32_t>(__func__, Doc_Id, InParams, OutParams);
}

int32_t TrdmKavrelClient::PostLeasingBGStandart(const QString& Doc_Id, const Variant& InParams,
                                                Variant& OutParams) {
    return m_caller.call<int32_t>(__func__, Doc_Id, InParams, OutParams);
}

int32_t TrdmKavrelClient::PostLeasingLoan(const QString& Doc_Id, const Variant& inParams,
                                          Variant& outParams) {
    return m_caller.call<int32_t>(__func__, Doc_Id, inParams, outParams);
}

int32_t TrdmKavrelClient::PostProduction(const QString& Doc_Id, Variant& outCreatedDocs) {
    return m_caller.call<int32_t>(__func__, Doc_Id, outCreatedDocs);
}

int32_t TrdmKavrelClient::PostServiceOrderKIA(const QString& Doc_Id, int32_t SelectOpt,
                                              Variant& outCreatedDocs) {
    return m_caller.call<int32_t>(__func__, Doc_Id, SelectOpt, outCreatedDocs);
}

int32_t TrdmKavrelClient::PostServicOrderRMTrade(const QString& Doc_Id, bool SelectOpt,
                                                 Variant& outCreatedDocs, int8_t Int8Param) {
    // SelectOpt is a bool here, while PostServiceOrderKIA takes an int32 of the same name; each
    // must agree with its own entry.
    return m_caller.call<int32_t>(__func__, Doc_Id, SelectOpt, outCreatedDocs, Int8Param);
}

int32_t TrdmKavrelClient::GetTourRoomPrice(const Variant& inParams, Variant& outParams) {
    return m_caller.call<int32_t>(__func__, inParams, outParams);
}

int32_t TrdmKavrelClient::PostDiffProtocolAMK(const QString& Doc_Id, Variant& outParams,
                                              int8_t ProtocolType) {
    return m_caller.call<int32_t>(__func__, Doc_Id, outParams, ProtocolType);
}

int32_t TrdmKavrelClient::PostServiceOrderRMTradeStandard(const QString& Doc_Id, bool SelectOpt,
                                                          Variant& outCreatedDocs) {
    return m_caller.call<int32_t>(__func__, Doc_Id, SelectOpt, outCreatedDocs);
}

int32_t TrdmKavrelClient::PostPurchaseRMTrade(const QString& DocId, Variant& outCreatedDocs) {
    return m_caller.call<int32_t>(__func__, DocId, outCreatedDocs);
}

int32_t TrdmKavrelClient::SaveEMailHistory(const QString& lcMailTo, const QString& lcMailFrom,
                                           const QString& lcSubject, const QString& lcMessage,
                                           const QString& lcAtachedFileList) {
    // Five text arguments in a row: checkSignature checks only kinds, so their order alone places
    // each value.
    return m_caller.call<int32_t>(__func__, lcMailTo, lcMailFrom, lcSubject, lcMessage, lcAtachedFileList);
}

int32_t TrdmKavrelClient::TestClientDBConnection(const QString& ConStr, int8_t isCustom) {
    return m_caller.call<int32_t>(__func__, ConStr, isCustom);
}

int32_t TrdmKavrelClient::PostRevisionCheck(const QString& DocumentId, const QString& BusinessGroup_Id,
                                            int8_t RevType, int8_t PostAfterGen) {
    // RevType and PostAfterGen are both Int8 and only sent; the result is at ordinal 4.
    return m_caller.call<int32_t>(__func__, DocumentId, BusinessGroup_Id, RevType, PostAfterGen);
}

Variant TrdmKavrelClient::GetPostingDataValues() {
    // The Variant result is read with GetAsVariant from ordinal 0.
    return m_caller.call<Variant>(__func__);
}

QString TrdmKavrelClient::GetComp_ID() {
    return m_caller.call<QString>(__func__);
}

QString TrdmKavrelClient::GetBGroup_ID() {
    return m_caller.call<QString>(__func__);
}

int32_t TrdmKavrelClient::GetNextRecordNo() {
    return m_caller.call<int32_t>(__func__);
}

int32_t TrdmKavrelClient::RequestValue(int32_t ID, const QString& TableName, const QString& RequestFields,
                                       const Variant& FilterString, Variant& ResultValues,
                                       bool blnReturnAll) {
    // blnReturnAll is at ordinal 5 and the result at 6; ResultValues is read back if declared var
    // or out.
    return m_caller.call<int32_t>(__func__, ID, TableName, RequestFields, FilterString, ResultValues,
                                  blnReturnAll);
}

int32_t TrdmKavrelClient::ApplyCntrEntries(Variant& CntrRecords) {
    return m_caller.call<int32_t>(__func__, CntrRecords);
}

int32_t TrdmKavrelClient::InitDSBuf(int32_t SQL_ID, const QString& DataBufName, const Variant& FilterString,
                                    const QString& OrderCls, const Variant& varParams) {
    // Five arguments, all sent values, with the result at ordinal 5.
    return m_caller.call<int32_t>(__func__, SQL_ID, DataBufName, FilterString, OrderCls, varParams);
}

int32_t TrdmKavrelClient::GetPostingInfo(int32_t id, int32_t& sourceSql_Id, int32_t& targetSql_Id,
                                         QString& sourceFields, QString& targetFields) {
    // Four variables follow id. If declared var or out, the two int32 values are read with
    // GetInt32 and the two texts with GetWideString, in ordinal order, then the result from
    // ordinal 5. Only the texts are emptied at entry.
    return m_caller.call<int32_t>(__func__, id, sourceSql_Id, targetSql_Id, sourceFields, targetFields);
}

int32_t TrdmKavrelClient::PostSaleOrderShip(const QString& Doc_Id, QString& ShptNo, QString& Shpt_Id,
                                            QString& outErrMsg, bool DeleteBuf) {
    // Three text variables sit between Doc_Id and DeleteBuf, and the result is at ordinal 5.
    return m_caller.call<int32_t>(__func__, Doc_Id, ShptNo, Shpt_Id, outErrMsg, DeleteBuf);
}

int32_t TrdmKavrelClient::PostSaleOrderReturn(const QString& Doc_Id, QString& ReturnDocNo, QString& Return_Id,
                                              QString& outErrMsg, bool DeleteBuf) {
    return m_caller.call<int32_t>(__func__, Doc_Id, ReturnDocNo, Return_Id, outErrMsg, DeleteBuf);
}

int32_t TrdmKavrelClient::PostSaleOrderRejection(const QString& Doc_Id, QString& RejectDocNo,
                                                 QString& PostOrderNo, QString& outErrMsg) {
    return m_caller.call<int32_t>(__func__, Doc_Id, RejectDocNo, PostOrderNo, outErrMsg);
}

int32_t TrdmKavrelClient::MovePostSaleOrder(const QString& Doc_Id, QString& PostOrderNo, QString& outErrMsg) {
    return m_caller.call<int32_t>(__func__, Doc_Id, PostOrderNo, outErrMsg);
}

int32_t TrdmKavrelClient::PostPurchOrderReceipt(const QString& Doc_Id, QString& RcptNo, QString& Rcpt_Id,
                                                QString& outErrMsg, bool DeleteBuf) {
    return m_caller.call<int32_t>(__func__, Doc_Id, RcptNo, Rcpt_Id, outErrMsg, DeleteBuf);
}

int32_t TrdmKavrelClient::PostPurchOrderReturn(const QString& Doc_Id, QString& ReturnDocNo,
                                               QString& Return_Id, QString& outErrMsg) {
    return m_caller.call<int32_t>(__func__, Doc_Id, ReturnDocNo, Return_Id, outErrMsg);
}

int32_t TrdmKavrelClient::PostPurchOrderRejection(const QString& Doc_Id, QString& RejectDocNo,
                                                  QString& PostOrderNo, QString& outErrMsg) {
    return m_caller.call<int32_t>(__func__, Doc_Id, RejectDocNo, PostOrderNo, outErrMsg);
}

int32_t TrdmKavrelClient::PostPurchOrderInvoice(const QString& Doc_Id, QString& InvNo, QString& Inv_Id,
                                                QString& PostOrderNo, QString& outErrMsg) {
    // Four text variables at ordinals 1 to 4, with the result at 5.
    return m_caller.call<int32_t>(__func__, Doc_Id, InvNo, Inv_Id, PostOrderNo, outErrMsg);
}

int32_t TrdmKavrelClient::PostPurchOrderReceiptAndInvoice(const QString& DocId, QString& Receipt_Id,
                                                          QString& Invoice_Id, QString& PostOrderNo) {
    return m_caller.call<int32_t>(__func__, DocId, Receipt_Id, Invoice_Id, PostOrderNo);
}

int32_t TrdmKavrelClient::MovePostPurchOrder(const QString& Doc_Id, QString& PostOrderNo,
                                             QString& outErrMsg) {
    return m_caller.call<int32_t>(__func__, Doc_Id, PostOrderNo, outErrMsg);
}

int32_t TrdmKavrelClient::CalcAvrPrice(const QString& ItemEntry_Id, double& AvrPrice) {
    // AvrPrice is a double variable that is not emptied at entry; the result is at ordinal 2.
    return m_caller.call<int32_t>(__func__, ItemEntry_Id, AvrPrice);
}

int32_t TrdmKavrelClient::PostServiceOrderRMTrade(const QString& Doc_Id, int32_t SelectOpt,
                                                  Variant& outCreatedDocs, const Variant& inPaymentDistrib) {
    return m_caller.call<int32_t>(__func__, Doc_Id, SelectOpt, outCreatedDocs, inPaymentDistrib);
}

int32_t TrdmKavrelClient::PostPayJournalByFilter(const QString& Filter) {
    return m_caller.call<int32_t>(__func__, Filter);
}

int32_t TrdmKavrelClient::GetMakeGL() {
    return m_caller.call<int32_t>(__func__);
}

Variant TrdmKavrelClient::PostItemJrnl_SL(const Variant& inParams, const QString& BusinessGroup_Id) {
    // The Variant result comes from ordinal 2.
    return m_caller.call<Variant>(__func__, inParams, BusinessGroup_Id);
}

int32_t TrdmKavrelClient::PostItemJournalByFilter(const QString& Filter) {
    return m_caller.call<int32_t>(__func__, Filter);
}

int32_t TrdmKavrelClient::RequestFiscalPrinterDataNotInvoiced(const QString& inMaster_Id, double inTotalVat,
                                                              Variant& outVar) {
    return m_caller.call<int32_t>(__func__, inMaster_Id, inTotalVat, outVar);
}

int32_t TrdmKavrelClient::AnnulDocuments(const Variant& DocList, const QString& AnnulDescr,
                                         const QDateTime& AnnulDate, const Variant& DefParam,
                                         Variant& JournalValueLCY) {
    // DocList leads and JournalValueLCY is at ordinal 4, with the result at 5.
    return m_caller.call<int32_t>(__func__, DocList, AnnulDescr, AnnulDate, DefParam, JournalValueLCY);
}

int32_t TrdmKavrelClient::PostServiceOrderAdvanced(const QString& Doc_Id, Variant& Options,
                                                   Variant& outCreatedDocs) {
    // Options and outCreatedDocs are both Variant variables at ordinals 1 and 2; the result is at
    // 3.
    return m_caller.call<int32_t>(__func__, Doc_Id, Options, outCreatedDocs);
}

void TrdmKavrelClient::LogOffSession() {
    // No arguments and no result. This method's command is created and prepared on its first call,
    // like every other method's.
    m_caller.call<void>(__func__);
}

} // namespace brenvik
