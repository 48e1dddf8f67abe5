// The program itself, started from its folder as a user starts it, against the reference server's
// own process and a printer of the test's own on the real CUPS scheduler: one copy per folder
// prints, whatever the user starts again.
#include "faults/ServerChild.h"
#include "support/CupsTestPrinter.h"
#include "ui/UiTestSupport.h"

#include <QDeadlineTimer>
#include <QThread>
#include <functional>
#include <memory>

using namespace brenvik;
using namespace brenvik::test;

namespace {

class OneRunningCopy : public ::testing::Test {
protected:
    void SetUp() override {
        BRENVIK_NEED_CUPS(CupsRunning(), "the CUPS scheduler does not run (tools/start-cups.sh starts it)");
        printer = std::make_unique<CupsTestPrinter>("copies");
        ASSERT_TRUE(printer->Added()) << printer->Error().toStdString();
        ASSERT_TRUE(server.start());
        folder.installProgram();
        folder.writeIni(DemoAgentIni(
            server.port(),
            "AutoPrint=1\nInterval=1\nStartMinimized=0\nSelectedPinter=" + printer->Name().toUtf8() + "\n"));
    }

    // Ends a copy still running as a shutdown does (SIGTERM).
    static void stop(QProcess& copy) {
        if (copy.state() == QProcess::NotRunning)
            return;
        copy.terminate();
        EXPECT_TRUE(copy.waitForFinished(60000)) << "the program did not end on SIGTERM";
    }

    // Still running (asked now: no event loop keeps a QProcess's state here).
    static bool running(QProcess& copy) {
        return !copy.waitForFinished(0) && copy.state() == QProcess::Running;
    }

    static bool waitFor(const std::function<bool()>& condition, int boundMs = 120000) {
        const QDeadlineTimer deadline(boundMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(100);
        }
        return true;
    }

    int jobs() const { return int(printer->Jobs().size()); }
    int startsLogged() const { return int(folder.proceduresOf("Printing Server Started!").size()); }

    QTemporaryDir serverDir;
    ServerChild server{serverDir.filePath("server.db")};
    std::unique_ptr<CupsTestPrinter> printer;
    TempProgramFolder folder;
};

} // namespace

// Started again a second later (the window was hidden in the tray, so the user thought it was not
// running), the program brings the running copy up and ends: each of 30 queued rows prints once.
// Whichever start claims the folder first (on a loaded machine the first may still be loading),
// the other one ends by itself.
TEST_F(OneRunningCopy, TwoStartsASecondApartPrintEachRowOnce) {
    for (int i = 0; i < 30; ++i)
        server.queue(1, 1);
    QProcess starts[2];
    starts[0].start(folder.exePath(), {});
    ASSERT_TRUE(starts[0].waitForStarted());
    QThread::msleep(1000);
    starts[1].start(folder.exePath(), {});
    ASSERT_TRUE(starts[1].waitForStarted());
    QProcess* ended = nullptr;
    EXPECT_TRUE(waitFor(
        [&] {
            for (QProcess& start : starts)
                if (!running(start))
                    ended = &start;
            return ended != nullptr;
        },
        60000))
        << "neither start ended";
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ended->exitCode(), 0);
    QProcess& runs = ended == &starts[0] ? starts[1] : starts[0];

    EXPECT_TRUE(waitFor([&] { return server.queueLength() == 0 && jobs() >= 30; }))
        << server.queueLength() << " rows left, " << jobs() << " jobs";
    QThread::msleep(3000); // three more ticks: nothing prints again
    EXPECT_EQ(jobs(), 30);
    EXPECT_TRUE(running(runs));
    stop(runs);
    EXPECT_EQ(startsLogged(), 1) << folder.log().toStdString();
    EXPECT_EQ(folder.proceduresOf("Printing Server Stoped!"), QStringList{"DataModuleDestroy"});
}

// A copy killed outright (kill -9) leaves its lock behind: the next start takes it over and prints.
TEST_F(OneRunningCopy, AStartAfterTheRunningCopyWasKilledPrints) {
    QProcess first;
    first.start(folder.exePath(), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return startsLogged() == 1; })) << folder.log().toStdString();
    first.kill();
    ASSERT_TRUE(first.waitForFinished(60000));

    for (int i = 0; i < 5; ++i)
        server.queue(1, 1);
    QProcess next;
    next.start(folder.exePath(), {});
    ASSERT_TRUE(next.waitForStarted());
    EXPECT_TRUE(waitFor([&] { return server.queueLength() == 0 && jobs() >= 5; }))
        << server.queueLength() << " rows left, " << jobs() << " jobs";
    EXPECT_EQ(jobs(), 5);
    EXPECT_TRUE(running(next));
    stop(next);
    EXPECT_EQ(startsLogged(), 2) << folder.log().toStdString();
}
