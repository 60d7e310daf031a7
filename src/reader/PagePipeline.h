#pragma once
// The page pipeline: the spreads of the open books, their preparation (decode, join, levels,
// shadow), their display-size frames, the window of cached spreads around the current one,
// and the display bitmap of the current spread.
//
// Threads and ownership:
// - Every public member runs on the user-interface thread, except ResizeSpread, which also
//   runs on the pool's workers.
// - FPageList owns the spreads through std::shared_ptr; a background task holds its spread
//   the same way, so a spread dropped from the list stays valid until the task ends, and a
//   task whose spread was dropped (FDetached) does nothing.
// - A spread's lock guards its frames. The user-interface thread waits on it when it needs a
//   spread a worker is preparing.
// - Workers decode page entries of the book (TBook). The book's mutators stop the workers
//   through IBookWorkers before they free, move or rotate an entry; the pipeline registers
//   itself with the book for that.
// - Workers read the settings (view geometry, fit rules, zoom, processing options, the
//   scaling method) as one copy taken under the settings lock while they hold the spread's
//   lock. After changing any of them the caller drops the frames they affect
//   (DropPreparedBitmaps), which waits for that lock: frames made from old values never
//   survive a change.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "brivellutils/Bitmap32.h"
#include "reader/Book.h"
#include "reader/DisplayFrame.h"
#include "reader/FitScale.h"
#include "reader/PageInfo.h"
#include "reader/PageLayout.h"
#include "reader/PreparationPool.h"
#include "reader/ProcessImages.h"
#include "reader/Thumbnails.h"
#include "sources/ImageArchive.h"

namespace brivell {

// Everything preparation reads besides the pages.
struct TPipelineSettings {
  TFitGeometry Geometry;
  TProcessOptions Process;
  bool FJapaneseMode = false;
};

class TPagePipeline : private IBookWorkers {
 public:
  // Book is owned by the caller and outlives the pipeline; the pipeline registers as its
  // workers until it is destroyed.
  explicit TPagePipeline(TBook& Book, int Workers = 2);
  ~TPagePipeline() override;
  TPagePipeline(const TPagePipeline&) = delete;
  TPagePipeline& operator=(const TPagePipeline&) = delete;

  // Settings: a copy for reading; Update changes them under the settings lock. Dropping the
  // frames the change affects is the caller's part (the table of the page cache).
  TPipelineSettings Settings() const;
  void UpdateSettings(const std::function<void(TPipelineSettings&)>& Change);

  // Layout: double page, cover, forward one page. Japanese mode is read from the settings
  // (TPipelineSettings::FJapaneseMode), which workers see too; FLayout.FJapaneseMode is ignored.
  TLayoutOptions FLayout;
  // Rebuilds the spreads; waits for background work first.
  void RecalcPages();
  // While a book whose pages arrive in book order is still loading in the single-page layout:
  // gives each of the first Pages entries that has none its own spread, leaving the spreads
  // there are (and their prepared frames) alone. Does nothing in the double-page layout or
  // when the spreads are not one page each.
  void AppendSpreads(size_t Pages);
  int32_t RoundPageNum(int32_t Index) const;
  int32_t PageInBook() const;
  // Split: true when the layout was rebuilt (show the current image again).
  bool Split();
  // acRoThisLeft / acRoThisRight (Tag 1, 2) on the current page; acRotateReset (Tag 3) and
  // actRotateAll* on every page. Rebuilds the layout; false when nothing was done.
  bool RotateCurrent(int32_t Tag);
  bool RotateAll(int32_t Tag);
  // The page text and caption of the current spread; empty without one.
  TPageInfoText PageInfo() const;

  // The spread of the book's current image, or null.
  std::shared_ptr<TPageInfo> CurrentSpread() const;
  int32_t CurrentSpreadIndex() const;

