#!/usr/bin/env bash
# Builds, starts what the tests need (CUPS with a PDF printer), runs each fuzz target for a short
# bounded time (FUZZ_SECONDS, default 10), then runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh
tools/start-cups.sh || echo "warning: CUPS could not be started; printing tests will skip"
if command -v clang++ >/dev/null; then
    FUZZ_SECONDS=${FUZZ_SECONDS:-10} tools/fuzz.sh
fi
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" --timeout 600
