#pragma once

#include "support/CupsTestPrinter.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace brenvik::test {

// What the simulated printer received for one job: its IPP attributes as the simulator hands them
// to its print command ("COPIES" -> "999", "MEDIA_COL" -> "{media-size={x-dimension=21000 ...").
struct SimulatedJob {
    QMap<QString, QString> attributes;
    bool failed = false;
};

// CUPS's IPP Everywhere printer simulator (ippeveprinter) on a loopback port of its own, behind a
// driverless queue of the test's own on the real scheduler (lpadmin -m everywhere) whose default
// paper is Letter. The printer takes PDF and makes at most 999 copies of a job. Its print command
// only records each job's attributes, so a job takes about a second; while FailJobs(true) it ends
// every job with an error, as a jammed printer does. The simulator needs a system bus: it gets a
// message bus of its own, named to it alone. Everything goes with the object.
class IppEverywhereSimulator {
public:
    explicit IppEverywhereSimulator(const QString& purpose);
    ~IppEverywhereSimulator();
    IppEverywhereSimulator(const IppEverywhereSimulator&) = delete;
    IppEverywhereSimulator& operator=(const IppEverywhereSimulator&) = delete;

    // False when anything could not be started (the reason in Error()).
    bool Added() const { return m_queue && m_queue->Added() && m_error.isEmpty(); }
    const QString& Error() const { return m_error; }
    // The driverless queue in front of the printer.
    CupsTestPrinter& Queue() { return *m_queue; }
    const QString& Name() const { return m_queue->Name(); }

    // The jobs the printer received so far, in the order it received them.
    std::vector<SimulatedJob> Jobs() const;
    void FailJobs(bool fail);

private:
    bool StartBus();
    bool StartPrinter();
    bool WriteCommand();

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_printer;
    quint16 m_port = 0;
    std::unique_ptr<CupsTestPrinter> m_queue;
    QString m_error;
};

} // namespace brenvik::test
