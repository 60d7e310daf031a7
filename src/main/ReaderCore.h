#pragma once
// What the reader window needs from the toolkit-free core: the book with its spreads and
// page pipeline (IBookPipeline) and the load driver (ILoadDriver). The window owns one of
// each through TReaderCore; the real ones wrap src/main/core and src/sources, tests hand
// in fakes. The settings store (TConfig) is used as it is. Everything here is used
// on the user-interface thread only, except where a method says otherwise.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "brivellutils/Bitmap32.h"

namespace brivell {

class TConfig;

// One spread: the indices of its first and second image (-1 when it shows one image).
struct TSpreadRef {
  int img1 = -1;
  int img2 = -1;
};

// The grouping options of the spreads, read from the commands.
struct TLayoutOptions {
  bool DoublePage = false;
  bool Cover = false;
  bool ForwardOnePage = false;
  bool JapaneseMode = false;
};

// The book (page entries and spreads) and the preparation of its spreads.
class IBookPipeline {
 public:
  virtual ~IBookPipeline() = default;

  virtual int ImageCount() const = 0;
  // The page entry's path as the caption shows it.
  virtual std::string ImagePath(int Image) const = 0;
  virtual int SpreadCount() const = 0;
  virtual TSpreadRef Spread(int Index) const = 0;
  // The spread that shows Image (the page entry's FPage); -1 when not grouped.
  virtual int SpreadOfImage(int Image) const = 0;
  // Regroups the images into spreads; drops every prepared bitmap. May raise.
  virtual void RecalcPages(const TLayoutOptions& Options) = 0;

  // Prepares the spread for the given view size (decode, join, scale); Force prepares again.
  // May raise; the caller clears the view then.
  virtual void PrepareSpread(int Index, bool Force, int ViewWidth, int ViewHeight) = 0;
  // The spread's lock (re-entrant), guarding the frames below against workers.
  virtual std::recursive_mutex& SpreadLock(int Index) = 0;
  // Frames of the prepared spread at full resolution (0 before preparation).
  virtual int FrameCount(int Index) const = 0;
  // The current processed frame, the first processed frame and the current display-size
  // frame; nullptr when there is none. Call under SpreadLock.
  virtual const TBitmap32* CurrentProcessed(int Index) const = 0;
  virtual const TBitmap32* FirstProcessed(int Index) const = 0;
  virtual const TBitmap32* CurrentResized(int Index) const = 0;
  // Animation clock of the spread: Next advances the frame when its delay has passed;
  // RestartClock makes the next call start the clock again.
  virtual bool NextFrame(int Index) = 0;
  virtual void RestartClock(int Index) = 0;

  // The display scale of a processed bitmap in a view of that size (fit rules and zoom).
  virtual double BitmapScale(const TBitmap32& Bitmap, int ViewWidth, int ViewHeight) const = 0;
  virtual double Zoom() const = 0;
  // Sets the zoom factor; drops the display-size frames.
  virtual void SetZoom(double Zoom) = 0;
  // Drops prepared bitmaps: every frame, or only the display-size ones.
  virtual void DropPreparedBitmaps(bool ResizedOnly) = 0;
  // Fit rules (bits 0..7 of the fit-option set) and fit to screen.
  virtual void SetFitOptions(int FitSet, bool FitAll) = 0;
  // How spreads are prepared: automatic levels, seam shadow and its colour (0x00BBGGRR),
  // and the reading order (the second page on the left in Japanese mode).
  virtual void SetPrepareOptions(bool AutoColor, bool Shadow, uint32_t ShadowColor,
                                 bool Japanese) = 0;
  // Chooses the resampler of tag 0..15; raises "unknow ressampler." for other tags.
  virtual void SetRessampler(int Tag) = 0;
  // The page entry's merge-right flag (Split).
  virtual bool MergeRight(int Image) const = 0;
  virtual void SetMergeRight(int Image, bool Value) = 0;
  // Quarter turns: Tag 1 left, 2 right, 3 reset; of one image or of every image.
  virtual void RotateImage(int Image, int Tag) = 0;
  virtual void RotateAll(int Tag) = 0;
  // The colour that dominates the bitmap's border (0xAARRGGBB).
  virtual TColor32 DominantBorderColor(const TBitmap32& Bitmap) const = 0;
  // Starts background preparation of the spreads around Index (the cache window).
  virtual void RefreshCache(int Index, int ViewWidth, int ViewHeight) = 0;
};

// The window side that a load calls back into while it runs.
class ILoadHost {
 public:
  virtual ~ILoadHost() = default;
  // 0 with Password set, or 1 when the user refuses.
  virtual int AskPassword(std::string& Password) = 0;
  virtual void EnterPasswordScope() = 0;
  virtual void LeavePasswordScope() = 0;
  // Progress of a long step; Total true starts a bar of Value steps. Returns 0 (go on).
  virtual int ProgressOverlay(bool Total, int64_t Value) = 0;
  // Keeps the window alive during long steps.
  virtual void ProcessMessages() = 0;
  // Shows the page that just arrived while the book is still loading.
  virtual void PageArrived(int Image) = 0;
  // Shows a modal error box with the text.
  virtual void ShowError(const std::string& Text) = 0;
  // True once the window agreed to close: sources stop at their next step.
  virtual bool Closing() const = 0;
};

using TOnLoadingError = std::function<void(const std::string& Path)>;

// Adds the pages of paths to the book (Part of the load driver that needs no window).
class ILoadDriver {
 public:
  virtual ~ILoadDriver() = default;
  // Frees every page entry and spread.
  virtual void ClearBook() = 0;
  // Adds the pages of one path as volume Volume; errors are reported as the driver does
  // (to OnError, else through ILoadHost::ShowError). Never raises for a bad path.
  virtual void LoadArchive(const std::string& Path, int Volume, const TOnLoadingError& OnError) = 0;
  // Sorts the page entries into book order.
  virtual void SortBook() = 0;
  // The last page read stored for a path (history row), or -1.
  virtual int LastPageRead(const std::string& Path) = 0;
  // Stores the reading position of the book shown.
  virtual void StoreReadingPosition(int CurrentImage) = 0;
};

// The translation function of the message catalogues.
using TTranslate = std::function<std::string(const std::string&)>;

// Everything the window is given at creation.
struct TReaderCore {
  std::unique_ptr<IBookPipeline> Book;
  std::unique_ptr<ILoadDriver> Driver;
  // The process-wide settings store; outlives the window.
  TConfig* Config = nullptr;
};

}  // namespace brivell
