#pragma once
// TBook: the page entries of the open books and the one current image. The entries are read
// by the preparation workers while they decode, so every change that could pull an entry
// from under a worker, reorder the entries or change how an entry decodes goes through a
// mutator here, and each mutator stops the workers (IBookWorkers) before it changes anything.
//
// User-interface thread only. Workers only decode entries they were handed; they never
// call the book.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "sources/ImageArchive.h"

namespace brivell {

// What a change does to the entries, and so what the workers must give up first.
enum class TBookChange {
  // Entries stay where they are but decode or group differently (rotation, the merge-right
  // flag, the spread of each page): running work ends and queued work is dropped.
  bcPages,
  // Entries go or move (clear, sort, replace): the spreads built on them go too.
  bcEntries,
};

// The side that runs preparation work on the book's entries (the page pipeline).
class IBookWorkers {
 public:
  virtual ~IBookWorkers() = default;
  // Returns when no worker reads an entry and no queued work will. With bcEntries every
  // spread built on the entries is dropped as well.
  virtual void StopWorkers(TBookChange Change) = 0;
};

class TBook {
 public:
  TBook() = default;
  // The workers are gone before the book: whoever registered them unregisters first.
  ~TBook() = default;
  TBook(const TBook&) = delete;
  TBook& operator=(const TBook&) = delete;

  // Registers the workers the mutators stop (one set at a time: the last registered), and
  // removes them again (only if they are still the registered ones).
  void SetWorkers(IBookWorkers* Workers) { FWorkers = Workers; }
  void RemoveWorkers(const IBookWorkers* Workers) {
    if (FWorkers == Workers) FWorkers = nullptr;
  }

  size_t Count() const { return FEntries.size(); }
  bool Empty() const { return FEntries.empty(); }
  // Entry Index (0 <= Index < Count()).
  TImageArchive& operator[](size_t Index) const { return *FEntries[Index]; }
  // Every entry in book order, for reading.
  const TImageList& Entries() const { return FEntries; }

  // The current image: -1 without one, else an index of an entry.
  int32_t CurrentImage() const { return FCurrentImage; }
  // The current entry, or nullptr.
  TImageArchive* Current() const {
    return FCurrentImage < 0 ? nullptr : FEntries[size_t(FCurrentImage)].get();
  }
  // Sets the current image, clamped to the entries: below 0 (or an empty book) is -1, past
  // the end is the last entry.
  void SetCurrentImage(int32_t Index);

  // Adds an entry at the end. Workers may run meanwhile: they hold the entries they decode,
  // which an append neither moves nor frees.
  void Append(std::unique_ptr<TImageArchive> Entry);
  // Frees every entry; no current image.
  void Clear();
  // Puts the entries in book order (SortBook). The current image keeps its index.
  void Sort(bool Alphabetic);
  // Replaces every entry; no current image.
  void Replace(TImageList Entries);
  // Quarter turns of one entry (Tag 1 left, 2 right) or of every entry (Tag 3 resets them
  // all). False for another tag or an index outside the book.
  bool Rotate(int32_t Index, int32_t Tag);
  bool RotateAll(int32_t Tag);
  // The merge-right flag of one entry (Split).
  void SetMergeRight(int32_t Index, bool Value);
  // Any other change to the entries: the workers are stopped as Change says, then Fn gets
  // the entries. The current image is clamped afterwards.
  void Change(TBookChange Change, const std::function<void(TImageList&)>& Fn);

 private:
  void StopWorkers(TBookChange Change) {
    if (FWorkers) FWorkers->StopWorkers(Change);
  }

  TImageList FEntries;
  int32_t FCurrentImage = -1;
  IBookWorkers* FWorkers = nullptr;
};

}  // namespace brivell
