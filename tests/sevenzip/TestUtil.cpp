/*
 * Provides the file-level fixtures for the 7-Zip tests: a throwaway temp folder that also
 * redirects HOME and the XDG variables, shell helpers, whole-file byte I/O, a one-pixel PNG,
 * repeatable noise bytes and a writer of stored zip archives. TinyPng and WriteStoredZip build
 * their output by hand with the CRC-32 and byte writers from the anonymous namespace. TNullStream
 * keeps only a position and the highest position reached.
 */
#include "TestUtil.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace brivell::sevenzip::test {

namespace fs = std::filesystem;

TTempDir::TTempDir() {
  std::string pattern = (fs::temp_directory_path() / "brivell-7z-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern holds the real folder name afterwards;
  // std::string::data() is writable here.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
  // Only home itself is created; the XDG variables point at paths under it that may not exist yet.
  fs::create_directories(FPath / "home");
  ::setenv("HOME", (FPath / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (FPath / "home/.config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (FPath / "home/.local/share").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (FPath / "home/.cache").c_str(), 1);
}

TTempDir::~TTempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(FPath, ec);
}

// Wraps in single quotes and turns each quote into '\'' (close, escaped quote, reopen), so it's ->
// 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string r = "'";
  for (char c : s) {
    if (c == '\'')
      r += "'\\''";
    else
      r += c;
  }
  return r + "'";
}

bool RunIn(const fs::path& Folder, const std::string& Command) {
  // The parentheses make the cd apply to the whole command and send the output of every part of it
  // to /dev/null.
  std::string cmd = "cd " + Quote(Folder.string()) + " && (" + Command + ") >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

void WriteFile(const fs::path& Path, const std::vector<uint8_t>& Bytes) {
  // A bare file name has no parent path, and create_directories is skipped for it.
  if (Path.has_parent_path()) fs::create_directories(Path.parent_path());
  std::ofstream f(Path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

void WriteFile(const fs::path& Path, const std::string& Text) {
  WriteFile(Path, std::vector<uint8_t>(Text.begin(), Text.end()));
}

std::vector<uint8_t> ReadFile(const fs::path& Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

namespace {

// The standard reflected CRC-32 used by zip and PNG; crc lets a caller continue a sum, since it is
// inverted on entry and again on exit.
uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  // The 256-entry table is built once, on the first call.
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Big-endian, as PNG needs: 0x0000000D gives 00 00 00 0D.
void Put32BE(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}
// Little-endian, as zip and the stored-block lengths need: 0x1234 gives 34 12.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// A PNG chunk is length, type, data, then a CRC over type and data only, so td is gathered first
// and summed.
void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32BE(out, uint32_t(data.size()));
  std::vector<uint8_t> td(type, type + 4);
  td.insert(td.end(), data.begin(), data.end());
  out.insert(out.end(), td.begin(), td.end());
  Put32BE(out, Crc32(td.data(), td.size()));
}

}  // namespace

std::vector<uint8_t> TinyPng(uint32_t Colour) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Put32BE(ihdr, 1);
  Put32BE(ihdr, 1);
  // Bit depth 8, colour type 2 (RGB), and default compression, filter and interlace: a 1x1
  // truecolour image.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  PngChunk(out, "IHDR", ihdr);
  // One scanline (filter 0, R, G, B) in a zlib stream with one stored block.
  std::vector<uint8_t> raw = {0, uint8_t(Colour >> 16), uint8_t(Colour >> 8), uint8_t(Colour)};
  // A zlib header followed by a final stored deflate block; the block's LEN and NLEN follow as 04
  // 00 FB FF.
  std::vector<uint8_t> z = {0x78, 0x01, 0x01};
  Put16(z, uint32_t(raw.size()));
  Put16(z, ~uint32_t(raw.size()) & 0xFFFF);
  z.insert(z.end(), raw.begin(), raw.end());
  // Adler-32 of the raw data: for colour 0x102030, a goes 1,17,49,97 and b goes 1,18,67,164.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32BE(z, (b << 16) | a);
  PngChunk(out, "IDAT", z);
  PngChunk(out, "IEND", {});
  return out;
}

std::vector<uint8_t> NoiseBytes(size_t Size, uint32_t Seed) {
  std::vector<uint8_t> v(Size);
  // The seed is spread into the 64-bit state so that the same Seed always gives the same bytes.
  uint64_t x = Seed * 2654435761u + 88172645463325252ull;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Each byte is taken from bits 24 to 31 of the state after one xorshift step.
    b = uint8_t(x >> 24);
  }
  return v;
}

void WriteStoredZip(const fs::path& Path, const std::vector<TZipEntry>& Entries) {
  std::vector<uint8_t> out, central;
  for (const TZipEntry& e : Entries) {
    // The local header's offset is taken before it is written, for the central entry.
    uint32_t offset = uint32_t(out.size());
    uint32_t crc = Crc32(e.Data.data(), e.Data.size());
    uint32_t size = uint32_t(e.Data.size());
    // A negative DeclaredSize means the true size; otherwise the given value is written as the
    // uncompressed size only, while the compressed size stays the real length.
    uint32_t declared = e.DeclaredSize >= 0 ? uint32_t(e.DeclaredSize) : size;
    // One lambda writes both header kinds so that their shared fields cannot drift apart; the
    // central form adds a version-made-by field before these fields and disk, attribute and offset
    // fields after them.
    auto header = [&](std::vector<uint8_t>& v, bool isCentral) {
      Put32(v, isCentral ? 0x02014B50 : 0x04034B50);
      if (isCentral) Put16(v, 20);
      Put16(v, 10);  // version needed
      Put16(v, 0);   // flags
      Put16(v, 0);   // stored
      Put16(v, 0);   // time
      Put16(v, 0x5A21);
      Put32(v, crc);
      Put32(v, size);
      Put32(v, declared);
      Put16(v, uint32_t(e.Name.size()));
      Put16(v, 0);  // extra
      if (isCentral) {
        Put16(v, 0);  // comment
        Put16(v, 0);  // disk
        Put16(v, 0);  // internal attributes
        Put32(v, 0);  // external attributes
        Put32(v, offset);
      }
      v.insert(v.end(), e.Name.begin(), e.Name.end());
    };
    header(out, false);
    out.insert(out.end(), e.Data.begin(), e.Data.end());
    header(central, true);
  }
  // The central directory follows all the local entries, and the end record points back to it.
  uint32_t cdOffset = uint32_t(out.size());
  out.insert(out.end(), central.begin(), central.end());
  // End of central directory: disk numbers 0, entry counts for this disk and in total, size and
  // offset of the directory, no comment.
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, uint32_t(Entries.size()));
  Put16(out, uint32_t(Entries.size()));
  Put32(out, uint32_t(central.size()));
  Put32(out, cdOffset);
  Put16(out, 0);
  WriteFile(Path, out);
}

std::vector<uint8_t> BytesOf(const TMemoryStream& Stream) {
  auto b = Stream.Bytes();
  return std::vector<uint8_t>(b.begin(), b.end());
}

int64_t TNullStream::Write(const void*, int64_t Count) {
  // Nothing is stored; the position advances and the size records the furthest point reached.
  FPosition += Count;
  FSize = std::max(FSize, FPosition);
  return Count;
}

int64_t TNullStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  // Seeking past the end moves only the position; the size grows on the next write.
  FPosition = (Origin == TSeekOrigin::soBeginning ? 0
               : Origin == TSeekOrigin::soCurrent ? FPosition
                                                  : FSize) +
              Offset;
  return FPosition;
}

}  // namespace brivell::sevenzip::test
