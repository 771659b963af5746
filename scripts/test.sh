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

echo "== clang-tidy"
scripts/tidy.sh

echo "== fuzzing"
FUZZ_SECONDS=${FUZZ_SECONDS:-30} scripts/fuzz.sh

echo "== library tests under sanitizers"
scripts/sanitize.sh

echo "== all tests"
# The test preset runs the browser-driven tests offscreen: they need no display.
ctest --preset debug -j"$jobs"
