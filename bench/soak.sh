#!/usr/bin/env bash
# Soak run of the real window against the practice forum (not part of CI).
#
#   SOAK_MINUTES=30 bench/soak.sh
#
# Builds the forum server and bench/soak_driver (Release, build-bench), starts the forum with 30
# seeded topics on a free loopback port, and runs the driver against it for SOAK_MINUTES (default
# 30): one spam and two innocent topics every 10 s, resident memory of the window's process and of
# its browser-engine processes every 30 s. Prints the driver's report and leaves the samples in
# $SOAK_OUT (default build-bench/soak) as memory.csv, with the full log as soak.log.
#
# Other settings: SOAK_WARMUP_MINUTES (2), SOAK_SAMPLE_S (30), SOAK_POST_EVERY_S (10),
# SOAK_GRACE_S (60). The build is the "bench" preset (build-bench).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
minutes="${SOAK_MINUTES:-30}"
out="${SOAK_OUT:-$build/soak}"

(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench -j2 --target sorvane-practice-forum soak_driver)

mkdir -p "$out"
forum_build="$build" forum_args="--topics 30"
source "$root/scripts/start-practice-forum.sh"
port="$forum_port"
driver_pid=""
stop() {
    if [[ -n "$driver_pid" ]] && kill -0 "$driver_pid" 2>/dev/null; then
        kill "$driver_pid" 2>/dev/null || true
        wait "$driver_pid" 2>/dev/null || true
    fi
    stop_practice_forum
}
trap stop EXIT

echo "soak: practice forum on port $port, $minutes minutes"

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu --disable-background-networking}"
"$build/bench/soak_driver" --port "$port" --minutes "$minutes" \
    --warmup-minutes "${SOAK_WARMUP_MINUTES:-2}" --sample-s "${SOAK_SAMPLE_S:-30}" \
    --post-every-s "${SOAK_POST_EVERY_S:-10}" --grace-s "${SOAK_GRACE_S:-60}" \
    --csv "$out/memory.csv" >"$out/soak.log" 2>"$out/driver.err" &
driver_pid=$!
# The driver's own lines as they come; the browser engine's chatter stays in driver.err.
tail -n +1 -f --pid="$driver_pid" "$out/soak.log" &
status=0
wait "$driver_pid" || status=$?
driver_pid=""
sleep 0.2
echo "soak: samples in $out/memory.csv, log in $out/soak.log"
exit "$status"
