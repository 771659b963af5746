#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine if needed, builds everything and runs every test: the fuzz
# targets for a bounded time, the library tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# and last the whole suite (unit, window, end-to-end against the practice forum).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

echo "== formatting"
scripts/format.sh --check

# Every build folder is a preset of CMakePresets.json; this one is build/ (Debug, warnings as errors).
jobs=$(nproc)
cmake --preset debug >/dev/null
cmake --build --preset debug -j"$jobs"

# clang-tidy and the fuzz targets side by side: a fuzz target runs on one core, and the machine
# has two.
echo "== clang-tidy, and fuzzing beside it (${SECONDS}s so far)"
scripts/tidy.sh >build/tidy.out 2>&1 &
tidy=$!
FUZZ_SECONDS=${FUZZ_SECONDS:-20} scripts/fuzz.sh
tidy_ok=0
wait "$tidy" || tidy_ok=$?
cat build/tidy.out
[ "$tidy_ok" -eq 0 ] || exit "$tidy_ok"

echo "== library tests under sanitizers (${SECONDS}s so far)"
scripts/sanitize.sh

echo "== all tests (${SECONDS}s so far)"
# The test preset runs the browser-driven tests offscreen: they need no display.
ctest --preset debug -j"$jobs"
