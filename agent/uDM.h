#pragma once

#include "agent/DialogHost.h"
#include "agent/HandedOverJobs.h"
#include "agent/IntervalTimer.h"
#include "agent/TCustomConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/ProviderConnection.h"
#include "platform/dbx/SqlConnection.h"
#include "platform/ini/IniFile.h"
#include "platform/report/PrinterDevice.h"
#include "platform/report/ReportProject.h"
#include "platform/report/ReportSystem.h"
#include "platform/variant/Variant.h"
#include "server_access/uServerMethods.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <exception>
#include <map>
#include <memory>
#include <vector>

namespace brenvik {

class TIncClientDataSet;

// The connection details the reconnect dialog works with.
struct TLocalData {
    QString Host;
    QString Port;
    QString ConnString; // the server's own database connection string, handed back after a reconnect
};
extern TLocalData LocalData;

// Sections that ReadSettings reads; none means both.
enum TReadSettingsSection : int { rsServer = 1, rsSettings = 2 };

// The data module: the agent's whole state, the server connection, the print queue and its
// polling. One instance, DM, lives from before the main window until after it.
class TDM : public QObject {
    Q_OBJECT
public:
    // iniPath: the settings file (DefaultIniPath() in the program).
    TDM(DialogHost& host, QString iniPath, QObject* parent = nullptr);
    // Runs DataModuleDestroy.
    ~TDM() override;

    // The running program's path with its extension replaced by ".ini".
    static QString DefaultIniPath();
    // The running program's file.
    static QString ProgramPath();
    static QString IniPathFor(const QString& exePath);

    // Start-up: settings, the print settings dialog when ids are missing, connect, log in, open
    // the queue, log the start. Called once right after construction.
    void DataModuleCreate();
    void DataModuleDestroy();
    // The program ends at once, without DataModuleDestroy (a second signal): logs the stop, and the
    // row whose deletion it leaves unanswered.
    void EndAtOnce();
    // The application's handler of exceptions that nothing else caught: logs them.
    void ExceptionHandler(const std::exception& E);

    // The proxy of the open connection; opens the connection first when it is closed.
    TrdmKavrelClient& ServerMethods();

    void DoConnect(bool Reconnect);
    int DoLogIn();
    bool SetUpRemoteCon();
    void RefreshTail();
    void tmrGetRecordsTimer();
    // Prints the current row of the queue and deletes it when printed.
    virtual void PrintSpecificRecord(ClientDataSet& cds);
    // Sends the deletions of rows the user chose, logged in DS, to the server. The rows that the
    // server did not delete (it refused them, or the call failed) come back into DS at once; each
    // reason is logged under procName and returned. Empty: every row was deleted.
    QStringList ApplyDeletions(ClientDataSet& DS, const QString& procName);
    // The print settings dialog, [Settings] read again after "Ok", then a reconnect.
    void DoPrinterSetup();
    // After a lost connection: the reconnect dialog (or a new attempt of the open one), then the
    // queue reopened over a new provider.
    void TryReconnect();
    // A data set over a new dynamic provider of the server, owned by the data module; with
    // DoRequestData and a positive SQL_ID the provider is prepared with that query and filter and
    // the data set opened. nullptr when anything failed, the server's reason then in
    // CreateCDSError (JobDataSets.cpp).
    TIncClientDataSet* CreateCDS(int32_t SQL_ID, const Variant& FilterString, const Variant& Paramas,
                                 bool DoRequestData, int32_t dsIndex);

    // A connect, a login, a dialog of the data module or a print job is in progress, or a call
    // waits for the server: polling ticks and the windows' server actions are skipped.
    bool Busy() const { return m_busy > 0 || lcReconnecting || dsConnection.CallWaiting(); }
    // Nothing runs but the pause between two connection attempts of DoConnect(true): the server and
    // print settings may open (their own connect takes the place of the next attempt).
    bool BetweenAttempts() const {
        return m_busy == m_busyBetweenAttempts && !lcReconnecting && !dsConnection.CallWaiting();
    }
    // Marks such an operation for as long as it lives (the windows use it around their dialogs).
    class BusyScope {
    public:
        explicit BusyScope(TDM& dm) : m_dm(dm) {
            ++m_dm.m_busy;
            emit m_dm.stateChanged();
        }
        ~BusyScope() {
            --m_dm.m_busy;
            emit m_dm.stateChanged();
        }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        TDM& m_dm;
    };

