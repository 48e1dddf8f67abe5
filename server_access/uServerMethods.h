/*
 * Declares a client-side proxy whose public methods each stand for one remote method, with the
 * signatures showing which values travel to the server and which come back. A parameter passed by
 * value or const reference is only sent. A parameter passed as a non-const reference (QString&,
 * Variant&, double&, int32_t&) also receives a value from the answer. The proxy holds no state of
 * its own beyond the single ServerMethodCaller member, through which every call is routed.
 * Construct it on an already opened connection before calling any method.
 */
#pragma once

#include "platform/dbx/DbxCommand.h"
#include "platform/variant/Variant.h"
#include "server_access/RemoteDataSet.h"
#include "server_access/ServerMethodCaller.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <cstdint>

namespace brenvik {

// Client proxy of the remote methods that the application server publishes in its module
// "TrdmKavrel". Each method runs the remote method of the same name with the same parameters,
// in the same order, and returns its result once the server has answered; the shape of every call
// lives in ServerMethodCaller, the parameter lists in remoteMethods().
//
// Parameter forms: text is sent as const QString& and read back into QString&; a variant as
// const Variant& / Variant&; a data set as a RemoteDataSet* (nullptr sends Null); an object as a
// QObject* sent as JSON from its properties (nullptr sends Null). With instance ownership the proxy
// takes over the data sets and objects handed to it and frees them once sent.
//
// One proxy belongs to one open connection and to one thread; it is not safe for concurrent use.
class TrdmKavrelClient {
public:
    // Instance ownership on.
    explicit TrdmKavrelClient(dbx::DbxConnection* ADBXConnection);
    // Raises InvalidOperation "Connection cannot be nil.  Make sure the connection has been opened."
    // when ADBXConnection is nullptr.
    TrdmKavrelClient(dbx::DbxConnection* ADBXConnection, bool AInstanceOwner);
    // Destroying the proxy destroys m_caller with it, so no call may be in progress on another
    // path when it goes.
    ~TrdmKavrelClient();
    // Copying is deleted, so each proxy holds exactly one caller. Because a copy constructor is
    // user-declared, no implicit move constructor exists either, and the proxy cannot be moved or
    // returned by value; keep it in place or behind a pointer.
    TrdmKavrelClient(const TrdmKavrelClient&) = delete;
    TrdmKavrelClient& operator=(const TrdmKavrelClient&) = delete;

