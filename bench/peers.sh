#!/bin/sh
# Brivell side by side with the tools a user would pick instead, whole processes, medians:
#   1. the first spread of a .cbz, .cbt and solid .cb7 book of 30, 300 and 1000 pages:
#      `brivell-cli render --view 1920x1080 --fit-all` against `evince-thumbnailer -s 1080`
#      (both read only what they need, so both should stay flat in the book's size),
#   2. one large page to 1920 x 1080: `brivell-cli render` (draft and Lanczos) against
#      `vipsthumbnail` and Pillow's draft-mode thumbnail.
# Prints each median and Brivell's time as a ratio of the peer's (below 1.0: faster).
#
# Usage: bench/peers.sh [BUILD_DIR]   (a Release build; default build/release), with
#   BRIVELL_BENCH_CACHE  folder the books are written to once and reused (default
#                        ~/.cache/brivell-peers; remove it to write them again),
#   BRIVELL_BENCH_REPEAT runs per measurement after one warm-up (default 5),
#   BRIVELL_BENCH_PAGE   page size WxH of the books (default 1000x1500; the big page is 6000x9000).
# Installs the peers (evince, python3-pil, libvips-tools) for itself when they are missing;
# the project never needs them. Run it on an otherwise idle machine: it reports `uptime`.
set -eu
build=${1:-build/release}
tool="$build/bin/bench_thumbnailer_tool"
cli="$build/bin/brivell-cli"
[ -x "$tool" ] && [ -x "$cli" ] || {
  echo "build $build first: cmake --build $build --target bench_thumbnailer_tool brivell-cli" >&2
  exit 1
}
missing=""
command -v evince-thumbnailer >/dev/null || missing="$missing evince"
command -v vipsthumbnail >/dev/null || missing="$missing libvips-tools"
/usr/bin/python3 -c 'import PIL' 2>/dev/null || missing="$missing python3-pil"
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing >/dev/null
fi
command -v 7z >/dev/null || {
  echo "7z (p7zip-full, from scripts/install-deps.sh) is needed to write the .cbt and .cb7 books" >&2
  exit 1
}

repeat=${BRIVELL_BENCH_REPEAT:-5}
page=${BRIVELL_BENCH_PAGE:-1000x1500}
pw=${page%x*}
ph=${page#*x}
cache=${BRIVELL_BENCH_CACHE:-$HOME/.cache/brivell-peers}/$page
work=$(mktemp -d "${TMPDIR:-/tmp}/brivell-peers-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$cache"

echo "Books in $cache (${pw} x ${ph} JPEG pages)"
for n in 30 300 1000; do
  [ -s "$cache/book$n.cbz" ] || "$tool" book "$cache/book$n.cbz" "$n" "$pw" "$ph"
  if [ ! -s "$cache/book$n.cbt" ] || [ ! -s "$cache/book$n.cb7" ]; then
    rm -rf "$work/pages" && mkdir "$work/pages"
    7z x -y -bd -o"$work/pages" "$cache/book$n.cbz" >/dev/null
    rm -f "$cache/book$n.cbt" "$cache/book$n.cb7"
    # 7z stores files in plain name order: four-digit page numbers make that the reading
    # order too (page1000 after page999), as a book is written. The .cb7 is one solid block.
    (cd "$work/pages" && for f in page*.jpg; do
      k=${f#page}
      k=$(expr "${k%.jpg}" + 0)
      mv "$f" "$(printf 'page%04d.jpg' "$k")" 2>/dev/null || true
    done &&
      7z a -bd -ttar "$cache/book$n.cbt" ./* >/dev/null &&
      7z a -bd -t7z -m0=lzma2 -mx=1 -ms=on "$cache/book$n.cb7" ./* >/dev/null)
    rm -rf "$work/pages"
  fi
done
if [ ! -s "$cache/big.jpg" ]; then
  "$tool" book "$work/big.cbz" 1 6000 9000
  7z e -y -bd -o"$work" "$work/big.cbz" >/dev/null
  mv "$work"/*.jpg "$cache/big.jpg"
fi
ls -l "$cache" | awk 'NR > 1 { printf "  %-14s %8.1f MiB\n", $9, $5 / 1048576 }'
echo "load: $(uptime | sed 's/.*load average/load average/')"
echo

# time LABEL PROGRAM ARGS...: prints the tool's line and leaves the median (ms) in $median.
time_it() {
  label=$1
  shift
  line=$("$tool" time "$label" "$repeat" "$@")
  echo "$line"
  median=$(echo "$line" | awk '{ for (i = 1; i < NF; ++i) if ($i == "median") print $(i + 1) }')
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }'; }

db="$work/db"
out="$work/out.png"
echo "1. First spread at 1920 x 1080 ($repeat runs each, after one warm-up)"
for fmt in cbz cbt cb7; do
  for n in 30 300 1000; do
    book="$cache/book$n.$fmt"
    time_it "brivell-cli render $n.$fmt" "$cli" --db "$db" render --view 1920x1080 --fit-all \
      -o "$out" "$book"
    ours=$median
    time_it "evince-thumbnailer -s 1080 $n.$fmt" evince-thumbnailer -s 1080 "$book" "$out"
    echo "  => brivell / evince-thumbnailer: $(ratio "$ours" "$median")"
  done
done
echo
echo "2. One 6000 x 9000 page to 1920 x 1080"
time_it "brivell-cli render --filter 2 (draft)" "$cli" --db "$db" render --view 1920x1080 \
  --fit-all --filter 2 -o "$out" "$cache/big.jpg"
draft=$median
time_it "brivell-cli render --filter 9 (Lanczos)" "$cli" --db "$db" render --view 1920x1080 \
  --fit-all --filter 9 -o "$out" "$cache/big.jpg"
lanczos=$median
time_it "vipsthumbnail -s 1920x1080" vipsthumbnail -s 1920x1080 -o "$out" "$cache/big.jpg"
vips=$median
time_it "Pillow draft + thumbnail" /usr/bin/python3 -c '
import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.draft("RGB", (1920, 1080))
im.thumbnail((1920, 1080))
im.save(sys.argv[2])' "$cache/big.jpg" "$out"
pil=$median
echo "  => draft / vipsthumbnail: $(ratio "$draft" "$vips"), draft / Pillow: $(ratio "$draft" "$pil")"
echo "  => Lanczos / vipsthumbnail: $(ratio "$lanczos" "$vips")"
echo "load: $(uptime | sed 's/.*load average/load average/')"
