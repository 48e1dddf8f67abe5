#pragma once

// What the one-document benchmarks share: the wall and CPU time of what they measure, the
// machine's load around each run, and the median of several runs. The machine is often shared,
// so each run is reported with its load, and CPU time backs the wall-clock figures.
#include <QByteArray>
#include <QElapsedTimer>
#include <ctime>
#include <vector>

namespace brenvik::bench {

// Seconds of wall-clock and of CPU time. CPU time is the whole process's: the reference server's
// thread is in it, so a job's CPU time holds the server's work for that job as well.
struct Cost {
    double wall = 0;
    double cpu = 0;

    Cost& operator+=(const Cost& other) {
        wall += other.wall;
        cpu += other.cpu;
        return *this;
    }
    Cost& operator/=(double n) {
        wall /= n;
        cpu /= n;
        return *this;
    }
};

template <typename Work> Cost Measure(Work&& work) {
    QElapsedTimer timer;
    const std::clock_t cpu = std::clock();
    timer.start();
    work();
    return {double(timer.nsecsElapsed()) / 1e9, double(std::clock() - cpu) / CLOCKS_PER_SEC};
}

// One run: the mean per document of the whole job and of its floor, and the load around it.
struct JobRun {
    Cost whole;
    Cost floor;
    QByteArray loadBefore;
    QByteArray loadAfter;
};

// The 1, 5 and 15 minute load averages.
QByteArray LoadAverage();

// One run: a warm-up of each side (fonts, the first connections' caches), then documents of each,
// alternating, so that a change in the machine's load falls on both. whole() and floor() measure
// one document each.
template <typename Whole, typename Floor> JobRun MeasureRun(int documents, Whole&& whole, Floor&& floor) {
    JobRun run;
    run.loadBefore = LoadAverage();
    whole();
    floor();
    for (int i = 0; i < documents; ++i) {
        run.whole += whole();
        run.floor += floor();
    }
    run.whole /= documents;
    run.floor /= documents;
    run.loadAfter = LoadAverage();
    return run;
}

// Prints each run and the median of the whole job's ratios to its floor, wall-clock and CPU.
// Returns the median wall-clock ratio.
double ReportRuns(const std::vector<JobRun>& runs, const char* floorName);

} // namespace brenvik::bench
