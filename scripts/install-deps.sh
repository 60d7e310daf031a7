#!/usr/bin/env bash
# Installs every Debian package Brivell needs to build, test and run.
# Idempotent: checks what is installed first and runs apt-get only for what is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  cmake ninja-build g++ ccache pkg-config git
  # the format check and the libFuzzer build of the fuzz targets
  clang-format clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # image codecs
  libjpeg62-turbo-dev libturbojpeg0-dev libpng-dev libgif-dev libtiff-dev
  libwebp-dev libimagequant-dev liblcms2-dev
  # AVIF, JPEG XL and HEIF pages (with their encoders for the tests and the demo book)
  libavif-dev libjxl-dev libheif-dev
  # resampling
  libswscale-dev libavutil-dev
  # settings database
  libsqlite3-dev
  # archives: libarchive for RAR and for writing the demo book, 7-Zip's library at run time
  libarchive-dev p7zip-full gcab arj
  # user interface and PDF renderer
  qt6-base-dev libpoppler-cpp-dev
  # the PDF benchmark's yardstick (pdftoppm from the same poppler)
  poppler-utils
  # running the reader headless in tests
  xvfb xauth
  # desktop integration: MIME and application databases, and checking the installed entries
  shared-mime-info desktop-file-utils libxml2-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "error: need root or sudo to install: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
