#!/usr/bin/env bash
# Builds every fuzz target with clang and libFuzzer into build-fuzz/ and runs each for
# FUZZ_SECONDS (default 60) from its corpus in fuzz/corpus/<target>/. New inputs go to a
# scratch folder, never into the repository; a crash leaves its input in build-fuzz/crashes/
# and fails the run: add that input to the target's corpus so it stays a regression test.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${FUZZ_SECONDS:-60}
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRENVIK_FUZZ=ON -DBRENVIK_BENCH=OFF >/dev/null
mapfile -t targets < <(grep -v '^$' "$BUILD/fuzz-targets.txt")
cmake --build "$BUILD" -j"$(nproc)" --target "${targets[@]}"
mkdir -p "$BUILD/crashes"
status=0
for t in "${targets[@]}"; do
    scratch="$BUILD/corpus-$t"
    mkdir -p "$scratch" "fuzz/corpus/$t"
    echo "== $t (${SECONDS_EACH}s)"
    if ! QT_QPA_PLATFORM=offscreen "$BUILD/$(find "$BUILD" -name "$t" -type f -executable -printf '%P\n' | head -1)" \
        -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="$BUILD/crashes/$t-" "$scratch" "fuzz/corpus/$t" >"$BUILD/$t.log" 2>&1; then
        echo "fuzz target $t failed; see $BUILD/$t.log and $BUILD/crashes/"
        tail -30 "$BUILD/$t.log"
        status=1
    fi
done
exit $status
