#pragma once

#include "platform/report/CupsCall.h"
#include "platform/report/PrinterDevice.h"

#include <QFlags>
#include <QString>
#include <Qt>
#include <vector>

namespace brenvik {

class ReportRenderer;

// Where reports go and how: the destination, the setup flags, the preview window's state and
// the printer's copies and job title. It never shows a window of its own; the setup flags and the
// preview state are kept for the program to read.
class ReportSystem {
public:
    enum class Destination { Printer, File };

    enum class Setup { AllowSetup = 0x1 };
    Q_DECLARE_FLAGS(Setups, Setup)

    struct Preview {
        Qt::WindowState FormState = Qt::WindowNoState;
    };

    struct Printer {
        int Copies = 1;
        QString Title; // the print job's name; the report's name when empty
    };

    explicit ReportSystem(PrinterDevice& device = PrinterDevice::Global());

    Setups& SystemSetups() { return m_setups; }
    Preview& SystemPreview() { return m_preview; }
    Printer& SystemPrinter() { return m_printer; }
    PrinterDevice& Device() { return m_device; }

    Destination DefaultDest() const { return m_destination; }
    void SetDefaultDest(Destination destination) { m_destination = destination; }
    // How the hand-off of a document to CUPS may wait (the print system's answer, the end of the program).
    void SetCupsWait(CupsWait wait) { m_cupsWait = std::move(wait); }
    const CupsWait& GetCupsWait() const { return m_cupsWait; }
    // The PDF file that the File destination writes.
    const QString& OutputFileName() const { return m_outputFileName; }
    void SetOutputFileName(const QString& fileName) { m_outputFileName = fileName; }

    // Prints the report. To the printer device's current printer: painted once into a private PDF
    // in the temporary folder (removed afterwards) and handed to CUPS, with SystemPrinter().Copies
    // made by CUPS, in one job or, above the most copies the printer makes of one job, in as
    // many jobs as needed (held until all were accepted). It counts as printed only when CUPS
    // took every job whole. To the PDF file: every copy painted into it.
    // Needs a QGuiApplication. Raises brenvik::Exception with the reason when there is no printer,
    // painting or writing fails or CUPS does not take the document; nothing half-written is left.
    // Raises PartlyPrinted when some of the jobs print and the others were cancelled.
    void Execute(ReportRenderer& renderer, const QString& reportName);

    // The CUPS jobs of the last Execute to the printer that CUPS took; none after any other.
    const std::vector<int>& LastJobIds() const { return m_lastJobIds; }

    // The copies of each job that print copies on a printer making at most maxPerJob of one job.
    static std::vector<int> JobCopies(int copies, int maxPerJob);
    // More jobs than this for one document is taken for bad data, not printed.
    static constexpr int kMaxJobs = 100;

private:
    PrinterDevice& m_device;
    Setups m_setups = Setup::AllowSetup;
    Preview m_preview;
    Printer m_printer;
    Destination m_destination = Destination::Printer;
    QString m_outputFileName;
    CupsWait m_cupsWait;
    std::vector<int> m_lastJobIds;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ReportSystem::Setups)

} // namespace brenvik
