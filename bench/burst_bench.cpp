// Bursts of 100, 1,000 and 10,000 queued documents handled by one polling tick of the agent:
// time per row at each size, beside the time per row of the smallest burst. Goal: flat (a ratio
// near 1), so that the cost grows linearly with the queue. Two series: the agent's whole job
// (every row printed to a PDF file and deleted) and the queue handling alone (rows deleted
// without rendering), which rendering would otherwise hide.
// Run: build-bench/bench/burst_bench [sizes...]   (tools/bench.sh runs it)
#include "burst_agent.h"

#include <QCoreApplication>
#include <cstdio>
#include <vector>

using namespace brenvik;

int main(int argc, char** argv) {
    bench::initGuiApplication(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(QByteArray(argv[i]).toInt());
    if (sizes.empty())
        sizes = {100, 1000, 10000};

    int status = 0;
    for (const bool printing : {false, true}) {
        std::printf("%s\n", printing ? "whole print job (PDF file) per row" : "queue handling alone per row");
        double floorPerRow = 0;
        for (const int size : sizes) {
            bench::BurstAgent agent(printing);
            agent.queue(size);
            const double seconds = agent.tick().wall;
            const double perRow = seconds / size;
            if (floorPerRow == 0)
                floorPerRow = perRow;
            const int left = agent.queueLength();
            std::printf(
                "  burst %6d rows: %8.2f s, %8.3f ms/row, x%.2f of the %d-row burst's per-row time%s\n", size,
                seconds, perRow * 1e3, perRow / floorPerRow, sizes.front(),
                left ? " (ROWS LEFT IN THE QUEUE)" : "");
            std::fflush(stdout);
            if (left || agent.logEntries() > 1) // the start and nothing else
                status = 1;
        }
    }
    return status;
}
