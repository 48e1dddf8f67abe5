// The agent printing on a CUPS printer of the test's own while the printer refuses jobs, the
// scheduler is out of reach or the temporary folder has no room: each time the row stays, one log
// entry names the cause, nothing half-written is left behind, and once printing can work again the
// next tick prints the row in one job with its copies.
#include "OwnPrinterFixture.h"
#include "support/FullFileSystem.h"
#include "support/SchedulerProxy.h"

#include "foundations/ErrorLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <cups/cups.h>
#include <iostream>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brenvik::test {
namespace {

// A loopback port with a socket bound to it that never listens: connecting is refused.
class DeadPort {
public:
    DeadPort() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~DeadPort() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

class PrinterFaults : public OwnPrinterFixture {
protected:
    void SetUp() override {
        OwnPrinterFixture::SetUp();
        if (!printerReady())
            return;
        ASSERT_TRUE(printFolder.isValid());
        m_tmpdir = qgetenv("TMPDIR");
        m_hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
        UsePrintFolder(printFolder.path());
        startPrintingAgent();
        row = server.queue(1, 1, 2);
    }

    void TearDown() override {
        cupsSetServer(nullptr);
        if (m_hadTmpdir)
            qputenv("TMPDIR", m_tmpdir);
        else
            qunsetenv("TMPDIR");
        OwnPrinterFixture::TearDown();
    }

    static QStringList PrintFiles(const QString& folder) {
        return QDir(folder).entryList({"brenvik-print-*"}, QDir::AllEntries | QDir::Hidden);
    }
    static void UsePrintFolder(const QString& path) { qputenv("TMPDIR", QFile::encodeName(path)); }
    void tick() { dm->tmrGetRecordsTimer(); }

    // The first tick fails for the reason: the row stays, one entry (under procName), no job, no
    // print file left.
    void expectRowKeptWith(const QString& reason, const QString& folder,
                           const QString& procName = "TDM.PrintSpecificRecord") {
        tick();
        EXPECT_TRUE(server.queued(row));
        const QStringList entries = logged(procName);
        ASSERT_EQ(entries.size(), 1) << logText().toStdString();
        EXPECT_TRUE(entries[0].contains(reason)) << entries[0].toStdString();
        EXPECT_TRUE(printer->Jobs().empty());
        EXPECT_TRUE(PrintFiles(folder).isEmpty());
    }

    // The next tick prints the row once, in one job with its two copies, and logs nothing more about
    // printing it.
    void expectRowPrintedAtNextTick() {
        const qsizetype before = logged("TDM.PrintSpecificRecord").size();
        tick();
        EXPECT_FALSE(server.queued(row));
        EXPECT_EQ(logged("TDM.PrintSpecificRecord").size(), before) << logText().toStdString();
        const std::vector<CupsJob> jobs = printer->Jobs();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].copies, 2);
        EXPECT_EQ(jobs[0].title, QStringLiteral("Печат"));
        EXPECT_TRUE(PrintFiles(printFolder.path()).isEmpty());
    }

    // A tick through a scheduler that stalls as how says at the nth request of the IPP operation,
    // with 2 s for the print system to answer.
    void tickWithSchedulerStallingAt(int operation, int nth,
                                     SchedulerProxy::How how = SchedulerProxy::How::Silent, int stalls = 1) {
        SchedulerProxy stalling(operation, nth, 0, how);
        ASSERT_NE(stalling.Port(), 0);
        dm->RvSystem.SetCupsWait({2, {}});
        cupsSetServer(stalling.Address().constData());
        tick();
        cupsSetServer(nullptr);
        EXPECT_EQ(stalling.Stalled(), stalls);
    }

    QTemporaryDir printFolder;
    int row = 0;

private:
    QByteArray m_tmpdir;
    bool m_hadTmpdir = false;
};

// The tick sees the refusal before it renders anything: the row stays unrendered.
TEST_F(PrinterFaults, APrinterRefusingJobsKeepsTheRow) {
    ASSERT_TRUE(printer->Reject()) << printer->Error().toStdString();
    expectRowKeptWith("does not accept jobs", printFolder.path(), "TDM.tmrGetRecordsTimer");
    EXPECT_EQ(dm->jobs, 0);
    ASSERT_TRUE(printer->Accept()) << printer->Error().toStdString();
    expectRowPrintedAtNextTick();
}

