#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite, then the same suite built
# with AddressSanitizer and UndefinedBehaviorSanitizer. BRIVELL_SKIP_SANITIZE=1 skips that pass.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

jobs=$(nproc)
build() {  # build DIR CMAKE-ARGS...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

build build/release -DCMAKE_BUILD_TYPE=Release
ctest --test-dir build/release --output-on-failure -j "$jobs"

if [ "${BRIVELL_SKIP_SANITIZE:-0}" != 1 ]; then
  build build/asan -DCMAKE_BUILD_TYPE=Debug -DBRIVELL_SANITIZE=ON -DBRIVELL_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs"
fi
