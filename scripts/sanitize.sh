#!/usr/bin/env bash
# Builds the libraries and their tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan (no window, no benchmarks) and runs every test that build has. Any sanitizer report,
# a leak included, fails the test that caused it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

jobs=$(nproc)
build=${SORVANE_ASAN_BUILD_DIR:-build-asan}

# Configure once; later runs only rebuild what changed.
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DSORVANE_SANITIZE=ON -DSORVANE_GUI=OFF -DSORVANE_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j"$jobs"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600
