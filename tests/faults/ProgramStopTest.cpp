// The program itself, printing on a CUPS printer of the test's own for the reference server's
// process, ended by SIGTERM at each point of a job and while the print system does not answer: a
// row whose job CUPS accepted is deleted before the end, a job not yet accepted leaves nothing in
// CUPS, and after a restart every row has printed exactly once.
#include "ServerChild.h"
#include "agent/uDM.h"
#include "agent/ui/Program.h"
#include "agent/ui/uMainFrom.h"
#include "support/CupsTestPrinter.h"
#include "support/SchedulerProxy.h"
#include "ui/UiTestSupport.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cups/cups.h>
#include <thread>
#include <unistd.h>

using namespace brenvik;
using namespace brenvik::test;

namespace {

// Generous: a stop used to wait for CUPS or the server without end.
constexpr qint64 kEndBoundMs = 10000;
// However the print system behaves, an end takes no longer.
constexpr qint64 kEndBoundWithCupsSilentMs = 2000;
constexpr int kPrintBoundMs = 120000;

class ProgramStop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        BRENVIK_NEED_CUPS(CupsRunning(), "the CUPS scheduler does not run (tools/start-cups.sh starts it)");
        BRENVIK_NEED_CUPS(printer.Added(), "cannot add a printer: " + printer.Error().toStdString());
        ASSERT_TRUE(server.start());
        folder.writeIni(DemoAgentIni(
            server.port(),
            "Interval=1\nAutoPrint=1\nStartMinimized=0\nSelectedPinter=" + printer.Name().toUtf8() + "\n"));
    }
    void TearDown() override { cupsSetServer(nullptr); }

    // Runs the program; onTick is called every few milliseconds on the event loop until it returns true.
    int runProgram(const std::function<bool(TDM&, ui::TfMainFrom&)>& onTick) {
        ui::Program program(folder.iniPath(), false);
        program.Host().SetDialogHook([](QDialog& d) { d.reject(); });
        program.SetOnStarted([&](TDM& dm, ui::TfMainFrom& window) {
            auto* timer = new QTimer(&window);
            QObject::connect(timer, &QTimer::timeout, &window, [timer, &dm, &window, &onTick] {
                if (onTick(dm, window))
                    timer->stop();
            });
            timer->start(10);
        });
        return program.Run();
    }

    // Runs the program and sends it SIGTERM once ready holds; the time from the signal to the
    // program's end, -1 when no signal was sent.
    qint64 endAfterSignalWhen(const std::function<bool(TDM&)>& ready) {
        QElapsedTimer sinceSignal;
        EXPECT_EQ(runProgram([&](TDM& dm, ui::TfMainFrom&) {
                      if (!ready(dm))
                          return false;
                      sinceSignal.start();
                      std::raise(SIGTERM);
                      return true;
                  }),
                  0);
        const qint64 ended = sinceSignal.isValid() ? sinceSignal.elapsed() : -1;
        EXPECT_GE(ended, 0) << "no signal was sent: " << folder.log().toStdString();
        EXPECT_EQ(folder.proceduresOf("Printing Server Stoped!"), QStringList{"DataModuleDestroy"});
        return ended;
    }

    // A restarted program, left to print until the queue is empty; then the copies of each job that
    // CUPS still prints, in order.
    std::vector<int> printedCopiesAfterRestart() {
        cupsSetServer(nullptr);
        QElapsedTimer running;
        running.start();
        EXPECT_EQ(runProgram([&](TDM&, ui::TfMainFrom& window) {
                      const bool done = server.queueLength() == 0;
                      if (!done && running.elapsed() < kPrintBoundMs)
                          return false;
                      EXPECT_TRUE(done) << "the queue was not printed: " << folder.log().toStdString();
                      window.miExitClick();
                      return true;
                  }),
                  0);
        std::vector<int> copies;
        for (const CupsJob& job : LiveJobs(printer.Jobs()))
            copies.push_back(job.copies);
        std::sort(copies.begin(), copies.end());
        return copies;
    }

    QTemporaryDir dir;
    ServerChild server{dir.filePath("server.db")};
    CupsTestPrinter printer{"stop"};
    TempProgramFolder folder;
};

// SIGTERM comes while the server deletes the row of a job that CUPS accepted (the server answers
// slowly): the program waits for that answer and ends; after a restart each row printed once.
TEST_F(ProgramStop, ASignalAfterCupsTookTheJobWaitsForTheRowsDeletion) {
    for (const int copies : {1, 2, 3})
        server.queue(1, 1, copies);
    bool slowed = false;
    ASSERT_GE(endAfterSignalWhen([&](TDM& dm) {
                  slowed = slowed || server.faults({{"delay", 1500}});
                  return !printer.Jobs().empty() && dm.dsConnection.CallWaiting();
              }),
              0);
    EXPECT_FALSE(folder.log().contains("may print again")) << folder.log().toStdString();
    EXPECT_EQ(server.queueLength(), 3 - int(LiveJobs(printer.Jobs()).size()));
    ASSERT_TRUE(server.faults({{"clear", 0}}));
    EXPECT_EQ(printedCopiesAfterRestart(), (std::vector<int>{1, 2, 3}));
}

