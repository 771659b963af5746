#!/usr/bin/env bash
# Sets up, builds and opens Sorvane on the practice forum. Log in with moderator / practice,
# type 练习吧 as the forum name and press 开启删帖机.
#   DEMO_VERBOSE=1       every build line instead of a few progress lines;
#   SORVANE_BROWSER_LOG=1  the browser engine's own diagnostics in the terminal too.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -x build-release/bin/sorvane ]; then
  echo "First run: building Sorvane and the practice forum (Release). This takes about 4 minutes"
  echo "on two cores; later runs only rebuild what changed."
else
  echo "Building what changed since the last run..."
fi
scripts/setup.sh
if [ -n "${DEMO_VERBOSE:-}" ]; then
  scripts/build.sh
else
  # A line at every fifth of the build; the whole output goes to a log, shown when it fails.
  mkdir -p build-release
  log=build-release/build.log
  if ! scripts/build.sh 2>&1 | tee "$log" | awk '
      match($0, /^\[[0-9]+\/[0-9]+\]/) {
        split(substr($0, 2, RLENGTH - 2), n, "/")
        step = int(n[1] * 5 / n[2])
        if (step > shown) { shown = step; printf "  built %d of %d parts (%d%%)\n", n[1], n[2], n[1] * 100 / n[2]; fflush() }
      }'; then
    echo "The build failed; its last lines (all of them in $log):" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
  echo "Build done."
fi

source scripts/practice-env.sh
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the window needs a desktop session (scripts/screenshot.sh works without one)." >&2
  exit 1
fi
build-release/bin/sorvane
