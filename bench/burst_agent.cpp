/*
 * Drives the print agent end to end against the reference server on its own thread. The
 * constructor fills a fresh database with demo data, starts the server, writes an ini file that
 * points the agent at the server's port, and builds the data module with its output going to a PDF
 * file. queue and queueLength open the database file directly, beside the server. tick times one
 * call of the agent's records timer, while renderAlone times only the report engine over data
 * fetched beforehand.
 */
#include "burst_agent.h"

#include "agent/DataSetRecordFields.h"
#include "agent/DataSetReportConnection.h"
#include "appserver/AppDatabase.h"
#include "appserver/DemoData.h"
#include "appserver/PrintQueue.h"
#include "appserver/ServerHost.h"
#include "foundations/ErrorLog.h"
#include "foundations/MD5Hex.h"
#include "foundations/ReportParams.h"
#include "foundations/TextCodecs.h"
#include "platform/report/ReportProject.h"
#include "platform/report/ReportSystem.h"
#include "server_access/IncFetching.h"

#include <QFile>
#include <QGuiApplication>

namespace brenvik::bench {

namespace {

// The queue handling alone: a row is deleted as a printed one is, without rendering.
class DeletingDM : public TDM {
public:
    using TDM::TDM;
    // Applying the delete at once shrinks the server's queue as a printed row's deletion would.
    void PrintSpecificRecord(ClientDataSet& cds) override {
        cds.Delete();
        cds.ApplyUpdates(0);
    }
};

} // namespace

void initGuiApplication(int& argc, char** argv) {
    // A platform the caller set is kept; otherwise offscreen lets it run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application is never deleted and lasts until the process exits.
    new QGuiApplication(argc, argv);
}

// m_dbPath is built from m_dir, which is declared before it. The setup captures this and reads
// m_dbPath on the server's thread when start runs.
BurstAgent::BurstAgent(bool printing)
    : m_dbPath(m_dir.filePath("server.db")),
      m_server([this](rpc::RpcServer& s) { new appserver::ServerHost(s, m_dbPath); }) {
    {
        // The inner block destroys this database object before the server is started on the same
        // file.
        appserver::AppDatabase db(m_dbPath, appserver::AppDatabase::OpenMode::CreateIfMissing);
        appserver::fillDemoData(db);
    }
    // Default arguments listen on localhost at port 0, so the system picks a free port, which is
    // written into the ini below.
    const quint16 port = m_server.start();
    ErrorLog::InitErrorLog(m_dir.filePath("Brenvik"), QDate::currentDate());
    const QString iniPath = m_dir.filePath("Brenvik.ini");
    QFile ini(iniPath);
    ini.open(QIODevice::WriteOnly);
    // The password is stored as the MIME64 encoding of the MD5 hex of "demo".
    ini.write(
        "[Settings]\nComp_Id=1\nBusinessGroup_Id=1\nPrinterNo=1\nAutoPrint=0\nUserName=demo\nUserPassword=" +
        EncodeText(MD5Hex("demo"), kFormatMIME64).toUtf8() +
        "\n[Server]\nAddress=127.0.0.1\nPort=" + QByteArray::number(port) + "\n");
    ini.close();
    // The data module reads the ini just written, so it must be made after the file is closed.
    m_dm = printing ? std::make_unique<TDM>(m_host, iniPath) : std::make_unique<DeletingDM>(m_host, iniPath);
    m_dm->RvSystem.SetDefaultDest(ReportSystem::Destination::File);
    m_dm->RvSystem.SetOutputFileName(m_dir.filePath("job.pdf"));
    m_dm->DataModuleCreate();
}

BurstAgent::~BurstAgent() {
    // The agent goes first, then the server and its thread stop, and the error log is closed last.
    m_dm.reset();
    m_server.stop();
    ErrorLog::CloseLogFile();
}

void BurstAgent::queue(int count) {
    // ExistingOnly relies on the constructor having created the database.
    appserver::AppDatabase db(m_dbPath, appserver::AppDatabase::OpenMode::ExistingOnly);
    db.transaction();
    for (int i = 0; i < count; ++i) {
        appserver::QueueRow row;
        row.printFormId = 1;
        row.businessGroupId = 1;
        row.printerNo = 1;
        row.documentId = 1;
        appserver::addQueueRow(db, row);
    }
    db.commit();
}

int BurstAgent::queueLength() {
    appserver::AppDatabase db(m_dbPath, appserver::AppDatabase::OpenMode::ExistingOnly);
    return db.scalar("SELECT COUNT(*) FROM PrintingTail").toInt();
}

Cost BurstAgent::tick() {
    // Only the timer call is measured, not queueing.
    return Measure([this] { m_dm->tmrGetRecordsTimer(); });
}

Cost BurstAgent::oneDocumentJob() {
    queue(1);
    return tick();
}

Cost BurstAgent::renderAlone() {
    QByteArray blob;
    {
        appserver::AppDatabase db(m_dbPath, appserver::AppDatabase::OpenMode::ExistingOnly);
        blob = db.scalar("SELECT PrintForm FROM S_AppPrintForms WHERE ID = 1").toByteArray();
    }
    const auto documentOne = [](const char* field) {
        return Variant::arrayOf(
            {Variant::arrayOf({Variant(field), Variant("="), Variant(1), Variant(QString())})});
    };
    // The data of the invoice's two bindings (header query 61, lines query 62), as the job fetches it.
    std::unique_ptr<ClientDataSet> header(m_dm->CreateCDS(61, documentOne("Id"), Variant::null(), true, -1));
    std::unique_ptr<ClientDataSet> lines(
        m_dm->CreateCDS(62, documentOne("Document_Id"), Variant::null(), true, -1));
    // When either data set cannot be made, the result is a zero cost.
    if (!header || !lines)
        return {};
    PrinterDevice device([] { return QStringList(); }, [] { return QString(); });
    ReportSystem system(device);
    system.SetDefaultDest(ReportSystem::Destination::File);
    system.SetOutputFileName(renderedPdf());
    // Copying the job's printer title makes the rendered page match the one a job prints.
    system.SystemPrinter().Title = m_dm->RvSystem.SystemPrinter().Title;
    ReportProject project(&system);
    (new DataSetReportConnection(project.Connections(), *header))->SetName("H");
    (new DataSetReportConnection(project.Connections(), *lines))->SetName("L");

    // Loading the blob is inside the measurement, so each call costs the same as a job's full
    // render.
    return Measure([&] {
        project.LoadRaveBlob(blob);
        project.SetActive(true);
        QStringList reports;
        project.GetReportList(reports, false);
        project.SelectReport(reports.value(0), false);
        // The header holds the document's totals, which the job spells into its parameters.
        header->First();
        SetReportParams(&project, DataSetRecordFields(header.get()));
        for (const auto& view : project.ProjMan().DataViews())
            view->RefreshFields();
        project.Execute();
        project.Close();
    });
}

bool BurstAgent::printOn(const QString& printer) {
    m_dm->RvSystem.SetDefaultDest(ReportSystem::Destination::Printer);
    // The destination switches to the printer even when SelectPrinter fails, and its result is
    // returned.
    return m_dm->RvSystem.Device().SelectPrinter(printer);
}

int BurstAgent::logEntries() const {
    QFile f(ErrorLog::LogFileName());
    // Counts occurrences of "] [Error]" in the log text, or 0 when the log cannot be opened.
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("] [Error]")) : 0;
}

} // namespace brenvik::bench
