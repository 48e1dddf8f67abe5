/*
 * Turns benchmark runs into ratios of a whole job's cost to its floor's, wall-clock and CPU
 * separately, and prints each run and then the median and wall-clock range of all of them.
 * LoadAverage supplies the load text each run records.
 */
#include "JobRuns.h"

#include <QFile>
#include <algorithm>
#include <cstdio>

namespace brenvik::bench {

namespace {

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // An even count averages the two middle values: {1, 3, 5, 7} gives (3 + 5) / 2 = 4.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Ratio(double whole, double floor) {
    // A zero floor gives a ratio of 0 rather than a division by zero.
    return floor > 0 ? whole / floor : 0;
}

} // namespace

QByteArray LoadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    // Without a readable /proc/loadavg the load prints as "?".
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    // The first three space-separated fields are the 1, 5 and 15 minute averages.
    return file.readAll().split(' ').mid(0, 3).join(' ');
}

double ReportRuns(const std::vector<JobRun>& runs, const char* floorName) {
    std::vector<double> wall, cpu;
    for (size_t i = 0; i < runs.size(); ++i) {
        const JobRun& run = runs[i];
        wall.push_back(Ratio(run.whole.wall, run.floor.wall));
        cpu.push_back(Ratio(run.whole.cpu, run.floor.cpu));
        std::printf("  run %zu (load %s before, %s after): whole job %.2f ms wall, %.2f ms CPU; %s %.2f ms "
                    "wall, %.2f ms CPU; ratio x%.2f wall, x%.2f CPU\n",
                    i + 1, run.loadBefore.constData(), run.loadAfter.constData(), run.whole.wall * 1e3,
                    run.whole.cpu * 1e3, floorName, run.floor.wall * 1e3, run.floor.cpu * 1e3, wall.back(),
                    cpu.back());
    }
    // With no runs both iterators are end(), so the printf below does not dereference them when
    // wall is empty.
    const auto [fewestWall, mostWall] = std::minmax_element(wall.begin(), wall.end());
    const double median = Median(wall);
    std::printf("  median of %zu runs: ratio x%.2f wall (x%.2f to x%.2f), x%.2f CPU\n", runs.size(), median,
                wall.empty() ? 0 : *fewestWall, wall.empty() ? 0 : *mostWall, Median(cpu));
    return median;
}

} // namespace brenvik::bench
