#pragma once
// Frames of a decoded image: a still image is one frame, an animation one fully composed
// canvas per step, in display order.

#include <cstdint>
#include <memory>
#include <vector>

#include "brivellutils/Bitmap32.h"

namespace brivell {

class TBitmap32Frame : public TBitmap32 {
 public:
  using TBitmap32::TBitmap32;
  // Milliseconds the frame stays on screen; 0 for a still image.
  uint32_t FDelay = 0;
};

// An ordered list that owns its frames.
class TBitmap32Frames {
 public:
  size_t Count() const { return FItems.size(); }
  bool Empty() const { return FItems.empty(); }
  TBitmap32Frame& operator[](size_t i) { return *FItems[i]; }
  const TBitmap32Frame& operator[](size_t i) const { return *FItems[i]; }
  TBitmap32Frame& Last() { return *FItems.back(); }
  // Takes ownership and returns the appended frame.
  TBitmap32Frame& Add(std::unique_ptr<TBitmap32Frame> Frame);
  TBitmap32Frame& Add();
  void Delete(size_t i) { FItems.erase(FItems.begin() + std::ptrdiff_t(i)); }
  void Clear() { FItems.clear(); }

  void Rotate90();
  void Rotate180();
  void Rotate270();

 private:
  std::vector<std::unique_ptr<TBitmap32Frame>> FItems;
};

}  // namespace brivell
