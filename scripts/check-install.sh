#!/usr/bin/env bash
# Installs a configured and built tree into a scratch DESTDIR (prefix /usr) and checks the result:
# exactly the program, its desktop entry, metainfo and icons, and nothing of the tests, benchmarks
# or practice forum; the desktop entry and metainfo pass their validators.
#
#   scripts/check-install.sh BUILD_DIR APP_ID ICON_SIZE...
#
# The build passes the app id and the icon sizes it renders (CMakeLists.txt: SORVANE_APP_ID,
# SORVANE_ICON_SIZES), so they are written down in one place.
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 BUILD_DIR APP_ID ICON_SIZE..." >&2
  exit 2
fi
build=$1
id=$2
shift 2
sizes=("$@")

for tool in desktop-file-validate appstreamcli file; do
  command -v "$tool" >/dev/null || { echo "check-install: $tool is missing; run scripts/setup.sh" >&2; exit 2; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$scratch/install.log"

expected=(
  usr/bin/sorvane
  "usr/share/applications/$id.desktop"
  "usr/share/metainfo/$id.metainfo.xml"
  usr/share/icons/hicolor/scalable/apps/sorvane.svg
  usr/share/man/man1/sorvane.1.gz
  usr/share/doc/sorvane/copyright
  usr/share/doc/sorvane/changelog.gz
)
for size in "${sizes[@]}"; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/sorvane.png")
done

status=0
fail() {
  echo "check-install: $*" >&2
  status=1
}

want=$(printf '%s\n' "${expected[@]}" | sort)
got=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
[ "$got" = "$want" ] || fail "installed files differ from the expected ones:
$(diff <(echo "$want") <(echo "$got") || true)"
# The manifest names the files as installed, without DESTDIR.
manifest=$(sed 's|^/||' "$build/install_manifest.txt" | sort)
[ "$manifest" = "$want" ] || fail "install_manifest.txt differs from the expected files:
$(diff <(echo "$want") <(echo "$manifest") || true)"

[ -x "$root/usr/bin/sorvane" ] && file -b "$root/usr/bin/sorvane" | grep -q '^ELF' ||
  fail "usr/bin/sorvane is not an executable program"

desktop=$root/usr/share/applications/$id.desktop
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $id.desktop"
  for line in 'Exec=sorvane' 'Icon=sorvane' 'Name=Sorvane'; do
    grep -qx "$line" "$desktop" || fail "$id.desktop lacks $line"
  done
  for key in 'Name\[zh_CN\]' 'Comment' 'Comment\[zh_CN\]'; do
    grep -q "^$key=." "$desktop" || fail "$id.desktop lacks ${key//\\/}"
  done
fi

metainfo=$root/usr/share/metainfo/$id.metainfo.xml
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" >"$scratch/appstream.log" 2>&1 ||
    fail "appstreamcli rejects $id.metainfo.xml: $(cat "$scratch/appstream.log")"
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not version $version"
fi

man=$root/usr/share/man/man1/sorvane.1.gz
if [ -f "$man" ] && command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$man" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "sorvane.1 has problems: $warnings"
fi

for size in "${sizes[@]}"; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/sorvane.png
  [ -f "$png" ] || continue
  file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "${size}x${size}/apps/sorvane.png is $(file -b "$png")"
done

[ "$status" -eq 0 ] && echo "check-install: ${#expected[@]} files installed as expected"
exit "$status"
