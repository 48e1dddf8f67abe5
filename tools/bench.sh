#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/) and runs every one of bench/ in turn, writing
# their figures, with the machine they ran on, to build-bench/bench-results.txt (and the screen).
# The benchmarks are not part of the tests. Takes about ten minutes; the idle benchmark alone
# watches the program for IDLE_SECONDS (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BENCH_BUILD_DIR:-build-bench}
OUT="$BUILD/bench-results.txt"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRENVIK_BENCH=ON -DBRENVIK_FUZZ=OFF >/dev/null
mapfile -t benches < <(sed -n 's/^add_executable(\([a-z_]*_bench\) .*/\1/p' bench/CMakeLists.txt)
cmake --build "$BUILD" -j"$(nproc)" --target "${benches[@]}"
export QT_QPA_PLATFORM=offscreen
{
    echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD 2>/dev/null || echo '?')"
    echo "machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
        "$(free -g | awk '/^Mem:/ {print $2 " GB"}') memory, load $(cut -d' ' -f1-3 /proc/loadavg) before the run"
} | tee "$OUT"
status=0
for b in "${benches[@]}"; do
    echo "== $b" | tee -a "$OUT"
    args=()
    [ "$b" = idle_bench ] && args=("${IDLE_SECONDS:-60}")
    rc=0
    "$BUILD/bench/$b" "${args[@]}" >"$BUILD/$b.out" 2>&1 || rc=$?
    grep -v '^QStandardPaths' "$BUILD/$b.out" | tee -a "$OUT"
    if [ "$rc" -ne 0 ]; then
        echo "($b ended with $rc: it missed its goal or failed)" | tee -a "$OUT"
        status=1
    fi
done
echo "load after the run: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$OUT"
exit $status
