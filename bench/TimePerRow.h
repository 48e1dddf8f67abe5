#pragma once

// What the row-count benchmarks share: the best time per row of several runs, and the report of
// that time at 10,000 and at 100,000 rows with their ratio (about 1 when the cost grows with the
// rows alone).
#include <algorithm>
#include <cstdio>

namespace brenvik::bench {

// The best of `rounds` runs, in nanoseconds per row; run() returns the nanoseconds of one run.
template <typename Run> double bestNsPerRow(int rows, int rounds, Run run) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round)
        best = std::min(best, run() / rows);
    return best;
}

// Prints nsPerRow(10000), nsPerRow(100000) and their ratio under the label what.
template <typename NsPerRow> void reportTimePerRow(const char* what, NsPerRow nsPerRow) {
    const double small = nsPerRow(10000);
    const double large = nsPerRow(100000);
    std::printf("%s, 10,000 rows:  %.0f ns/row\n", what, small);
    std::printf("%s, 100,000 rows: %.0f ns/row\n", what, large);
    std::printf("%s, ratio (100,000 / 10,000): %.2f\n", what, large / small);
}

} // namespace brenvik::bench
