// One queued document printed by the agent on a CUPS printer (its whole cost: the poll, the print
// form and the job's data fetched from the reference server, rendering, the checked hand-off to
// CUPS, the row's deletion) beside rendering the same page alone, data at hand, and submitting
// that PDF with bare libcups calls. Goal: within 1.5x.
// The printer is one of the benchmark's own on the running scheduler (tools/start-cups.sh), raw,
// writing to /dev/null, removed at the end; so the figures hold the scheduler's work of taking a
// job, not a printer's.
// Run: build-bench/bench/print_to_cups_bench [documents]   (tools/bench.sh runs it; default 50)
#include "burst_agent.h"
#include "support/CupsTestPrinter.h"

#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <cups/cups.h>

using namespace brenvik;

namespace {

// The PDF submitted as one job with the fewest libcups calls; false when CUPS did not take it.
bool SubmitBare(const QByteArray& printer, const QByteArray& pdf) {
    const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, printer.constData(), "bench", 0, nullptr);
    if (id <= 0 || cupsStartDocument(CUPS_HTTP_DEFAULT, printer.constData(), id, "bench", CUPS_FORMAT_PDF,
                                     1) != HTTP_STATUS_CONTINUE)
        return false;
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size())) != HTTP_STATUS_CONTINUE)
        return false;
    return cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.constData()) <= IPP_STATUS_OK_CONFLICTING;
}

} // namespace

int main(int argc, char** argv) {
    bench::initGuiApplication(argc, argv);
    const int documents = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    if (!test::CupsRunning()) {
        std::printf("CUPS does not run (tools/start-cups.sh starts it)\n");
        return 1;
    }
    test::CupsTestPrinter printer("bench");
    if (!printer.Added()) {
        std::printf("cannot add a printer: %s\n", qPrintable(printer.Error()));
        return 1;
    }
    bench::BurstAgent agent(true);
    if (!agent.printOn(printer.Name())) {
        std::printf("the agent does not see printer %s\n", qPrintable(printer.Name()));
        return 1;
    }

    const double whole = agent.oneDocumentJobs(documents);

    agent.renderAlone(1); // warm-up
    QElapsedTimer timer;
    double bare = 0;
    int submitted = 0;
    const QByteArray name = printer.Name().toUtf8();
    for (int i = 0; i < documents; ++i) {
        const double render = agent.renderAlone(1);
        timer.start();
        QFile pdf(agent.renderedPdf());
        if (pdf.open(QIODevice::ReadOnly) && SubmitBare(name, pdf.readAll()))
            ++submitted;
        bare += render + timer.nsecsElapsed() / 1e9;
    }
    bare /= documents;
    const int jobs = int(printer.Jobs().size());
    const bool allPrinted = agent.queueLength() == 0 && agent.logEntries() == 1 && submitted == documents &&
                            jobs == 2 * documents + 1;

    std::printf("one queued document to a CUPS printer, mean of %d\n", documents);
    std::printf(
        "  agent's whole job %.2f ms, rendering the page alone and submitting it with bare libcups calls "
        "%.2f ms, ratio x%.2f (goal within 1.5x)%s\n",
        whole * 1e3, bare * 1e3, bare > 0 ? whole / bare : 0.0,
        allPrinted ? "" : " (NOT EVERY DOCUMENT WAS PRINTED)");
    return allPrinted && bare > 0 && whole / bare <= 1.5 ? 0 : 1;
}
