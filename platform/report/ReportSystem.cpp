/*
 * Prints a report either into a PDF file or through a temporary PDF handed to CUPS. Execute picks
 * the path by the destination. For a file, PaintPdf paints every copy into it, and the file is
 * removed if painting or flushing fails. For a printer, PaintPdf paints one copy into a temporary
 * file, JobCopies splits the copies into jobs, and the file goes to CUPS with the page size.
 * m_lastJobIds is cleared first, so it holds only the jobs of the last printer run.
 */
#include "platform/report/ReportSystem.h"

#include "platform/core/Exception.h"
#include "platform/report/CupsPrintJob.h"
#include "platform/report/PrinterDevice.h"
#include "platform/report/ReportRenderer.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

namespace brenvik {

namespace {

// Paints the copies of the report one after another into a PDF on out.
void PaintPdf(ReportRenderer& renderer, QIODevice& out, const QString& title, int copies,
              const QString& reportName, const QString& target) {
    QPdfWriter writer(&out);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Brenvik"));
    // At 1200 dots per inch a millimetre is about 47 device units, which the renderer's millimetre
    // positions are scaled to.
    writer.setResolution(1200);
    if (!writer.setPageLayout(renderer.PageLayout()))
        throw Exception(QStringLiteral("The page size of report \"%1\" cannot be printed").arg(reportName));
    QPainter painter;
    if (!painter.begin(&writer))
        throw Exception(
            QStringLiteral("Cannot start printing report \"%1\" on \"%2\"").arg(reportName, target));
    try {
        for (int copy = 0; copy < copies; ++copy) {
            // Render expects a fresh page, so each copy after the first opens one; every copy is
            // painted again from the first record.
            if (copy > 0)
                writer.newPage();
            renderer.Render(painter, writer);
        }
    } catch (...) {
        painter.end();
        throw;
    }
    // end() returning false means the PDF could not be finished on out.
    if (!painter.end())
        throw Exception(QStringLiteral("Printing report \"%1\" on \"%2\" failed").arg(reportName, target));
}

// Buffered writes fail late: what was written counts only once it reached the file.
bool Flushed(QFileDevice& file) {
    // A flush can succeed while an earlier buffered write had already set an error, so both are
    // checked.
    return file.flush() && file.error() == QFileDevice::NoError;
}

} // namespace

ReportSystem::ReportSystem(PrinterDevice& device) : m_device(device) {}

std::vector<int> ReportSystem::JobCopies(int copies, int maxPerJob) {
    copies = std::max(copies, 1);
    maxPerJob = std::max(maxPerJob, 1);
    // Example: 7 copies at 3 per job give {3, 3} here and then a job of 1. Copies or a limit below
    // 1 count as 1.
    std::vector<int> jobs(size_t(copies / maxPerJob), maxPerJob);
    if (copies % maxPerJob)
        jobs.push_back(copies % maxPerJob);
    return jobs;
}

void ReportSystem::Execute(ReportRenderer& renderer, const QString& reportName) {
    // Painting text into the PDF needs a GUI application, and a plain QCoreApplication fails this
    // cast.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw InvalidOperation(QStringLiteral("Printing needs a running QGuiApplication"));
    m_lastJobIds.clear();
    const int copies = std::max(m_printer.Copies, 1);
    const QString title = m_printer.Title.isEmpty() ? reportName : m_printer.Title;

    if (m_destination == Destination::File) {
        if (m_outputFileName.isEmpty())
            throw InvalidOperation(QStringLiteral("No output file given for the report"));
        // Every copy is painted into one file, so the copy limit is checked before the file is
        // created.
        if (copies > PrinterDevice::kMaxCopies)
            throw Exception(QStringLiteral("%1 copies of report \"%2\" are more than a PDF file takes (%3)")
                                .arg(copies)
                                .arg(reportName)
                                .arg(PrinterDevice::kMaxCopies));
        QFile file(m_outputFileName);
        if (!file.open(QIODevice::WriteOnly))
            throw Exception(
                QStringLiteral("Cannot create \"%1\": %2").arg(m_outputFileName, file.errorString()));
        // A PDF left half written is removed.
        try {
            PaintPdf(renderer, file, title, copies, reportName, m_outputFileName);
            if (!Flushed(file))
                throw Exception(
                    QStringLiteral("Cannot write \"%1\": %2").arg(m_outputFileName, file.errorString()));
        } catch (...) {
            file.remove();
            throw;
        }
        return;
    }

    const QString printer = m_device.DeviceName();
    if (printer.isEmpty())
        throw Exception(QStringLiteral("No printer is installed or selected"));
    // With a single copy the printer's limit is not asked for, and the result is one job of 1.
    const int maxPerJob = copies > 1 ? m_device.MaxCopies() : 1;
    const std::vector<int> jobs = JobCopies(copies, maxPerJob);
    // Example: 250 copies on a printer making 2 per job would take 125 jobs, which is refused
    // before anything is painted.
    if (jobs.size() > size_t(kMaxJobs))
        throw Exception(
            QStringLiteral("%1 copies of report \"%2\" would take %3 jobs on \"%4\", more than the "
                           "%5 one document is printed in; nothing was printed")
                .arg(copies)
                .arg(reportName)
                .arg(jobs.size())
                .arg(printer)
                .arg(kMaxJobs));
    // Private to the user (0600) and removed when it goes out of scope, whatever happens.
    QTemporaryFile pdf(QDir::tempPath() + QStringLiteral("/brenvik-print-XXXXXX.pdf"));
    if (!pdf.open())
        throw Exception(QStringLiteral("Cannot create the print file of report \"%1\" in \"%2\": %3")
                            .arg(reportName, QDir::tempPath(), pdf.errorString()));
    // Only one copy is painted; CUPS makes the rest through the job counts.
    PaintPdf(renderer, pdf, title, 1, reportName, printer);
    if (!Flushed(pdf))
        throw Exception(QStringLiteral("Cannot write the print file of report \"%1\" in \"%2\": %3")
                            .arg(reportName, QDir::tempPath(), pdf.errorString()));
    // Set only when Submit returns, so after a failure the list stays as cleared above.
    m_lastJobIds =
        CupsPrintJob::Submit(printer, title, pdf.fileName(),
                             renderer.PageLayout().pageSize().size(QPageSize::Millimeter), jobs, m_cupsWait);
}

} // namespace brenvik
