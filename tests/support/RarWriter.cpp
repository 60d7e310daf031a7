/*
 * Builds stored RAR 4 and RAR 5 archives in memory for test fixtures. Each writer emits a
 * signature, a main header, then a header and raw data per entry, then an end block. A local block
 * lambda adds each header's CRC: in RAR 4 the low 16 bits of CRC-32, in RAR 5 the full CRC-32 over
 * a vint size plus the body. ClaimedSize lets a test write a false unpacked size, and WriteRarFile
 * stores the result on disk.
 */
#include "RarWriter.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace brivell::testing {

namespace {

using TBytes = std::vector<uint8_t>;

void Put16(TBytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(TBytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Seven bits per byte, lowest group first, with the high bit set while more follow. 300 (0x12C)
// becomes AC 02, and 0 still writes one byte.
void PutVint(TBytes& b, uint64_t v) {
  do {
    uint8_t byte = v & 0x7F;
    v >>= 7;
    if (v) byte |= 0x80;
    b.push_back(byte);
  } while (v);
}
// Seeding with crc32(0, nullptr, 0) gives the standard CRC-32 starting value.
uint32_t Crc(const uint8_t* p, size_t n) {
  return uint32_t(crc32(crc32(0, nullptr, 0), p, uInt(n)));
}

// RAR 4: marker, archive header, one file header + data per entry, end block.
TBytes WriteRar4(const std::vector<TRarEntry>& Entries) {
  TBytes out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  // The 16-bit CRC covers the body only, from HEAD_TYPE onward, not the CRC field itself.
  auto block = [&out](const TBytes& body) {  // body starts at HEAD_TYPE
    Put16(out, Crc(body.data(), body.size()) & 0xFFFF);
    out.insert(out.end(), body.begin(), body.end());
  };
  // Size 13 is 2 CRC, 1 type, 2 flags, 2 size and 6 reserved bytes.
  TBytes main = {0x73};
  Put16(main, 0);
  Put16(main, 13);
  Put16(main, 0);
  Put32(main, 0);
  block(main);
  for (const TRarEntry& e : Entries) {
    // A ClaimedSize of zero or more replaces the real data length in the header only; the data
    // written is always e.Data.
    const uint64_t unp = e.ClaimedSize >= 0 ? uint64_t(e.ClaimedSize) : e.Data.size();
    const bool large = unp > 0xFFFFFFFFu;
    uint32_t flags = 0x8000;
    if (e.Encrypted) flags |= 0x0004;
    if (e.Directory) flags |= 0x00E0;
    if (large) flags |= 0x0100;
    TBytes h = {0x74};
    Put16(h, flags);
    // 32 is the fixed header length from CRC through attributes. Sizes above 32 bits add the two
    // 4-byte high words.
    Put16(h, uint32_t(32 + e.Name.size() + (large ? 8 : 0)));
    Put32(h, uint32_t(e.Data.size()));
    Put32(h, uint32_t(unp));
    h.push_back(3);  // host: Unix
    Put32(h, Crc(e.Data.data(), e.Data.size()));
    Put32(h, 0x5A8C0000);  // a DOS date in 2025
    h.push_back(29);
    h.push_back(0x30);  // stored
    Put16(h, uint32_t(e.Name.size()));
    Put32(h, e.Directory ? 040755 : 0100644);
    if (large) {
      Put32(h, 0);
      Put32(h, uint32_t(unp >> 32));
    }
    h.insert(h.end(), e.Name.begin(), e.Name.end());
    block(h);
    out.insert(out.end(), e.Data.begin(), e.Data.end());
  }
  const uint8_t end[] = {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};
  out.insert(out.end(), std::begin(end), std::end(end));
  return out;
}

// RAR 5: signature, main header, file headers with data areas, end header.
TBytes WriteRar5(const std::vector<TRarEntry>& Entries) {
  TBytes out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
  // The CRC covers the vint size together with the body, while the size counts only the body.
  auto block = [&out](const TBytes& body) {  // body starts at the header type
    TBytes sized;
    PutVint(sized, body.size());
    sized.insert(sized.end(), body.begin(), body.end());
    Put32(out, Crc(sized.data(), sized.size()));
    out.insert(out.end(), sized.begin(), sized.end());
  };
  block({1, 0, 0});
  for (const TRarEntry& e : Entries) {
    // Encrypted entries are rejected with std::invalid_argument instead of being written
    // unflagged.
    if (e.Encrypted) throw std::invalid_argument("RAR 5 encryption is not written");
    const uint64_t unp = e.ClaimedSize >= 0 ? uint64_t(e.ClaimedSize) : e.Data.size();
    TBytes h;
    PutVint(h, 2);     // file header
    PutVint(h, 0x02);  // data area present
    PutVint(h, e.Data.size());
    // Files set only the CRC32-present bit, so the Put32 CRC below is written for files and never
    // for directories.
    PutVint(h, e.Directory ? 0x01 : 0x04);  // directory, or data CRC32 present
    PutVint(h, unp);
    PutVint(h, e.Directory ? 040755 : 0100644);
    if (!e.Directory) Put32(h, Crc(e.Data.data(), e.Data.size()));
    PutVint(h, 0);  // version 0, stored
    PutVint(h, 1);  // host: Unix
    PutVint(h, e.Name.size());
    h.insert(h.end(), e.Name.begin(), e.Name.end());
    block(h);
    out.insert(out.end(), e.Data.begin(), e.Data.end());
  }
  // End-of-archive header: type 5 with zero header flags and zero end flags.
  block({5, 0, 0});
  return out;
}

}  // namespace

// Any Version other than 4 produces RAR 5.
std::vector<uint8_t> WriteRar(int Version, const std::vector<TRarEntry>& Entries) {
  return Version == 4 ? WriteRar4(Entries) : WriteRar5(Entries);
}

void WriteRarFile(const std::string& FileName, int Version, const std::vector<TRarEntry>& Entries) {
  const TBytes bytes = WriteRar(Version, Entries);
  std::ofstream f(FileName, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Write failure shows up only as a failed stream after write, and is reported as
  // std::runtime_error.
  if (!f) throw std::runtime_error("cannot write " + FileName);
}

}  // namespace brivell::testing
