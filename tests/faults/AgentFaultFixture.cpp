/*
 * Test fixture that runs the data module in this process against a server child process, with its
 * ini file, PDFs and error log in a temporary folder. CountingDM prints each row to its own PDF
 * and wraps the data set's deletion request in the test's hooks. The fixture starts the server
 * before each test, builds agents from a freshly written ini file and reads the error log back for
 * assertions. In TearDown the agent is dropped before the server and the log go.
 */
#include "AgentFaultFixture.h"
#include "agent/WaitFor.h"

#include "foundations/ErrorLog.h"
#include "platform/dataset/AppServer.h"
#include "ui/UiTestSupport.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStringDecoder>

namespace brenvik::test {

namespace {

// Passes a data set's requests on, with hooks around the deletion request.
class DeletionHooks : public AppServer {
public:
    DeletionHooks(AppServer& inner, const std::function<void()>& before, const std::function<void()>& after)
        : m_inner(inner), m_before(before), m_after(after) {}

    Variant AS_GetRecords(const QString& providerName, int32_t count, int32_t& recsOut, int32_t options,
                          const QString& commandText, Variant& params, Variant& ownerData) override {
        return m_inner.AS_GetRecords(providerName, count, recsOut, options, commandText, params, ownerData);
    }
    Variant AS_ApplyUpdates(const QString& providerName, const Variant& delta, int32_t maxErrors,
                            int32_t& errorCount, Variant& ownerData) override {
        // Either hook may be empty, and the request is then passed straight on.
        if (m_before)
            m_before();
        Variant result = m_inner.AS_ApplyUpdates(providerName, delta, maxErrors, errorCount, ownerData);
        if (m_after)
            m_after();
        return result;
    }

private:
    AppServer& m_inner;
    const std::function<void()>& m_before;
    const std::function<void()>& m_after;
};

} // namespace

CountingDM::CountingDM(DialogHost& host, const QString& iniPath, QString pdfDir, const ServerChild& server)
    : TDM(host, iniPath), m_pdfDir(std::move(pdfDir)), m_server(server) {
    RvSystem.SetDefaultDest(ReportSystem::Destination::File);
}

// The provider is swapped for the hooks only for the base print, so every ApplyUpdates made during
// this job runs beforeDeletion and afterDeletion.
void CountingDM::PrintSpecificRecord(ClientDataSet& cds) {
    // A row without an Id (crafted server data) counts as row 0.
    const Field* id = cds.FindField("Id");
    const int rowId = id ? varToStr(id->Value()).toInt() : 0;
    // jobs is incremented before use, so the first job of row 7 in folder d writes
    // "d/row7-job1.pdf"; a second print of that row would give job2 and a new file.
    const QString pdf = QString("%1/row%2-job%3.pdf").arg(m_pdfDir).arg(rowId).arg(++jobs);
    RvSystem.SetOutputFileName(pdf);
    if (beforeJob)
        beforeJob(rowId);
    AppServer* provider = cds.RemoteServer();
    DeletionHooks hooks(*provider, beforeDeletion, afterDeletion);
    cds.setRemoteServer(&hooks);
    TDM::PrintSpecificRecord(cds);
    // Restores the provider only if the base print left the hooks in place, so a server the base
    // code set meanwhile is kept.
    if (cds.RemoteServer() == &hooks)
        cds.setRemoteServer(provider);
    // A job whose PDF never appeared records nothing; otherwise the entry says whether the row was
    // still queued after its deletion.
    if (QFile::exists(pdf))
        prints[rowId].push_back(m_server.queued(rowId));
}

// argc and argv are static because the application object keeps references to them for its whole
// life; it is created once and shared by every test.
void AgentFaultFixture::SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "fault_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QGuiApplication(argc, argv);
}

void AgentFaultFixture::SetUp() {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(server.start());
    ErrorLog::InitErrorLog(dir.filePath("Brenvik"), QDate::currentDate());
}

