#include "platform/report/PrinterDevice.h"

#include <QPrinterInfo>
#include <algorithm>

namespace brenvik {

PrinterDevice::PrinterDevice()
    : PrinterDevice([] { return QPrinterInfo::availablePrinterNames(); },
                    [] { return QPrinterInfo::defaultPrinterName(); }) {}

PrinterDevice::PrinterDevice(std::function<QStringList()> printers, std::function<QString()> defaultPrinter)
    : m_printers(std::move(printers)), m_defaultPrinter(std::move(defaultPrinter)) {}

PrinterDevice& PrinterDevice::Global() {
    static PrinterDevice device;
    return device;
}

namespace {
// Made while the program starts; its constructor asks the system nothing, so this is safe that early.
[[maybe_unused]] PrinterDevice& g_startupDevice = PrinterDevice::Global();
} // namespace

QStringList PrinterDevice::Printers() const {
    return m_printers();
}

bool PrinterDevice::SelectPrinter(const QString& name) {
    if (name.isEmpty() || !m_printers().contains(name, Qt::CaseSensitive))
        return false;
    m_selected = name;
    return true;
}

QString PrinterDevice::DeviceName() const {
    return m_selected.isEmpty() ? m_defaultPrinter() : m_selected;
}

void PrinterDevice::SetCopies(int copies) {
    m_copies = std::clamp(copies, 1, kMaxCopies);
}

} // namespace brenvik
