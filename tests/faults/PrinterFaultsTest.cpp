// The agent printing on a CUPS printer of the test's own while the printer refuses jobs, the
// scheduler is out of reach or the temporary folder has no room: each time the row stays, one log
// entry names the cause, nothing half-written is left behind, and once printing can work again the
// next tick prints the row in one job with its copies.
#include "OwnPrinterFixture.h"
#include "support/FullFileSystem.h"

#include "foundations/ErrorLog.h"

#include <QDir>
#include <QFileInfo>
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

    // The first tick fails for the reason: the row stays, one entry, no job, no print file left.
    void expectRowKeptWith(const QString& reason, const QString& folder) {
        tick();
        EXPECT_TRUE(server.queued(row));
        const QStringList entries = logged("TDM.PrintSpecificRecord");
        ASSERT_EQ(entries.size(), 1) << logText().toStdString();
        EXPECT_TRUE(entries[0].contains(reason)) << entries[0].toStdString();
        EXPECT_TRUE(printer->Jobs().empty());
        EXPECT_TRUE(PrintFiles(folder).isEmpty());
    }

    // The next tick prints the row once, in one job with its two copies, and logs nothing more.
    void expectRowPrintedAtNextTick() {
        tick();
        EXPECT_FALSE(server.queued(row));
        EXPECT_EQ(logged("TDM.PrintSpecificRecord").size(), 1) << logText().toStdString();
        const std::vector<CupsJob> jobs = printer->Jobs();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].copies, 2);
        EXPECT_EQ(jobs[0].title, QStringLiteral("Печат"));
        EXPECT_TRUE(PrintFiles(printFolder.path()).isEmpty());
    }

    QTemporaryDir printFolder;
    int row = 0;

private:
    QByteArray m_tmpdir;
    bool m_hadTmpdir = false;
};

TEST_F(PrinterFaults, APrinterRefusingJobsKeepsTheRow) {
    ASSERT_TRUE(printer->Reject()) << printer->Error().toStdString();
    expectRowKeptWith("not accepting jobs", printFolder.path());
    ASSERT_TRUE(printer->Accept()) << printer->Error().toStdString();
    expectRowPrintedAtNextTick();
}

TEST_F(PrinterFaults, AnUnreachableSchedulerKeepsTheRow) {
    DeadPort dead;
    ASSERT_NE(dead.Port(), 0);
    cupsSetServer(QByteArray("127.0.0.1:" + QByteArray::number(dead.Port())).constData());
    expectRowKeptWith("does not answer", printFolder.path());
    cupsSetServer(nullptr);
    expectRowPrintedAtNextTick();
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

} // namespace
} // namespace brenvik::test
