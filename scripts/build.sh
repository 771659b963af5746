#!/usr/bin/env bash
# Builds the program and the practice forum (Release) into build-release/ (preset "release").
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target sorvane sorvane-practice-forum
