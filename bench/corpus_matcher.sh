#!/usr/bin/env bash
# Debian's Chinese manual pages (manpages-zh) rendered to plain text and fed line by line through
# the exact and the folded comparisons (corpus_matcher.cpp; figures in bench/README.md).
#
#   bench/corpus_matcher.sh [--show N]
#
# Idempotent: installs manpages-zh only when it is missing, renders the corpus only when
# build-bench/manpages-zh.txt is not there yet, and builds only corpus_matcher.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! dpkg-query -W -f='${Status}' manpages-zh 2>/dev/null | grep -q "install ok installed"; then
  echo "corpus: installing manpages-zh"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends manpages-zh >/dev/null
fi

cmake --preset bench >/dev/null
cmake --build --preset bench -j2 --target corpus_matcher >/dev/null

corpus=build-bench/manpages-zh.txt
if [ ! -s "$corpus" ]; then
  echo "corpus: rendering the pages of manpages-zh to $corpus"
  tmp="$corpus.tmp"
  : >"$tmp"
  # The package's own pages only (not other packages' Chinese pages), in a fixed order; a page
  # that only points at another (.so) is skipped, the one it points at is rendered anyway.
  dpkg-query -L manpages-zh | grep -E '/man/zh_(CN|TW)/man[^/]+/[^/]+\.gz$' | LC_ALL=C sort | while read -r page; do
    [ -f "$page" ] || continue
    if zcat "$page" | head -n 5 | grep -q '^\.so '; then
      continue
    fi
    # -k: the pages are UTF-8; -P-cbou: plain characters, no overstriking for bold or underline.
    zcat "$page" | groff -k -Tutf8 -mandoc -P-cbou 2>/dev/null >>"$tmp" || true
  done
  mv "$tmp" "$corpus"
fi

build-bench/bench/corpus_matcher "$corpus" "$@"
