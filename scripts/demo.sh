#!/usr/bin/env bash
# Sets up, builds and opens Sorvane on the practice forum. Log in with moderator / practice,
# type 练习吧 as the forum name and press 开启删帖机.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
source scripts/practice-env.sh
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the window needs a desktop session (scripts/screenshot.sh works without one)." >&2
  exit 1
fi
build-release/bin/sorvane
