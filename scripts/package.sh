#!/usr/bin/env bash
# Builds the Debian package in build-package/ (preset "package": Release, the program alone), checks
# what it installs, and writes sorvane_<version>_<arch>.deb to the top folder. Install it with
#   sudo apt install ./sorvane_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
cmake --preset package >/dev/null
cmake --build --preset package -j"$jobs"
ctest --preset package
cpack --preset package

deb=$(ls -t build-package/sorvane_*.deb | head -n1)
cp "$deb" .
deb=$(basename "$deb")
dpkg-deb -f "$deb"
dpkg-deb -c "$deb" | awk '$6 !~ /\/$/ {print "  " $6}'
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" || true
fi
echo "package: $deb"
