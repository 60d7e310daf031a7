#include "reader/PagePipeline.h"

#include <algorithm>
#include <cmath>

#include "base/Errors.h"
#include "brivellutils/PixelOps.h"

namespace brivell {

TPagePipeline::TPagePipeline(TBook& Book, int Workers) : FBook(Book), FPool(Workers) {
  FBook.SetWorkers(this);
}

TPagePipeline::~TPagePipeline() {
  FPool.CancelPending();
  FPool.Drain();
  FBook.RemoveWorkers(this);
}

void TPagePipeline::StopWorkers(TBookChange Change) {
  WaitIdle();
  if (Change == TBookChange::bcEntries) DetachSpreads();
}

void TPagePipeline::DetachSpreads() {
  for (const auto& spread : FPageList) {
    spread->FDetached = true;
    spread->Clear();
  }
  FPageList.clear();
}

TPipelineSettings TPagePipeline::Settings() const {
  std::lock_guard<std::mutex> guard(FSettingsLock);
  return FSettings;
}

void TPagePipeline::UpdateSettings(const std::function<void(TPipelineSettings&)>& Change) {
  std::lock_guard<std::mutex> guard(FSettingsLock);
  Change(FSettings);
}

void TPagePipeline::RecalcPages() {
  TLayoutOptions layout = FLayout;
  layout.FJapaneseMode = Settings().FJapaneseMode;
  // Sizing pages for the landscape test decodes headers: no worker may decode meanwhile.
  FBook.Change(TBookChange::bcPages,
               [&](TImageList& Images) { brivell::RecalcPages(Images, FPageList, layout); });
}

void TPagePipeline::AppendSpreads(size_t Pages) {
  if (FLayout.FDoublePage) return;
  if (!FPageList.empty() &&
      (FPageList.back()->img1 != int32_t(FPageList.size()) - 1 || FPageList.back()->img2 >= 0))
    return;
  // New entries only: no worker has been handed them yet, and an append moves no entry.
  for (size_t i = FPageList.size(); i < std::min(Pages, FBook.Count()); ++i) {
    FBook[i].FPage = int32_t(i);
    FPageList.push_back(std::make_shared<TPageInfo>(int32_t(i), -1));
  }
}

int32_t TPagePipeline::RoundPageNum(int32_t Index) const {
  return brivell::RoundPageNum(FBook.Entries(), FPageList, Index);
}

int32_t TPagePipeline::PageInBook() const {
  return brivell::PageInBook(FBook.Entries(), FBook.CurrentImage());
}

bool TPagePipeline::Split() {
  bool changed = false;
  FBook.Change(TBookChange::bcPages, [&](TImageList& Images) {
    changed = ApplySplit(Images, FPageList, FBook.CurrentImage(), FLayout.FDoublePage);
  });
  if (!changed) return false;
  RecalcPages();
  return true;
}

bool TPagePipeline::RotateCurrent(int32_t Tag) {
  if (FBook.CurrentImage() < 0 || !FBook.Rotate(FBook.CurrentImage(), Tag)) return false;
  RecalcPages();
  return true;
}

bool TPagePipeline::RotateAll(int32_t Tag) {
  if (!FBook.RotateAll(Tag)) return false;
  RecalcPages();
  return true;
}

TPageInfoText TPagePipeline::PageInfo() const {
  const auto spread = CurrentSpread();
  if (!spread) return {};
  const TImageList& entries = FBook.Entries();
  return SpreadInfoText(spread->img1, spread->img2, int32_t(entries.size()),
                        Settings().FJapaneseMode, [&entries](int32_t i) -> std::string {
                          return i >= 0 && i < int32_t(entries.size()) ? entries[size_t(i)]->FPath
                                                                       : std::string();
                        });
}

std::shared_ptr<TPageInfo> TPagePipeline::CurrentSpread() const {
  return SpreadOfPage(FBook.Entries(), FPageList, FBook.CurrentImage());
}

int32_t TPagePipeline::CurrentSpreadIndex() const {
  return CurrentSpread() ? FBook.Current()->FPage : -1;
}

TPagePipeline::TPages TPagePipeline::PagesOf(const TPageInfo& Spread) const {
  const auto n = int32_t(FBook.Count());
  if (Spread.img1 < 0 || Spread.img1 >= n || Spread.img2 >= n)
    throw EBrivellError("List index out of bounds (" + std::to_string(Spread.img1) + ")");
  TPages p;
  p.First = &FBook[size_t(Spread.img1)];
  if (Spread.img2 >= 0) p.Second = &FBook[size_t(Spread.img2)];
  return p;
}

namespace {

// A spread whose pages were decoded divided that would now be shown larger than its processed
// frame (a zoom or a larger view since) needs a finer decode.
bool NeedsFinerDecode(TPageInfo& Spread, const TFitGeometry& Geometry) {
  if (Spread.FDivisor <= 1 || !Spread.processed || Spread.processed->Empty()) return false;
  const TBitmap32& b = Spread.CurrentProcessed();
  return Geometry.BitmapScale(b) * b.Width() > b.Width() + 0.5;
}

// True when a spread made of pages decoded at 1/Divisor shows exactly as the natural-size
// spread would, without enlarging: the fit rules that shrink it apply to both sizes alike.
// A zoom on a page no rule fits, or a rule that stops applying at the smaller size, would
// show it at another size.
bool ShowsAsNatural(const TBitmap32& Divided, int Divisor, const TFitGeometry& Geometry) {
  const double width = Divided.Width();
  const double shown = Geometry.BitmapScale(Divided) * width;
  if (shown > width + 0.5) return false;
  const double natural =
      Geometry.FitScale(Divided.Width() * Divisor, Divided.Height() * Divisor, false) * width *
      Divisor;
  return std::abs(shown - natural) <= Divisor;
}

}  // namespace

void TPagePipeline::PrepareSpreadWith(TPageInfo& Spread, const TPages& Pages,
                                      const TPipelineSettings& Settings, bool Force,
                                      bool AllowDivided) {
  std::lock_guard<TPageInfo> guard(Spread);
  if (!Force && Spread.processed && !Spread.processed->Empty() &&
      !NeedsFinerDecode(Spread, Settings.Geometry))
    return;
  // Pages rendered on demand are asked for at the size this spread shows them with these
  // settings: each page of a two-page spread at half the view's width. JPEG pages shown at
  // half their size or less decode at a fraction of it, which costs a fraction of the time.
  const bool halfWidth = Pages.Second != nullptr;
  TFitScaleScope fitScale(
      [&Settings, halfWidth](int32_t Width, int32_t Height) {
        return Settings.Geometry.FitScale(Width, Height, halfWidth);
      },
      AllowDivided);
  Spread.processed = std::make_unique<TBitmap32Frames>();
  Spread.processed->Add();
  Spread.FCurrent = 0;
  Spread.FDivisor = 1;
  if (!Pages.Second) {
    try {
      ProcessImages(*Pages.First, *Spread.processed, Settings.Process);
    } catch (...) {
      // Nothing half-made stays behind: the next request prepares the spread again.
      Spread.processed->Clear();
      throw;
    }
  } else {
    TImageArchive* left = Settings.FJapaneseMode ? Pages.Second : Pages.First;
    TImageArchive* right = Settings.FJapaneseMode ? Pages.First : Pages.Second;
    ProcessImages(*left, (*Spread.processed)[0], right, Settings.Process);
  }
  const int divisor = fitScale.MaxDivisor();
  if (divisor == 1) return;
  // Each page was divided only where it shows alike on its own (TFitScaleScope::Divisor);
  // the two pages of a spread must also be divided alike, and the joined spread must show as
  // at natural size. Otherwise the spread is made again at natural size.
  if (fitScale.MinDivisor() == divisor && !Spread.processed->Empty() &&
      ShowsAsNatural((*Spread.processed)[0], divisor, Settings.Geometry)) {
    Spread.FDivisor = divisor;
    return;
  }
  PrepareSpreadWith(Spread, Pages, Settings, true, false);
}

void TPagePipeline::PrepareSpread(const std::shared_ptr<TPageInfo>& Spread, bool Force) {
  if (!Spread) return;
  PrepareSpreadWith(*Spread, PagesOf(*Spread), Settings(), Force);
}

void TPagePipeline::PrepareNaturalSize(const std::shared_ptr<TPageInfo>& Spread) {
  if (!Spread) return;
  std::lock_guard<TPageInfo> guard(*Spread);
  if (Spread->FDivisor > 1) PrepareSpreadWith(*Spread, PagesOf(*Spread), Settings(), true, false);
}

void TPagePipeline::PrepareCurrentSpread(bool Force) {
  PrepareSpread(CurrentSpread(), Force);
}

void TPagePipeline::ResizeSpread(const std::shared_ptr<TPageInfo>& Spread, TImageArchive* Page1,
                                 TImageArchive* Page2) {
  TPageInfo& s = *Spread;
  std::lock_guard<TPageInfo> guard(s);
  if (s.FDetached) return;
  // One consistent copy of the settings, read while holding the spread's lock.
  const TPipelineSettings settings = Settings();
  PrepareSpreadWith(s, TPages{Page1, Page2}, settings, false);
  if (!s.processed || s.processed->Empty() || s.resized) return;
  const double scale = settings.Geometry.BitmapScale(s.CurrentProcessed());
  if (!(scale < 1)) return;  // enlargement happens when drawing
  auto resized = std::make_unique<TBitmap32Frames>();
  const TResamplerClass method = settings.Process.FResampler.FResampler;
  const bool fast = method == TResamplerClass::rcDraft || method == TResamplerClass::rcNearest;
  for (size_t i = 0; i < s.processed->Count(); ++i) {
    TBitmap32Frame& src = (*s.processed)[i];
    TBitmap32Frame& dst = resized->Add();
    dst.FDelay = src.FDelay;
    const int32_t w = int32_t(std::floor(src.Width() * scale));
    const int32_t h = int32_t(std::floor(src.Height() * scale));
    // The draft and nearest resamplers write every pixel of an opaque frame: nothing to
    // clear first. Other frames and methods are drawn over black.
    if (src.DrawMode == TDrawMode::dmOpaque && fast)
      dst.SetSizeForOverwrite(w, h);
    else
      dst.SetSize(w, h);
    ApplyResampler(src, settings.Process.FResampler);
    src.DrawTo(dst, dst.BoundsRect());
  }
  s.resized = std::move(resized);
}

void TPagePipeline::UpdateResized(const std::shared_ptr<TPageInfo>& Spread, bool Synchronous) {
  if (!Spread) return;
  std::lock_guard<TPageInfo> guard(*Spread);
  if (Spread->resized) return;
  const TPages pages = PagesOf(*Spread);
  if (Synchronous) {
    ResizeSpread(Spread, pages.First, pages.Second);
    return;
  }
  // The task owns its spread: freeing the list never pulls it from under the worker.
  FPool.Submit([this, Spread, pages] {
    try {
      ResizeSpread(Spread, pages.First, pages.Second);
    } catch (...) {
      // A failing neighbour stays as it was; it is prepared again when shown.
    }
  });
}

void TPagePipeline::RequestThumbnail(const std::shared_ptr<TThumbnailJob>& Job) {
  const int32_t image = Job->Image();
  if (image < 0 || size_t(image) >= FBook.Count()) {
    Job->Drop();
    return;
  }
  // The entry is read while the task runs: every change of the book stops the workers (and
  // drops this task when it has not started) before the entry moves or goes.
  TImageArchive* entry = &FBook[size_t(image)];
  // Marks the job dropped when the task is discarded unrun; a job that ran ignores it.
  struct TDropGuard {
    std::shared_ptr<TThumbnailJob> Job;
    ~TDropGuard() {
      if (Job) Job->Drop();
    }
  };
  const std::shared_ptr<TDropGuard> guard(new TDropGuard{Job});
  FPool.Submit([guard, entry] { guard->Job->Run(*entry); });
}

void TPagePipeline::UpdateCacheWindow() {
  const int32_t p = CurrentSpreadIndex();
  if (p < 0) return;
  const int32_t c = std::max(0, FCacheSize);
  const auto n = int32_t(FPageList.size());
  FPool.CancelPending();  // requests of an earlier window are stale now
  try {
    UpdateResized(FPageList[size_t(p)], true);
  } catch (const std::exception&) {
    // The display that just ran has already reported this spread's failure; the
    // neighbours are still worth preparing.
  }
  for (int32_t i = 0; i < n; ++i)
    if (i < p - c || i > p + c) FPageList[size_t(i)]->Clear();
  for (int32_t i = 1; i <= c; ++i) {
    if (p + i < n) UpdateResized(FPageList[size_t(p + i)], false);
    if (p - i >= 0) UpdateResized(FPageList[size_t(p - i)], false);
  }
}

void TPagePipeline::DropPreparedBitmaps(bool AlsoProcessed) {
  for (const auto& spread : FPageList) {
    std::lock_guard<TPageInfo> guard(*spread);
    spread->resized.reset();
    if (AlsoProcessed) spread->processed.reset();
  }
}

TBitmap32& TPagePipeline::CurrentBitmap() {
  const auto spread = CurrentSpread();
  if (!spread) return FNULLImage;
  PrepareSpread(spread, false);
  std::lock_guard<TPageInfo> guard(*spread);
  if (!spread->processed || spread->processed->Empty()) return FNULLImage;
  return spread->CurrentProcessed();
}

TDisplayFrame TPagePipeline::DisplayFrame(const TDisplayOptions& Options, bool AfterPageChange) {
  TDisplayFrame frame;
  DisplayFrame(frame, Options, AfterPageChange);
  return frame;
}

void TPagePipeline::DisplayFrame(TDisplayFrame& Frame, const TDisplayOptions& Options,
                                 bool AfterPageChange) {
  TDisplayFrame& frame = Frame;
  frame.Shared.reset();
  frame.Info = {};
  frame.Scale = 1;
  frame.Background = Options.BackColor;
  const auto spread = CurrentSpread();
  if (!spread) {
    frame.Own = TBitmap32();
    return;
  }
  if (!AfterPageChange && dynamic_cast<const TImageDynamic*>(FBook.Current()))
    PrepareCurrentSpread(true);
  const TBitmap32& b = CurrentBitmap();
  {
    std::lock_guard<TPageInfo> guard(*spread);
    // With a fast scaling method the display-size frames are made now and shown, rather than
    // a quick stretch now and the same frames again right after it.
    const TResamplerClass method = Settings().Process.FResampler.FResampler;
    if (!spread->resized && spread->processed && !spread->processed->Empty() &&
        (method == TResamplerClass::rcDraft || method == TResamplerClass::rcNearest)) {
      const TPages pages = PagesOf(*spread);
      ResizeSpread(spread, pages.First, pages.Second);
    }
    TSpreadFrames frames;
    if (spread->processed && !spread->processed->Empty()) {
      frames.Current = &b;
      frames.First = &(*spread->processed)[0];
    }
    if (spread->resized && size_t(spread->FCurrent) < spread->resized->Count())
      // Shares the ownership of the whole list and points at the current frame in it.
      frames.Resized = std::shared_ptr<const TBitmap32>(
          spread->resized, &(*spread->resized)[size_t(spread->FCurrent)]);
    ComposeDisplayBitmap(frame, frames, Settings().Geometry.BitmapScale(b), Options);
    spread->FPerfFrequency = 0;
  }
  frame.Info = PageInfo();
}

void TPagePipeline::WaitIdle() {
  FPool.CancelPending();
  FPool.Drain();
}

void TPagePipeline::Drain() {
  FPool.Drain();
}

void TPagePipeline::ReleaseBook() {
  WaitIdle();
  DetachSpreads();
}

}  // namespace brivell