// The scheduler does not answer when the settings select the printer (it starts after the agent, or
// is slow for a moment): the agent keeps the printer set, not the one it had before nor the default
// one, and prints on it once the scheduler answers.
TEST_F(PrinterFaults, APrinterSelectedWhileTheSchedulerIsSilentIsTheOnePrintedOn) {
    CupsTestPrinter before("before");
    BRENVIK_NEED_CUPS(before.Added(), "cannot add a printer: " + before.Error().toStdString());
    ASSERT_TRUE(dm->RvSystem.Device().SelectPrinter(before.Name()));
    {
        SchedulerProxy silent(SchedulerProxy::kSilent);
        ASSERT_NE(silent.Port(), 0);
        cupsSetServer(silent.Address().constData());
        dm->RvSystem.Device().SelectPrinter(printer->Name());
        cupsSetServer(nullptr);
        EXPECT_GT(silent.Stalled(), 0);
    }
    tick();
    EXPECT_FALSE(server.queued(row));
    EXPECT_EQ(printer->Jobs().size(), 1u);
    EXPECT_TRUE(before.Jobs().empty());
}

// A tick while the scheduler takes connections and never answers: its questions about the printer
// and the job wait on it, and the event loop keeps running all the while (windows paint).
TEST_F(PrinterFaults, ATickOnASilentSchedulerKeepsTheEventLoopRunning) {
    // Known before: the tick asks whether the printer takes jobs, and then submits the job.
    ASSERT_GT(dm->RvSystem.Device().MaxCopies(), 1);
    SchedulerProxy silent(SchedulerProxy::kSilent);
    ASSERT_NE(silent.Port(), 0);
    QElapsedTimer sinceTurn;
    qint64 longestMs = 0;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] { longestMs = std::max(longestMs, sinceTurn.restart()); });
    turns.start(10);
    dm->RvSystem.SetCupsWait({2, {}});
    cupsSetServer(silent.Address().constData());
    sinceTurn.start();
    tick();
    longestMs = std::max(longestMs, sinceTurn.elapsed());
    cupsSetServer(nullptr);
    EXPECT_GT(silent.Stalled(), 1);
    EXPECT_LT(longestMs, 1000);
    EXPECT_TRUE(server.queued(row));
}

TEST_F(PrinterFaults, AnUnreachableSchedulerKeepsTheRow) {
    DeadPort dead;
    ASSERT_NE(dead.Port(), 0);
    cupsSetServer(QByteArray("127.0.0.1:" + QByteArray::number(dead.Port())).constData());
    expectRowKeptWith("does not answer", printFolder.path());
    cupsSetServer(nullptr);
    expectRowPrintedAtNextTick();
}

// The scheduler goes silent right after it created the job, before the document is sent: the job
// counts as failed after the time the print system has, the row stays and the job is cancelled, so
// nothing half-sent stays with the scheduler; the next tick prints the row.
TEST_F(PrinterFaults, ASchedulerThatStallsInTheMiddleOfAJobKeepsTheRowAndCancelsTheJob) {
    tickWithSchedulerStallingAt(IPP_OP_SEND_DOCUMENT, 1);
    EXPECT_TRUE(server.queued(row));
    const QStringList entries = logged("TDM.PrintSpecificRecord");
    ASSERT_EQ(entries.size(), 1) << logText().toStdString();
    EXPECT_TRUE(entries[0].contains("the print system did not answer within 2 s"))
        << entries[0].toStdString();
    EXPECT_EQ(printer->Jobs().size(), 1u);
    EXPECT_TRUE(LiveJobs(printer->Jobs()).empty()) << "a job was left with the scheduler";
    tick();
    EXPECT_FALSE(server.queued(row));
    const std::vector<CupsJob> live = LiveJobs(printer->Jobs());
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].copies, 2);
}

// The scheduler receives the whole document of every job, and its answers never come back: each
// job is asked about over a fresh connection and, held whole, counts as printed, its row deleted;
// the held jobs of a large quantity go on to be released. No row prints twice.
TEST_F(PrinterFaults, AnswersLostAfterWholeDocumentsLeaveEachRowPrintedOnce) {
    const int most = dm->RvSystem.Device().MaxCopies();
    const int large = server.queue(1, 1, most + 1);
    tickWithSchedulerStallingAt(IPP_OP_SEND_DOCUMENT, 1, SchedulerProxy::How::WithholdAnswers, 3);
    EXPECT_FALSE(server.queued(row));
    EXPECT_FALSE(server.queued(large));
    tick();
    std::vector<int> copies;
    for (const CupsJob& job : printer->Jobs()) {
        copies.push_back(job.copies);
        EXPECT_NE(job.state, IPP_JSTATE_CANCELED) << "job " << job.id;
        EXPECT_NE(job.state, IPP_JSTATE_HELD) << "job " << job.id;
    }
    EXPECT_EQ(copies, (std::vector<int>{2, most, 1}));
    const QStringList entries = logged("TDM.PrintSpecificRecord");
    ASSERT_EQ(entries.size(), 1) << logText().toStdString();
    EXPECT_TRUE(entries[0].startsWith(QString("Quantity %1").arg(most + 1))) << entries[0].toStdString();
}

