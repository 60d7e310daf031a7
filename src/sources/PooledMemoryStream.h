#pragma once
// TPooledMemoryStream: a seekable byte stream kept as a list of equal-size blocks, so that
// growing it never moves what is already stored. Holds decompressed gzip/bzip2 payloads.
//
// Used by one thread at a time. Sizes are limited to 2^31 - 1 bytes; a write or SetSize
// beyond that raises EStreamError.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sources/Streams.h"

namespace brivell {

class TPooledMemoryStream : public TStream {
 public:
  // PageSize is the block size in bytes; below 1 is a programming error.
  explicit TPooledMemoryStream(int32_t PageSize);
  ~TPooledMemoryStream() override { Clear(); }

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  // The position is not clamped: it may lie before 0 or past the end.
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return FSize; }

  // Adds blocks (not zeroed) or frees surplus ones from the end; a position past the new
  // size moves to it.
  void SetSize(int64_t NewSize);
  void Clear();
  void LoadFromStream(TStream& Source);
  void SaveToStream(TStream& Target) const;
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const;

  int32_t PageSize() const { return FPageSize; }
  size_t BlockCount() const { return FList.size(); }

 private:
  int32_t FPageSize;
  std::vector<std::unique_ptr<uint8_t[]>> FList;
  int32_t FSize = 0;
  int64_t FPosition = 0;
};

}  // namespace brivell
