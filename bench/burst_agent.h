#pragma once

#include "JobRuns.h"
#include "agent/TestDialogHost.h"
#include "agent/uDM.h"
#include "appserver/rpc/RpcServerThread.h"

#include <QTemporaryDir>
#include <memory>

namespace brenvik::bench {

// The agent as the program runs it against the reference server (on a thread of its own, over a
// fresh database with the demo data), its ini file, error log and PDF output in a temporary
// folder. Every job prints into the same PDF file.
class BurstAgent {
public:
    // printing: the agent's real print job; otherwise each row is only deleted, as a printed row is.
    explicit BurstAgent(bool printing);
    ~BurstAgent();

    // Queues count invoices of the demo (print form 1 of document 1), in one transaction.
    void queue(int count);
    int queueLength();
    // One polling tick: the queue fetched, every row printed and deleted.
    Cost tick();
    // One document queued (not measured) and printed by one tick: the whole job's cost.
    Cost oneDocumentJob();
    // The demo invoice's page rendered alone into a PDF file, the same page a job prints (the same
    // report parameters, from the same totals), its data fetched beforehand (not measured): the
    // floor of a whole print job.
    Cost renderAlone();
    // The PDF that renderAlone writes, and the one a job writes when it prints to a file.
    QString renderedPdf() const { return m_dir.filePath("alone.pdf"); }
    QString jobPdf() const { return m_dir.filePath("job.pdf"); }
    // From now on every job goes to that CUPS printer instead of the PDF file.
    bool printOn(const QString& printer);
    // Error log entries written so far.
    int logEntries() const;

private:
    QTemporaryDir m_dir;
    QString m_dbPath;
    rpc::RpcServerThread m_server;
    test::TestDialogHost m_host;
    std::unique_ptr<TDM> m_dm;
};

// Makes the GUI application the report engine needs, offscreen unless told otherwise.
void initGuiApplication(int& argc, char** argv);

} // namespace brenvik::bench
