#!/usr/bin/env bash
# Takes two pictures of the window at work under Xvfb. The soak driver logs in to the practice forum
# as the moderator, presses Start and posts spam, so the status line under the browser shows
# deletions as they happen.
#   docs/screenshot.png  the window alone;
#   docs/tray.png        the whole screen: the window, and below it a system tray (trayer, since Xvfb
#                        has none of its own) holding the program's icon with its menu open.
# SHOT_DELAY: seconds before the pictures (default 40).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j2 --target sorvane-practice-forum soak_driver

forum_build=build-bench forum_args="--topics 30"
source scripts/start-practice-forum.sh

mkdir -p docs
export SHOT_PORT=$forum_port SHOT_DELAY=${SHOT_DELAY:-40}
# The window (790x620, no window manager, so at the top left) and a 40-pixel strip under it for the
# tray. No session bus: Qt then puts its icon in the X11 tray (XEmbed) that trayer hosts.
env -u DBUS_SESSION_BUS_ADDRESS xvfb-run -a -s "-screen 0 790x660x24" bash -c '
  set -u
  trayer --edge bottom --align right --widthtype request --heighttype pixel --height 32 \
    --SetDockType false --SetPartialStrut false --transparent false --tint 0xd8d8d8 \
    >/dev/null 2>&1 & tray=$!
  # The tray must own its selection before the program starts: the icon is made only where a tray
  # exists at start-up.
  for _ in $(seq 50); do
    xdotool search --onlyvisible --class trayer >/dev/null 2>&1 && break
    sleep 0.2
  done
  build-bench/bench/soak_driver --port "$SHOT_PORT" --minutes 2 --warmup-minutes 0.1 --post-every-s 4 \
    --grace-s 1 >/dev/null 2>&1 & driver=$!
  sleep "$SHOT_DELAY"
  import -window root -crop 790x620+0+0 +repage docs/screenshot.png

  # The icon sits in the middle of trayer'"'"'s window, which grows to the icons it holds.
  eval "$(xdotool search --onlyvisible --class trayer | head -n 1 | xargs xdotool getwindowgeometry --shell)"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  sleep 1
  xdotool click 3
  sleep 1.5
  import -window root docs/tray.png
  xdotool key Escape
  kill $driver $tray 2>/dev/null || true
'
echo "docs/screenshot.png docs/tray.png"
