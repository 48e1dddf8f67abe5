// One queued document printed to a PDF file by the agent (its whole cost: the poll, the print
// form and the job's data fetched from the reference server, rendering, the row's deletion)
// beside rendering the same page alone with its data already at hand. Goal: within 2x (the
// median of the runs). The two sides alternate document by document; each run starts a fresh
// server and agent. The run fails when the
// page rendered alone is not the job's page (their PDF files differ in size by more than 1 %).
// Run: build-bench/bench/print_job_bench [documents] [runs]   (tools/bench.sh runs it; 50 and 5)
#include "burst_agent.h"

#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace brenvik;

int main(int argc, char** argv) {
    bench::initGuiApplication(argc, argv);
    const int documents = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    std::printf("one queued document to a PDF file, mean of %d, %d runs\n", documents, runs);
    std::vector<bench::JobRun> figures;
    bool valid = true;
    for (int run = 0; run < runs; ++run) {
        bench::BurstAgent agent(true);
        figures.push_back(bench::MeasureRun(
            documents, [&agent] { return agent.oneDocumentJob(); },
            [&agent] { return agent.renderAlone(); }));
        const double jobSize = double(QFileInfo(agent.jobPdf()).size());
        const double aloneSize = double(QFileInfo(agent.renderedPdf()).size());
        if (agent.queueLength() != 0 || agent.logEntries() != 1) {
            std::printf("  run %d: NOT EVERY DOCUMENT WAS PRINTED\n", run + 1);
            valid = false;
        }
        if (jobSize <= 0 || std::abs(jobSize - aloneSize) > jobSize / 100) {
            std::printf("  run %d: THE PAGE RENDERED ALONE IS NOT THE JOB'S (%.0f and %.0f bytes)\n", run + 1,
                        aloneSize, jobSize);
            valid = false;
        }
    }
    const double median = bench::ReportRuns(figures, "rendering the page alone");
    std::printf("  goal: the median wall-clock ratio within 2x\n");
    return valid && median > 0 && median <= 2 ? 0 : 1;
}
