#include "burst_agent.h"

#include "appserver/AppDatabase.h"
#include "appserver/DemoData.h"
#include "appserver/PrintQueue.h"
#include "appserver/ServerHost.h"
#include "foundations/ErrorLog.h"
#include "foundations/MD5Hex.h"
#include "foundations/TextCodecs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

namespace brenvik::bench {

namespace {

// The queue handling alone: a row is deleted as a printed one is, without rendering.
class DeletingDM : public TDM {
public:
    using TDM::TDM;
    void PrintSpecificRecord(ClientDataSet& cds) override {
        cds.Delete();
        cds.ApplyUpdates(0);
    }
};

} // namespace

void initGuiApplication(int& argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
}

BurstAgent::BurstAgent(bool printing)
    : m_dbPath(m_dir.filePath("server.db")),
      m_server([this](rpc::RpcServer& s) { new appserver::ServerHost(s, m_dbPath); }) {
    {
        appserver::AppDatabase db(m_dbPath, appserver::AppDatabase::OpenMode::CreateIfMissing);
        appserver::fillDemoData(db);
    }
    const quint16 port = m_server.start();
    ErrorLog::InitErrorLog(m_dir.filePath("Brenvik"), QDate::currentDate());
    const QString iniPath = m_dir.filePath("Brenvik.ini");
    QFile ini(iniPath);
    ini.open(QIODevice::WriteOnly);
    ini.write(
        "[Settings]\nComp_Id=1\nBusinessGroup_Id=1\nPrinterNo=1\nAutoPrint=0\nUserName=demo\nUserPassword=" +
        EncodeText(MD5Hex("demo"), kFormatMIME64).toUtf8() +
        "\n[Server]\nAddress=127.0.0.1\nPort=" + QByteArray::number(port) + "\n");
    ini.close();
    m_dm = printing ? std::make_unique<TDM>(m_host, iniPath) : std::make_unique<DeletingDM>(m_host, iniPath);
    m_dm->RvSystem.SetDefaultDest(ReportSystem::Destination::File);
    m_dm->RvSystem.SetOutputFileName(m_dir.filePath("job.pdf"));
    m_dm->DataModuleCreate();
}

BurstAgent::~BurstAgent() {
    m_dm.reset();
    m_server.stop();
    ErrorLog::CloseLogFile();
}

void BurstAgent::queue(int count) {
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

double BurstAgent::tick() {
    QElapsedTimer timer;
    timer.start();
    m_dm->tmrGetRecordsTimer();
    return timer.nsecsElapsed() / 1e9;
}

int BurstAgent::logEntries() const {
    QFile f(ErrorLog::LogFileName());
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("] [Error]")) : 0;
}

} // namespace brenvik::bench
