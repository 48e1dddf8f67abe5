#pragma once

#include "ServerChild.h"
#include "agent/TestDialogHost.h"
#include "agent/uDM.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace brenvik::test {

// The data module as the program has it, printing each queued row into a PDF file of its own.
// For every print that reached its file it records whether the row was still queued on the
// server right after the job (its deletion did not take effect, and is tried again later).
class CountingDM : public TDM {
public:
    CountingDM(DialogHost& host, const QString& iniPath, QString pdfDir, const ServerChild& server);

    // Per row: one entry per print, true when the row was still queued after it.
    std::map<int, std::vector<bool>> prints;
    int jobs = 0;
    // Run before each job with the row's Id, and around the job's deletion request.
    std::function<void(int rowId)> beforeJob;
    std::function<void()> beforeDeletion;
    std::function<void()> afterDeletion;

    void PrintSpecificRecord(ClientDataSet& cds) override;

private:
    QString m_pdfDir;
    const ServerChild& m_server;
};

// The reference server as a child process over the demo data, the data module in this process
// with its ini file and error log in a temporary folder, and dialogs answered by the test.
class AgentFaultFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Starts the data module connected to the server. With autoPrint the queue is polled every
    // second; otherwise the test runs the ticks.
    CountingDM& startAgent(bool autoPrint);
    // As startAgent, for a start that may fail.
    CountingDM& launchAgent(bool autoPrint);
    // The agent printing on the CUPS printer; the test runs its ticks.
    CountingDM& startAgentPrintingOn(const QString& printer);
    // Another agent of the same computer, with an ini file of its own (name.ini), on its printer number.
    std::unique_ptr<CountingDM> makeAgent(const QString& name, int printerNo, bool autoPrint);
    // As makeAgent, for a start that may fail.
    std::unique_ptr<CountingDM> launchAgent(const QString& name, int printerNo, bool autoPrint);

    // The server started again with these options.
    void restartWith(const QStringList& options);

    // Messages of the error log's entries written under a procedure name.
    QStringList logged(const QString& procName) const;
    QString logText() const;

    // Runs the event loop until the condition holds; false when it did not within the bound.
    static bool waitFor(const std::function<bool()>& condition, int boundMs = 120000);

    // Every row printed exactly once and gone from the queue, even one whose deletion failed at first.
    void expectEveryRowPrintedOnceAndDeleted(const std::vector<int>& rows) const;

    QTemporaryDir dir;
    ServerChild server{dir.filePath("server.db")};
    // How long the agents started from now on wait between attempts to connect (the program waits 3 s).
    int reconnectDelayMs = 50;
    TestDialogHost host;
    std::unique_ptr<CountingDM> dm;
};

} // namespace brenvik::test
