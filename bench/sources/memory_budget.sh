#!/bin/sh
# Peak resident memory of reading a whole 2 GiB book, with the page bytes held within a
# 512 MiB budget ("memorybudget"; the rest go to the page file) and with the default budget
# (a quarter of physical memory, so on most machines every page on the heap).
#
# Usage: bench/sources/memory_budget.sh [BUILD_DIR]   (default build/release), with
#   BRIVELL_BENCH_SIZE_MIB  size of the book (default 2048),
#   BRIVELL_BENCH_BUDGET    budget in MiB (default 512),
#   BRIVELL_BENCH_REPEAT    runs per measurement after one warm-up (default 3).
# The book is written under ${TMPDIR:-/tmp} and removed at the end; the page file goes to the
# usual folder ($TMPDIR, else /var/tmp).
set -eu
build=${1:-build/release}
tool="$build/bin/bench_thumbnailer_tool"
cli="$build/bin/brivell-cli"
[ -x "$tool" ] && [ -x "$cli" ] || {
  echo "build $build first: cmake --build $build --target bench_thumbnailer_tool brivell-cli" >&2
  exit 1
}
size=${BRIVELL_BENCH_SIZE_MIB:-2048}
budget=${BRIVELL_BENCH_BUDGET:-512}
repeat=${BRIVELL_BENCH_REPEAT:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/brivell-budget-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# Forty distinct pages, stored again and again under new names until the book has its size.
"$tool" book "$work/seed.cbz" 40 2000 3000
/usr/bin/python3 - "$work/seed.cbz" "$work/big.cbz" "$size" <<'EOF'
import sys, zipfile
seed, out, size = sys.argv[1], sys.argv[2], int(sys.argv[3]) << 20
pages = []
with zipfile.ZipFile(seed) as z:
    for name in sorted(z.namelist()):
        pages.append(z.read(name))
total, n = 0, 0
with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED, allowZip64=True) as z:
    while total < size:
        data = pages[n % len(pages)]
        z.writestr("page%05d.jpg" % n, data)
        total += len(data)
        n += 1
print("book: %d pages, %.0f MiB of page bytes" % (n, total / 1048576.0))
EOF
rm -f "$work/seed.cbz"
echo "load: $(uptime | sed 's/.*load average/load average/')"
"$tool" time "list, budget $budget MiB" "$repeat" "$cli" --db "$work/db" \
  --memory-budget "$budget" list "$work/big.cbz"
"$tool" time "list, default budget" "$repeat" "$cli" --db "$work/db" list "$work/big.cbz"
