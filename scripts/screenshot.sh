#!/usr/bin/env bash
# Takes pictures of the window at work under Xvfb. The soak driver logs in to the practice forum
# as the moderator, presses Start and posts spam, so the status line under the browser shows
# deletions as they happen.
#   docs/screenshot.png  the window alone;
#   docs/tray.png        the whole screen: the window, and along the bottom a system tray (trayer,
#                        since Xvfb has none of its own) holding the program's icon with its menu open;
#   docs/history-*.png, docs/review-queue.png, docs/send-preview.png
#                        the history window's tabs once the two minutes of posting are over: the
#                        history by topic, the review queue (one topic dismissed, its 撤销 offered),
#                        the chart and every event; then the preview before disguised spellings go
#                        to 删除, the innocent titles unticked.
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
# The window (790x620; no window manager, so at the top left), room on its right for the tray's menu
# and a 32-pixel tray along the bottom edge. No session bus: Qt then puts its icon in the X11 tray
# (XEmbed) that trayer hosts.
env -u DBUS_SESSION_BUS_ADDRESS xvfb-run -a -s "-screen 0 1010x652x24" bash -c '
  set -u
  trayer --edge bottom --align right --widthtype percent --width 100 --heighttype pixel --height 32 \
    --SetDockType false --SetPartialStrut false --transparent false >/dev/null 2>&1 & tray=$!
  tray_geometry() {
    xdotool search --onlyvisible --class trayer 2>/dev/null | head -n 1 | xargs -r xdotool getwindowgeometry --shell
  }
  # The tray must own its selection before the program starts: the icon is made only where a tray
  # exists at start-up.
  for _ in $(seq 50); do
    [ -n "$(tray_geometry)" ] && break
    sleep 0.2
  done
  build-bench/bench/soak_driver --port "$SHOT_PORT" --minutes 2 --warmup-minutes 0.1 --post-every-s 4 \
    --grace-s 1 --history-shots docs >/dev/null 2>&1 & driver=$!
  sleep "$SHOT_DELAY"
  import -window root -crop 790x620+0+0 +repage docs/screenshot.png

  # The icon of the program is the only one, at the right end of the tray. A search of the windows
  # can fail while the browsers open and close windows of their own: asked again, it answers.
  geometry=""
  for _ in $(seq 20); do
    geometry=$(tray_geometry) && [ -n "$geometry" ] && break
    sleep 0.5
  done
  eval "$geometry"
  xdotool mousemove $((X + WIDTH - HEIGHT / 2)) $((Y + HEIGHT / 2))
  sleep 1
  xdotool click 3
  sleep 1.5
  import -window root docs/tray.png
  xdotool key Escape
  wait $driver
  kill $tray 2>/dev/null || true
'
# Xvfb's bare screen is black: a desktop colour around the window and the menu.
mogrify -fill "#6b7b8c" -draw "color 1005,5 floodfill" docs/tray.png
echo "docs/screenshot.png docs/tray.png" docs/history-*.png docs/review-queue.png docs/send-preview.png
