#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace brenvik {

// The printer the reports print on: the installed printers, the one selected, and the number of
// copies asked for. The program has one, PrinterDevice::Global(), which is there from the first
// time anything asks for it, so nothing ever reads a missing device.
class PrinterDevice {
public:
    // The copies of one job when the printer does not say how many it makes (CUPS's own default).
    static constexpr int kMaxCopies = 9999;

    // The installed printers and the user's default printer, and the copies a printer makes of one
    // job, as CUPS states them; a scheduler that does not answer within 5 s lists none.
    PrinterDevice();
    // A selection the scheduler could not check is checked again no sooner than this after the
    // question went unanswered: each question to a silent scheduler costs its whole wait.
    static constexpr int kRecheckMs = 30000;

    // For tests: the printers (none listed: the scheduler did not answer), the default printer, the
    // most copies of one job and whether a printer takes jobs come from the given functions; without
    // maxCopies every printer makes kMaxCopies, without acceptsJobs nothing is known of it.
    PrinterDevice(std::function<std::optional<QStringList>()> printers,
                  std::function<QString()> defaultPrinter,
                  std::function<int(const QString& printer)> maxCopies = {},
                  std::function<std::optional<bool>(const QString& printer)> acceptsJobs = {},
                  int recheckMs = kRecheckMs);

    static PrinterDevice& Global();

    // Names of the installed printers, in the order the system lists them; empty when there are none.
    QStringList Printers() const;
    // The same, or nothing when the scheduler did not answer (so the list is unknown, not empty).
    std::optional<QStringList> ListedPrinters() const;

    // Selects the installed printer whose name equals name exactly. An empty name, or one that no
    // installed printer has, keeps the current selection and gives false. While the scheduler does
    // not answer, the name is taken as given and checked once it answers (asked again no sooner than
    // kRecheckMs later): a printer that cannot be asked about is never swapped for the default one.
    bool SelectPrinter(const QString& name);

    // The selected printer; before any selection, the system's default printer; empty when there
    // is neither.
    QString DeviceName() const;

    // The most copies the device's printer makes of one job; kMaxCopies without a printer.
    int MaxCopies() const;
    // Whether the device's printer takes jobs now; nothing when there is no printer or the scheduler
    // does not say.
    std::optional<bool> AcceptsJobs() const;

    // Copies are kept between 1 and MaxCopies(); read them back to learn what was kept.
    void SetCopies(int copies);
    int Copies() const { return m_copies; }

private:
    // Resolves a selection made while the scheduler did not answer, once it answers.
    void CheckUnconfirmed() const;
    // The scheduler's printers, or nothing when it did not answer; an unanswered question puts the
    // next check of an unconfirmed selection off.
    std::optional<QStringList> AskPrinters() const;

    std::function<std::optional<QStringList>()> m_printers;
    std::function<QString()> m_defaultPrinter;
    std::function<int(const QString&)> m_maxCopies;
    std::function<std::optional<bool>(const QString&)> m_acceptsJobs;
    mutable QString m_selected;
    // Selected while the scheduler did not answer; not yet known to be installed.
    mutable QString m_unconfirmed;
    int m_recheckMs = kRecheckMs;
    // When an unconfirmed selection may be checked again (a monotonic time in ms).
    mutable qint64 m_recheckAtMs = 0;
    int m_copies = 1;
};

} // namespace brenvik
