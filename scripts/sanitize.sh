#!/usr/bin/env bash
# Builds the libraries and their tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan (preset "asan": no window, no benchmarks) and runs every test that build has. The test
# preset sets the sanitizers to stop at the first report, so any report, a leak included, fails the
# test that caused it.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"
