#pragma once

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
    // One polling tick: the queue fetched, every row printed and deleted. Its wall time in seconds.
    double tick();
    // One document queued and printed by one tick, documents times after a warm-up (fonts, the
    // first connections' caches). Mean seconds per document.
    double oneDocumentJobs(int documents);
    // Renders the demo invoice's page alone, times times, into a PDF file, with its data fetched
    // once beforehand: the floor of a whole print job. Seconds per page.
    double renderAlone(int times);
    // The PDF that renderAlone writes.
    QString renderedPdf() const { return m_dir.filePath("alone.pdf"); }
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
