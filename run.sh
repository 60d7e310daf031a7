#!/usr/bin/env bash
# Installs what is missing, builds Brivell (Release) and opens the bundled demo book.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"

book=build/release/demo/demo.cbz
if [ -x build/release/bin/brivell ]; then
  exec build/release/bin/brivell "$book" "$@"
elif [ -x build/release/bin/brivell-cli ]; then
  exec build/release/bin/brivell-cli list "$book"
else
  echo "Demo book built: $book"
  unzip -l "$book" 2>/dev/null || ls -l "$book"
fi
