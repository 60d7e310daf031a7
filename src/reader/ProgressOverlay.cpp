#include "reader/ProgressOverlay.h"

namespace brivell {

namespace {
// Far beyond any bitmap, small enough that 3 + it fits in 32 bits.
constexpr int64_t kWidthLimit = int64_t{1} << 30;
}  // namespace

void TProgressOverlay::Start(int64_t Total) {
  FBitmap.Clear(0);
  FTotal = Total;
  FBitmap.Clear(kBackground);
  FBitmap.Changed();
}

bool TProgressOverlay::Step(int64_t Value) {
  if (Value == FTotal) return false;
  const TRect bar = BarRect(Value, FTotal, FBitmap.Width(), FBitmap.Height());
  if (!bar.Empty()) {
    FBitmap.FillRect(bar, kBar);
    FBitmap.Changed();
  }
  return true;
}

TRect TProgressOverlay::BarRect(int64_t Value, int64_t Total, int32_t Width, int32_t Height) {
  if (Total == 0) return {};
  // Exact in 128 bits: a 64-bit value times the width cannot overflow.
  __extension__ using TWide = __int128;
  TWide width = TWide(Width - 6) * Value / Total;  // div truncates toward zero
  if (width > kWidthLimit) width = kWidthLimit;
  if (width < -kWidthLimit) width = -kWidthLimit;
  return {3, 15, int32_t(3 + int64_t(width)), Height - 3};
}

}  // namespace brivell
