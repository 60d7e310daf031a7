#pragma once
// Where the encoded bytes of pages live. While the page streams of the process hold no more
// than the memory budget on the heap, a stream's block is ordinary heap memory; a block that
// would pass the budget is placed instead in one unlinked temporary file, mapped into memory.
// Such pages cost address space and disk, not heap: the kernel writes them out and reads them
// back like any file, so a book larger than the machine's memory never pushes the reader into
// swap. A stream (TMemoryStream) sees one contiguous block either way.
//
// The file is created on first need in the page-file folder ($TMPDIR, else /var/tmp, else
// /tmp), unlinked at once, and given back to the file system as blocks are freed. When it
// cannot be created, or a block cannot be placed in it (disk full, no address space), the
// block is made on the heap as before and the failure is kept for TakePageMemoryError.
//
// Every function may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace brivell {

// A quarter of the machine's physical memory in MiB (at least 64).
int32_t DefaultPageMemoryBudgetMiB();

// The heap bytes that page blocks may hold together; the rest go to the page file. Starts at
// DefaultPageMemoryBudgetMiB() (and goes back to it for a negative value); 0 puts every new
// block in the file. Blocks that exist keep their place.
void SetPageMemoryBudget(int64_t Bytes);
int64_t PageMemoryBudget();

// The folder of the page file ("" for the usual one). Takes effect when the file is next
// created: after every file block has been freed, or before the first.
void SetPageFileFolder(const std::string& Folder);

struct TPageMemoryUse {
  int64_t HeapBytes = 0;   // capacity of the heap blocks
  int64_t FileBytes = 0;   // capacity of the blocks in the page file
  int32_t FileBlocks = 0;  // blocks in the page file
  bool FileOpen = false;   // the page file exists (it is closed when its last block goes)
};
TPageMemoryUse PageMemoryUse();

// The first failure to use the page file since the last call ("" when there was none), in
// words for the user: "Cannot create the page file in /tmp: No space left on device; pages
// stay in memory".
std::string TakePageMemoryError();

// One block of page bytes: heap or page file. Owns its memory; moves, never copies.
class TPageBlock {
 public:
  TPageBlock() = default;
  // A block of at least Capacity bytes (0 gives an empty block), all zero. Raises
  // std::bad_alloc when neither the heap nor the page file can hold it.
  explicit TPageBlock(size_t Capacity);
  ~TPageBlock();
  TPageBlock(TPageBlock&& Other) noexcept;
  TPageBlock& operator=(TPageBlock&& Other) noexcept;
  TPageBlock(const TPageBlock&) = delete;
  TPageBlock& operator=(const TPageBlock&) = delete;

  uint8_t* Data() const { return FData; }
  size_t Capacity() const { return FCapacity; }
  bool InPageFile() const { return FFileOffset >= 0; }
  // Lets the kernel drop the resident copy of a page-file block's bytes (they stay in the
  // file and come back on the next read). Nothing for a heap block.
  void ReleaseResident() const;

 private:
  void Free() noexcept;

  uint8_t* FData = nullptr;
  size_t FCapacity = 0;
  int64_t FFileOffset = -1;  // position in the page file, -1 for a heap block
};

}  // namespace brivell
