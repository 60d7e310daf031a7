#!/usr/bin/env python3
# Every benchmark of two Release builds side by side, to check that a change made nothing
# slower.
#
# Usage: bench/compare_builds.py BEFORE_BUILD AFTER_BUILD OUT_DIR [BINARY...]
#   BEFORE_BUILD, AFTER_BUILD  build folders (each with bin/bench_*), e.g. a worktree of the
#                              older commit built with --target bench_... and this tree's
#   OUT_DIR                    where the JSON results go; results already there are reused
#   BINARY                     bench_* programs to run (default: all of them)
# Each binary runs twice per build, the builds taking turns; every benchmark both builds know
# is printed with the median CPU and real time and the after/before ratio. On a shared
# machine, run again the lines that move by more than a tenth before believing them.
import json, os, subprocess, sys, statistics
if len(sys.argv) < 4:
    sys.exit(__doc__ or "usage: bench/compare_builds.py BEFORE_BUILD AFTER_BUILD OUT_DIR [BINARY...]")
before, after, out = sys.argv[1:4]
bins = sys.argv[4:] or ["bench_brivellutils", "bench_config", "bench_gettext", "bench_sources",
                        "bench_sevenzip", "bench_reader", "bench_pdf", "bench_main"]
os.makedirs(out, exist_ok=True)
env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
def run(build, b, k):
    path = f"{out}/{'before' if build == before else 'after'}-{b}-{k}.json"
    if not os.path.exists(path):
        subprocess.run([f"{build}/bin/{b}", "--benchmark_format=json", f"--benchmark_out={path}",
                        "--benchmark_out_format=json"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=1800)
    with open(path) as f:
        return {r["name"]: r for r in json.load(f)["benchmarks"] if r.get("run_type") == "iteration"}
for b in bins:
    runs = {"before": [], "after": []}
    for k in range(2):
        for side, build in (("before", before), ("after", after)):
            try:
                runs[side].append(run(build, b, k))
            except Exception as e:
                print(f"{b} {side}: {e}")
    names = [n for n in (runs["after"][0] if runs["after"] else {}) if runs["before"] and n in runs["before"][0]]
    for n in names:
        def med(side, key):
            v = [r[n][key] for r in runs[side] if n in r and key in r[n]]
            return statistics.median(v) if v else float("nan")
        cb, ca = med("before", "cpu_time"), med("after", "cpu_time")
        rb, ra = med("before", "real_time"), med("after", "real_time")
        unit = runs["after"][0][n].get("time_unit", "ns")
        print(f"{b:20s} {n:60s} cpu {cb:12.3f} -> {ca:12.3f} {unit} ({ca / cb if cb else float('nan'):.2f}x)  real {rb:12.3f} -> {ra:12.3f} ({ra / rb if rb else float('nan'):.2f}x)")
