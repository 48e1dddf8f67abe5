#!/usr/bin/env bash
# Builds, starts what the tests need (CUPS with a PDF printer), runs each fuzz target for a short
# bounded time (FUZZ_SECONDS, default 10), then runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh
# In CI (CI=true) a run that cannot print must not pass: CUPS failing to start ends it, and the
# printing tests fail instead of skipping (BRENVIK_REQUIRE_CUPS). Elsewhere they skip with a warning.
if [ "${CI:-}" = true ]; then
    export BRENVIK_REQUIRE_CUPS=1
    tools/start-cups.sh || { echo "error: CUPS could not be started; printing cannot be tested" >&2; exit 1; }
else
    tools/start-cups.sh || echo "warning: CUPS could not be started; printing tests will skip"
fi
if command -v clang++ >/dev/null; then
    FUZZ_SECONDS=${FUZZ_SECONDS:-10} tools/fuzz.sh
fi
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" --timeout 600