// The answer for the whole document is lost, and the scheduler then goes silent, so it cannot say
// whether it holds the job: the log names the job in doubt once, and the row waits, not printed
// again, for as long as the scheduler stays silent. Once it answers, the job it holds whole counts
// as printed and the row is deleted: one job.
TEST_F(PrinterFaults, AJobInDoubtHoldsItsRowUntilTheSchedulerSays) {
    SchedulerProxy withholding(IPP_OP_SEND_DOCUMENT, 1, 0, SchedulerProxy::How::WithholdAnswers);
    ASSERT_NE(withholding.Port(), 0);
    QTimer silence;
    QObject::connect(&silence, &QTimer::timeout, [&withholding] {
        if (withholding.Stalled() > 0)
            withholding.GoSilent();
    });
    silence.start(5);
    dm->RvSystem.SetCupsWait({2, {}});
    for (int silentTick = 0; silentTick < 2; ++silentTick) {
        cupsSetServer(withholding.Address().constData());
        tick();
        cupsSetServer(nullptr);
        EXPECT_TRUE(server.queued(row));
        EXPECT_EQ(printer->Jobs().size(), 1u);
    }
    const std::vector<CupsJob> jobs = printer->Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    QStringList entries = logged("TDM.PrintSpecificRecord");
    ASSERT_EQ(entries.size(), 1) << logText().toStdString();
    EXPECT_TRUE(entries[0].contains(QString("job %1 may print").arg(jobs[0].id))) << entries[0].toStdString();
    EXPECT_TRUE(entries[0].contains(QString("queue row %1 is not printed again until CUPS says").arg(row)))
        << entries[0].toStdString();
    tick();
    EXPECT_FALSE(server.queued(row));
    entries = logged("TDM.PrintSpecificRecord");
    ASSERT_EQ(entries.size(), 2) << logText().toStdString();
    EXPECT_TRUE(entries[1].contains(QString("holds the whole of the document of job %1").arg(jobs[0].id)))
        << entries[1].toStdString();
    const std::vector<CupsJob> live = LiveJobs(printer->Jobs());
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].copies, 2);
}

