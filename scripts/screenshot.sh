#!/usr/bin/env bash
# Takes a screenshot of the running window on the practice forum under Xvfb: docs/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
source scripts/practice-env.sh
mkdir -p docs
xvfb-run -a -s "-screen 0 820x660x24" bash -c '
  build-release/bin/sorvane & app=$!
  sleep "${SHOT_DELAY:-8}"
  import -window root docs/screenshot.png
  kill $app
'
echo "docs/screenshot.png"
