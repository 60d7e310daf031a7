#!/usr/bin/env bash
# Installs what is missing, then runs every check the project claims, one stage after the
# other, and prints how long each took:
#   format   clang-format check of every C++ file of the tree
#   release  Release build and the whole test suite
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer Debug build and the whole suite
#   tsan     ThreadSanitizer build of the suites labelled "threads" (engine, pipeline, window)
#   fuzz     Clang libFuzzer build of every fuzz target, each run over its corpus for
#            BRIVELL_FUZZ_SECONDS (default 15) seconds
#   scalar   the resamplers built without SIMD and the image utility suite run on them
# BRIVELL_STAGES="release scalar" runs only the named stages; BRIVELL_SKIP_SANITIZE=1 drops
# asan, tsan and fuzz.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

jobs=$(nproc)
stages=${BRIVELL_STAGES:-format release asan tsan fuzz scalar}
if [ "${BRIVELL_SKIP_SANITIZE:-0}" = 1 ]; then
  stages=$(echo " $stages " | sed 's/ asan / /; s/ tsan / /; s/ fuzz / /')
fi

configure() {  # configure DIR CMAKE-ARGS...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}
build() {  # build DIR CMAKE-ARGS...: configure and build everything
  local dir=$1; shift
  configure "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
}

stage_format() {
  # Every C++ file the project owns, build folders excluded.
  find src tests fuzz bench tools -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run --Werror
}

stage_release() {
  build build/release -DCMAKE_BUILD_TYPE=Release
  ctest --test-dir build/release --output-on-failure -j "$jobs"
}

stage_asan() {
  build build/asan -DCMAKE_BUILD_TYPE=Debug -DBRIVELL_SANITIZE=ON -DBRIVELL_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs"
}

stage_tsan() {
  configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DBRIVELL_TSAN=ON -DBRIVELL_BUILD_BENCH=OFF
  cmake --build build/tsan -j "$jobs" --target check_threads
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp" \
    ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L threads
}

stage_fuzz() {
  local seconds=${BRIVELL_FUZZ_SECONDS:-15} targets=() names=()
  for f in fuzz/*_fuzzer.cpp; do
    local name
    name=$(basename "$f" _fuzzer.cpp)
    names+=("$name")
    targets+=("fuzz_$name")
  done
  CC=clang CXX=clang++ configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVELL_FUZZ=ON \
    -DBRIVELL_WERROR=OFF -DBRIVELL_BUILD_BENCH=OFF
  cmake --build build/fuzz -j "$jobs" --target "${targets[@]}"
  local scratch
  scratch=$(mktemp -d)
  for name in "${names[@]}"; do
    # New inputs go to a scratch folder; the committed corpus is only read.
    mkdir -p "$scratch/$name"
    echo "fuzz_$name: ${seconds} s"
    "build/fuzz/bin/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
      -print_final_stats=1 -artifact_prefix="$scratch/$name-" "$scratch/$name" "fuzz/corpus/$name" \
      >"$scratch/$name.log" 2>&1 || {
      tail -n 60 "$scratch/$name.log"
      echo "fuzz_$name failed; its input is in $scratch" >&2
      return 1
    }
    grep -E '^stat::number_of_executed_units' "$scratch/$name.log" || true
  done
  rm -rf "$scratch"
}

stage_scalar() {
  configure build/scalar -DCMAKE_BUILD_TYPE=Release -DBRIVELL_SCALAR_RESAMPLE=ON \
    -DBRIVELL_BUILD_BENCH=OFF
  cmake --build build/scalar -j "$jobs" --target brivellutils_tests
  ctest --test-dir build/scalar --output-on-failure -j "$jobs" -L brivellutils
}

summary=""
start=$SECONDS
for s in $stages; do
  t=$SECONDS
  echo "=== stage $s"
  "stage_$s"
  summary+=$(printf '%-8s %5d s' "$s" $((SECONDS - t)))$'\n'
done
echo "=== all stages passed"
printf '%s' "$summary"
printf '%-8s %5d s\n' total $((SECONDS - start))
