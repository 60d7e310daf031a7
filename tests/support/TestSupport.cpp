/*
 * Implements the shared test helpers: temporary and current-folder guards, byte file input and
 * output, and a minimal PNG encoder. The guards undo their effect in destructors that swallow
 * errors, so a failing test still cleans up. MakePng builds signature, IHDR, one zlib-compressed
 * IDAT and IEND, each chunk with a big-endian length and CRC.
 */
#include "TestSupport.h"

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace brivell::testing {

// mkdtemp fills in XXXXXX and creates the folder. The trailing "/" lets operator/ simply append a
// name.
TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "brivell-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  FPath = pattern + "/";
}

TTempDir::~TTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

// The previous folder is captured in the initializer, before the change, so the destructor can
// return to it.
TCurrentFolder::TCurrentFolder(const std::string& Folder)
    : FPrevious(std::filesystem::current_path()) {
  std::filesystem::current_path(Folder);
}

TCurrentFolder::~TCurrentFolder() {
  std::error_code ec;
  std::filesystem::current_path(FPrevious, ec);
}

void WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream f(Path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + Path);
}

void WriteFile(const std::string& Path, const std::string& Text) {
  WriteFile(Path, std::vector<uint8_t>(Text.begin(), Text.end()));
}

// A missing file yields an empty vector, not an error.
std::vector<uint8_t> ReadFile(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

namespace {

void Put32BE(std::vector<uint8_t>& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

// The CRC covers type and data but not the length field.
void Chunk(std::vector<uint8_t>& png, const char* Type, const std::vector<uint8_t>& Data) {
  Put32BE(png, uint32_t(Data.size()));
  std::vector<uint8_t> body(Type, Type + 4);
  body.insert(body.end(), Data.begin(), Data.end());
  png.insert(png.end(), body.begin(), body.end());
  Put32BE(png, uint32_t(crc32(crc32(0, nullptr, 0), body.data(), uInt(body.size()))));
}

}  // namespace

std::vector<uint8_t> MakePng(int Width, int Height, uint32_t Rgb) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  Put32BE(ihdr, uint32_t(Width));
  Put32BE(ihdr, uint32_t(Height));
  // Bit depth 8 and colour type 2 (truecolour RGB), with default compression and filter and no
  // interlace.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  std::vector<uint8_t> raw;
  for (int y = 0; y < Height; ++y) {
    // Each scanline starts with filter byte 0, so the data is raw RGB triples; a 3x5 image packs 5
    // × (1 + 9) = 50 bytes.
    raw.push_back(0);
    for (int x = 0; x < Width; ++x) {
      raw.push_back(uint8_t(Rgb >> 16));
      raw.push_back(uint8_t(Rgb >> 8));
      raw.push_back(uint8_t(Rgb));
    }
  }
  // The buffer is sized to compressBound and then shrunk to the length compress reports.
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(size);
  compress(packed.data(), &size, raw.data(), uLong(raw.size()));
  packed.resize(size);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", {});
  return png;
}

}  // namespace brivell::testing
