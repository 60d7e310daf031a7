#include "sources/PageMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace brivell {

namespace {

int64_t PhysicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  return int64_t(pages) * int64_t(size);
}

size_t PageSize() {
  static const size_t size = [] {
    const long s = ::sysconf(_SC_PAGESIZE);
    return s > 0 ? size_t(s) : size_t(4096);
  }();
  return size;
}

std::atomic<int64_t> gBudget{-1};  // -1 until set: the default
std::atomic<int64_t> gHeapBytes{0};

// The page file and what lives in it, under its mutex.
struct TPageFile {
  std::mutex Lock;
  std::string Folder;  // "" for the usual folder
  int Handle = -1;
  int64_t NextOffset = 0;  // blocks are placed one after the other; freed ones leave holes
  int64_t Bytes = 0;
  int32_t Blocks = 0;
  std::string Error;  // first failure since the last TakePageMemoryError

  std::string FolderToUse() const {
    if (!Folder.empty()) return Folder;
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) return tmp;
    // /tmp is often held in memory, which is what the page file is there to spare.
    struct stat st {};
    if (::stat("/var/tmp", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/var/tmp", W_OK) == 0)
      return "/var/tmp";
    return "/tmp";
  }

  void Fail(const std::string& What, const std::string& Where, int Err) {
    if (Error.empty())
      Error = What + " " + Where + ": " + std::strerror(Err) + "; pages stay in memory";
  }

  // Opens the file when it is not open. False (with the error kept) when it cannot be made.
  bool Open() {
    if (Handle >= 0) return true;
    const std::string folder = FolderToUse();
    // An unnamed file where the file system allows it, else a named one removed at once:
    // either way nothing is left behind, whatever way the program ends.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC | O_EXCL, 0600);
    if (fd < 0) {
      std::string name = folder + "/brivell-pages.XXXXXX";
      fd = ::mkostemp(name.data(), O_CLOEXEC);
      if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd < 0) {
      Fail("Cannot create the page file in", folder, errno);
      return false;
    }
    Handle = fd;
    NextOffset = 0;
    return true;
  }

  void CloseIfEmpty() {
    if (Blocks > 0 || Handle < 0) return;
    ::close(Handle);
    Handle = -1;
    NextOffset = 0;
  }

  // A zeroed block of Size bytes (a multiple of the page size) in the file, or nullptr.
  uint8_t* Allocate(size_t Size, int64_t& Offset) {
    std::lock_guard<std::mutex> guard(Lock);
    if (!Open()) return nullptr;
    const int64_t at = NextOffset;
    // The blocks are claimed on disk before they are written through the mapping: a full
    // disk is an error here rather than a fault on the first write.
    if (::fallocate(Handle, 0, off_t(at), off_t(Size)) != 0) {
      const int err = errno;
      if (err != EOPNOTSUPP || ::ftruncate(Handle, off_t(at + int64_t(Size))) != 0) {
        Fail("Cannot enlarge the page file in", FolderToUse(), err);
        CloseIfEmpty();
        return nullptr;
      }
    }
    void* p = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, Handle, off_t(at));
    if (p == MAP_FAILED) {
      const int err = errno;
      Fail("Cannot map the page file in", FolderToUse(), err);
      ::fallocate(Handle, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(at), off_t(Size));
      CloseIfEmpty();
      return nullptr;
    }
    NextOffset = at + int64_t(Size);
    Bytes += int64_t(Size);
    ++Blocks;
    Offset = at;
    return static_cast<uint8_t*>(p);
  }

  void Release(uint8_t* Data, size_t Size, int64_t Offset) {
    ::munmap(Data, Size);
    std::lock_guard<std::mutex> guard(Lock);
    // The disk space goes back at once; the offsets are reused once the file is empty.
    ::fallocate(Handle, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(Offset), off_t(Size));
    Bytes -= int64_t(Size);
    --Blocks;
    CloseIfEmpty();
  }
};

TPageFile& PageFile() {
  static TPageFile* file = new TPageFile;  // never destroyed: blocks may outlive statics
  return *file;
}

}  // namespace

int32_t DefaultPageMemoryBudgetMiB() {
  static const int32_t budget =
      int32_t(std::clamp<int64_t>((PhysicalMemory() / 4) >> 20, 64, INT32_MAX));
  return budget;
}

void SetPageMemoryBudget(int64_t Bytes) {
  gBudget = Bytes < 0 ? -1 : Bytes;
}

int64_t PageMemoryBudget() {
  const int64_t budget = gBudget;
  return budget >= 0 ? budget : int64_t(DefaultPageMemoryBudgetMiB()) << 20;
}

void SetPageFileFolder(const std::string& Folder) {
  TPageFile& file = PageFile();
  std::lock_guard<std::mutex> guard(file.Lock);
  file.Folder = Folder;
}

TPageMemoryUse PageMemoryUse() {
  TPageFile& file = PageFile();
  std::lock_guard<std::mutex> guard(file.Lock);
  return {gHeapBytes, file.Bytes, file.Blocks, file.Handle >= 0};
}

std::string TakePageMemoryError() {
  TPageFile& file = PageFile();
  std::lock_guard<std::mutex> guard(file.Lock);
  std::string error;
  error.swap(file.Error);
  return error;
}

TPageBlock::TPageBlock(size_t Capacity) {
  if (Capacity == 0) return;
  // The heap while the budget allows, claimed before the allocation so that two threads
  // cannot both take the last of it.
  const int64_t before = gHeapBytes.fetch_add(int64_t(Capacity));
  if (before + int64_t(Capacity) > PageMemoryBudget()) {
    gHeapBytes -= int64_t(Capacity);
    const size_t page = PageSize();
    const size_t size = (Capacity + page - 1) / page * page;
    int64_t offset = -1;
    if (uint8_t* p = PageFile().Allocate(size, offset)) {
      FData = p;
      FCapacity = size;
      FFileOffset = offset;
      return;
    }
    gHeapBytes += int64_t(Capacity);
  }
  FData = static_cast<uint8_t*>(std::calloc(Capacity, 1));
  if (!FData) {
    gHeapBytes -= int64_t(Capacity);
    throw std::bad_alloc();
  }
  FCapacity = Capacity;
}

TPageBlock::~TPageBlock() {
  Free();
}

TPageBlock::TPageBlock(TPageBlock&& Other) noexcept
    : FData(Other.FData), FCapacity(Other.FCapacity), FFileOffset(Other.FFileOffset) {
  Other.FData = nullptr;
  Other.FCapacity = 0;
  Other.FFileOffset = -1;
}

TPageBlock& TPageBlock::operator=(TPageBlock&& Other) noexcept {
  if (this != &Other) {
    Free();
    std::swap(FData, Other.FData);
    std::swap(FCapacity, Other.FCapacity);
    std::swap(FFileOffset, Other.FFileOffset);
  }
  return *this;
}

void TPageBlock::Free() noexcept {
  if (!FData) return;
  if (FFileOffset >= 0) {
    PageFile().Release(FData, FCapacity, FFileOffset);
  } else {
    std::free(FData);
    gHeapBytes -= int64_t(FCapacity);
  }
  FData = nullptr;
  FCapacity = 0;
  FFileOffset = -1;
}

void TPageBlock::ReleaseResident() const {
  if (FData && FFileOffset >= 0) ::madvise(FData, FCapacity, MADV_DONTNEED);
}

}  // namespace brivell
