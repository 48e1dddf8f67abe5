#include "platform/report/ReportSystem.h"

#include "platform/core/Exception.h"
#include "platform/report/PrinterDevice.h"
#include "platform/report/ReportRenderer.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

namespace brenvik {

ReportSystem::ReportSystem(PrinterDevice& device) : m_device(device) {}

void ReportSystem::Execute(ReportRenderer& renderer, const QString& reportName) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw InvalidOperation(QStringLiteral("Printing needs a running QGuiApplication"));
    const int copies = std::clamp(m_printer.Copies, 1, PrinterDevice::kMaxCopies);
    const bool toFile = m_destination == Destination::File;

    QPrinter printer(QPrinter::HighResolution);
    QString target;
    if (toFile) {
        if (m_outputFileName.isEmpty())
            throw InvalidOperation(QStringLiteral("No output file given for the report"));
        target = m_outputFileName;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_outputFileName);
    } else {
        target = m_device.DeviceName();
        if (target.isEmpty())
            throw Exception(QStringLiteral("No printer is installed or selected"));
        if (QPrinterInfo::printerInfo(target).isNull())
            throw Exception(QStringLiteral("Printer \"%1\" is not installed").arg(target));
        printer.setPrinterName(target);
        printer.setOutputFormat(QPrinter::NativeFormat);
    }
    printer.setDocName(m_printer.Title.isEmpty() ? reportName : m_printer.Title);
    printer.setFullPage(true);
    if (!printer.setPageLayout(renderer.PageLayout()))
        throw Exception(
            QStringLiteral("\"%1\" does not take the page size of report \"%2\"").arg(target, reportName));

    // A device that makes copies itself gets one job with the copy count; otherwise paint each copy.
    int paintedCopies = copies;
    if (!toFile) {
        printer.setCopyCount(copies);
        if (printer.supportsMultipleCopies())
            paintedCopies = 1;
        else
            printer.setCopyCount(1);
    }

    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(
            QStringLiteral("Cannot start printing report \"%1\" on \"%2\"").arg(reportName, target));
    try {
        for (int copy = 0; copy < paintedCopies; ++copy) {
            if (copy > 0)
                printer.newPage();
            renderer.Render(painter, printer);
        }
    } catch (...) {
        printer.abort();
        painter.end();
        if (toFile)
            QFile::remove(m_outputFileName);
        throw;
    }
    if (!painter.end())
        throw Exception(QStringLiteral("Printing report \"%1\" on \"%2\" failed").arg(reportName, target));
}

} // namespace brenvik