// The server stops answering while CUPS takes the document (CUPS is slow with it for once), and
// SIGTERM comes while the row's deletion waits: the program waits for it only up to its bound, then
// logs that the row may print again and ends with its stop entry.
TEST_F(ProgramStop, ADeletionThatIsNeverAnsweredHoldsTheEndOnlyForItsBound) {
    server.queue(1, 1, 1);
    SchedulerProxy slow(IPP_OP_SEND_DOCUMENT, 1, 2000);
    ASSERT_NE(slow.Port(), 0);
    cupsSetServer(slow.Address().constData());
    bool hung = false;
    ASSERT_GE(endAfterSignalWhen([&](TDM& dm) {
                  if (!hung && slow.Stalled() > 0)
                      hung = server.faults({{"delay", 600000}});
                  return hung && dm.dsConnection.CallWaiting();
              }),
              0);
    EXPECT_EQ(LiveJobs(printer.Jobs()).size(), 1u);
    EXPECT_TRUE(folder.log().contains("within 20 s of the end request; the row may print again"))
        << folder.log().toStdString();
}

// The program itself as a process: SIGTERM comes once CUPS took the second job and the server holds
// the answer to that row's deletion; a second SIGTERM while the program waits for it ends the program
// at once, and the log still gets the stop entry and the entry naming the row that may print again.
TEST_F(ProgramStop, ASecondSignalWhileADeletionIsAwaitedEndsAtOnceWithTheStopAndTheRowLogged) {
    // The first job's deletion prepares the call, so that the second one's goes out at once.
    const std::vector<int> rows{server.queue(1, 1, 1), server.queue(1, 1, 1)};
    SchedulerProxy slow(IPP_OP_SEND_DOCUMENT, 2, 2000);
    ASSERT_NE(slow.Port(), 0);
    folder.installProgram();
    QProcess agent;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CUPS_SERVER", slow.Address());
    agent.setProcessEnvironment(environment);
    agent.start(folder.exePath(), {});
    ASSERT_TRUE(agent.waitForStarted());
    // Polls while the program runs.
    const auto whileRunning = [&agent](const std::function<bool()>& condition) {
        QElapsedTimer waiting;
        waiting.start();
        while (!condition())
            if (waiting.elapsed() > kPrintBoundMs || agent.waitForFinished(10))
                return false;
        return true;
    };
    // While CUPS is slow with the second document, the server starts holding its answers: the
    // deletion that follows the job is made, and its answer does not come.
    ASSERT_TRUE(whileRunning([&] { return slow.Stalled() > 0; })) << folder.log().toStdString();
    ASSERT_TRUE(server.faults({{"delay", 600000}}));
    ASSERT_TRUE(whileRunning([&] { return server.queueLength() == 0; })) << folder.log().toStdString();

    ::kill(pid_t(agent.processId()), SIGTERM);
    EXPECT_FALSE(agent.waitForFinished(1000)) << "the first signal did not wait for the deletion";
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    ::kill(pid_t(agent.processId()), SIGTERM);
    ASSERT_TRUE(agent.waitForFinished(kEndBoundMs));
    EXPECT_LT(sinceSecond.elapsed(), 5000);
    EXPECT_EQ(agent.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(folder.proceduresOf("Printing Server Stoped!"), QStringList{"DataModuleDestroy"});
    EXPECT_TRUE(folder.log().contains(
        QString("before the server answered the deletion of printed row %1; the row may print again")
            .arg(rows[1])))
        << folder.log().toStdString();
    EXPECT_EQ(LiveJobs(printer.Jobs()).size(), 2u);
}

// SIGTERM comes while CUPS created the job but stalls before it has the document: the program ends
// within moments, the job is cancelled, the row stays and prints once after a restart.
TEST_F(ProgramStop, ASignalBeforeTheDocumentIsSentLeavesNoJobInCups) {
    server.queue(1, 1, 2);
    SchedulerProxy stalling(IPP_OP_SEND_DOCUMENT);
    ASSERT_NE(stalling.Port(), 0);
    cupsSetServer(stalling.Address().constData());
    const qint64 ended = endAfterSignalWhen([&](TDM&) { return stalling.Stalled() > 0; });
    ASSERT_GE(ended, 0);
    EXPECT_LT(ended, kEndBoundMs);
    EXPECT_EQ(printer.Jobs().size(), 1u);
    EXPECT_TRUE(LiveJobs(printer.Jobs()).empty()) << "a job was left with the scheduler";
    EXPECT_EQ(server.queueLength(), 1);
    EXPECT_EQ(printedCopiesAfterRestart(), std::vector<int>{2});
}

// The scheduler receives the whole document, but its answer never comes back, and SIGTERM comes
// while the job waits for it: CUPS is asked about the job, which it holds whole, so the job is not
// cancelled and its row is deleted before the end; after a restart each row has printed once.
TEST_F(ProgramStop, ASignalWhileTheAnswerForAWholeDocumentIsLostLeavesEachRowPrintedOnce) {
    for (const int copies : {1, 2})
        server.queue(1, 1, copies);
    SchedulerProxy withholding(IPP_OP_SEND_DOCUMENT, 1, 0, SchedulerProxy::How::WithholdAnswers);
    ASSERT_NE(withholding.Port(), 0);
    cupsSetServer(withholding.Address().constData());
    // The signal comes once CUPS holds the whole document (the job no longer waits for it).
    const qint64 ended = endAfterSignalWhen([&](TDM&) {
        const std::vector<CupsJob> jobs = withholding.Stalled() > 0 ? printer.Jobs() : std::vector<CupsJob>();
        return !jobs.empty() && jobs[0].state != IPP_JSTATE_HELD;
    });
    ASSERT_GE(ended, 0);
    EXPECT_LT(ended, kEndBoundMs);
    EXPECT_EQ(server.queueLength(), 1) << folder.log().toStdString();
    EXPECT_EQ(printedCopiesAfterRestart(), (std::vector<int>{1, 2}));
    EXPECT_EQ(printer.Jobs().size(), 2u) << "a job was cancelled or printed twice";
}

// The scheduler takes connections and never answers once the program runs (2 s for each step): the
// job gives up with its entry and keeps the row, and SIGTERM while the next job waits on the
// scheduler ends the program within 2 s.
TEST_F(ProgramStop, AJobOnASchedulerThatNeverAnswersGivesUpAndSigTermEndsTheProgramInTime) {
    SchedulerProxy scheduler(SchedulerProxy::kPassAll);
    ASSERT_NE(scheduler.Port(), 0);
    cupsSetServer(scheduler.Address().constData());
    const QString giveUp = QStringLiteral("the print system did not answer within 2 s");
    QElapsedTimer running;
    int row = 0;
    int stalledAtGiveUp = -1;
    const qint64 ended = endAfterSignalWhen([&](TDM& dm) {
        if (!running.isValid()) {
            running.start();
            CupsWait wait = dm.RvSystem.GetCupsWait();
            wait.answerSeconds = 2;
            dm.RvSystem.SetCupsWait(wait);
            scheduler.GoSilent();
            row = server.queue(1, 1, 1);
        }
        if (stalledAtGiveUp < 0 && folder.log().contains(giveUp))
            stalledAtGiveUp = scheduler.Stalled();
        // The next job waits on the scheduler; a build that never gives up is ended all the same.
        return (stalledAtGiveUp >= 0 && scheduler.Stalled() > stalledAtGiveUp) || running.elapsed() > 60000;
    });
    EXPECT_EQ(folder.log().count(giveUp), 1) << folder.log().toStdString();
    ASSERT_GE(ended, 0);
    EXPECT_LT(ended, kEndBoundWithCupsSilentMs);
    EXPECT_TRUE(server.queued(row));
}

// The scheduler takes connections and never answers: the start, which lists the printers, does not
// wait for it once SIGTERM came, and the program ends with its stop entry.
TEST_F(ProgramStop, SigTermEndsAStartWhoseSchedulerNeverAnswers) {
    SchedulerProxy silent(SchedulerProxy::kSilent);
    ASSERT_NE(silent.Port(), 0);
    cupsSetServer(silent.Address().constData());
    // The start waits without the event loop: the signal comes from another thread.
    QElapsedTimer sinceEnd;
    std::atomic<bool> stop{false};
    std::thread signaller([&] {
        while (!stop && silent.Stalled() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (stop)
            return;
        sinceEnd.start();
        ::kill(::getpid(), SIGTERM);
    });
    ui::Program program(folder.iniPath(), false);
    program.Host().SetDialogHook([](QDialog& d) { d.reject(); });
    EXPECT_EQ(program.Run(), 0);
    stop = true;
    signaller.join();
    ASSERT_TRUE(sinceEnd.isValid()) << "the scheduler was never asked";
    EXPECT_LT(sinceEnd.elapsed(), kEndBoundWithCupsSilentMs);
    EXPECT_EQ(folder.proceduresOf("Printing Server Stoped!"), QStringList{"DataModuleDestroy"});
}

} // namespace
