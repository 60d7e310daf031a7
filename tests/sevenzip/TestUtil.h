#pragma once
// Helpers of the 7-Zip tests: temporary folders, the real archivers, in-memory streams and
// a small zip writer for archives the archivers refuse to make.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sources/sevenzip/SevenZip.h"

namespace brivell::sevenzip::test {

// A fresh folder under the system temp folder, removed with the object. HOME and the XDG
// folders point into it for the life of the object.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return (FPath / name).string(); }

 private:
  std::filesystem::path FPath;
};

// Runs a shell command in Folder with its output discarded; true when it exits with 0.
bool RunIn(const std::filesystem::path& Folder, const std::string& Command);
// Single-quotes a word for the shell.
std::string Quote(const std::string& s);

void WriteFile(const std::filesystem::path& Path, const std::vector<uint8_t>& Bytes);
void WriteFile(const std::filesystem::path& Path, const std::string& Text);
std::vector<uint8_t> ReadFile(const std::filesystem::path& Path);

// Distinct, recognisable bytes for a fake page: a tiny PNG whose one pixel has Colour.
std::vector<uint8_t> TinyPng(uint32_t Colour);
// Bytes that do not compress: Size pseudo-random bytes from Seed.
std::vector<uint8_t> NoiseBytes(size_t Size, uint32_t Seed);

struct TZipEntry {
  std::string Name;
  std::vector<uint8_t> Data;
  // When set, the local and central headers declare this uncompressed size instead.
  int64_t DeclaredSize = -1;
};
// Writes a zip with stored (uncompressed) entries in the given order.
void WriteStoredZip(const std::filesystem::path& Path, const std::vector<TZipEntry>& Entries);

// The bytes of a memory stream.
std::vector<uint8_t> BytesOf(const TMemoryStream& Stream);

// Counts what is written and keeps nothing.
class TNullStream final : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return FSize; }
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

}  // namespace brivell::sevenzip::test