TEST_F(PrinterFaults, ATemporaryFolderWithoutRoomKeepsTheRow) {
    FullFileSystem full;
    if (full.Mounted()) {
        UsePrintFolder(full.Path());
        expectRowKeptWith(QString::fromLocal8Bit(strerror(ENOSPC)), full.Path());
        EXPECT_TRUE(full.Files().isEmpty()) << full.Files().join(", ").toStdString();
        full.MakeRoom();
        UsePrintFolder(printFolder.path());
    } else {
        // No tmpfs without root: a file-size limit on this process stands in for the full disk. It
        // leaves room for the log entry (the log is the only other file the tick writes; the
        // server is a process of its own) but not for the print file.
        std::cout << "[   NOTE   ] " << full.Error().toStdString() << "; a file-size limit stands in\n";
        const qint64 logSize = QFileInfo(ErrorLog::LogFileName()).size();
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited{rlim_t(logSize + 4096), before.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        expectRowKeptWith(QString::fromLocal8Bit(strerror(EFBIG)), printFolder.path());
        ::setrlimit(RLIMIT_FSIZE, &before);
        ::signal(SIGXFSZ, previousHandler);
    }
    expectRowPrintedAtNextTick();
}

// Above the most copies the printer makes of one job, the asked copies are printed all the same, in
// jobs held until every one was accepted, and the log says so once.
TEST_F(PrinterFaults, AQuantityAboveThePrintersMostCopiesIsPrintedWhole) {
    const int most = dm->RvSystem.Device().MaxCopies();
    ASSERT_GT(most, 1);
    const int large = server.queue(1, 1, most + 1);
    tick();
    EXPECT_FALSE(server.queued(large));
    EXPECT_FALSE(server.queued(row));
    const QStringList entries = logged("TDM.PrintSpecificRecord");
    ASSERT_EQ(entries.size(), 1) << logText().toStdString();
    EXPECT_TRUE(
        entries[0].contains(QString("Quantity %1 is more than the %2 copies").arg(most + 1).arg(most)))
        << entries[0].toStdString();
    EXPECT_TRUE(entries[0].contains("printed as 2 jobs")) << entries[0].toStdString();
    std::vector<int> copies;
    for (const CupsJob& job : printer->Jobs()) {
        copies.push_back(job.copies);
        EXPECT_NE(job.state, IPP_JSTATE_HELD) << "job " << job.id << " left held";
    }
    EXPECT_EQ(copies, (std::vector<int>{2, most, 1}));
}

// The jobs of a large quantity are released one after another, and the release of the second one
// gets no answer, or its connection is dropped: the released copies print, the others are
// cancelled, and the row is deleted with a log entry that says why and what, so that no later tick
// prints the released copies again.
TEST_F(PrinterFaults, AReleaseThatFailsHalfWayNeverPrintsMoreCopiesThanAsked) {
    const int most = dm->RvSystem.Device().MaxCopies();
    ASSERT_GT(most, 1);
    struct Case {
        int asked;
        SchedulerProxy::How how;
        QString reason;
        QString notPrinted;
    };
    const Case cases[] = {
        {2 * most + 1, SchedulerProxy::How::Silent, "the print system did not answer within 2 s",
         QString("the other %1 copies were not printed").arg(most + 1)},
        {most + 1, SchedulerProxy::How::Cut, "the connection to the print system failed",
         "the other copy was not printed"},
    };
    int printedCopies = 2; // the fixture's row
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        const int large = server.queue(1, 1, c.asked);
        const qsizetype before = logged("TDM.PrintSpecificRecord").size();
        const size_t jobsBefore = printer->Jobs().size();
        tickWithSchedulerStallingAt(IPP_OP_SET_JOB_ATTRIBUTES, 2, c.how);
        EXPECT_FALSE(server.queued(large));
        const QStringList entries = logged("TDM.PrintSpecificRecord").mid(before);
        ASSERT_EQ(entries.size(), 2) << logText().toStdString();
        const QString& partly = entries[1];
        EXPECT_TRUE(partly.contains(c.reason)) << partly.toStdString();
        EXPECT_FALSE(partly.contains("Success")) << partly.toStdString();
        // The first job of the row is the one released.
        const std::vector<CupsJob> jobs = printer->Jobs();
        const auto released = std::find_if(jobs.begin() + qsizetype(jobsBefore), jobs.end(),
                                           [most](const CupsJob& job) { return job.copies == most; });
        ASSERT_NE(released, jobs.end());
        EXPECT_TRUE(partly.contains(QString("Job %1 with %2 of the %3 copies was released and prints; %4")
                                        .arg(released->id)
                                        .arg(most)
                                        .arg(c.asked)
                                        .arg(c.notPrinted)))
            << partly.toStdString();
        EXPECT_TRUE(partly.contains(QString("Row %1 is deleted so that no copy prints twice").arg(large)))
            << partly.toStdString();
        printedCopies += most;
    }
    tick();
    int copies = 0;
    for (const CupsJob& job : LiveJobs(printer->Jobs()))
        copies += job.copies;
    // The fixture's row, and the released first job of each large one.
    EXPECT_EQ(copies, printedCopies);
}

// A printer that holds every job until somebody releases it (its job-hold-until-default) keeps the
// jobs of a large quantity held too: the agent lifts only the hold it set itself.
TEST_F(PrinterFaults, APrinterThatHoldsItsJobsKeepsTheJobsOfALargeQuantityHeld) {
    CupsTestPrinter holding("holding", {"job-hold-until-default=indefinite"});
    BRENVIK_NEED_CUPS(holding.Added(), "cannot add a printer: " + holding.Error().toStdString());
    ASSERT_TRUE(dm->RvSystem.Device().SelectPrinter(holding.Name()));
    const int most = dm->RvSystem.Device().MaxCopies();
    const int large = server.queue(1, 1, most + 1);
    tick();
    EXPECT_FALSE(server.queued(large));
    EXPECT_FALSE(server.queued(row));
    std::vector<int> states;
    for (const CupsJob& job : holding.Jobs())
        states.push_back(job.state);
    EXPECT_EQ(states, std::vector<int>(3, IPP_JSTATE_HELD));
}

} // namespace
} // namespace brenvik::test
