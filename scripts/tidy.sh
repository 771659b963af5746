#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over the libraries and the window, using the compile
# commands of the Debug build in build/ (preset "debug"; scripts/test.sh makes it). Fails on any
# finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
[ -f "$build/compile_commands.json" ] || cmake --preset debug >/dev/null
mapfile -t files < <(git ls-files 'files/*.cpp' 'engine/*.cpp' 'keywords/*.cpp' 'rules/*.cpp' 'history/*.cpp' 'shell/*.cpp')
# Files whose clean result is already known (same checks, same preprocessed text) are skipped:
# scripts/tidy-cached.py keeps them in ~/.cache/sorvane-tidy.
if ! scripts/tidy-cached.py "$build" "${files[@]}" >"$build/tidy.log" 2>&1; then
  grep -E 'error|warning' "$build/tidy.log" | grep -v '^clang-tidy' >&2 || cat "$build/tidy.log" >&2
  echo "tidy: findings above" >&2
  exit 1
fi
tail -n1 "$build/tidy.log"
