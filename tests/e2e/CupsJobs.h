#pragma once

// The CUPS printer "BrenvikPDF" that tools/start-cups.sh adds (cups-pdf), and the jobs it took.
#include "support/CupsTestPrinter.h"

#include <QPrinterInfo>
#include <QStandardPaths>
#include <QString>
#include <cups/ipp.h>
#include <map>
#include <utility>

namespace brenvik::test {

inline const QString kCupsPrinter = QStringLiteral("BrenvikPDF");

// Why the documents cannot be followed through CUPS here; empty when they can.
inline QString CupsMissing() {
    for (const char* tool : {"pdftotext", "pdfinfo"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QString::fromLatin1(tool) + " is not installed";
    if (QPrinterInfo::printerInfo(kCupsPrinter).isNull())
        return "CUPS does not run or has no printer " + kCupsPrinter + " (tools/start-cups.sh adds it)";
    return {};
}

// The completed jobs of the printer (canceled, aborted or completed), as their owner sees them:
// job id -> (copies, job name).
inline std::map<int, std::pair<int, QString>> CompletedJobs() {
    std::map<int, std::pair<int, QString>> jobs;
    for (const CupsJob& job : CupsJobs(kCupsPrinter))
        if (job.state >= IPP_JSTATE_CANCELED)
            jobs[job.id] = {job.copies, job.title};
    return jobs;
}

// The id of the printer's last completed job; 0 when there is none. Jobs after it are a test's own.
inline int LastCompletedJob() {
    const auto jobs = CompletedJobs();
    return jobs.empty() ? 0 : jobs.rbegin()->first;
}

} // namespace brenvik::test
