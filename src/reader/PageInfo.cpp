/*
 * Holds one spread's prepared frames and steps its animation. NextAt measures the time since the
 * stored clock reading in milliseconds, compares it with the current frame's delay, and moves
 * FCurrent on, wrapping to 0. Next feeds it a steady_clock reading in nanoseconds. The rotation
 * helpers cycle the four orientations, one in each direction.
 */
#include "reader/PageInfo.h"

#include <algorithm>
#include <chrono>

namespace brivell {

void TPageInfo::Clear() {
  std::lock_guard<std::recursive_mutex> guard(FCritical);
  processed.reset();
  resized.reset();
  FDivisor = 1;
}

TBitmap32Frame& TPageInfo::CurrentProcessed() {
  // Not bounds-checked: the caller must hold the lock and make sure processed exists and FCurrent
  // indexes it.
  return (*processed)[size_t(FCurrent)];
}

TBitmap32Frame* TPageInfo::CurrentResized() {
  if (!resized || size_t(FCurrent) >= resized->Count()) return nullptr;
  return &(*resized)[size_t(FCurrent)];
}

int64_t TPageInfo::ClockFrequency() {
  return 1000000000;
}

int64_t TPageInfo::ClockNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool TPageInfo::Next() {
  return NextAt(ClockNow(), ClockFrequency());
}

bool TPageInfo::NextAt(int64_t Now, int64_t Frequency) {
  if (!processed || processed->Empty()) return false;
  if (FPerfFrequency == 0) {
    FPerfFrequency = Frequency;
    FPerfCounter = Now;
    return false;
  }
  // FCurrent may point past a list that was prepared again with fewer frames; it restarts at the
  // first frame.
  if (size_t(FCurrent) >= processed->Count()) FCurrent = 0;
  const int64_t delay = (*processed)[size_t(FCurrent)].FDelay;
  // With 1000000000 ticks per second, 250000000 ticks since the counter give 250 ms.
  const int64_t elapsed = (Now - FPerfCounter) * 1000 / FPerfFrequency;
  if (delay > elapsed) return false;
  ++FCurrent;
  if (size_t(FCurrent) >= processed->Count()) FCurrent = 0;
  // A stalled animation times the next frame from now, not from the missed deadline.
  FPerfCounter = std::max(FPerfCounter + delay * FPerfFrequency / 1000, Now);
  return true;
}

TRotateOption RotateLeft(TRotateOption From) {
  switch (From) {
    case TRotateOption::roNormal:
      return TRotateOption::roLeft;
    case TRotateOption::roLeft:
      return TRotateOption::roInvert;
    case TRotateOption::roRight:
      return TRotateOption::roNormal;
    case TRotateOption::roInvert:
      return TRotateOption::roRight;
  }
  // A value outside the four cases falls back to roNormal.
  return TRotateOption::roNormal;
}

TRotateOption RotateRight(TRotateOption From) {
  switch (From) {
    case TRotateOption::roNormal:
      return TRotateOption::roRight;
    case TRotateOption::roLeft:
      return TRotateOption::roNormal;
    case TRotateOption::roRight:
      return TRotateOption::roInvert;
    case TRotateOption::roInvert:
      return TRotateOption::roLeft;
  }
  return TRotateOption::roNormal;
}

}  // namespace brivell