    // Marks whether the reconnect dialog is open.
    void SetReconnecting(bool reconnecting);
    // The connection is open and the server knows the login: what the connection mark shows.
    bool ServerServes() const { return dsConnection.Connected() && !m_loginLost; }

    // Pause between two connection attempts of DoConnect(true).
    void SetReconnectDelay(int ms) { m_reconnectDelay = ms; }
    DialogHost& Host() const { return m_host; }

    // Components.
    ClientDataSet cdsPrintingTail;
    IntervalTimer tmrGetRecords;
    ReportSystem RvSystem;
    ReportProject RvProject{&RvSystem};
    dbx::SqlConnection dsConnection;
    ProviderConnection dsProviderConnection;
    ClientDataSet cdsConstants;

    // Public fields, read and written by the windows.
    std::unique_ptr<TCustomConnection> pblCustomConnection;
    QString pblBaseTable;
    QString pblComp_Id;
    QString pblBusinessGroup_Id;
    int32_t pblPrintingTailForm_Id = 0;
    std::unique_ptr<IniFile> iniF;
    bool pblPrintAutomaticly = false;
    // The printer device, stored at the end of start-up; nullptr when start-up failed before.
    PrinterDevice* pblRPDev = nullptr;
    int32_t pblPrinterNo = 0;
    bool pblStartMinimized = false;
    bool pblMinimizeOnX = false;
    bool pblOpenedSettings = false;
    bool lcReconnecting = false;
    QString pblUserName;
    QString pblUserPassword;
    bool pblLogedSuccess = false;

signals:
    // The connection opened or closed, or an operation began or ended (Busy, BetweenAttempts):
    // what the windows show and offer may change.
    void stateChanged();
    // A print did not start or did not complete; the reason is logged too.
    void printFailed(const QString& reason);

public:
    // Logs why a print did not start or did not complete, and tells the windows.
    void PrintFailed(const QString& reason);

private:
    void ReadSettings(int Sections);
    // The queue's refresh, set-up (connect, login, queue) first where needed; raises what failed.
    // False when the program is ending after the set-up instead.
    bool RefreshQueue();
    // The server refused a call because it no longer knows the login: the next refresh logs in
    // again. Logged once per loss, not for each refused call.
    void LoginLost(const QString& message);
    // The end of a start: the printer device stored and the start logged, once per run, also for a
    // start that the polling completed.
    void StartCompleted();
    static void LogStopped();
    // One attempt to connect; true when a busy server turned the connection away for now.
    bool SetConnected(bool ShowDialogOnError);
    void dsConnectionAfterDisconnect();
    // The server connection dialog after a failed connect or login.
    void OfferServerSettings();
    // The print settings dialog, then [Settings] read again when it was closed with "Ok".
    void AskPrintSettings();
    // Opens the connection and hands it to the provider connection of the data sets.
    void OpenConnection();
    // Closes the queue; without a connection, without a word to the server.
    void CloseQueue();
    void SwitchPollingOnWhenAutomatic() { tmrGetRecords.SetEnabled(pblPrintAutomaticly); }
    // Waits before the next connection attempt while events keep running; false when the
    // program is ending.
    bool WaitBeforeReconnect();
    void RequestTerminate();
    // A new dynamic provider for the queue, asked for the queue's structure, and the queue opened.
    void OpenQueueWithNewProvider();
    // The report bindings of the selected report made into CreatedCDS; 0, or -1 after a logged
    // failure (JobDataSets.cpp).
    int ConnectPFDataSets(ClientDataSet& DS);
    std::unique_ptr<ClientDataSet> CreatePFDataSet(const QString& AName, int32_t SQL_ID,
                                                   const Variant& Filter);
    // The queue row's print form and the selected report, as log entries name them.
    QString FormPlace(const ClientDataSet& DS) const;
    // The data set whose totals are spelled in the report's parameters (uDMPrinting.cpp).
    ClientDataSet* AmountsDataSet(ClientDataSet* printForm) const;
    // Sends the deletions logged in DS; the server's refusals, or why the call failed. Sent or not,
    // a deletion leaves the change log, so that it never travels again with a later one: a row
    // not deleted comes back at once (restore) or reappears at the next refresh.
    QStringList SendDeletions(ClientDataSet& DS, bool restore);
    // Deletes the current row of DS, whose job CUPS accepted: an end requested meanwhile waits for the
    // server's answer, up to kOwedDeletionMs from then; past that the row may print again, as logged.
    void DeleteAcceptedRow(ClientDataSet& DS);
    // Whether a call waiting on the server is given up: once the end was requested, except the
    // deletion of an accepted job's row within its bound.
    bool AbandonServerCall();
    // Deletes the current row of DS, printed, here and on the server. A row whose deletion did not
    // take effect is remembered (a refusal text is logged the first time the row meets it), one
    // whose deletion did is forgotten.
    void DeletePrintedRow(ClientDataSet& DS);
    // A remembered row met by a tick: only its deletion is tried again.
    void RetryDeletion(ClientDataSet& DS);
    // A row whose job is in doubt met by a tick: CUPS is asked again. Held whole, the row is deleted
    // as a printed one; held in part, the job is cancelled and the row printed (when the printer
    // takes jobs); while CUPS does not say, the row waits.
    void SettleJobInDoubt(ClientDataSet& DS, bool printerTakesJobs);
    // Whether the tick offers the current queue row, of Id id, to be printed. A row without a usable
    // Id (none, Null, not a whole number) could never be deleted once printed, and a row whose Id
    // the tick has offered already is the same row again: neither is offered, and each is logged
    // once per run.
    bool OfferedThisTick(const QString& id, QSet<QString>& offered);
    // Logs the message under procName unless it was logged before in this run.
    void LogOncePerRun(const QString& message, const QString& procName);
    // Whether the tick's rows are printed: not while the printer refuses jobs (asked once a tick when
    // rows wait). The log says when the printer starts refusing and when it takes jobs again; a
    // scheduler that does not say lets the rows be printed, each failing with its own reason.
    bool PrinterTakesJobs();
    // Rows that left the queue some other way are forgotten, so that a new row given the same Id
    // is printed. Only a queue fetched whole tells.
    void ForgetRowsGoneFromQueue();

