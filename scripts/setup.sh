#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need. Idempotent: when everything is
# already there it asks apt nothing and returns at once.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git ccache
  qt6-base-dev qt6-webengine-dev qt6-charts-dev libgl-dev qt6-translations-l10n dbus-daemon
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev nlohmann-json3-dev
  libicu-dev libopencc-dev unicode-data
  fonts-noto-cjk
  clang libclang-rt-14-dev clang-format clang-tidy python3
  xvfb xauth x11-apps imagemagick trayer xdotool
  librsvg2-bin desktop-file-utils appstream dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
