#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz (preset "fuzz") and runs each for a bounded time, starting
# from its seed corpus under tests/fuzz/corpus/. The corpus is copied to a scratch folder first, so
# the repository is never changed. A crash, hang or failed property stops the script with a non-zero
# status; the input that caused it is left in fuzz-artifacts/.
#
# FUZZ_SECONDS: time per target (default 45). FUZZ_JOBS: build jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${FUZZ_SECONDS:-45}
jobs=${FUZZ_JOBS:-$(nproc)}
build=build-fuzz
targets=(fuzz_keyword_file fuzz_count_line fuzz_matcher)

for tool in clang clang++ cmake ninja; do
  command -v "$tool" >/dev/null || { echo "fuzz: $tool is missing; run scripts/setup.sh" >&2; exit 2; }
done

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs" --target "${targets[@]}"

artifacts="$root/fuzz-artifacts"
mkdir -p "$artifacts"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

summary=()
status=0
for target in "${targets[@]}"; do
  corpus="$scratch/$target"
  mkdir -p "$corpus"
  cp -R tests/fuzz/corpus/"$target"/. "$corpus"/
  log="$scratch/$target.log"
  echo "fuzz: running $target for ${seconds}s"
  set +e
  "$build/tests/fuzz/$target" "$corpus" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  if [ "$rc" -eq 0 ]; then
    summary+=("$target: ${runs:-0} runs, no failure")
  else
    status=1
    tail -n 60 "$log" >&2
    artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n1)
    if [ -n "$artifact" ]; then
      summary+=("$target: FAILED after ${runs:-?} runs; input: $artifact")
    else
      summary+=("$target: FAILED (exit status $rc), no input saved; see the log above")
    fi
  fi
done

printf '%s\n' "${summary[@]}"
exit "$status"
