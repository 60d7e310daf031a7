#pragma once
// TPageInfo: one spread (one page, or two facing pages) with its prepared frames, and the
// rotation transitions of the page layout.
//
// Threads: the user-interface thread creates and frees spreads; preparation workers hold a
// spread through std::shared_ptr and fill its frames under its lock (FCritical). processed,
// resized and FCurrent are touched only under that lock. The animation clock fields are used
// by the user-interface thread only, also under the lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "brivellutils/Frames.h"
#include "sources/PageEnums.h"

namespace brivell {

class TPageInfo {
 public:
  TPageInfo(int32_t Img1, int32_t Img2) : img1(Img1), img2(Img2) {}
  ~TPageInfo() { Clear(); }
  TPageInfo(const TPageInfo&) = delete;
  TPageInfo& operator=(const TPageInfo&) = delete;

  void Lock() { FCritical.lock(); }
  void Unlock() { FCritical.unlock(); }
  // Takes the lock for a scope (std::lock_guard / std::unique_lock work on the spread too).
  void lock() { Lock(); }
  void unlock() { Unlock(); }

  // Frees both frame lists, under the lock.
  void Clear();
  // The processed frame at FCurrent; the caller holds the lock and processed has frames.
  TBitmap32Frame& CurrentProcessed();
  // The resized frame at FCurrent, or null when there is no resized list.
  TBitmap32Frame* CurrentResized();

  // Advances the animation clock (the caller holds the lock): false while the current frame
  // is still due, true when FCurrent moved on. The first call after a display only starts
  // the clock.
  bool Next();
  // The same against a given clock reading, for a clock of Frequency ticks per second.
  bool NextAt(int64_t Now, int64_t Frequency);
  // Ticks per second and the reading of the monotonic clock Next uses.
  static int64_t ClockFrequency();
  static int64_t ClockNow();

  std::recursive_mutex FCritical;
  int32_t FCurrent = 0;
  int64_t FPerfFrequency = 0;  // 0: the animation clock is not started
  int64_t FPerfCounter = 0;
  int32_t img1;
  int32_t img2;  // -1 for a one-page spread
  std::unique_ptr<TBitmap32Frames> processed;
  // The processed frames hold the pages at 1/FDivisor of their natural size (a JPEG shown at
  // half its size or less decodes smaller, PagePipeline.h); 1 for natural size.
  int32_t FDivisor = 1;
  // Shared so that the page view can show a display-size frame without copying it; a list
  // is never changed once it is stored here, only replaced or freed.
  std::shared_ptr<TBitmap32Frames> resized;
  // Set when the spread leaves the page list; a worker that finds it set does nothing.
  std::atomic<bool> FDetached{false};
};

// Rotation transitions of the rotation commands.
TRotateOption RotateLeft(TRotateOption From);
TRotateOption RotateRight(TRotateOption From);

}  // namespace brivell
