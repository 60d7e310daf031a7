#pragma once
// Writes GNU gettext ".mo" catalogues byte by byte, in either byte order, so tests need no
// outside tool and can damage the result on purpose.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace brivell::test {

inline std::vector<uint8_t> MakeMo(const std::map<std::string, std::string>& Entries,
                                   bool BigEndian = false) {
  std::vector<uint8_t> out;
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      int shift = BigEndian ? (3 - i) * 8 : i * 8;
      out.push_back(static_cast<uint8_t>(v >> shift));
    }
  };
  uint32_t n = static_cast<uint32_t>(Entries.size());
  uint32_t o = 28, t = o + n * 8, strings = t + n * 8;
  word(0x950412de);
  word(0);
  word(n);
  word(o);
  word(t);
  word(0);  // no hash table
  word(0);
  std::vector<uint8_t> pool;
  std::vector<std::pair<uint32_t, uint32_t>> ids, translations;
  for (const auto& [id, text] : Entries) {  // std::map: sorted by bytes, as the format wants
    ids.emplace_back(static_cast<uint32_t>(id.size()),
                     strings + static_cast<uint32_t>(pool.size()));
    pool.insert(pool.end(), id.begin(), id.end());
    pool.push_back(0);
  }
  for (const auto& entry : Entries) {
    const std::string& text = entry.second;
    translations.emplace_back(static_cast<uint32_t>(text.size()),
                              strings + static_cast<uint32_t>(pool.size()));
    pool.insert(pool.end(), text.begin(), text.end());
    pool.push_back(0);
  }
  for (auto [len, off] : ids) word(len), word(off);
  for (auto [len, off] : translations) word(len), word(off);
  out.insert(out.end(), pool.begin(), pool.end());
  return out;
}

inline void WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()),
             static_cast<std::streamsize>(Bytes.size()));
}

}  // namespace brivell::test
