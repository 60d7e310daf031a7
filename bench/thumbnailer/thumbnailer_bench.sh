#!/bin/sh
# Times brivell-thumbnailer against evince-thumbnailer, whole processes, side by side:
#   1. one 300-page book of 2000 x 3000 JPEG pages at 256,
#   2. the same pages in books of 10, 100, 300 and 1000 pages (the time should not grow
#      with the page count beyond reading the archive's directory),
#   3. a folder of 200 books, one process per book: total time and peak memory per process.
# Usage: bench/thumbnailer/thumbnailer_bench.sh [BUILD_DIR]   (a Release build; default
# build/release). Installs the evince package for the comparison if it is missing; the
# project itself never needs it.
set -eu
build=${1:-build/release}
tool="$build/bin/bench_thumbnailer_tool"
thumb="$build/bin/brivell-thumbnailer"
[ -x "$tool" ] && [ -x "$thumb" ] || {
  echo "build $build first: cmake --build $build --target bench_thumbnailer_tool" >&2
  exit 1
}
if ! command -v evince-thumbnailer >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends evince >/dev/null
fi
repeat=${BRIVELL_BENCH_REPEAT:-15}
work=$(mktemp -d "${TMPDIR:-/tmp}/brivell-thumb-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "Writing books (2000 x 3000 JPEG pages, stored zip) ..."
for n in 10 100 300 1000; do "$tool" book "$work/book$n.cbz" $n 2000 3000; done
"$tool" books "$work/folder" 200 5 2000 3000
echo "book300.cbz: $(du -h "$work/book300.cbz" | cut -f1), folder: $(du -sh "$work/folder" | cut -f1)"
echo

echo "1. One 300-page book at 256 ($repeat runs each, after one warm-up)"
"$tool" time "brivell-thumbnailer -s 256" "$repeat" "$thumb" -s 256 "$work/book300.cbz" "$work/a.png"
"$tool" time "evince-thumbnailer -s 256" "$repeat" evince-thumbnailer -s 256 "$work/book300.cbz" "$work/b.png"
echo
echo "2. Page count (brivell-thumbnailer -s 256)"
for n in 10 100 300 1000; do
  "$tool" time "$n pages" "$repeat" "$thumb" -s 256 "$work/book$n.cbz" "$work/a.png"
done
echo
echo "3. A folder of 200 books (5 pages each), one process per book"
"$tool" each "brivell-thumbnailer -s 256" "$work/folder" "$thumb" -s 256 "{}" "{out}"
"$tool" each "evince-thumbnailer -s 256" "$work/folder" evince-thumbnailer -s 256 "{}" "{out}"
