/*
 * Answers the report code's questions about printers by calling the functions it was built with.
 * The default constructor wires those functions to CupsPrintJob, each question waiting at most
 * kPrinterQuestion. A selection is checked against the installed list. When the scheduler is
 * silent, the name is parked as unconfirmed and a recheck time is set. DeviceName later resolves
 * the parked name once that time has passed. MaxCopies, AcceptsJobs and SetCopies all work on
 * whatever DeviceName returns.
 */
#include "platform/report/PrinterDevice.h"

#include "platform/report/CupsPrintJob.h"

#include <QDeadlineTimer>
#include <algorithm>

namespace brenvik {

namespace {
// The scheduler's short answers about its printers: asked from anywhere (a window's constructor
// too), so the calling thread waits for them alone, briefly.
const CupsWait kPrinterQuestion{5, {}, false};
} // namespace

PrinterDevice::PrinterDevice()
    : PrinterDevice(
          [] { return CupsPrintJob::Printers(kPrinterQuestion); },
          [] { return CupsPrintJob::DefaultPrinter(kPrinterQuestion); },
          [](const QString& printer) {
              // When the scheduler does not say how many copies the printer makes, kMaxCopies is
              // used instead.
              return CupsPrintJob::MaxCopies(printer, kMaxCopies, kPrinterQuestion);
          },
          [](const QString& printer) { return CupsPrintJob::AcceptsJobs(printer, kPrinterQuestion); }) {}

PrinterDevice::PrinterDevice(std::function<std::optional<QStringList>()> printers,
                             std::function<QString()> defaultPrinter,
                             std::function<int(const QString& printer)> maxCopies,
                             std::function<std::optional<bool>(const QString& printer)> acceptsJobs,
                             int recheckMs)
    : m_printers(std::move(printers)), m_defaultPrinter(std::move(defaultPrinter)),
      m_maxCopies(std::move(maxCopies)), m_acceptsJobs(std::move(acceptsJobs)), m_recheckMs(recheckMs) {}

PrinterDevice& PrinterDevice::Global() {
    // A function-local static is built on the first call, and C++ makes that first construction
    // happen once even across threads.
    static PrinterDevice device;
    return device;
}

namespace {
// Made while the program starts; its constructor asks the system nothing, so this is safe that early.
[[maybe_unused]] PrinterDevice& g_startupDevice = PrinterDevice::Global();
} // namespace

QStringList PrinterDevice::Printers() const {
    return ListedPrinters().value_or(QStringList());
}

std::optional<QStringList> PrinterDevice::ListedPrinters() const {
    return m_printers();
}

std::optional<QStringList> PrinterDevice::AskPrinters() const {
    std::optional<QStringList> installed = m_printers();
    // An unanswered question puts the recheck off by m_recheckMs: at a current time of 1000 ms
    // with 30000, it becomes 31000.
    if (!installed)
        m_recheckAtMs = QDeadlineTimer::current().deadline() + m_recheckMs;
    return installed;
}

bool PrinterDevice::SelectPrinter(const QString& name) {
    if (name.isEmpty())
        return false;
    const std::optional<QStringList> installed = AskPrinters();
    // The old m_selected stays in place while this name waits to be confirmed.
    if (!installed) {
        m_unconfirmed = name;
        return true;
    }
    // Any answer settles an earlier pending name, since this name is checked directly.
    m_unconfirmed.clear();
    if (!installed->contains(name, Qt::CaseSensitive))
        return false;
    m_selected = name;
    return true;
}

void PrinterDevice::CheckUnconfirmed() const {
    // With nothing pending, or before the recheck time, no question is sent to the scheduler.
    if (m_unconfirmed.isEmpty() || QDeadlineTimer::current().deadline() < m_recheckAtMs)
        return;
    const std::optional<QStringList> installed = AskPrinters();
    if (!installed)
        return;
    if (installed->contains(m_unconfirmed, Qt::CaseSensitive))
        m_selected = m_unconfirmed;
    // The pending name is cleared whether it was found or not, so a missing name falls back to the
    // previous selection or the default.
    m_unconfirmed.clear();
}

QString PrinterDevice::DeviceName() const {
    CheckUnconfirmed();
    if (!m_unconfirmed.isEmpty())
        return m_unconfirmed;
    // The default printer is asked for on every call; it is not cached.
    return m_selected.isEmpty() ? m_defaultPrinter() : m_selected;
}

int PrinterDevice::MaxCopies() const {
    const QString printer = DeviceName();
    if (printer.isEmpty() || !m_maxCopies)
        return kMaxCopies;
    // A reported count of 0 or less becomes 1.
    return std::max(1, m_maxCopies(printer));
}

std::optional<bool> PrinterDevice::AcceptsJobs() const {
    const QString printer = DeviceName();
    if (printer.isEmpty() || !m_acceptsJobs)
        return std::nullopt;
    return m_acceptsJobs(printer);
}

void PrinterDevice::SetCopies(int copies) {
    // One copy needs no question to the printer.
    m_copies = copies <= 1 ? 1 : std::min(copies, MaxCopies());
}

} // namespace brenvik
