/*
 * Implements the memory and file streams over POSIX calls. TMemoryStream keeps FSize bytes in a
 * TPageBlock whose capacity may exceed them: Reallocate copies into a fresh block, Resize
 * zero-fills growth, and Write and Extend at least double the capacity so that repeated appends
 * stay cheap. LoadFromFile reads through TFileStream into a fresh stream and only then moves it
 * in, so a read that throws leaves the old content. SaveBytesToFile writes a temporary file beside
 * the target and renames it over the name.
 */
#include "sources/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace brivell {

namespace {

std::string SystemErrorText(const std::string& What, const std::string& FileName) {
  return What + " " + FileName + ": " + std::strerror(errno);
}

}  // namespace

// The copy's capacity equals the source's size, not its capacity. FSize is set only after the
// memcpy because Reallocate copies the current FSize bytes, which here are still zero.
TMemoryStream::TMemoryStream(const TMemoryStream& Other) : FPosition(Other.FPosition) {
  Reallocate(Other.FSize);
  if (Other.FSize) std::memcpy(FBlock.Data(), Other.FBlock.Data(), Other.FSize);
  FSize = Other.FSize;
}

TMemoryStream& TMemoryStream::operator=(const TMemoryStream& Other) {
  if (this != &Other) {
    // Copy then move, so a copy that throws leaves *this untouched.
    TMemoryStream copy(Other);
    *this = std::move(copy);
  }
  return *this;
}

TMemoryStream::TMemoryStream(TMemoryStream&& Other) noexcept
    : FBlock(std::move(Other.FBlock)), FSize(Other.FSize), FPosition(Other.FPosition) {
  Other.FSize = 0;
  Other.FPosition = 0;
}

TMemoryStream& TMemoryStream::operator=(TMemoryStream&& Other) noexcept {
  if (this != &Other) {
    FBlock = std::move(Other.FBlock);
    FSize = std::exchange(Other.FSize, 0);
    FPosition = std::exchange(Other.FPosition, 0);
  }
  return *this;
}

void TMemoryStream::Reallocate(size_t NewCapacity) {
  // Never below FSize, so the bytes in use always fit; when both are 0 the block is released
  // instead of allocating an empty one.
  NewCapacity = std::max(NewCapacity, FSize);
  if (NewCapacity == 0) {
    FBlock = TPageBlock();
    return;
  }
  TPageBlock block(NewCapacity);
  if (FSize) std::memcpy(block.Data(), FBlock.Data(), FSize);
  FBlock = std::move(block);
}

