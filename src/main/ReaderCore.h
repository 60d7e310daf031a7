#pragma once
// What the reader window needs from the toolkit-free core: the book with its spreads and
// page pipeline (IBookPipeline) and the load driver (ILoadDriver), both behind one
// IReaderEngine the window owns. The real engine (ReaderEngine.h) wraps src/reader;
// tests hand in fakes. The settings store (TConfig) is used as it is. Everything here is used
// on the user-interface thread only, except where a method says otherwise.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "brivellutils/Bitmap32.h"
#include "config/SettingsWindow.h"
#include "reader/DisplayFrame.h"
#include "reader/ReaderOptions.h"
#include "reader/ReaderView.h"
#include "reader/Thumbnails.h"
#include "sources/LoadContext.h"

namespace brivell {

class TConfig;
class THistory;

// The book (page entries and spreads) and the preparation of its spreads.
class IBookPipeline {
 public:
  virtual ~IBookPipeline() = default;

  virtual int ImageCount() const = 0;
  // The one current image of the book: -1 without one. Setting clamps it to the book.
  virtual int CurrentImage() const = 0;
  virtual void SetCurrentImage(int Image) = 0;
  // The page entry's path as the caption shows it.
  virtual std::string ImagePath(int Image) const = 0;
  virtual int SpreadCount() const = 0;
  virtual TSpreadRef Spread(int Index) const = 0;
  // The spread that shows Image (the page entry's FPage); -1 when not grouped.
  virtual int SpreadOfImage(int Image) const = 0;
  // Regroups the images into spreads; drops every prepared bitmap. May raise.
  virtual void RecalcPages(const TSpreadLayout& Options) = 0;

  // Prepares the spread for the given view size (decode, join, scale); Force prepares again.
  // May raise; the caller clears the view then.
  virtual void PrepareSpread(int Index, bool Force, int ViewWidth, int ViewHeight) = 0;
  // The page entry is rendered on demand (its decoded size follows the view), not an
  // in-memory image.
  virtual bool RendersOnDemand(int Image) const = 0;
  // The spread's lock (re-entrant), guarding the frames below against workers.
  virtual std::recursive_mutex& SpreadLock(int Index) = 0;
  // What the view shows for the current spread in a view of that size: the display bitmap,
  // background, page text, caption and scale, decided by the engine (TDisplayFrame). Not
  // after a page change (AfterPageChange false) the view itself changed (size, fit, zoom): a
  // page rendered on demand is rendered again for it. Restarts the spread's animation clock.
  // May raise; the caller clears the view then.
  // Fills Frame, reusing the memory of Frame.Own (the view's previous bitmap).
  virtual void DisplayFrame(TDisplayFrame& Frame, const TDisplayOptions& Options,
                            bool AfterPageChange, int ViewWidth, int ViewHeight) = 0;
  // The page text and caption of the current spread; empty without one.
  virtual TPageInfoText PageInfo() const = 0;
  // Frames of the prepared spread at full resolution (0 before preparation).
  virtual int FrameCount(int Index) const = 0;
  // Prepares the spread again with its pages at natural size when they were decoded at a
  // fraction of it for a view that shows them at half their size or less; for whoever copies
  // or shows CurrentProcessed's pixels one to one (the magnifier, the clipboard). Call under
  // SpreadLock. May raise.
  virtual void PrepareNaturalSize(int Index) { (void)Index; }
  // The current processed frame and the current display-size frame; nullptr when there is
  // none. Call under SpreadLock.
  virtual const TBitmap32* CurrentProcessed(int Index) const = 0;
  virtual const TBitmap32* CurrentResized(int Index) const = 0;
  // The current display-size frame held with shared ownership, so the view can show it
  // without copying while the spread is free to drop it; nullptr when there is none or the
  // book cannot share its frames. Call under SpreadLock.
  virtual std::shared_ptr<const TBitmap32> SharedResized(int Index) const {
    (void)Index;
    return nullptr;
  }
  // Animation clock of the spread: advances the frame when its delay has passed.
  virtual bool NextFrame(int Index) = 0;

