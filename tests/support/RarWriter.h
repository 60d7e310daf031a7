#pragma once
// A small writer of stored (uncompressed) RAR 4 and RAR 5 archives for test fixtures.

#include <cstdint>
#include <string>
#include <vector>

namespace brivell::testing {

struct TRarEntry {
  std::string Name;
  std::vector<uint8_t> Data;
  bool Directory = false;
  bool Encrypted = false;    // RAR 4 only: the entry is flagged as encrypted
  int64_t ClaimedSize = -1;  // unpacked size written in the header (default: the real one)
};

// The whole archive. Version 4 or 5.
std::vector<uint8_t> WriteRar(int Version, const std::vector<TRarEntry>& Entries);
void WriteRarFile(const std::string& FileName, int Version, const std::vector<TRarEntry>& Entries);

}  // namespace brivell::testing
