// One queued document printed by the agent on a CUPS printer (its whole cost: the poll, the print
// form and the job's data fetched from the reference server, rendering, the checked hand-off to
// CUPS, the row's deletion) beside rendering the same page alone, data at hand, and submitting
// that PDF with bare libcups calls. Goal: within 1.5x (the median of the runs). The two sides
// alternate document by document; each run starts a fresh server and agent.
// The printer is one of the benchmark's own on the running scheduler (tools/start-cups.sh), one
// for each run, raw, writing to /dev/null, removed after the run; so the figures hold the
// scheduler's work of taking a job, not a printer's. The scheduler's own CPU time is in neither
// side's CPU figure.
// Run: build-bench/bench/print_to_cups_bench [documents] [runs]   (tools/bench.sh runs it; 50 and 5)
#include "burst_agent.h"
#include "support/CupsTestPrinter.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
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
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    if (!test::CupsRunning()) {
        std::printf("CUPS does not run (tools/start-cups.sh starts it)\n");
        return 1;
    }
    std::printf("one queued document to a CUPS printer, mean of %d, %d runs\n", documents, runs);
    std::vector<bench::JobRun> figures;
    bool valid = true;
    for (int run = 0; run < runs; ++run) {
        test::CupsTestPrinter printer("bench");
        if (!printer.Added()) {
            std::printf("cannot add a printer: %s\n", qPrintable(printer.Error()));
            return 1;
        }
        const QByteArray name = printer.Name().toUtf8();
        bench::BurstAgent agent(true);
        if (!agent.printOn(printer.Name())) {
            std::printf("the agent does not see printer %s\n", qPrintable(printer.Name()));
            return 1;
        }
        int submitted = 0;
        figures.push_back(bench::MeasureRun(
            documents, [&agent] { return agent.oneDocumentJob(); },
            [&] {
                bench::Cost cost = agent.renderAlone();
                cost += bench::Measure([&] {
                    QFile pdf(agent.renderedPdf());
                    if (pdf.open(QIODevice::ReadOnly) && SubmitBare(name, pdf.readAll()))
                        ++submitted;
                });
                return cost;
            }));

        // One job per document on each side, the warm-ups included, and every row out of the queue.
        const size_t jobs = printer.Jobs().size();
        if (agent.queueLength() != 0 || agent.logEntries() != 1 || submitted != documents + 1 ||
            jobs != size_t(2 * (documents + 1))) {
            std::printf("  run %d: NOT EVERY DOCUMENT WAS PRINTED (%zu jobs)\n", run + 1, jobs);
            valid = false;
        }
    }
    const double median =
        bench::ReportRuns(figures, "rendering the page alone and submitting it with bare libcups calls");
    std::printf("  goal: the median wall-clock ratio within 1.5x\n");
    return valid && median > 0 && median <= 1.5 ? 0 : 1;
}