  // The display scale of a processed bitmap in a view of that size (fit rules and zoom).
  virtual double BitmapScale(const TBitmap32& Bitmap, int ViewWidth, int ViewHeight) const = 0;
  virtual double Zoom() const = 0;
  // Sets the zoom factor; drops the display-size frames.
  virtual void SetZoom(double Zoom) = 0;
  // One zoom-out step of the fit geometry for Current in a view of that size: the zoom
  // shrinks by 1/1.15, or stays when Current would be shown 213 pixels wide or less. Drops
  // the display-size frames and returns the width the zoom animation moves to (FZoomWidth).
  virtual int ZoomOut(const TBitmap32& Current, int ViewWidth, int ViewHeight) = 0;
  // Drops prepared bitmaps: every frame, or only the display-size ones.
  virtual void DropPreparedBitmaps(bool ResizedOnly) = 0;
  // Fit rules (bits 0..7 of the fit-option set) and fit to screen.
  virtual void SetFitOptions(int FitSet, bool FitAll) = 0;
  // How spreads are prepared: automatic levels, seam shadow and its colour (0x00BBGGRR),
  // and the reading order (the second page on the left in Japanese mode).
  virtual void SetPrepareOptions(bool AutoColor, bool Shadow, TColor ShadowColor,
                                 bool Japanese) = 0;
  // Chooses the resampler of tag 0..15; raises "unknow ressampler." for other tags.
  virtual void SetRessampler(int Tag) = 0;
  // The page entry's merge-right flag (Split).
  virtual bool MergeRight(int Image) const = 0;
  virtual void SetMergeRight(int Image, bool Value) = 0;
  // Quarter turns: Tag 1 left, 2 right, 3 reset; of one image or of every image.
  virtual void RotateImage(int Image, int Tag) = 0;
  virtual void RotateAll(int Tag) = 0;
  // Starts background preparation of the spreads around the current one (the cache window).
  virtual void RefreshCache(int ViewWidth, int ViewHeight) = 0;
  // Queues the drawing of the thumbnail of Job's image on the preparation workers; the job
  // says when it is done, failed or was dropped unrun (then it is asked for again). A book
  // without workers draws nothing: the job fails at once.
  virtual void RequestThumbnail(const std::shared_ptr<TThumbnailJob>& Job) {
    Job->Run([](TThumbnail&) { throw EBrivellError("No thumbnails"); });
  }

  // Writes Image as an image file in the format of FileName's extension (the stored bytes
  // when it is the page's own format). Raises EBrivellError with the user's text when it
  // cannot; nothing is left under FileName then.
  virtual void SaveImageToFile(int Image, const std::string& FileName) = 0;
  // The bitmap printed for Image on the Printable area (device pixels) and the rectangle
  // it goes to, fitted and centred: decoded at natural size with its rotation, reduced
  // with the user's resampler when the rectangle is smaller. May raise.
  virtual TRect PrintBitmap(int Image, const TRect& Printable, TBitmap32& Out) = 0;
};

// The load driver: replaces the book with the pages of a list of paths while the window
// stays alive. Failed paths are reported to OnError, else in the window's error box.
class ILoadDriver {
 public:
  virtual ~ILoadDriver() = default;
  // Resume step (with "autoresume" and one path, the book opens at its last page read)
  // around LoadArchives.
  virtual void AutoLoadArchives(const std::vector<std::string>& Archives,
                                const TOnLoadingError& OnError) = 0;
  // Replaces the book; ignored (after storing the reading position) while not idle.
  virtual void LoadArchives(const std::vector<std::string>& Archives,
                            const TOnLoadingError& OnError) = 0;
  // A load is running.
  virtual bool Loading() const = 0;
  // The open-files dialog is open (its preview never asks for a password).
  virtual void SetSelectingFile(bool Selecting) = 0;
  // The window agreed to close: sources stop at their next step.
  virtual void SetClosing() = 0;
  // Stores the reading position of the book shown (history).
  virtual void StoreReadingPosition() = 0;
  // "Load next file" (+1) and "Load previous file" (-1); both enabled exactly when a page
  // is shown and nothing runs.
  virtual void LoadNeighbourFile(int Direction) = 0;
  virtual bool NeighbourEnabled() = 0;
  // The open dialog's preview of FileName: the first page of a book, the image itself;
  // Bitmap stays empty for anything else. Never asks for a password and shows no error box
  // (a source's own failure leaves Bitmap empty); other errors are raised.
  virtual void LoadPreviewImage(TBitmap32& Bitmap, const std::string& FileName) = 0;
  // The progress overlay of thumbnail generation ("Calculate thumbnails ..."): Total starts
  // it with Value items, otherwise Value items are done (all of them hides it). Processes
  // pending events like every progress step.
  virtual void ThumbnailProgress(bool Total, int64_t Value) {
    (void)Total;
    (void)Value;
  }
  // Applies the loading and pipeline options read by LoadSettings (layout, fit rules,
  // processing, scaling method and Lanczos quality, cache size, loading options).
  virtual void ApplyOptions(const TReaderOptions& Options) = 0;
};

// The book, its pipeline and its loading, as one object the window owns.
class IReaderEngine : public IBookPipeline, public ILoadDriver {
 public:
  // Called once by the view while it is created, before anything is loaded; the view
  // outlives the engine's use of it.
  virtual void Attach(IReaderView& View) = 0;
  // The reading history and bookmarks of the book, its current page in step with the view;
  // nullptr when the engine keeps no history.
  virtual THistory* History() { return nullptr; }
};

// The translation function of the message catalogues.
using TTranslate = std::function<std::string(const std::string&)>;

// Everything the window is given at creation.
struct TReaderCore {
  std::unique_ptr<IReaderEngine> Engine;
  // The process-wide settings store; outlives the window.
  TConfig* Config = nullptr;
};

}  // namespace brivell