void TMemoryStream::Resize(size_t NewSize) {
  if (NewSize > FBlock.Capacity()) Reallocate(NewSize);
  // Bytes beyond the size may hold what a shorter size left behind.
  if (NewSize > FSize) std::memset(FBlock.Data() + FSize, 0, NewSize - FSize);
  FSize = NewSize;
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  const int64_t size = Size();
  // A position past the end, which Seek allows, reads nothing rather than failing.
  if (Count <= 0 || FPosition >= size) return 0;
  const int64_t n = std::min(Count, size - FPosition);
  std::memcpy(Buffer, FBlock.Data() + FPosition, size_t(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  // Written as a subtraction so FPosition + Count cannot overflow: position kMaxSize - 10 with
  // Count 20 is refused.
  if (FPosition > kMaxSize - Count) throw EStreamError("Stream too large");
  const int64_t end = FPosition + Count;
  if (end > Size()) {
    // Growth at least doubles: with 4096 bytes of capacity, a write ending at 5000 reserves 8192.
    if (end > int64_t(FBlock.Capacity()))
      Reserve(std::max<int64_t>(end, int64_t(FBlock.Capacity()) * 2));
    // When the position was past the end, Resize zero-fills the gap between the old size and the
    // position before the copy.
    Resize(size_t(end));
  }
  std::memcpy(FBlock.Data() + FPosition, Buffer, size_t(Count));
  FPosition = end;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t base = 0;
  if (Origin == TSeekOrigin::soCurrent) base = FPosition;
  if (Origin == TSeekOrigin::soEnd) base = Size();
  const int64_t pos = base + Offset;
  // Positions past the end are accepted; only a negative one raises.
  if (pos < 0) throw EStreamError("Stream seek error");
  FPosition = pos;
  return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0 || NewSize > kMaxSize) throw EStreamError("Stream too large");
  Resize(size_t(NewSize));
}

void TMemoryStream::Reserve(int64_t NewCapacity) {
  // Clamped, so a negative request does nothing and a huge one stops at kMaxSize; capacity never
  // shrinks here.
  const size_t capacity = size_t(std::clamp<int64_t>(NewCapacity, 0, kMaxSize));
  if (capacity > FBlock.Capacity()) Reallocate(capacity);
}

void TMemoryStream::Clear() {
  FBlock = TPageBlock();
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::Compact() {
  // Only when the slack exceeds an eighth of the size plus 4096: 80000 bytes in a 100000-byte
  // block leave 20000 spare, above 14096, so the bytes move to an exact-size block.
  if (FBlock.Capacity() - FSize > FSize / 8 + 4096) Reallocate(FSize);
}

uint8_t* TMemoryStream::Extend(int64_t Count) {
  const int64_t size = Size();
  // Same overflow-free check as Write, applied to the end of the stream rather than the position.
  if (Count < 0 || size > kMaxSize - Count) throw EStreamError("Stream too large");
  if (size + Count > int64_t(FBlock.Capacity()))
    Reserve(std::max<int64_t>(size + Count, int64_t(FBlock.Capacity()) * 2));
  Resize(size_t(size + Count));
  // The pointer stays valid only until the next call that reallocates the block.
  return FBlock.Data() + size;
}

void TMemoryStream::Shrink(int64_t Count) {
  // Clamped to the size, so FSize never wraps below zero; capacity and position are kept.
  FSize -= size_t(std::clamp<int64_t>(Count, 0, Size()));
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream file(FileName, TFileMode::fmOpenRead);
  const int64_t size = file.Size();
  if (size > kMaxSize) throw EStreamError("File too large: " + FileName);
  TMemoryStream data;
  // One allocation at the reported size. A file that shrinks while being read ends the loop with
  // the bytes got, and anything it grows past that size is not read.
  data.Reallocate(size_t(std::max<int64_t>(size, 0)));
  int64_t got = 0;
  while (got < size) {
    const int64_t n = file.Read(data.FBlock.Data() + got, size - got);
    if (n <= 0) break;
    got += n;
  }
  data.FSize = size_t(got);
  *this = std::move(data);
  // Called after the move so the released pages are those of the block now owned by *this.
  Finish();
}

void TMemoryStream::SaveToFile(const std::string& FileName) const {
  TFileStream file(FileName, TFileMode::fmCreate);
  // An empty stream still leaves an empty, truncated file.
  if (FSize) file.Write(FBlock.Data(), int64_t(FSize));
}

void SaveBytesToFile(const std::string& FileName, std::span<const uint8_t> Data) {
  // The file is replaced by renaming over it: a device, pipe or folder of that name must stay
  // what it is.
  struct stat st {};
  // lstat does not follow links, so a symbolic link at the name is refused as well; a name that
  // does not exist yet passes.
  if (::lstat(FileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // errno is set by hand so that strerror in SystemErrorText gives matching text.
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    throw EStreamError(SystemErrorText("Cannot create file", FileName));
  }
  std::string temp = FileName + ".XXXXXX";
  // mkstemp replaces the six X's in temp in place with a unique name and creates that file
  // exclusively.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw EStreamError(SystemErrorText("Cannot create file", FileName));
  auto fail = [&](const char* What) {
    // errno is saved across unlink, which may overwrite it, so the message reports the original
    // failure.
    const int err = errno;
    ::unlink(temp.c_str());
    errno = err;
    throw EStreamError(SystemErrorText(What, FileName));
  };
  // mkstemp makes the file private; a saved picture gets the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  size_t done = 0;
  while (done < Data.size()) {
    // A short write continues from done; EINTR retries the same call.
    const ssize_t n = ::write(fd, Data.data() + done, Data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      fail("Write error");
    }
    done += size_t(n);
  }
  // A full disk may only show when the data reaches it.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    ::close(fd);
    fail("Write error");
  }
  if (::close(fd) != 0) fail("Write error");
  // The temporary file lies in the same folder, so rename replaces the name in one step.
  if (::rename(temp.c_str(), FileName.c_str()) != 0) fail("Cannot create file");
}

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode) : FFileName(FileName) {
  // Opened without blocking so that a FIFO or device named like a book cannot hang the load;
  // only regular files are read.
  if (Mode == TFileMode::fmOpenRead)
    FHandle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  else
    FHandle = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (FHandle < 0)
    throw EStreamError(SystemErrorText(
        Mode == TFileMode::fmOpenRead ? "Cannot open file" : "Cannot create file", FileName));
  if (Mode == TFileMode::fmOpenRead) {
    struct stat st {};
    if (::fstat(FHandle, &st) != 0 || !S_ISREG(st.st_mode)) {
      // err is worked out before close, which may change errno; a failed fstat leaves st zeroed,
      // giving EINVAL.
      const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      ::close(FHandle);
      FHandle = -1;
      errno = err;
      throw EStreamError(SystemErrorText("Cannot open file", FileName));
    }
    ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(Buffer);
  int64_t total = 0;
  while (total < Count) {
    const ssize_t n =
        ::read(FHandle, out + total, size_t(std::min<int64_t>(Count - total, 1 << 30)));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EStreamError(SystemErrorText("Read error", FFileName));
    }
    if (n == 0) break;
    total += n;
  }
  return total;
}

// Count at or below zero writes nothing and returns 0.
int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  const auto* in = static_cast<const uint8_t*>(Buffer);
  int64_t total = 0;
  while (total < Count) {
    const ssize_t n = ::write(FHandle, in + total, size_t(Count - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EStreamError(SystemErrorText("Write error", FFileName));
    }
    total += n;
  }
  return total;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : Origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  const off_t pos = ::lseek(FHandle, off_t(Offset), whence);
  if (pos < 0) throw EStreamError(SystemErrorText("Seek error", FFileName));
  return int64_t(pos);
}

int64_t TFileStream::Size() {
  struct stat st {};
  if (::fstat(FHandle, &st) != 0) throw EStreamError(SystemErrorText("Cannot read", FFileName));
  return int64_t(st.st_size);
}

int64_t FileSizeOf(const std::string& FileName) {
  struct stat st {};
  // stat follows symbolic links, so a link reports its target's size.
  if (::stat(FileName.c_str(), &st) != 0) return -1;
  return int64_t(st.st_size);
}

}  // namespace brivell