void AgentFaultFixture::TearDown() {
    // The agent is destroyed while the server still runs and the log is still open, so its
    // shutdown entries are written.
    dm.reset();
    server.kill();
    ErrorLog::CloseLogFile();
}

void AgentFaultFixture::restartWith(const QStringList& options) {
    server.kill();
    server.setOptions(options);
    ASSERT_TRUE(server.start());
}

CountingDM& AgentFaultFixture::startAgent(bool autoPrint) {
    dm = makeAgent("Brenvik", 1, autoPrint);
    return *dm;
}

CountingDM& AgentFaultFixture::startAgentPrintingOn(const QString& printer) {
    CountingDM& agent = startAgent(false);
    // Starts with autoPrint off, so no tick prints before the destination is switched from File to
    // the printer.
    agent.RvSystem.SetDefaultDest(ReportSystem::Destination::Printer);
    EXPECT_TRUE(agent.RvSystem.Device().SelectPrinter(printer));
    return agent;
}

CountingDM& AgentFaultFixture::launchAgent(bool autoPrint) {
    dm = launchAgent("Brenvik", 1, autoPrint);
    return *dm;
}

std::unique_ptr<CountingDM> AgentFaultFixture::makeAgent(const QString& name, int printerNo, bool autoPrint) {
    auto agent = launchAgent(name, printerNo, autoPrint);
    // On a failed start the whole error log is shown to explain why the queue was not opened.
    EXPECT_TRUE(agent->cdsPrintingTail.Active()) << logText().toStdString();
    return agent;
}

std::unique_ptr<CountingDM> AgentFaultFixture::launchAgent(const QString& name, int printerNo,
                                                           bool autoPrint) {
    const QString iniPath = dir.filePath(name + ".ini");
    QFile ini(iniPath);
    EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
    // For printer 2 with autoPrint, the extra lines read "PrinterNo=2\nInterval=1\nAutoPrint=1\n".
    ini.write(DemoAgentIni(server.port(), "PrinterNo=" + QByteArray::number(printerNo) +
                                              "\nInterval=1\nAutoPrint=" + QByteArray(autoPrint ? "1" : "0") +
                                              "\n"));
    ini.close();
    auto agent = std::make_unique<CountingDM>(host, iniPath, dir.path(), server);
    // Set before DataModuleCreate so the first connect attempts already use the short delay.
    agent->SetReconnectDelay(reconnectDelayMs);
    agent->DataModuleCreate();
    return agent;
}

QString AgentFaultFixture::logText() const {
    QFile f(ErrorLog::LogFileName());
    // A log that cannot be opened reads as empty, so logged() then returns no messages.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decode(QStringDecoder::System);
    return decode(f.readAll());
}

QStringList AgentFaultFixture::logged(const QString& procName) const {
    // Each entry is a message line followed, after CR LF, by its procedure line; the matches keep
    // the order of the log.
    static const QRegularExpression entry(
        QStringLiteral("\\[Грешка\\]: ([^\\r]*)\\r\\n\\[Процедура\\]: ([^\\r]*)"));
    QStringList messages;
    for (auto it = entry.globalMatch(logText()); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(2) == procName)
            messages << m.captured(1);
    }
    return messages;
}

bool AgentFaultFixture::waitFor(const std::function<bool()>& condition, int boundMs) {
    return WaitFor(condition, boundMs);
}

void AgentFaultFixture::expectEveryRowPrintedOnceAndDeleted(const std::vector<int>& rows) const {
    for (const int row : rows) {
        const auto it = dm->prints.find(row);
        // A row that never printed has no map entry and counts as zero prints; the server must
        // also no longer hold it.
        EXPECT_EQ(it == dm->prints.end() ? 0u : it->second.size(), 1u) << "prints of row " << row;
        EXPECT_FALSE(server.queued(row)) << "row " << row;
    }
}

} // namespace brenvik::test
