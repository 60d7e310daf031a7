/*
 * Keeps the stream's bytes in a list of FPageSize-byte blocks, so the byte at position p lives in
 * block p / FPageSize at offset p % FPageSize. SetSize is the only place blocks are added or
 * freed; Write calls it before copying whenever the write reaches past FSize. Read stops at FSize,
 * and Seek only moves FPosition, which may end up outside the data, where reads and writes return
 * 0. LoadFromStream and SaveToStream copy whole blocks, and the file methods wrap them around a
 * TFileStream.
 */
#include "sources/PooledMemoryStream.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

namespace brivell {

namespace {
// FSize is an int32_t, so capping every size here keeps the narrowing in SetSize exact.
constexpr int64_t kMaxPooledSize = std::numeric_limits<int32_t>::max();

// A seek far out stops at the int64 limits instead of wrapping around.
int64_t SaturatingAdd(int64_t A, int64_t B) {
  int64_t r;
  if (!__builtin_add_overflow(A, B, &r)) return r;
  // A sum can only overflow when both operands have the same sign, so B's sign tells which limit
  // was passed.
  return B > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
}  // namespace

TPooledMemoryStream::TPooledMemoryStream(int32_t PageSize) : FPageSize(PageSize) {
  assert(PageSize >= 1 && "Assertion failure");
  // The assert is gone in release builds; the throw still stops a zero block size, which would
  // divide by zero in SetSize, Read and Write.
  if (PageSize < 1) throw EStreamError("Assertion failure");
}

void TPooledMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0 || NewSize > kMaxPooledSize) throw EStreamError("Stream too large");
  // Rounds up to whole blocks: with PageSize 4096, a NewSize of 4097 needs 2 blocks and a NewSize
  // of 0 needs none.
  const size_t blocks = size_t((NewSize + FPageSize - 1) / FPageSize);
  while (FList.size() > blocks) FList.pop_back();
  while (FList.size() < blocks)
    FList.push_back(std::make_unique_for_overwrite<uint8_t[]>(size_t(FPageSize)));
  FSize = int32_t(NewSize);
  if (FPosition > FSize) FPosition = FSize;
}

void TPooledMemoryStream::Clear() {
  FList.clear();
  FSize = 0;
  FPosition = 0;
}

int64_t TPooledMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (FPosition < 0 || Count < 0) return 0;
  // Position + count past the largest size is refused before it can wrap around.
  if (Count > kMaxPooledSize - FPosition) throw EStreamError("Stream too large");
  if (FPosition + Count <= 0) return 0;
  if (FPosition + Count > FSize) SetSize(FPosition + Count);
  const auto* in = static_cast<const uint8_t*>(Buffer);
  int64_t left = Count;
  while (left > 0) {
    // A write can span blocks: with PageSize 4096, position 4000 and Count 200, the first piece is
    // 96 bytes at offset 4000 of block 0 and the second is 104 bytes at offset 0 of block 1.
    const int64_t block = FPosition / FPageSize;
    const int64_t offset = FPosition % FPageSize;
    const int64_t piece = std::min<int64_t>(left, FPageSize - offset);
    std::memcpy(FList[size_t(block)].get() + offset, in, size_t(piece));
    in += piece;
    left -= piece;
    FPosition += piece;
  }
  return Count;
}

int64_t TPooledMemoryStream::Read(void* Buffer, int64_t Count) {
  // Both are non-negative from here, so position + count <= 0 leaves nothing to read either.
  if (FPosition < 0 || Count < 0) return 0;
  // A position past the end makes this negative, and the check below then returns 0.
  Count = std::min<int64_t>(Count, FSize - FPosition);
  if (Count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(Buffer);
  int64_t left = Count;
  while (left > 0) {
    const int64_t block = FPosition / FPageSize;
    const int64_t offset = FPosition % FPageSize;
    const int64_t piece = std::min<int64_t>(left, FPageSize - offset);
    std::memcpy(out, FList[size_t(block)].get() + offset, size_t(piece));
    out += piece;
    left -= piece;
    FPosition += piece;
  }
  return Count;
}

// soBeginning takes Offset as given; only the relative origins can overflow, so only they
// saturate.
int64_t TPooledMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case TSeekOrigin::soBeginning:
      FPosition = Offset;
      break;
    case TSeekOrigin::soCurrent:
      FPosition = SaturatingAdd(FPosition, Offset);
      break;
    case TSeekOrigin::soEnd:
      FPosition = SaturatingAdd(FSize, Offset);
      break;
  }
  return FPosition;
}

void TPooledMemoryStream::LoadFromStream(TStream& Source) {
  // Rewinds first because Size() counts the whole source, not what is left after its current
  // position.
  Source.Seek(0, TSeekOrigin::soBeginning);
  const int64_t size = Source.Size();
  SetSize(size);
  int64_t left = size;
  for (size_t k = 0; left > 0 && k < FList.size(); ++k) {
    const int64_t piece = std::min<int64_t>(left, FPageSize);
    // Every block is filled whole except the last; a source that delivers fewer bytes than its
    // Size() claims raises an error.
    if (Source.Read(FList[k].get(), piece) != piece) throw EStreamError("Stream read error");
    left -= piece;
  }
}

void TPooledMemoryStream::SaveToStream(TStream& Target) const {
  int64_t left = FSize;
  for (size_t k = 0; left > 0 && k < FList.size(); ++k) {
    // The last block gives only the bytes below FSize, for example 1 byte when FSize is 4097 and
    // PageSize is 4096.
    const int64_t piece = std::min<int64_t>(left, FPageSize);
    Target.Write(FList[k].get(), piece);
    left -= piece;
  }
}

void TPooledMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream file(FileName, TFileMode::fmOpenRead);
  LoadFromStream(file);
}

void TPooledMemoryStream::SaveToFile(const std::string& FileName) const {
  TFileStream file(FileName, TFileMode::fmCreate);
  SaveToStream(file);
}

}  // namespace brivell