  // Makes sure the spread's processed frames exist. A one-page spread whose page cannot be
  // decoded raises the decoding error and stays unprepared.
  //
  // Divided decodes: a JPEG page that the spread shows at half its size or less is decoded
  // at 1/2, 1/4 or 1/8 of it (libjpeg-turbo's DCT scaling), never below the size it is shown
  // at, when the spread then shows exactly as at natural size; a spread where that does not
  // hold (a zoom no fit rule governs, pages divided unlike) is made at natural size. A later
  // view or zoom that would show a divided spread larger than its frames prepares it again.
  void PrepareSpread(const std::shared_ptr<TPageInfo>& Spread, bool Force);
  void PrepareCurrentSpread(bool Force);
  // Prepares the spread again with its pages at natural size when they were decoded divided,
  // for whoever copies or shows the processed pixels one to one (magnifier, clipboard).
  void PrepareNaturalSize(const std::shared_ptr<TPageInfo>& Spread);
  // Builds the display-size frames when missing: now, or queued for a worker.
  void UpdateResized(const std::shared_ptr<TPageInfo>& Spread, bool Synchronous);
  // The worker: prepares the spread, then scales it down when it is larger than the view.
  void ResizeSpread(const std::shared_ptr<TPageInfo>& Spread, TImageArchive* Page1,
                    TImageArchive* Page2);
  // Keeps FCacheSize spreads on each side of the current one prepared, frees the others,
  // drops stale queued work, and queues the neighbours nearest first, forward before backward.
  // A current spread that fails to prepare stays unprepared without raising (its display
  // reported the failure).
  void UpdateCacheWindow();
  // Queues the drawing of Image's thumbnail on the workers, behind the work already queued.
  // Work dropped before it starts (a new cache window, a change of the book) marks the job
  // jsDropped. The job's Wake is called on the worker's thread.
  void RequestThumbnail(const std::shared_ptr<TThumbnailJob>& Job);
  // Frees every spread's resized frames, and processed ones too when asked.
  void DropPreparedBitmaps(bool AlsoProcessed);
  // Prepares the current spread and returns its current processed frame; an empty bitmap
  // without a current page. Valid until the next preparation on this thread.
  TBitmap32& CurrentBitmap();

  // What the page view shows for the current spread (ComposeDisplayBitmap): the display
  // bitmap, the background (the first processed frame's dominant border colour with
  // AutoBackground, else BackColor), the page text and caption, the scale. Prepares the
  // spread when needed and restarts its animation clock; raises what preparation raises.
  // A redisplay that is not a page change (AfterPageChange false) of a page rendered on
  // demand prepares it again first, as its decoded size follows the view. Without a current
  // spread: no bitmap, BackColor.
  TDisplayFrame DisplayFrame(const TDisplayOptions& Options, bool AfterPageChange = true);
  // The same into Frame, reusing the memory of Frame.Own.
  void DisplayFrame(TDisplayFrame& Frame, const TDisplayOptions& Options, bool AfterPageChange);

  // Drops queued work and waits for running work.
  void WaitIdle();
  // Lets every queued preparation run to its end and waits for it (nothing is dropped):
  // afterwards the cache window is as prepared as background work makes it.
  void Drain();
  // Before the book's page entries change or are freed: waits for background work and frees
  // every spread.
  void ReleaseBook();

  TBook& FBook;
  TPageList FPageList;
  int32_t FCacheSize = 1;  // "cachesize"

 private:
  struct TPages {
    TImageArchive* First = nullptr;
    TImageArchive* Second = nullptr;
  };
  // IBookWorkers: the book is about to change.
  void StopWorkers(TBookChange Change) override;
  // Marks every spread detached, frees its frames and empties the list (no worker runs).
  void DetachSpreads();
  TPages PagesOf(const TPageInfo& Spread) const;
  // AllowDivided lets JPEG pages decode divided (TPageInfo::FDivisor).
  void PrepareSpreadWith(TPageInfo& Spread, const TPages& Pages, const TPipelineSettings& Settings,
                         bool Force, bool AllowDivided = true);

  mutable std::mutex FSettingsLock;
  TPipelineSettings FSettings;
  TBitmap32 FNULLImage;
  TPreparationPool FPool;
};

}  // namespace brivell
