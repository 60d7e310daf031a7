#!/bin/sh
# The reader window as a whole process: from the start of `brivell BOOK` to its first page on
# screen, and one page turn made right after it, while the rest of the book is still being
# read, for .cbz, .cbt and solid .cb7 books of 30, 300 and 1000 pages and a folder of 1000.
# The window reports its painted frames itself (BRIVELL_FRAME_TIMES, src/main/FrameTiming.h)
# and ends after the second; the script compares with its own clock taken before the start.
#
# Usage: bench/main/first_frame.sh [BUILD_DIR]   (a Release build; default build/release), with
#   BRIVELL_BENCH_CACHE  folder the books are written to once and reused (default
#                        ~/.cache/brivell-peers, shared with bench/peers.sh),
#   BRIVELL_BENCH_REPEAT runs per book after one warm-up (default 5),
#   BRIVELL_BENCH_PAGE   page size WxH (default 1000x1500),
#   QT_QPA_PLATFORM      offscreen unless set (xcb under xvfb-run works too).
set -eu
build=${1:-build/release}
tool="$build/bin/bench_thumbnailer_tool"
brivell="$build/bin/brivell"
[ -x "$tool" ] && [ -x "$brivell" ] || {
  echo "build $build first: cmake --build $build --target bench_thumbnailer_tool brivell" >&2
  exit 1
}
command -v 7z >/dev/null || {
  echo "7z (p7zip-full, from scripts/install-deps.sh) is needed to write the .cbt and .cb7 books" >&2
  exit 1
}
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
repeat=${BRIVELL_BENCH_REPEAT:-5}
page=${BRIVELL_BENCH_PAGE:-1000x1500}
pw=${page%x*}
ph=${page#*x}
cache=${BRIVELL_BENCH_CACHE:-$HOME/.cache/brivell-peers}/$page
work=$(mktemp -d "${TMPDIR:-/tmp}/brivell-frame-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$cache"

for n in 30 300 1000; do
  [ -s "$cache/book$n.cbz" ] || "$tool" book "$cache/book$n.cbz" "$n" "$pw" "$ph"
  if [ ! -s "$cache/book$n.cbt" ] || [ ! -s "$cache/book$n.cb7" ]; then
    rm -rf "$work/pages" && mkdir "$work/pages"
    7z x -y -bd -o"$work/pages" "$cache/book$n.cbz" >/dev/null
    rm -f "$cache/book$n.cbt" "$cache/book$n.cb7"
    # Four-digit page numbers: 7z's name order is then the reading order.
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
if [ ! -d "$cache/folder1000" ]; then
  mkdir "$cache/folder1000.part"
  7z x -y -bd -o"$cache/folder1000.part" "$cache/book1000.cbz" >/dev/null
  mv "$cache/folder1000.part" "$cache/folder1000"
fi
echo "load: $(uptime | sed 's/.*load average/load average/')"

# run BOOK: one start; prints "FIRST_MS TURN_MS" (or "fail").
run() {
  t0=$(date +%s.%N)
  BRIVELL_FRAME_TIMES=2 timeout 120 "$brivell" "$1" 2>"$work/err" >/dev/null || true
  awk -v t0="$t0" '
    $1 == "brivell:" && $2 == "frame" && $3 == 1 { f1 = $7 }
    $1 == "brivell:" && $2 == "frame" && $3 == 2 { f2 = $7 }
    END { if (f1 && f2) printf "%.1f %.1f\n", (f1 - t0) * 1000, (f2 - f1) * 1000; else print "fail" }
  ' "$work/err"
}
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'; }

printf '%-16s %14s %14s   (%s runs, medians)\n' book "first page ms" "turn ms" "$repeat"
for book in book30.cbz book300.cbz book1000.cbz book30.cbt book300.cbt book1000.cbt \
  book30.cb7 book300.cb7 book1000.cb7 folder1000; do
  run "$cache/$book" >/dev/null  # warm-up: the book and the program in the page cache
  : >"$work/times"
  i=0
  while [ "$i" -lt "$repeat" ]; do
    run "$cache/$book" >>"$work/times"
    i=$((i + 1))
  done
  fails=$(grep -c fail "$work/times" || true)
  first=$(grep -v fail "$work/times" | awk '{ print $1 }' | median)
  turn=$(grep -v fail "$work/times" | awk '{ print $2 }' | median)
  printf '%-16s %14s %14s' "$book" "$first" "$turn"
  [ "$fails" -eq 0 ] || printf '   (%s failed)' "$fails"
  echo
done
echo "load: $(uptime | sed 's/.*load average/load average/')"
