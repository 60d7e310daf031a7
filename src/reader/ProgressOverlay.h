#pragma once
// The progress overlay's drawing arithmetic: a 200 x 30 bitmap, translucent black with a
// caption, and a translucent white bar that only grows. The window shows the bitmap as the
// page view's layer 2 and draws the caption text (fonts belong to the toolkit).
//
// Used on the user-interface thread only.

#include <cstdint>

#include "brivellutils/Bitmap32.h"

namespace brivell {

class TProgressOverlay {
 public:
  static constexpr int32_t kWidth = 200;
  static constexpr int32_t kHeight = 30;
  static constexpr TColor32 kBackground = 0xBB000000u;
  static constexpr TColor32 kBar = 0xBBFFFFFFu;

  TProgressOverlay() : FBitmap(kWidth, kHeight) {}

  // A new report whose whole is Total: cleared to transparent, then filled translucent
  // black. The caller draws the caption at (3, 2) and shows the layer.
  void Start(int64_t Total);
  // Value done so far. Returns false when Value equals the whole (the layer is to be
  // hidden); otherwise draws the bar (none when the whole is 0 or negative) and returns true.
  bool Step(int64_t Value);

  // The bar for Value of Total on a bitmap of the given size: from (3, 15) to
  // (3 + (Width - 6) * Value div Total, Height - 3). Empty when Total is 0.
  static TRect BarRect(int64_t Value, int64_t Total, int32_t Width, int32_t Height);

  TBitmap32& Bitmap() { return FBitmap; }
  int64_t Total() const { return FTotal; }

 private:
  TBitmap32 FBitmap;
  int64_t FTotal = 0;
};

}  // namespace brivell
