#include "agent/uDM.h"

#include "agent/QueueConditions.h"
#include "agent/QueueRow.h"
#include "foundations/ErrLogUtils.h"
#include "foundations/fields/ApplyFieldsDescription.h"
#include "foundations/uUtils.h"
#include "platform/dbx/ServerTurnedAway.h"
#include "platform/report/CupsPrintJob.h"
#include "platform/wire/NotLoggedIn.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <utility>

namespace brenvik {

TLocalData LocalData;
TDM* DM = nullptr;

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kServer = QStringLiteral("Server");
const QString kNoQueueForm = QStringLiteral(
    "Не е регистрирана форма за опашка на печат. Моля свържете се със системният си администратор");
// ConnectTimeout and CommunicationTimeout of the server connection, in ms.
constexpr int kConnectionTimeout = 12000000;
// The seconds the print system has to answer each step of a job.
constexpr int kCupsAnswerSeconds = 30;
// The seconds it has to say what became of the jobs handed to it; a tick does not wait longer.
constexpr int kJobStatesAnswerSeconds = 5;

QString messageOf(const std::exception& e) {
    if (const auto* ours = dynamic_cast<const Exception*>(&e))
        return ours->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

TDM::TDM(DialogHost& host, QString iniPath, QObject* parent)
    : QObject(parent), tmrGetRecords(this), m_host(host), m_iniPath(std::move(iniPath)),
      m_handedOver(
          [this](const std::vector<int>& jobIds) {
              return CupsPrintJob::JobStates(
                  jobIds, {kJobStatesAnswerSeconds, [this] { return m_host.Terminated(); }});
          },
          [] { return QDeadlineTimer::current().deadline(); }) {
    DM = this;
    dsConnection.setCommunicationTimeout(kConnectionTimeout);
    dsConnection.setConnectTimeout(kConnectionTimeout);
    dsConnection.setAfterDisconnect([this] { dsConnectionAfterDisconnect(); });
    connect(&dsConnection, &dbx::SqlConnection::callWaitingChanged, this, &TDM::stateChanged);
    connect(&dsConnection, &dbx::SqlConnection::notLoggedIn, this, &TDM::LoginLost);
    // Once the end is requested, a call that waits on the server does not hold it up, nor does a
    // job that CUPS has not accepted yet.
    dsConnection.setAbandonWhen([this] { return AbandonServerCall(); });
    RvSystem.SetCupsWait({kCupsAnswerSeconds, [this] { return m_host.Terminated(); }});
    tmrGetRecords.SetOnTimer([this] { tmrGetRecordsTimer(); });
    RvSystem.SystemPrinter().Title = QStringLiteral("Печат");
}

TDM::~TDM() {
    DataModuleDestroy();
    if (DM == this)
        DM = nullptr;
}

QString TDM::IniPathFor(const QString& exePath) {
    const QFileInfo fi(exePath);
    const QString name = fi.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot >= 0 ? name.left(dot) : name;
    const QString dir = exePath.left(exePath.size() - name.size());
    return dir + base + ".ini";
}

QString TDM::ProgramPath() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString TDM::DefaultIniPath() {
    return IniPathFor(ProgramPath());
}

void TDM::ExceptionHandler(const std::exception& E) {
    // A call refused for want of a login: LoginLost has logged the loss once.
    if (dynamic_cast<const SilentAbort*>(&E) || dynamic_cast<const wire::NotLoggedIn*>(&E))
        return;
    LogMessage(messageOf(E), "TdmKavrel.ExceptionHandler");
}

void TDM::ReadSettings(int Sections) {
    iniF = std::make_unique<IniFile>(m_iniPath);
    const bool both = Sections == 0;
    if (both || (Sections & rsSettings)) {
        // Seconds to ms; a product beyond the timer's range is capped.
        const int64_t ms = int64_t(iniF->ReadInteger(kSettings, "Interval", 5)) * 1000;
        tmrGetRecords.SetInterval(int(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX)));
        pblPrintAutomaticly = IntToBool(iniF->ReadInteger(kSettings, "AutoPrint", 1));
        PrinterDevice::Global().SelectPrinter(iniF->ReadString(kSettings, "SelectedPinter", QString()));
        pblComp_Id = iniF->ReadString(kSettings, "Comp_Id", QString());
        pblBusinessGroup_Id = iniF->ReadString(kSettings, "BusinessGroup_Id", QString());
        pblPrintingTailForm_Id = iniF->ReadInteger(kSettings, "PFForm_Id", -1);
        pblPrinterNo = iniF->ReadInteger(kSettings, "PrinterNo", 1);
        pblStartMinimized = IntToBool(iniF->ReadInteger(kSettings, "StartMinimized", 1));
        pblMinimizeOnX = IntToBool(iniF->ReadInteger(kSettings, "MinimizeOnX", 1));
        pblUserName = iniF->ReadString(kSettings, "UserName", QString());
        pblUserPassword = DecodeText(iniF->ReadString(kSettings, "UserPassword", QString()), kFormatMIME64);
    }
    if (both || (Sections & rsServer)) {
        pblCustomConnection.reset();
        dsConnection.setHostName(iniF->ReadString(kServer, "Address", QString()));
        dsConnection.setPort(iniF->ReadInteger(kServer, "Port", 0));
        if (iniF->ReadInteger(kServer, "CustomConnection", 0) == 1) {
            auto cc = std::make_unique<TCustomConnection>();
            cc->DataSource = iniF->ReadString(kServer, "ServerName", QString());
            cc->Security = iniF->ReadString(kServer, "Authentication", "Windows Authentication");
            cc->DBName = iniF->ReadString(kServer, "DBName", QString());
            cc->DBUser = iniF->ReadString(kServer, "Login", QString());
            cc->DBPass = DecodeText(iniF->ReadString(kServer, "Password", QString()), kFormatMIME64);
            pblCustomConnection = std::move(cc);
        }
        dsProviderConnection.setConnection(dsConnection.DBXConnection());
    }
}

TrdmKavrelClient& TDM::ServerMethods() {
    // The event loop runs while a call waits; a call from there would reuse (and overwrite) the
    // proxy's command of the waiting one.
    if (dsConnection.CallWaiting())
        throw InvalidOperation(QStringLiteral("Another call to the server is still waiting for its answer"));
    if (!FServerMethods) {
        m_droppedServerMethods.reset();
        OpenConnection();
        FServerMethods = std::make_unique<TrdmKavrelClient>(dsConnection.DBXConnection(), FInstanceOwner);
    }
    return *FServerMethods;
}

void TDM::OpenConnection() {
    dsConnection.Open();
    dsProviderConnection.setConnection(dsConnection.DBXConnection());
    emit stateChanged();
}

void TDM::CloseQueue() {
    if (dsConnection.Connected() && !m_queueNeedsProvider) {
        cdsPrintingTail.Close();
        return;
    }
    // The provider went with the lost connection (also when a call has reconnected since): there is
    // nobody to tell that the queue closed.
    AppServer* server = cdsPrintingTail.RemoteServer();
    cdsPrintingTail.setRemoteServer(nullptr);
    cdsPrintingTail.Close();
    cdsPrintingTail.setRemoteServer(server);
}

void TDM::dsConnectionAfterDisconnect() {
    dsProviderConnection.setConnection(nullptr);
    m_queueNeedsProvider = true;
    // The proxy may be in the middle of the call that lost the connection; it goes at the next use.
    if (FServerMethods)
        m_droppedServerMethods = std::move(FServerMethods);
    emit stateChanged();
}

void TDM::RequestTerminate() {
    m_host.Terminate();
}

void TDM::OfferServerSettings() {
    try {
        BusyScope busy(*this);
        if (!m_host.ShowServerSettings())
            prDoExit = true;
        ReadSettings(rsSettings);
    } catch (...) {
        SwitchPollingOnWhenAutomatic();
        throw;
    }
    SwitchPollingOnWhenAutomatic();
}

bool TDM::SetConnected(bool ShowDialogOnError) {
    ReadSettings(rsServer);
    try {
        OpenConnection();
        if (pblCustomConnection &&
            ServerMethods().SetDBCustomConnection(pblCustomConnection->ConnectionString(), 1) == -1)
            throw Exception(QStringLiteral("Не е установена връзка със сървъра"));
        if (ShowDialogOnError)
            SwitchPollingOnWhenAutomatic();
    } catch (const Exception& e) {
        const QString message = e.Message();
        // A server that turned the connection away for now is the right one: it is asked again
        // after a pause, not its settings.
        const bool turnedAway = dynamic_cast<const dbx::ServerTurnedAway*>(&e) != nullptr;
        if (ShowDialogOnError && !turnedAway) {
            dsConnection.Close();
            OfferServerSettings();
        }
        TELException(message, "TDM.SetConnected");
        return turnedAway;
    }
    return false;
}

void TDM::AskPrintSettings() {
    bool accepted = false;
    {
        BusyScope busy(*this);
        accepted = m_host.ShowPrintSettings();
    }
    if (accepted)
        ReadSettings(rsSettings);
}

bool TDM::WaitBeforeReconnect() {
    if (m_host.Terminated())
        return false;
    const int outerWait = std::exchange(m_busyBetweenAttempts, m_busy);
    emit stateChanged();
    QEventLoop loop;
    QTimer::singleShot(m_reconnectDelay, &loop, &QEventLoop::quit);
    loop.exec();
    m_busyBetweenAttempts = outerWait;
    emit stateChanged();
    return !m_host.Terminated();
}

void TDM::DoConnect(bool Reconnect) {
    BusyScope busy(*this);
    tmrGetRecords.SetEnabled(false);
    CloseQueue();
    if (pblOpenedSettings) {
        pblPrintingTailForm_Id = -1;
        dsConnection.Close();
    }
    while (!dsConnection.Connected() && !prDoExit) {
        const bool turnedAway = SetConnected(!Reconnect);
        // Attempts without a dialog are paced; the program stays responsive meanwhile.
        if ((Reconnect || turnedAway) && !dsConnection.Connected() && !WaitBeforeReconnect())
            throw SilentAbort();
    }
    dsProviderConnection.setConnection(dsConnection.DBXConnection());
    if (prDoExit) {
        RequestTerminate();
        return;
    }
    while (!pblLogedSuccess) {
        DoLogIn();
        if (prDoExit) {
            RequestTerminate();
            return;
        }
    }

    Variant resultValues;
    if (pblPrintingTailForm_Id == -1) {
        if (ServerMethods().RequestValue(0, "S_WMSOptions", "PrintingTailForm_Id",
                                         QueueConditions::QueueForm(pblComp_Id), resultValues, false) != 1) {
            m_host.ShowError(kNoQueueForm);
            RequestTerminate();
            return;
        }
        pblPrintingTailForm_Id = resultValues.toInt();
    }
    resultValues = Variant();
    if (ServerMethods().RequestValue(0, "S_QueryList", "Id,BaseTable",
                                     QueueConditions::QueueQuery(pblPrintingTailForm_Id), resultValues,
                                     false) != 1) {
        m_host.ShowError(kNoQueueForm);
        RequestTerminate();
        return;
    }
    pblBaseTable = varToStr(resultValues[1]);

    OpenQueueWithNewProvider();

    if (!Reconnect)
        SwitchPollingOnWhenAutomatic();
    LocalData.ConnString = ServerMethods().GetConnectionString();
}

int TDM::DoLogIn() {
    pblLogedSuccess = false;
    Variant clientInfo = Variant::arrayOf({Variant(GetComputerNameStr()), Variant(GetWindowsUserName()),
                                           Variant(GetFileVersionStr(ProgramPath()))});
    QString userRights;
    Variant confSettings;
    const int32_t r = ServerMethods().LogIn(pblUserName, pblUserPassword, pblBusinessGroup_Id, pblComp_Id,
                                            "BUL", userRights, clientInfo, confSettings);
    if (r == 0) {
        pblLogedSuccess = true;
        if (std::exchange(m_loginLost, false))
            emit stateChanged();
        return 1;
    }
    // After any refusal the server dialog is offered, also when showing the reason failed.
    const auto offerServerSettings = [this] {
        dsConnection.Close();
        OfferServerSettings();
    };
    QString constantId;
    switch (r) {
    case -1:
        constantId = "err_Login_Invalid";
        break;
    case -4:
        constantId = "err_NoCorectLoginData";
        break;
    case -5:
        constantId = "err_UserIsNotActive";
        break;
    }
    if (!constantId.isEmpty()) {
        try {
            QString text;
            ServerMethods().GetConstant(constantId, "BUL", text);
            BusyScope busy(*this);
            m_host.ShowError(text);
        } catch (...) {
            offerServerSettings();
            throw;
        }
    }
    offerServerSettings();
    return 0;
}

bool TDM::SetUpRemoteCon() {
    try {
        if (!iniF)
            iniF = std::make_unique<IniFile>(m_iniPath);
        dsConnection.Close();
        LocalData.Host = iniF->ReadString(kServer, "Address", QString());
        LocalData.Port = QString::number(iniF->ReadInteger(kServer, "Port", 0));
        dsConnection.setHostName(LocalData.Host);
        dsConnection.setPort(LocalData.Port.toInt());
        dsConnection.setConnectTimeout(kConnectionTimeout);
        OpenConnection();
        return dsConnection.Connected();
    } catch (const Exception&) {
        return false;
    }
}

void TDM::LoginLost(const QString& message) {
    pblLogedSuccess = false;
    // The queue's provider may have gone with the login; the set-up after the login makes a new one.
    m_queueNeedsProvider = true;
    if (std::exchange(m_loginLost, true))
        return;
    TELException(QStringLiteral("The server no longer knows this program's login (%1); it logs in again as "
                                "\"%2\" and goes on")
                     .arg(message, pblUserName),
                 QStringLiteral("TDM.DoLogIn"));
    emit stateChanged();
}

bool TDM::RefreshQueue() {
    // A provider of a lost connection may be gone with the server that had it (a restart); a start
    // that failed half-way is taken up again where it stopped (the login, the queue), and so is a
    // login the server ended.
    if (!dsConnection.Connected() || m_queueNeedsProvider || !pblLogedSuccess) {
        CloseQueue();
        DoConnect(true);
        // The user left the server dialog of a refused login: the program ends.
        if (m_host.Terminated())
            return false;
    }
    // Built after the set-up, which finds the queue's base table.
    const Variant filter = QueueConditions::QueueFilter(pblBaseTable, pblBusinessGroup_Id, pblPrinterNo);
    cdsTailFieldsDescr = Variant();
    ServerMethods().RequestData(pblPrintingTailForm_Id, 0, cdsPrintingTail.ProviderName(), filter, QString(),
                                Variant::null(), cdsTailFieldsDescr, 1);
    if (cdsPrintingTail.Active()) {
        cdsPrintingTail.Close();
        cdsPrintingTail.Open();
        ApplyFieldsDescription(cdsPrintingTail, cdsTailFieldsDescr);
    } else {
        cdsPrintingTail.Open();
    }
    return true;
}

void TDM::RefreshTail() {
    // A login the server ended is taken up again once per refresh at most: one that was due already
    // (ended before this refresh) is not tried twice.
    bool mayLogInAgain = pblLogedSuccess;
    try {
        bool refreshed = false;
        for (;;) {
            try {
                refreshed = RefreshQueue();
                break;
            } catch (const wire::NotLoggedIn&) {
                if (!std::exchange(mayLogInAgain, false))
                    throw;
            }
        }
        if (!refreshed)
            return;
        ForgetRowsGoneFromQueue();
        // The device is stored once the start is complete.
        if (!pblRPDev)
            StartCompleted();
    } catch (const SilentAbort&) {
        throw;
    } catch (const wire::NotLoggedIn&) {
        // LoginLost has logged the loss.
    } catch (const Exception& e) {
        TELException(e.Message(), "TDM.RefreshTail");
    }
}

void TDM::tmrGetRecordsTimer() {
    // A tick that comes while a connect, a login or a dialog runs would re-enter them.
    if (Busy())
        return;
    tmrGetRecords.SetEnabled(false);
    try {
        const BusyScope busy(*this);
        // The tick's questions to the print system run the event loop too, as its server calls do.
        const CupsEventsRun windowsPaint;
        for (const QString& ended : m_handedOver.Check())
            TELException(ended, "TDM.tmrGetRecordsTimer");
        RefreshTail();
        // A queue that could not be opened is not walked: the refresh has logged why.
        if (cdsPrintingTail.Active() && cdsPrintingTail.RecordCount() > 0) {
            // Checked once for the whole queue: a printer that refuses jobs would refuse each of them.
            const bool printerTakesJobs = PrinterTakesJobs();
            cdsPrintingTail.First();
            QSet<QString> offered;
            // No job starts once the end of the program was requested, nor once the server ended the
            // login: the next tick logs in again first.
            while (!cdsPrintingTail.Eof() && !m_host.Terminated() && !m_loginLost) {
                const int count = cdsPrintingTail.RecordCount();
                const int recNo = cdsPrintingTail.RecNo();
                const QString id = QueueRowId(cdsPrintingTail);
                if (OfferedThisTick(id, offered)) {
                    // A printed row that the server would not delete is not printed again.
                    if (m_undeletedRows.contains(id))
                        RetryDeletion(cdsPrintingTail);
                    else if (m_jobsInDoubt.contains(id))
                        SettleJobInDoubt(cdsPrintingTail, printerTakesJobs);
                    else if (printerTakesJobs)
                        PrintSpecificRecord(cdsPrintingTail);
                }
                if (!cdsPrintingTail.Active())
                    break;
                // A printed row is deleted and the row that followed takes its number.
                if (cdsPrintingTail.RecordCount() < count) {
                    if (recNo > cdsPrintingTail.RecordCount())
                        break;
                    cdsPrintingTail.setRecNo(recNo);
                } else {
                    cdsPrintingTail.setRecNo(recNo);
                    cdsPrintingTail.Next();
                }
            }
        }
    } catch (const SilentAbort&) {
    } catch (const Exception& e) {
        TELException(e.Message(), "TDM.tmrGetRecordsTimer");
    }
    SwitchPollingOnWhenAutomatic();
}

void TDM::DataModuleCreate() {
    m_host.SetApplicationExceptionHandler([this](const std::exception& e) { ExceptionHandler(e); });
    try {
        pblOpenedSettings = false;
        IniFile(m_iniPath).PrepareForUse();
        ReadSettings(rsSettings);
        if (pblBusinessGroup_Id.isEmpty() || pblComp_Id.isEmpty())
            AskPrintSettings();
        DoConnect(false);
        if (prDoExit)
            RequestTerminate();
        StartCompleted();
    } catch (const SilentAbort&) {
        // The end came while a busy server was waited for.
    } catch (const Exception& e) {
        TELException(e.Message(), "TDM.DataModuleCreate");
        // The polling takes the start up again where it failed.
        if (!m_host.Terminated())
            SwitchPollingOnWhenAutomatic();
    }
}

void TDM::StartCompleted() {
    pblRPDev = &PrinterDevice::Global();
    LogMessage("Printing Server Started!", "DataModuleCreate");
}

void TDM::DataModuleDestroy() {
    tmrGetRecords.SetEnabled(false);
    dsConnection.Close();
    LogStopped();
}

void TDM::LogStopped() {
    LogMessage("Printing Server Stoped!", "DataModuleDestroy");
}

} // namespace brenvik