    DialogHost& m_host;
    QString m_iniPath;
    std::unique_ptr<TrdmKavrelClient> FServerMethods;
    // A proxy dropped by a disconnect in the middle of one of its own calls lives until the
    // next proxy is made.
    std::unique_ptr<TrdmKavrelClient> m_droppedServerMethods;
    bool FInstanceOwner = false;
    std::vector<std::unique_ptr<ClientDataSet>> CreatedCDS;
    QString CreateCDSError;
    Variant cdsTailFieldsDescr;
    bool prDoExit = false;
    // The queue has no provider of the open connection: it was never set up (a start that failed
    // half-way) or its provider belongs to a connection closed or lost since. The next refresh sets
    // it up through DoConnect; a reconnect alone (any call through ServerMethods) does not.
    bool m_queueNeedsProvider = true;
    // Printed queue rows, by Id, whose deletion the server refused or that could not be sent, with
    // the refusal texts logged for each. Polling never prints them again; it only retries their
    // deletion. Kept for the life of the process only.
    std::map<QString, QSet<QString>> m_undeletedRows;
    // The jobs handed to CUPS lately, looked at by the ticks.
    HandedOverJobs m_handedOver;
    // Queue rows, by Id, whose job's answer was lost after CUPS had the whole document and which
    // CUPS could not say it holds: the printer and the job. Polling does not print them again until
    // CUPS says. Kept for the life of the process only.
    struct JobInDoubtOf {
        QString printer;
        int jobId = 0;
    };
    std::map<QString, JobInDoubtOf> m_jobsInDoubt;
    // The printer that refused jobs at the last check; empty while none did.
    QString m_refusingPrinter;
    QSet<QString> m_loggedOnce;
    // The server refused a call for want of a login, and no login was accepted since.
    bool m_loginLost = false;
    int m_busy = 0;
    // m_busy while DoConnect(true) waits before its next attempt; -1 otherwise.
    int m_busyBetweenAttempts = -1;
    int m_reconnectDelay = 3000;
    // The deletion of a row whose job CUPS accepted is under way; the end requested meanwhile waits
    // for it until the deadline, which starts when the end is first seen.
    bool m_owingDeletion = false;
    QString m_owedRowId;
    QDeadlineTimer m_owedDeletionDeadline;
    bool m_owedDeletionAbandoned = false;
};

// The data module of the running program.
extern TDM* DM;

} // namespace brenvik
