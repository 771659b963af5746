#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine if needed, builds everything and runs every test: the fuzz
# targets for a bounded time, the library tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# and last the whole suite (unit, window, end-to-end against the practice forum).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

echo "== formatting"
scripts/format.sh --check

jobs=$(nproc)
build=${SORVANE_BUILD_DIR:-build}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$jobs"

echo "== clang-tidy"
scripts/tidy.sh

echo "== fuzzing"
FUZZ_SECONDS=${FUZZ_SECONDS:-30} scripts/fuzz.sh

echo "== library tests under sanitizers"
scripts/sanitize.sh

echo "== all tests"
# The browser-driven tests start Chromium; they need no display.
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 900
