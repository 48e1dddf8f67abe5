// One queued document printed to a PDF file by the agent (its whole cost: the poll, the print
// form and the job's data fetched from the reference server, rendering, the row's deletion)
// beside rendering the same page alone with its data already at hand. Goal: within 2x.
// Run: build-bench/bench/print_job_bench [documents]   (tools/bench.sh runs it; default 50)
#include "burst_agent.h"

#include <cstdio>

using namespace brenvik;

int main(int argc, char** argv) {
    bench::initGuiApplication(argc, argv);
    const int documents = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    bench::BurstAgent agent(true);

    const double whole = agent.oneDocumentJobs(documents);
    agent.renderAlone(1); // warm-up
    const double alone = agent.renderAlone(documents);
    const bool allPrinted = agent.queueLength() == 0 && agent.logEntries() == 1;

    std::printf("one queued document to a PDF file, mean of %d\n", documents);
    std::printf(
        "  agent's whole job %.2f ms, rendering the page alone %.2f ms, ratio x%.2f (goal within 2x)%s\n",
        whole * 1e3, alone * 1e3, alone > 0 ? whole / alone : 0.0,
        allPrinted ? "" : " (NOT EVERY DOCUMENT WAS PRINTED)");
    return allPrinted && alone > 0 ? 0 : 1;
}