    // DataSet is the only argument. With instance ownership on, the caller must not touch the data
    // set after this call returns, because the proxy frees it once sent.
    void dsGetFieldsBeforeOpen(RemoteDataSet* DataSet);
    // Sender is sent as JSON built from its properties and DataSet as a data set. TableName is the
    // only value the caller gets back, written into the string passed in.
    void ProviderOnGetTableName(QObject* Sender, RemoteDataSet* DataSet, QString& TableName);
    // OwnerData is a non-const Variant, so whatever the caller puts in it may be replaced by the
    // value the server answers with.
    void ProviderAfterGetRecords(QObject* Sender, Variant& OwnerData);
    // Same parameter shapes as ProviderAfterGetRecords; the two are separate remote calls and
    // neither depends on the other at this level.
    void ProviderBeforeGetRecords(QObject* Sender, Variant& OwnerData);
    // Only the Sender object is sent and nothing comes back, so the call gives the caller no
    // result to check.
    void DSServerModuleDestroy(QObject* Sender);
    void DSServerModuleCreate(QObject* Sender);
    // No parameters and no result: the call only returns once the server has answered.
    void RemoveClient();
    // Clients is filled from the server's answer; any value it held before the call may be
    // overwritten.
    void GetConnectedClientsDetails(Variant& Clients);
    // Config is a non-const Variant and is read back, while SectionName is only sent. The int32_t
    // result is returned alongside the filled Config.
    int32_t GetConfigOptions(Variant& Config, const QString& SectionName);
    // The counterpart of GetConfigOptions with the same SectionName form, but here Config is const
    // and is only sent.
    int32_t SetConfigOptions(const Variant& Config, const QString& SectionName);
    // Returns a bool and also reads ErrMsg back, so a caller can get both a flag and text from one
    // call.
    bool TestDbConnection(const QString& ConString, QString& ErrMsg);
    bool CheckConnection();
    QString GetSessionId();
    // Three strings and Arg are sent; only the bool result comes back.
    bool SendMessageToSomeClient(const QString& SessionId, const QString& ClientId, const QString& Msg,
                                 int32_t Arg);
    // ItemList and BGList are sent as they are. outCreatedDocuments is read back, and inComment,
    // being const, is only sent.
    int32_t MakeTransfer(const Variant& ItemList, const Variant& BGList, int32_t PostTransOption,
                         Variant& outCreatedDocuments, const QString& inComment);
    // The result comes back as a QJsonObject rather than through the Variant or QString forms used
    // elsewhere.
    QJsonObject WebRequest(const QString& s);
    // The first five strings are only sent and outUserRights is read back. inExtraParams is a
    // non-const Variant, so despite its prefix it is read back as well, just like OutConfSettings.
    int32_t LogIn(const QString& inUserName, const QString& inPassword, const QString& inBGroup,
                  const QString& inCompany, const QString& inLanguage, QString& outUserRights,
                  Variant& inExtraParams, Variant& OutConfSettings);
    // IsCustom is an 8-bit signed integer, so only values from -128 to 127 can be passed.
    int32_t SetDBCustomConnection(const QString& ConnStr, int8_t IsCustom);
    QString GetConnectionString();
    int32_t DeleteDynamicProvider(const QString& ProviderName);
    // ProviderName is a non-const QString and is read back, so the caller should use the string as
    // it stands after the call rather than the one it passed.
    int32_t CreateDynamicProvider(QString& ProviderName, bool isRemoteCDS);
    // Apart from the int32_t result, FieldDescr is the only value read back; every other parameter
    // is only sent.
    int32_t RequestData(int32_t FormID, int32_t DSIndex, const QString& ProviderName,
                        const Variant& FilterString, const QString& OrderCls, const Variant& varParams,
                        Variant& FieldDescr, int32_t ReturnFldDescr);
    int32_t UpdateRibbonSettings(const Variant& Data, const QString& Users);
    int32_t UpdateUserSettings(const Variant& Data, const QString& Users);
    // The date is sent as a QDateTime, and the rate comes back through outCurrRate.
    int32_t GetCurrencyRate(const QString& inCurrency_Id, const QDateTime& inDocumentDate, int32_t inRateInd,
                            double& outCurrRate);
    int32_t GetEShopOrders(Variant& Orders);
    int32_t GetSecondeShopOrders(Variant& Orders);
    // Sends a double and returns nothing; Get_LastRegisteredActivity is the separate call that
    // reads a double back.
    void Set_LastRegisteredActivity(double Value);
    double Get_LastRegisteredActivity();
    int32_t GetCompaniesList(Variant& List);
    int32_t GetBGroupsList(const QString& CompanyID, Variant& List);
    int32_t GetUsersList(const QString& GroupID, const QString& CompID, Variant& List);
    int32_t GetLanguagesList(Variant& List);
    QString Get_ServerName();
    // No parameter is read back, so the int32_t result is all the caller receives from this call.
    int32_t GetConstants(const QString& ProviderName, int32_t ConstType);
    int32_t GetConstant(const QString& ConstantId, const QString& Language, QString& outResult);
    int32_t GetPurchLineDiscount(const Variant& InVar, double& outDiscount);
    int32_t GetPurchLinePrice(const Variant& inParams, double& outPrice);
    // Two values come back besides the result: a double and an int32_t.
    int32_t GetSaleLinePrice(const Variant& inParams, double& outPrice, int32_t& outAllowDiscount);
    // Three doubles are read back; inParams is only sent.
    int32_t GetSaleLineDiscount(const Variant& inParams, double& outDiscount, double& outUnitCost,
                                double& outMaxDiscount);
    int32_t ExecuteSQLScript(const QString& strSQL);
    // SessionId is read back while ClientId and inCLIENT_VER are only sent; outERR_MESSAGE is read
    // back too.
    int32_t RegisterClient(QString& SessionId, const QString& ClientId, const QString& inCLIENT_VER,
                           QString& outERR_MESSAGE);
    int32_t UpdateClientInterface(const Variant& inCLIENT_INTF, const QString& inCLIENT_VER,
                                  QString& outERR_MESSAGE);
    int32_t AddNodeToFavoritesTree(const QString& Text, int32_t Data, int32_t SubIndex, const QString& UserId,
                                   int32_t TreeId);
    int32_t DeleteNodeFromFavoritesTree(const QString& Text, int32_t Data, const QString& UserId);
    int32_t UpdateFavoritesTreeView(const Variant& InVar, const QString& UserId);
    // The result is a QDateTime built from the server's answer.
    QDateTime GetServereDate();
    int32_t GetQueryID(int32_t FormID, int32_t Index);
    int32_t DisableFlowFields(const QString& ProviderNames);
    int32_t EnableFlowFields(const QString& ProviderNames);
    int32_t CheckSaleContragentParams(const QString& Contr_Id, double inTotalVat, int8_t CheckAction);
    int32_t CheckItemUnitCost(const QString& Doc_Id, int8_t CheckOption);
    int32_t GetFormsDescription(const QString& Form_id, int32_t dsIndex, Variant& FormDescr);
    int32_t GetFieldsDescription(int32_t FormId, int32_t dsIndex, Variant& FieldsDesr);
    int32_t CheckInDocument(const QString& DocId);
    // outUserId is read back; DocId and OverrideDoc are only sent.
    int32_t CheckOutDocument(const QString& DocId, int32_t OverrideDoc, QString& outUserId);
    int32_t UpdateClientData(const Variant& ClientData, const QString& OwnerData);
    int32_t GetNextSerieNo(const QString& Serie_Id, const QString& BG_ID, QString& outNewNo);
    QString GetAbsoluteNoSerie_Id();
    // ErrorMsg is read back. CommitTransaction and RollbackTransaction take the same form, and
    // each is its own remote call on the same connection.
    int32_t BeginTransaction(Variant& ErrorMsg);
    int32_t CommitTransaction(Variant& ErrorMsg);
    int32_t RollbackTransaction(Variant& ErrorMsg);
    int32_t ChangePassword(const QString& NewPass, const QString& UserID);
    int32_t GetCountOfDocs(const QString& DocId, int32_t SaleOrPurch, int32_t DocType,
                           const QString& Contragent_Id, Variant& Values);
    int32_t PostPayJournal(const QString& ProvName, Variant& outCreatedDocs);
    int32_t RequestFiscalPrinterData(const QString& inMaster_Id, double inTotalVat, Variant& outVar);
    int32_t FiscalCheckPrinted(const QString& Doc_Id);
    int32_t AnnulJournal(const QString& PostRecord_Id, const QString& AnnulDescr, const QDateTime& AnnulDate);
    int32_t ExecuteStoredProcedure(const QString& ProcedureName, const Variant& ProcParams);
    int32_t PostSale(const QString& Doc_Id, Variant& outCreatedDocs, const Variant& inPaymentDistrib);
    // DefVal and DetailIdRelation are both non-const Variants and are read back; the two bools and
    // the double are only sent.
    int32_t PostItemCharge(const QString& Doc_Id, bool SalePurch, Variant& DefVal, bool IsCrMemo,
                           Variant& DetailIdRelation, double dItemChargeAmount);
    int32_t RelocataAttachedFiles(const QString& OldDocId, const QString& NewDocId, int32_t OldType,
                                  int32_t NewType);
    int32_t ReplaceDocsFromGlobal(const QString& Doc_Id, int8_t DocType);
    int32_t PostGlobalDoc(const QString& Doc_Id, int8_t DocType, Variant& outCreatedDocs);
    int32_t InvoiceFiscalCheckPrinted(const QString& Doc_Id);
    int32_t DeleteGlobalDoc(const QString& Doc_Id, int8_t DocType);
    QString GetLogFileName();
    int32_t DeleteCompany(const QString& inComp_Id);
    int32_t ItemCostCorrection(const QDateTime& inDate);
    int32_t SetReusableGroup_Id(const Variant& inArticleData, const QString& inGroup_Id,
                                const QString& inCurrentItem_Id);
    int32_t CopyTables(const QString& TargetCompany, const Variant& TableList);
    int32_t SetLinkedContragentsGroup(const Variant& inContragentData, const QString& inGroup_Id);
    // Params is the only parameter and is non-const, so it is both sent and read back.
    int32_t CopyCompany(Variant& Params);
    int32_t GetItemParams(const Variant& inVar, Variant& outVar);
    int32_t AnnulDocument(const QString& Doc_Id, int8_t DocType, const QString& AnnulDescr,
                          const QDateTime& AnnulDate, const Variant& DefParam, Variant& JournalValueLCY);
    int32_t AnnulGlobalDoc(const QString& Doc_Id, int8_t DocType, const QString& AnnulDescr,
                           const QDateTime& AnnulDate);
    int32_t CheckSaleDocumentMaxDate(const QString& DocumentDate, const QString& PostingSeries_Id);
    int32_t GetContragentDue(const QString& inContragent_Id, int8_t inCheckOption, const QString& inDate,
                             Variant& outVar);
    int32_t GetContragentParams(const Variant& inData, Variant& outData);
    int32_t GetCountOfDocsSalesHystory(const QString& DocId, int32_t SaleOrPurch, int32_t DocType,
                                       Variant& Values);
    int32_t PostSaleCrMemo(const QString& Doc_Id, Variant& outCreatedDocs, bool ApplOption);
    int32_t PostSaleOrder(const QString& Doc_Id, Variant& outCreatedDocs, int8_t SelectOpt,
                          const Variant& inPaymentDistrib);
    int32_t PostProtocol(const QString& Doc_Id, Variant& outCreatedDocuments);
    int32_t AnnulProtocol(const QString& Doc_Id, const QString& AnnulDescr, const QDateTime& AnnulDate);
    int32_t PostFundsTransfer(const QString& Doc_Id, int16_t TransOption, const QString& BankAccount_Id,
                              double TotalValue);
    int32_t GetContragentPurchDue(const QString& inContragent_Id, int8_t inCheckOption, const QString& inDate,
                                  Variant& outVar);
    int32_t PostPurchCrMemo(const QString& Doc_Id, Variant& outCreatedDocs, bool ApplDoc);
    int32_t PostPurchase(const QString& DocId, Variant& outCreatedDocs);
    int32_t ConvertPurchOffer(int32_t DocType, const QString& Id, QString& SerNo);
    int32_t PostPurchOrder(const QString& Doc_Id, Variant& outCreatedDocs, int8_t SelectOpt);
    int32_t PostPurchProtocol(const QString& Doc_Id, int32_t DocType, Variant& outCreatedDocuments);
    int32_t AnnulPurchProtocol(const QString& Doc_Id, int8_t DocType, const QString& AnnulDescr,
                               const QDateTime& AnnulDate);
    int32_t PostTransfer(const QString& Doc_Id, Variant& outCreatedDoc, int32_t TransOption);
    int32_t GetFreeQtyByBG(const QString& Item_id, const QString& comp_Id, const QString& BGList,
                           Variant& OutVar);
    int32_t PostItemJournal(const QString& ProvName, int8_t JournalType, Variant& outCreatedDocs);
    int32_t PostCondemnProtocol(const QString& Doc_Id, Variant& outParams);
    int32_t AnnulServiceOrder(const QString& Doc_Id, const QString& AnnulDescr, const QDateTime& AnnulDate);
    int32_t PostServiceOrder(const QString& Doc_Id, int32_t SelectOpt, Variant& outCreatedDocs,
                             const Variant& inPaymentDistrib);
    int32_t PostResourceJnl(const QString& ProvName);
    int32_t PostFAJournal(const QString& ProvName, bool GLIntegr, Variant& outResult);
    int32_t AnnulFAJournal(const QString& Doc_Id, const QString& AnnulDescr, const QDateTime& AnnulDate);
    int32_t PostJobJournal(const QString& Doc_Id);
    int32_t ChangeEShopPassword(const QString& ID, const QString& OldPassword, const QString& NewPassword);
    int32_t ConvertSaleOffer(int32_t DocType, const QString& ID, QString& SerNo,
                             const QString& SubDocumentType);
    int32_t PostLeasing(const QString& Doc_Id, const Variant& InParams, Variant& OutParams);
    int32_t PostLeasingInterStandart(const QString& Doc_Id, const Variant& InParams, Variant& OutParams);
    int32_t PostLeasingBGStandart(const QString& Doc_Id, const Variant& InParams, Variant& OutParams);
    int32_t PostLeasingLoan(const QString& Doc_Id, const Variant& inParams, Variant& outParams);
    int32_t PostProduction(const QString& Doc_Id, Variant& outCreatedDocs);
    int32_t PostServiceOrderKIA(const QString& Doc_Id, int32_t SelectOpt, Variant& outCreatedDocs);
    int32_t PostServicOrderRMTrade(const QString& Doc_Id, bool SelectOpt, Variant& outCreatedDocs,
                                   int8_t Int8Param);
    int32_t GetTourRoomPrice(const Variant& inParams, Variant& outParams);
    int32_t PostDiffProtocolAMK(const QString& Doc_Id, Variant& outParams, int8_t ProtocolType);
    int32_t PostServiceOrderRMTradeStandard(const QString& Doc_Id, bool SelectOpt, Variant& outCreatedDocs);
    int32_t PostPurchaseRMTrade(const QString& DocId, Variant& outCreatedDocs);
    int32_t SaveEMailHistory(const QString& lcMailTo, const QString& lcMailFrom, const QString& lcSubject,
                             const QString& lcMessage, const QString& lcAtachedFileList);
    int32_t TestClientDBConnection(const QString& ConStr, int8_t isCustom);
    int32_t PostRevisionCheck(const QString& DocumentId, const QString& BusinessGroup_Id, int8_t RevType,
                              int8_t PostAfterGen);
    // The result is returned as a Variant value rather than through an out parameter.
    Variant GetPostingDataValues();
    QString GetComp_ID();
    QString GetBGroup_ID();
    int32_t GetNextRecordNo();
    int32_t RequestValue(int32_t ID, const QString& TableName, const QString& RequestFields,
                         const Variant& FilterString, Variant& ResultValues, bool blnReturnAll);
    int32_t ApplyCntrEntries(Variant& CntrRecords);
    int32_t InitDSBuf(int32_t SQL_ID, const QString& DataBufName, const Variant& FilterString,
                      const QString& OrderCls, const Variant& varParams);
    // Four values come back: two int32_t references and two strings. Only id is sent.
    int32_t GetPostingInfo(int32_t id, int32_t& sourceSql_Id, int32_t& targetSql_Id, QString& sourceFields,
                           QString& targetFields);
    // ShptNo, Shpt_Id and outErrMsg are all read back; DeleteBuf is only sent.
    int32_t PostSaleOrderShip(const QString& Doc_Id, QString& ShptNo, QString& Shpt_Id, QString& outErrMsg,
                              bool DeleteBuf);
    int32_t PostSaleOrderReturn(const QString& Doc_Id, QString& ReturnDocNo, QString& Return_Id,
                                QString& outErrMsg, bool DeleteBuf);
    int32_t PostSaleOrderRejection(const QString& Doc_Id, QString& RejectDocNo, QString& PostOrderNo,
                                   QString& outErrMsg);
    int32_t MovePostSaleOrder(const QString& Doc_Id, QString& PostOrderNo, QString& outErrMsg);
    int32_t PostPurchOrderReceipt(const QString& Doc_Id, QString& RcptNo, QString& Rcpt_Id,
                                  QString& outErrMsg, bool DeleteBuf);
    int32_t PostPurchOrderReturn(const QString& Doc_Id, QString& ReturnDocNo, QString& Return_Id,
                                 QString& outErrMsg);
    int32_t PostPurchOrderRejection(const QString& Doc_Id, QString& RejectDocNo, QString& PostOrderNo,
                                    QString& outErrMsg);
    int32_t PostPurchOrderInvoice(const QString& Doc_Id, QString& InvNo, QString& Inv_Id,
                                  QString& PostOrderNo, QString& outErrMsg);
    // Unlike the neighbouring calls of this group, no error-message string is read back here, only
    // the three id and number strings.
    int32_t PostPurchOrderReceiptAndInvoice(const QString& DocId, QString& Receipt_Id, QString& Invoice_Id,
                                            QString& PostOrderNo);
    int32_t MovePostPurchOrder(const QString& Doc_Id, QString& PostOrderNo, QString& outErrMsg);
    int32_t CalcAvrPrice(const QString& ItemEntry_Id, double& AvrPrice);
    int32_t PostServiceOrderRMTrade(const QString& Doc_Id, int32_t SelectOpt, Variant& outCreatedDocs,
                                    const Variant& inPaymentDistrib);
    int32_t PostPayJournalByFilter(const QString& Filter);
    int32_t GetMakeGL();
    // Returns a Variant directly, where most calls of the class return an int32_t.
    Variant PostItemJrnl_SL(const Variant& inParams, const QString& BusinessGroup_Id);
    int32_t PostItemJournalByFilter(const QString& Filter);
    int32_t RequestFiscalPrinterDataNotInvoiced(const QString& inMaster_Id, double inTotalVat,
                                                Variant& outVar);
    int32_t AnnulDocuments(const Variant& DocList, const QString& AnnulDescr, const QDateTime& AnnulDate,
                           const Variant& DefParam, Variant& JournalValueLCY);
    // Options is non-const and read back along with outCreatedDocs.
    int32_t PostServiceOrderAdvanced(const QString& Doc_Id, Variant& Options, Variant& outCreatedDocs);
    // No parameters and no result, so the caller learns only that the server has answered.
    void LogOffSession();

private:
    // The only data member: every public method goes through it, and its lifetime is the proxy's
    // lifetime.
    ServerMethodCaller m_caller;
};

} // namespace brenvik
