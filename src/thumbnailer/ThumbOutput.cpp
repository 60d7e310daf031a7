/*
 * Turns the thumbnailer's INPUT argument into a local path and writes the finished PNG so that it
 * appears under its final name only when complete. WriteThumbnailPng stores the temporary name in
 * a fixed global buffer and raises gPending once mkstemp has made the file. The flag drops again
 * after the rename or the unlink. RemovePendingOutput reads only these two globals and calls
 * unlink, so a signal handler can call it while a write is in progress.
 */
#include "thumbnailer/ThumbOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "brivellutils/ImageDecode.h"

namespace brivell::thumb {

namespace {

// The temporary file being written, for RemovePendingOutput; empty when none.
char gPendingOutput[4096];
// Raised only after mkstemp has filled gPendingOutput with a real name, so an earlier signal
// removes nothing.
volatile std::sig_atomic_t gPending = 0;

// The value of one hex digit in either case; -1 for any other character, which InputPath treats as
// a bad escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Loops because write may accept fewer bytes than asked; EINTR retries, while an error or a
// zero-byte write gives false.
bool WriteAll(int Fd, const uint8_t* Data, size_t Size) {
  while (Size > 0) {
    const ssize_t n = ::write(Fd, Data, Size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Data += n;
    Size -= size_t(n);
  }
  return true;
}

}  // namespace

bool InputPath(const std::string& Input, std::string& Path) {
  static constexpr std::string_view kScheme = "file://";
  if (Input.size() < kScheme.size() || Input.compare(0, kScheme.size(), kScheme) != 0) {
    if (Input.find("://") != std::string::npos && Input.find('/') > Input.find("://")) return false;
    Path = Input;
    return !Path.empty();
  }
  std::string rest = Input.substr(kScheme.size());
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return false;
  const std::string host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return false;
  Path.clear();
  for (size_t i = slash; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      Path += rest[i];
      continue;
    }
    // An escape needs two more characters, so "%4" at the end fails.
    if (i + 2 >= rest.size()) return false;
    const int hi = HexValue(rest[i + 1]), lo = HexValue(rest[i + 2]);
    // %00 is refused, so the decoded path never holds a NUL byte.
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
    Path += char(hi * 16 + lo);
    i += 2;
  }
  return true;
}

bool WriteThumbnailPng(const TBitmap32& Bitmap, TThumbAlpha Alpha, const std::string& Output) {
  if (Bitmap.Empty() || Output.empty()) return false;
  std::vector<uint8_t> png;
  if (Alpha == TThumbAlpha::WTSAT_RGB) {
    TBitmap32 opaque(Bitmap);
    TColor32* p = opaque.Bits();
    for (size_t i = 0, n = opaque.PixelCount(); i < n; ++i) p[i] |= 0xFF000000u;
    EncodePngFast(opaque, png);
  } else {
    EncodePngFast(Bitmap, png);
  }
  const std::string pattern = Output + ".XXXXXX";
  // mkstemp rewrites the buffer in place, so the pattern and its terminator must fit; a longer
  // name gives false before any file exists.
  if (pattern.size() >= sizeof gPendingOutput) return false;
  std::memcpy(gPendingOutput, pattern.c_str(), pattern.size() + 1);
  const int fd = ::mkstemp(gPendingOutput);
  if (fd < 0) return false;
  gPending = 1;
  bool ok = WriteAll(fd, png.data(), png.size());
  // mkstemp makes the file private; a thumbnail is an ordinary file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // Grants 0666 minus the process umask, e.g. 0644 under umask 022; the umask is set and restored
  // only to read it.
  ok = ::fchmod(fd, 0666 & ~mask) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  // Renames only after the write, the chmod and the close all succeeded; otherwise the temporary
  // file is unlinked.
  if (ok) ok = ::rename(gPendingOutput, Output.c_str()) == 0;
  if (!ok) ::unlink(gPendingOutput);
  gPending = 0;
  return ok;
}

void RemovePendingOutput() {
  if (gPending) ::unlink(gPendingOutput);
}

}  // namespace brivell::thumb
