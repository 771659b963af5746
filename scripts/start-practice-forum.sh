# Sourced: starts the practice forum built in $forum_build (a build folder) on a free loopback port,
# with any further arguments of the caller's in $forum_args, stops it when the calling script exits,
# and sets forum_url (http://127.0.0.1:PORT) and forum_port. A caller that sets an EXIT trap of its
# own afterwards calls stop_practice_forum from it.
forum_log=$(mktemp)
"$forum_build/practice-forum/sorvane-practice-forum" --port "${PRACTICE_PORT:-0}" ${forum_args:-} >"$forum_log" &
forum_pid=$!
stop_practice_forum() {
  kill "$forum_pid" 2>/dev/null || true
  rm -f "$forum_log"
}
trap stop_practice_forum EXIT
for _ in $(seq 100); do
  grep -q '^listening on' "$forum_log" && break
  sleep 0.1
done
forum_url=$(sed -n 's/^listening on //p' "$forum_log")
[ -n "$forum_url" ] || { echo "the practice forum did not start" >&2; exit 1; }
forum_port=${forum_url##*:}
