/*
 * Opens a gettext catalogue and brings the requested byte range into memory, by mmap or by pread.
 * It checks the header and both string tables against that range and precomputes the start of a
 * binary search. GetText then walks the sorted message-id table with halving steps and reads the
 * translation at the same index in the other table. Every header and table value is read through
 * Word, which undoes a foreign byte order.
 */
#include "gettext/MoFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/Errors.h"

namespace brivell {

namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr uint32_t kMagicSwapped = 0xde120495;
constexpr size_t kHeaderSize = 20;

uint32_t Swap(uint32_t V) {
  return (V >> 24) | ((V >> 8) & 0xFF00) | ((V << 8) & 0xFF0000) | (V << 24);
}

}  // namespace

TMoFile::TMoFile(const std::string& FileName, size_t Offset, size_t Size, bool UseMemoryMappedFiles)
    : FFileName(FileName), FUseMemoryMappedFiles(UseMemoryMappedFiles) {
  // O_NONBLOCK: a pipe under a catalogue's name fails below instead of waiting for a writer.
  FMo = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (FMo < 0) throw EBrivellError("Cannot open file " + FileName);
  try {
    struct stat st {};
    // Anything but a regular file, or a failing fstat, is rejected before its size is trusted.
    if (::fstat(FMo, &st) != 0 || !S_ISREG(st.st_mode))
      throw EBrivellError("Cannot create memory map on file " + FileName);
    size_t fileSize = static_cast<size_t>(st.st_size);
    if (Offset > fileSize) Invalid();
    size_t avail = fileSize - Offset;
    // Size 0, or a Size past the end, is clipped: in a 1000-byte file with Offset 100, both Size 0
    // and Size 2000 give FSize 900.
    FSize = (Size == 0 || Size > avail) ? avail : Size;
    if (FSize < kHeaderSize) Invalid();  // also keeps an empty file away from mmap
    if (FUseMemoryMappedFiles) {
      FMappedSize = Offset + FSize;
      // The mapping starts at file offset 0 because mmap needs a page-aligned offset; it covers
      // Offset + FSize bytes, and FMoMemory skips the first Offset of them.
      void* view = ::mmap(nullptr, FMappedSize, PROT_READ, MAP_PRIVATE, FMo, 0);
      if (view == MAP_FAILED)
        throw EBrivellError("Cannot map file " + FileName +
                            " into memory. Reason: " + std::strerror(errno));
      FMoMemoryHandle = view;
      FMoMemory = static_cast<const uint8_t*>(view) + Offset;
    } else {
      auto* buffer = new uint8_t[FSize];
      FMoMemoryHandle = buffer;
      size_t done = 0;
      while (done < FSize) {
        ssize_t r = ::pread(FMo, buffer + done, FSize - done, static_cast<off_t>(Offset + done));
        if (r < 0 && errno == EINTR) continue;
        // r == 0 means the file ended before FSize bytes were read, for example when it shrank
        // after fstat.
        if (r <= 0) throw EBrivellError("Cannot open file " + FileName);
        done += static_cast<size_t>(r);
      }
      FMoMemory = buffer;
    }

    uint32_t magic = 0;
    std::memcpy(&magic, FMoMemory, 4);
    if (magic == kMagic)
      FDoswap = false;
    else if (magic == kMagicSwapped)
      FDoswap = true;
    else
      Invalid();
    // Count at 8, id-table offset at 12, translation-table offset at 16; each table entry is a
    // length word followed by an offset word.
    FN = Word(8);
    FO = Word(12);
    FT = Word(16);

    // Both tables and every string they point at must lie inside the data.
    uint64_t tableBytes = uint64_t{FN} * 8;
    if (uint64_t{FO} + tableBytes > FSize || uint64_t{FT} + tableBytes > FSize) Invalid();
    for (uint32_t i = 0; i < FN; ++i) {
      for (uint32_t table : {FO, FT}) {
        uint64_t len = Word(table + size_t{i} * 8), off = Word(table + size_t{i} * 8 + 4);
        if (off + len > FSize) Invalid();
      }
    }

    uint64_t p = 1;
    while (p <= FN) p <<= 1;  // the smallest power of two greater than N
    // FN = 5 gives p = 8, start 4 and step 2; FN = 1 gives start 1 and step 0, so a single
    // comparison.
    FStartIndex = static_cast<int32_t>(p / 2);
    FStartStep = static_cast<int32_t>(p / 4);
    if (FN == 0) FStartIndex = 0;
  } catch (...) {
    // The destructor does not run when a constructor throws, so the mapping or buffer and the
    // descriptor are released here.
    Close();
    throw;
  }
}

TMoFile::~TMoFile() {
  Close();
}

void TMoFile::Close() {
  if (FMoMemoryHandle) {
    if (FUseMemoryMappedFiles)
      ::munmap(FMoMemoryHandle, FMappedSize);
    else
      delete[] static_cast<uint8_t*>(FMoMemoryHandle);
    FMoMemoryHandle = nullptr;
  }
  if (FMo >= 0) {
    ::close(FMo);
    FMo = -1;
  }
}

void TMoFile::Invalid() const {
  throw EBrivellError("This file is not a valid GNU gettext mo file: " + FFileName);
}

uint32_t TMoFile::Word(size_t Offset) const {
  uint32_t v = 0;
  std::memcpy(&v, FMoMemory + Offset, 4);
  return FDoswap ? Swap(v) : v;
}

bool TMoFile::GetText(std::string_view MsgId, std::string& Translation) const {
  if (FN == 0) return false;
  const auto* key = reinterpret_cast<const uint8_t*>(MsgId.data());
  size_t keyLen = MsgId.size();
  int64_t i = FStartIndex, step = FStartStep;
  for (;;) {
    // i is 1-based and stays within 1..FN: it starts at p/2, which is at most FN, and every move
    // is clamped.
    size_t entry = FO + static_cast<size_t>(i - 1) * 8;
    size_t len = Word(entry), off = Word(entry + 4);
    size_t common = keyLen < len ? keyLen : len;
    int cmp = common ? std::memcmp(key, FMoMemory + off, common) : 0;
    if (cmp == 0) cmp = keyLen < len ? -1 : (keyLen > len ? 1 : 0);
    if (cmp == 0) {
      size_t t = FT + static_cast<size_t>(i - 1) * 8;
      Translation.assign(reinterpret_cast<const char*>(FMoMemory + Word(t + 4)), Word(t));
      return true;
    }
    // With FN = 5 and a key that sorts between entries 2 and 3, entries 4, 2 and 3 are tried, and
    // then step 0 ends the search.
    if (step == 0) return false;
    if (cmp < 0)
      i = i < step + 1 ? 1 : i - step;
    else
      i = i + step > FN ? FN : i + step;
    step /= 2;
  }
}

std::string TMoFile::GetText(std::string_view MsgId) const {
  std::string t;
  return GetText(MsgId, t) ? t : std::string(MsgId);
}

}  // namespace brivell
