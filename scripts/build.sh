#!/usr/bin/env bash
# Builds the program and the practice forum (Release) into build-release/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_BENCH=OFF >/dev/null
cmake --build build-release -j"$(nproc)" --target sorvane sorvane-practice-forum
