#!/usr/bin/env bash
# Takes a screenshot of the window at work under Xvfb: docs/screenshot.png. The soak driver logs in
# to the practice forum as the moderator, presses Start and posts spam, so the status line under
# the browser shows deletions as they happen. SHOT_DELAY: seconds before the picture (default 40).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j2 --target sorvane-practice-forum soak_driver

forum_build=build-bench forum_args="--topics 30"
source scripts/start-practice-forum.sh

mkdir -p docs
export SHOT_PORT=$forum_port SHOT_DELAY=${SHOT_DELAY:-40}
xvfb-run -a -s "-screen 0 790x620x24" bash -c '
  build-bench/bench/soak_driver --port "$SHOT_PORT" --minutes 2 --warmup-minutes 0.1 --post-every-s 4 \
    --grace-s 1 >/dev/null 2>&1 & driver=$!
  sleep "$SHOT_DELAY"
  import -window root docs/screenshot.png
  kill $driver
'
echo "docs/screenshot.png"
