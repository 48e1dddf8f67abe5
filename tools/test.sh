#!/usr/bin/env bash
# Builds, starts what the tests need (CUPS with a PDF printer) and runs every test, then
# replays each fuzz target for a short bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh
tools/start-cups.sh || echo "warning: CUPS could not be started; printing tests will skip"
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" --timeout 600
if [ -x tools/fuzz.sh ] && command -v clang++ >/dev/null; then
    FUZZ_SECONDS=${FUZZ_SECONDS:-10} tools/fuzz.sh
fi
