#pragma once

// The CUPS printer "BrenvikPDF" that tools/start-cups.sh adds (cups-pdf), and the jobs it took.
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <map>
#include <utility>

namespace brenvik::test {

inline const QString kCupsPrinter = QStringLiteral("BrenvikPDF");

// Why the documents cannot be followed through CUPS here; empty when they can.
inline QString CupsMissing() {
    for (const char* tool : {"ipptool", "pdftotext", "pdfinfo"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QString::fromLatin1(tool) + " is not installed";
    if (QPrinterInfo::printerInfo(kCupsPrinter).isNull())
        return "CUPS does not run or has no printer " + kCupsPrinter + " (tools/start-cups.sh adds it)";
    return {};
}

// The completed jobs of the printer, as their owner sees them: job id -> (copies, job name).
inline std::map<int, std::pair<int, QString>> CompletedJobs() {
    QProcess p;
    p.start("ipptool",
            {"-c", "ipp://localhost/printers/" + kCupsPrinter, QStringLiteral(E2E_DIR "/jobcopies.test")});
    std::map<int, std::pair<int, QString>> jobs;
    if (!p.waitForFinished(30000))
        return jobs;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        const QStringList cells = line.trimmed().split(',');
        bool ok = false;
        const int id = cells.value(0).toInt(&ok);
        if (ok && cells.size() >= 3)
            // CUPS leaves out the copies of a job that asked for one copy.
            jobs[id] = {cells[1].isEmpty() ? 1 : cells[1].toInt(), cells.mid(2).join(',').remove('"')};
    }
    return jobs;
}

} // namespace brenvik::test
