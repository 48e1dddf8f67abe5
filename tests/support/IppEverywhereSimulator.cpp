#include "support/IppEverywhereSimulator.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace brenvik::test {

namespace {

constexpr int kStartMs = 10000;
// Held while a driverless queue is made, by every test process of the machine.
constexpr char kQueueLock[] = "/tmp/brenvik-driverless-queue.lock";

// Records the job's attributes, one file per job named by the printer's job id; a job that is to
// fail also says so, and the command then fails it as a jammed printer does, a moment into the job
// (a job that the simulator ends at once is at times reported to CUPS as completed).
const char kCommand[] = R"(#!/bin/sh
dir=$(dirname "$0")
out="$dir/jobs/$IPP_JOB_ID.env"
env | grep '^IPP_' >"$out.part"
if [ -e "$dir/fail" ]; then
    echo FAILED=1 >>"$out.part"
    mv "$out.part" "$out"
    sleep 1
    echo "ERROR: Paper jam" >&2
    exit 1
fi
mv "$out.part" "$out"
)";

const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

void Stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

IppEverywhereSimulator::IppEverywhereSimulator(const QString& purpose) {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return;
    }
    if (!WriteCommand() || !StartBus() || !StartPrinter())
        return;
    // The scheduler makes a driverless queue's description on a thread of its own, and two made at
    // once can crash it (CUPS 2.4): test processes make theirs one at a time.
    const int lock = ::open(kQueueLock, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock >= 0)
        ::flock(lock, LOCK_EX);
    m_queue =
        std::make_unique<CupsTestPrinter>(purpose, QStringLiteral("ipp://localhost:%1/ipp/print").arg(m_port),
                                          QStringList{"-m", "everywhere", "-o", "PageSize=Letter"});
    if (lock >= 0)
        ::close(lock);
    if (!m_queue->Added())
        m_error = m_queue->Error();
}

IppEverywhereSimulator::~IppEverywhereSimulator() {
    // The queue first, so that the scheduler sends the printer nothing more.
    m_queue.reset();
    Stop(m_printer);
    Stop(m_bus);
}

bool IppEverywhereSimulator::WriteCommand() {
    QFile command(m_dir.filePath("record-job"));
    if (!QDir(m_dir.path()).mkpath("jobs") || !QDir(m_dir.path()).mkpath("spool") ||
        !command.open(QIODevice::WriteOnly) || command.write(kCommand) != qint64(sizeof kCommand - 1) ||
        !command.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        m_error = QStringLiteral("cannot write the print command: ") + command.errorString();
        return false;
    }
    return true;
}

bool IppEverywhereSimulator::StartBus() {
    QFile config(m_dir.filePath("bus.conf"));
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(QString::fromLatin1(kBusConfig).arg(m_dir.filePath("bus")).toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write the bus configuration: ") + config.errorString();
        return false;
    }
    config.close();
    m_bus.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--print-address"});
    // The address is printed once the bus listens.
    QDeadlineTimer deadline(kStartMs);
    while (!m_bus.canReadLine() && m_bus.state() != QProcess::NotRunning && !deadline.hasExpired())
        m_bus.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
    if (!m_bus.canReadLine()) {
        m_error = QStringLiteral("the message bus did not start: ") + m_bus.errorString() + ' ' +
                  QString::fromLocal8Bit(m_bus.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

bool IppEverywhereSimulator::StartPrinter() {
    const QString address = QString::fromUtf8(m_bus.readLine()).trimmed();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", address);
    m_printer.setProcessEnvironment(environment);
    // Into a file: the simulator logs every request, and a pipe nobody reads would stop it.
    m_printer.setProcessChannelMode(QProcess::MergedChannels);
    m_printer.setStandardOutputFile(m_dir.filePath("printer.log"));
    // A free port, taken back just before the printer takes it: another test may take it in between,
    // and then the next one is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            break;
        m_port = probe.serverPort();
        probe.close();
        m_printer.start("ippeveprinter", {"-p", QString::number(m_port), "-n", "localhost", "-r", "off", "-f",
                                          "application/pdf,image/pwg-raster", "-d", m_dir.filePath("spool"),
                                          "-c", m_dir.filePath("record-job"), "Brenvik test printer"});
        QDeadlineTimer deadline(kStartMs);
        while (m_printer.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(200))
                return true;
            m_printer.waitForFinished(50);
        }
        Stop(m_printer);
    }
    QFile log(m_dir.filePath("printer.log"));
    log.open(QIODevice::ReadOnly);
    m_error = QStringLiteral("the printer simulator did not start: ") + m_printer.errorString() + ' ' +
              QString::fromLocal8Bit(log.readAll()).trimmed();
    return false;
}

std::vector<SimulatedJob> IppEverywhereSimulator::Jobs() const {
    const QDir folder(m_dir.filePath("jobs"));
    QStringList names = folder.entryList({"*.env"}, QDir::Files);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.section('.', 0, 0).toInt() < b.section('.', 0, 0).toInt();
    });
    std::vector<SimulatedJob> jobs;
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        SimulatedJob job;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (line.startsWith("FAILED="))
                job.failed = true;
            else if (line.startsWith("IPP_") && equals > 0)
                job.attributes.insert(QString::fromUtf8(line.mid(4, equals - 4)),
                                      QString::fromUtf8(line.mid(equals + 1)));
        }
        jobs.push_back(job);
    }
    return jobs;
}

void IppEverywhereSimulator::FailJobs(bool fail) {
    QFile marker(m_dir.filePath("fail"));
    if (fail)
        marker.open(QIODevice::WriteOnly);
    else
        marker.remove();
}

} // namespace brenvik::test
