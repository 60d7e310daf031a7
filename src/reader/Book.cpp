/*
 * Carries out the book's mutators: each one that reorders, frees or changes how entries decode
 * first stops the registered workers with the matching change kind, then edits FEntries, then
 * fixes the current image where the entries may have gone or moved. Appends alone leave the
 * workers running.
 */
#include "reader/Book.h"

#include <utility>

#include "reader/PageInfo.h"

namespace brivell {

// Clamping, for example with 5 entries: 7 becomes 4, 2 stays 2, and -3 (or any index in an empty
// book) becomes -1.
void TBook::SetCurrentImage(int32_t Index) {
  const auto n = int32_t(FEntries.size());
  if (Index < 0 || n == 0)
    FCurrentImage = -1;
  else
    FCurrentImage = Index < n ? Index : n - 1;
}

void TBook::Append(std::unique_ptr<TImageArchive> Entry) {
  FEntries.push_back(std::move(Entry));
}

void TBook::Clear() {
  StopWorkers(TBookChange::bcEntries);
  // The current image is reset together with the entries, so Current() never indexes an emptied
  // list.
  FCurrentImage = -1;
  FEntries.clear();
}

void TBook::Sort(bool Alphabetic) {
  StopWorkers(TBookChange::bcEntries);
  SortBook(FEntries, Alphabetic);
}

void TBook::Replace(TImageList Entries) {
  StopWorkers(TBookChange::bcEntries);
  FCurrentImage = -1;
  FEntries = std::move(Entries);
}

bool TBook::Rotate(int32_t Index, int32_t Tag) {
  // Tag 3 is checked before the index, so it resets every rotation even when Index is outside the
  // book.
  if (Tag == 3) return RotateAll(Tag);
  // Rejected input returns before the workers are stopped, so their queued work survives.
  if (Index < 0 || Index >= int32_t(FEntries.size()) || (Tag != 1 && Tag != 2)) return false;
  StopWorkers(TBookChange::bcPages);  // workers decode with the entry's rotation
  TImageArchive& page = *FEntries[size_t(Index)];
  page.FRotate = Tag == 1 ? RotateLeft(page.FRotate) : RotateRight(page.FRotate);
  return true;
}

bool TBook::RotateAll(int32_t Tag) {
  if (Tag < 1 || Tag > 3) return false;
  StopWorkers(TBookChange::bcPages);
  for (auto& p : FEntries)
    p->FRotate = Tag == 1   ? RotateLeft(p->FRotate)
                 : Tag == 2 ? RotateRight(p->FRotate)
                            : TRotateOption::roNormal;
  return true;
}

void TBook::SetMergeRight(int32_t Index, bool Value) {
  // at() throws for an index outside the book before anything is stopped; an unchanged flag also
  // leaves the workers alone.
  TImageArchive& page = *FEntries.at(size_t(Index));
  if (page.FMergeRight == Value) return;
  StopWorkers(TBookChange::bcPages);
  page.FMergeRight = Value;
}

void TBook::Change(TBookChange Change, const std::function<void(TImageList&)>& Fn) {
  StopWorkers(Change);
  Fn(FEntries);
  // Fn may remove entries: a current image of 9 in a list cut to 6 entries becomes 5.
  SetCurrentImage(FCurrentImage);
}

}  // namespace brivell
