#pragma once
// Byte streams of the document sources: the abstract TStream, the contiguous TMemoryStream
// that holds one page's encoded bytes, and TFileStream over an open file.
//
// A stream object is used by one thread at a time. Failures raise EStreamError with the
// text the user sees.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "sources/PageMemory.h"

namespace brivell {

class EStreamError : public EBrivellError {
 public:
  using EBrivellError::EBrivellError;
};

enum class TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads at most Count bytes at the position; returns the bytes read (0 at the end).
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  // Writes Count bytes at the position; returns the bytes written. Read-only streams raise.
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // Moves the position and returns it.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  virtual int64_t Size() = 0;
  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, TSeekOrigin::soBeginning); }
};

// The encoded bytes of one page, one contiguous block so that decoders read them in place.
// The position may be set anywhere at or above 0; a write past the end grows the stream.
// The block is on the heap, or in the page file once the pages pass the memory budget
// (sources/PageMemory.h); the stream looks the same either way.
class TMemoryStream : public TStream {
 public:
  // The largest stream: a page file larger than this is refused rather than held in memory.
  static constexpr int64_t kMaxSize = int64_t{1} << 30;

  TMemoryStream() = default;
  TMemoryStream(const TMemoryStream& Other);
  TMemoryStream& operator=(const TMemoryStream& Other);
  TMemoryStream(TMemoryStream&& Other) noexcept;
  TMemoryStream& operator=(TMemoryStream&& Other) noexcept;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return int64_t(FSize); }

  // Sets the size (new bytes are zero); the position is kept.
  void SetSize(int64_t NewSize);
  // Makes room for NewCapacity bytes without changing the size, capped at kMaxSize.
  void Reserve(int64_t NewCapacity);
  void Clear();
  // Gives back spare capacity left by growth (a copy when there is much to give back).
  void Compact();
  // The bytes are complete: a block in the page file lets the kernel drop its resident copy
  // (the next read brings it back), so a large book does not stay in memory as it loads.
  void Finish() const { FBlock.ReleaseResident(); }
  bool InPageFile() const { return FBlock.InPageFile(); }
  const uint8_t* Memory() const { return FBlock.Data(); }
  uint8_t* Memory() { return FBlock.Data(); }
  std::span<const uint8_t> Bytes() const { return {FBlock.Data(), FSize}; }
  size_t ByteCount() const { return FSize; }

  // Appends Count bytes at the end of the stream and returns where to put them (the size
  // grows by Count; the caller fills them). Raises EStreamError past kMaxSize.
  uint8_t* Extend(int64_t Count);
  // Gives back the unused tail of the last Extend.
  void Shrink(int64_t Count);

  // Replaces the content with the whole file. Raises EStreamError when it cannot be read
  // or is larger than kMaxSize.
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const;

 private:
  // Moves the bytes into a block of NewCapacity bytes (at least the size).
  void Reallocate(size_t NewCapacity);
  // Sets the size; new bytes are zero.
  void Resize(size_t NewSize);

  TPageBlock FBlock;
  size_t FSize = 0;
  int64_t FPosition = 0;
};

// Writes Data as the whole content of FileName so that the name never holds a partial file:
// the bytes go to a new file beside it, which replaces FileName only once it is complete.
// On any failure (folder not writable, disk full, a path that takes no files) the new file is
// removed, FileName is left as it was, and EStreamError carries the system's text. A
// FileName that exists as anything but a regular file is refused.
void SaveBytesToFile(const std::string& FileName, std::span<const uint8_t> Data);

enum class TFileMode : uint8_t { fmOpenRead, fmCreate };

// An open file. fmOpenRead shares the file with other readers; fmCreate truncates.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& FileName, TFileMode Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override;
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
  int FHandle = -1;
};

// Size of a file in bytes, or -1 when its attributes cannot be read.
int64_t FileSizeOf(const std::string& FileName);

}  // namespace brivell
