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

# clang-tidy, the fuzz targets and the library tests under sanitizers side by side: a fuzz target
# runs on one core, clang-tidy mostly finds its files' clean results in its cache, and the
# sanitizer build mostly comes from the compiler cache.
echo "== clang-tidy, fuzzing and the library tests under sanitizers, side by side (${SECONDS}s so far)"
scripts/tidy.sh >build/tidy.out 2>&1 &
tidy=$!
scripts/sanitize.sh >build/sanitize.out 2>&1 &
sanitize=$!
FUZZ_SECONDS=${FUZZ_SECONDS:-20} scripts/fuzz.sh
tidy_ok=0
wait "$tidy" || tidy_ok=$?
cat build/tidy.out
sanitize_ok=0
wait "$sanitize" || sanitize_ok=$?
# The sanitizer run's summary, or all of it when it failed.
if [ "$sanitize_ok" -eq 0 ]; then
  grep -E 'tests passed|Total Test time' build/sanitize.out
else
  cat build/sanitize.out
fi
[ "$tidy_ok" -eq 0 ] || exit "$tidy_ok"
[ "$sanitize_ok" -eq 0 ] || exit "$sanitize_ok"

echo "== all tests (${SECONDS}s so far)"
# The test preset runs the browser-driven tests offscreen: they need no display. The end-to-end
# tests spend most of their time waiting on the practice forum's timers and the page processes, so
# CTest runs two tests a core. (At three a core, e2e.logged_out's click on 退出 once missed for 20 s
# on two cores.)
ctest --preset debug -j"$((jobs * 2))"
