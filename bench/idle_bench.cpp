// The idle agent: the real `brenvik` program (offscreen) against the reference server over an
// empty queue with automatic printing on, for a minute. CPU time used and peak resident memory,
// beside the same figures of a bare Qt widgets program (idle_floor) measured in the same run.
// Goal: under 1% of one core and under 40 MB.
// Run: build-bench/bench/idle_bench [seconds]   (tools/bench.sh runs it; default 60 s)
#include "appserver/AppDatabase.h"
#include "foundations/ErrorLog.h"
#include "foundations/MD5Hex.h"
#include "foundations/TextCodecs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

using namespace brenvik;

namespace {

struct Usage {
    double cpuSeconds = 0; // user and system
    double peakMB = 0;     // VmHWM
    double residentMB = 0; // VmRSS
};

// Time on a CPU of every thread of the process, from the scheduler's nanosecond counters.
double cpuSecondsOf(qint64 pid) {
    double ns = 0;
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + "/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            ns += schedstat.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e9;
}

Usage usageOf(qint64 pid) {
    Usage u;
    u.cpuSeconds = cpuSecondsOf(pid);
    QFile status(QString("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2 && parts[0] == "VmHWM:")
                u.peakMB = parts[1].toDouble() / 1024;
            if (parts.size() >= 2 && parts[0] == "VmRSS:")
                u.residentMB = parts[1].toDouble() / 1024;
        }
    return u;
}

// Waits in real time (the processes measured run on their own meanwhile).
void idle(int seconds) {
    QThread::sleep(static_cast<unsigned long>(seconds));
}

bool waitFor(const std::function<bool()>& condition, int boundMs) {
    QDeadlineTimer deadline(boundMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// CPU over the window after start-up, and the peak memory of the whole life.
struct Measured {
    Usage atStart, atEnd;
    double cpuPercent(int seconds) const { return (atEnd.cpuSeconds - atStart.cpuSeconds) / seconds * 100; }
};

Measured measure(QProcess& p, int seconds) {
    Measured m;
    m.atStart = usageOf(p.processId());
    idle(seconds);
    m.atEnd = usageOf(p.processId());
    return m;
}

void stop(QProcess& p) {
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(10000);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    QTemporaryDir dir;

    // The reference server over the demo data, its queue empty.
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(BRENVIK_APPSERVER_PATH,
                 {"--db", dir.filePath("server.db"), "--port", "0", "--listen", "127.0.0.1", "--demo"});
    int port = 0;
    QByteArray out;
    waitFor(
        [&] {
            server.waitForReadyRead(100);
            out += server.readAllStandardOutput();
            const auto m = QRegularExpression("on port (\\d+)").match(QString::fromUtf8(out));
            port = m.hasMatch() ? m.captured(1).toInt() : 0;
            return port != 0 || server.state() == QProcess::NotRunning;
        },
        30000);
    if (!port) {
        std::fprintf(stderr, "the reference server did not start\n");
        return 1;
    }

    // The program keeps its ini file beside itself: a copy of it in the temporary folder.
    const QString exe = dir.filePath("Brenvik");
    QFile::copy(BRENVIK_PROGRAM_PATH, exe);
    QFile ini(dir.filePath("Brenvik.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(
        "[Settings]\nComp_Id=1\nBusinessGroup_Id=1\nPrinterNo=1\nAutoPrint=1\nInterval=5\nUserName=demo\n"
        "UserPassword=" +
        EncodeText(MD5Hex("demo"), kFormatMIME64).toUtf8() +
        "\n[Server]\nAddress=127.0.0.1\nPort=" + QByteArray::number(port) + "\n");
    ini.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess agent;
    agent.setProcessEnvironment(env);
    agent.setProcessChannelMode(QProcess::ForwardedChannels);
    agent.start(exe, {});
    const QString log = ErrorLog::BuildLogFileName(exe, QDate::currentDate());
    const bool started = waitFor(
        [&] {
            QFile f(log);
            return (f.open(QIODevice::ReadOnly) && f.readAll().contains("Printing Server Started!")) ||
                   agent.state() == QProcess::NotRunning;
        },
        60000);
    if (!started || agent.state() == QProcess::NotRunning) {
        std::fprintf(stderr, "the agent did not start; see %s\n", qPrintable(log));
        return 1;
    }
    const Measured brenvik = measure(agent, seconds);

    // Proof that it was polling all along: a row queued now is taken up within a few polls
    // (printed and deleted, or its failed job logged when there is no printer).
    const auto entries = [&log] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("] [Error]")) : 0;
    };
    const int entriesAfterIdle = entries();
    const auto queued = [&dir] {
        appserver::AppDatabase db(dir.filePath("server.db"), appserver::AppDatabase::OpenMode::ExistingOnly);
        return db.scalar("SELECT COUNT(*) FROM PrintingTail").toInt();
    };
    // Queued the way an operator does it while the server runs.
    QProcess queueAdd;
    queueAdd.setStandardOutputFile(QProcess::nullDevice());
    queueAdd.start(BRENVIK_APPSERVER_PATH, {"--db", dir.filePath("server.db"), "queue-add", "--form", "1",
                                            "--bg", "1", "--printer", "1", "--doc-id", "1"});
    queueAdd.waitForFinished(30000);
    const bool polling = waitFor([&] { return queued() == 0 || entries() > entriesAfterIdle; }, 30000);
    stop(agent);

    QProcess floor;
    floor.setProcessEnvironment(env);
    floor.start(BRENVIK_IDLE_FLOOR_PATH, {});
    floor.waitForStarted();
    idle(2); // its start-up, as the agent's was waited for
    const Measured bare = measure(floor, seconds);
    stop(floor);
    stop(server);

    const double cpu = brenvik.cpuPercent(seconds), cpuFloor = bare.cpuPercent(seconds);
    std::printf("idle agent over %d s, automatic printing on (every 5 s), empty queue\n", seconds);
    std::printf(
        "  CPU:          brenvik %.4f%% of one core, bare Qt program %.4f%%, ratio %s (goal under 1%%)\n",
        cpu, cpuFloor,
        cpuFloor > 0 ? qPrintable(QString("x%1").arg(cpu / cpuFloor, 0, 'f', 1)) : "n/a (floor 0)");
    std::printf("  peak memory:  brenvik %.1f MB, bare Qt program %.1f MB, ratio x%.2f (goal under 40 MB)\n",
                brenvik.atEnd.peakMB, bare.atEnd.peakMB, brenvik.atEnd.peakMB / bare.atEnd.peakMB);
    std::printf("  resident at the end: brenvik %.1f MB (at the start of the minute %.1f MB)\n",
                brenvik.atEnd.residentMB, brenvik.atStart.residentMB);
    std::printf("  error log entries during the idle time: %d (the start only expected)\n", entriesAfterIdle);
    std::printf("  polling confirmed afterwards by a queued row: %s\n", polling ? "yes" : "NO");
    return cpu < 1.0 && brenvik.atEnd.peakMB < 40 && entriesAfterIdle == 1 && polling ? 0 : 1;
}
