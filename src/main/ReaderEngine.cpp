/*
 * Adapts the reader core to the window's IReaderEngine. Book queries go to FBook, spread
 * preparation and fit geometry go to FPipeline, and loading goes to FDriver; all three come from
 * the one FReader. In the other direction the engine acts as the driver's window and forwards each
 * callback to the attached IReaderView, so Attach must run before any load reaches FView. The view
 * size reaches the pipeline only through SetViewSize, so preparation, display and cache refresh
 * call it first. FGrowingEarly marks a book shown before its loading ends; ProcessMessages then
 * extends its spreads as pages arrive.
 */
#include "main/ReaderEngine.h"

#include "brivellutils/PixelOps.h"
#include "config/Config.h"
#include "reader/PageExport.h"
#include "reader/ResamplerChoice.h"
#include "sources/SourceSelection.h"

namespace brivell {

// The engine hands itself to FReader, which calls back through the driver-window methods further
// down.
TReaderEngine::TReaderEngine(TConfig& Config, int Workers)
    : FConfig(Config),
      FReader(Config, *this, Workers),
      FBook(FReader.Book()),
      FDriver(FReader.Driver()),
      FPipeline(FReader.Pipeline()) {}

// TReader stops the workers before the page entries go.
TReaderEngine::~TReaderEngine() = default;

// Only stores the view; every driver-window callback dereferences FView, so none may come before
// this call.
void TReaderEngine::Attach(IReaderView& View) {
  FView = &View;
}

// --- the book and its spreads ---

void TReaderEngine::SaveImageToFile(int Image, const std::string& FileName) {
  // at() throws std::out_of_range for an image outside the book instead of reading past the
  // entries.
  FBook.Entries().at(size_t(Image))->SaveToFile(FileName);
}

TRect TReaderEngine::PrintBitmap(int Image, const TRect& Printable, TBitmap32& Out) {
  // Uses the resampler of the current pipeline settings, the one SetRessampler last chose.
  return brivell::PrintBitmap(*FBook.Entries().at(size_t(Image)),
                              FPipeline.Settings().Process.FResampler, Printable, Out);
}

int TReaderEngine::ImageCount() const {
  return int(FBook.Count());
}

std::string TReaderEngine::ImagePath(int Image) const {
  return FBook.Entries().at(size_t(Image))->FPath;
}

int TReaderEngine::SpreadCount() const {
  // Spreads are the pipeline's page list, not the book's entries, so this count follows the last
  // RecalcPages.
  return int(FPipeline.FPageList.size());
}

TPageInfo* TReaderEngine::SpreadAt(int Index) const {
  // Throws std::out_of_range for an index outside the page list; most per-spread methods below
  // reach their spread through here.
  return FPipeline.FPageList.at(size_t(Index)).get();
}

TSpreadRef TReaderEngine::Spread(int Index) const {
  const TPageInfo* s = SpreadAt(Index);
  return {s->img1, s->img2};
}

int TReaderEngine::SpreadOfImage(int Image) const {
  // Images outside the book map to -1 before FBook is indexed.
  if (Image < 0 || Image >= ImageCount()) return -1;
  const int page = FBook[size_t(Image)].FPage;
  // FPage can lie past a page list not yet regrouped: FPage 7 with 5 spreads gives -1.
  return page < SpreadCount() ? page : -1;
}

void TReaderEngine::RecalcPages(const TSpreadLayout& Options) {
  FPipeline.FLayout.FDoublePage = Options.DoublePage;
  FPipeline.FLayout.FCover = Options.Cover;
  FPipeline.FLayout.FForwardOnePage = Options.ForwardOnePage;
  FPipeline.FLayout.FJapaneseMode = Options.JapaneseMode;
  // A full regrouping ends early growth, so ProcessMessages stops appending spreads to it.
  FGrowingEarly = false;
  FPipeline.RecalcPages();
}

void TReaderEngine::SetViewSize(int Width, int Height) {
  const TPipelineSettings s = FPipeline.Settings();
  // An unchanged size returns before the settings are touched, so a repeated 800x600 keeps the
  // frames and drops them only on the first call.
  if (s.Geometry.ImgDispWidth == Width && s.Geometry.ImgDispHeight == Height) return;
  FPipeline.UpdateSettings([&](TPipelineSettings& S) {
    S.Geometry.ImgDispWidth = Width;
    S.Geometry.ImgDispHeight = Height;
  });
  // Frames sized for the old view go: false is the display-size-only mode, as the inverted flag in
  // DropPreparedBitmaps shows.
  FPipeline.DropPreparedBitmaps(false);
}

void TReaderEngine::PrepareSpread(int Index, bool Force, int ViewWidth, int ViewHeight) {
  SetViewSize(ViewWidth, ViewHeight);
  // The copied pointer holds a share of the spread for both calls below.
  const auto spread = FPipeline.FPageList.at(size_t(Index));
  FPipeline.PrepareSpread(spread, Force);
  // The display-size frames are made by a worker; the first showing stretches meanwhile.
  FPipeline.UpdateResized(spread, false);
}

bool TReaderEngine::RendersOnDemand(int Image) const {
  // An entry renders on demand exactly when it is a TImageDynamic.
  return dynamic_cast<const TImageDynamic*>(FBook.Entries().at(size_t(Image)).get()) != nullptr;
}

std::recursive_mutex& TReaderEngine::SpreadLock(int Index) {
  return SpreadAt(Index)->FCritical;
}

int TReaderEngine::FrameCount(int Index) const {
  const TPageInfo* s = SpreadAt(Index);
  // Zero while processed is still unset, that is, before preparation.
  return s->processed ? int(s->processed->Count()) : 0;
}

void TReaderEngine::PrepareNaturalSize(int Index) {
  FPipeline.PrepareNaturalSize(FPipeline.FPageList.at(size_t(Index)));
}

const TBitmap32* TReaderEngine::CurrentProcessed(int Index) const {
  TPageInfo* s = SpreadAt(Index);
  // An existing but empty processed list also yields nullptr, so CurrentProcessed is only reached
  // with a frame present.
  if (!s->processed || s->processed->Empty()) return nullptr;
  return &s->CurrentProcessed();
}

const TBitmap32* TReaderEngine::CurrentResized(int Index) const {
  return SpreadAt(Index)->CurrentResized();
}

std::shared_ptr<const TBitmap32> TReaderEngine::SharedResized(int Index) const {
  const TPageInfo* s = SpreadAt(Index);
  // An out-of-range current frame, e.g. FCurrent 3 with 2 resized frames, yields nullptr rather
  // than a pointer past the list.
  if (!s->resized || size_t(s->FCurrent) >= s->resized->Count()) return nullptr;
  // Shares the ownership of the whole list and points at the current frame in it.
  return std::shared_ptr<const TBitmap32>(s->resized, &(*s->resized)[size_t(s->FCurrent)]);
}

bool TReaderEngine::NextFrame(int Index) {
  return SpreadAt(Index)->Next();
}

void TReaderEngine::DisplayFrame(TDisplayFrame& Frame, const TDisplayOptions& Options,
                                 bool AfterPageChange, int ViewWidth, int ViewHeight) {
  // The size goes in first, so the frame is decided for this view and stale display-size frames
  // are already dropped.
  SetViewSize(ViewWidth, ViewHeight);
  FPipeline.DisplayFrame(Frame, Options, AfterPageChange);
  // After a change of the view the display-size frames are made again by a worker; the
  // stretch shows meanwhile.
  if (!AfterPageChange) FPipeline.UpdateResized(FPipeline.CurrentSpread(), false);
}

double TReaderEngine::BitmapScale(const TBitmap32& Bitmap, int ViewWidth, int ViewHeight) const {
  // Works on a copy of the geometry, so a scale for another view size leaves the pipeline's
  // settings and frames untouched.
  TFitGeometry g = FPipeline.Settings().Geometry;
  g.ImgDispWidth = ViewWidth;
  g.ImgDispHeight = ViewHeight;
  return g.BitmapScale(Bitmap);
}

double TReaderEngine::Zoom() const {
  return FPipeline.Settings().Geometry.FZoom;
}

void TReaderEngine::SetZoom(double Zoom) {
  // The zoom is stored as float; 1.15 reads back through Zoom as the nearest float, not exactly
  // 1.15.
  FPipeline.UpdateSettings([&](TPipelineSettings& S) { S.Geometry.FZoom = float(Zoom); });
  FPipeline.DropPreparedBitmaps(false);
}

int TReaderEngine::ZoomOut(const TBitmap32& Current, int ViewWidth, int ViewHeight) {
  // The zoom-out step runs on a copy; only the new zoom is written back, through SetZoom, which
  // also drops the display-size frames, and the copy's FZoomWidth is returned.
  TFitGeometry g = FPipeline.Settings().Geometry;
  g.ImgDispWidth = ViewWidth;
  g.ImgDispHeight = ViewHeight;
  g.ZoomOut(Current);
  SetZoom(g.FZoom);
  return g.FZoomWidth;
}

void TReaderEngine::DropPreparedBitmaps(bool ResizedOnly) {
  // The pipeline's flag means the opposite: true there drops every frame, so ResizedOnly is
  // inverted.
  FPipeline.DropPreparedBitmaps(!ResizedOnly);
}

void TReaderEngine::SetFitOptions(int FitSet, bool FitAll) {
  FPipeline.UpdateSettings([&](TPipelineSettings& S) {
    // Only bits 0..7 survive the cast: 0x1FF is stored as 0xFF.
    S.Geometry.FFitOptions.Bits = uint8_t(FitSet);
    S.Geometry.FFitAll = FitAll;
  });
  FPipeline.DropPreparedBitmaps(false);
}

void TReaderEngine::SetPrepareOptions(bool AutoColor, bool Shadow, TColor ShadowColor,
                                      bool Japanese) {
  FPipeline.UpdateSettings([&](TPipelineSettings& S) {
    S.Process.FAutoColors = AutoColor;
    S.Process.FShadow = Shadow;
    S.Process.FShadowColor = ShadowColor;
    S.FJapaneseMode = Japanese;
  });
  // Japanese mode is kept both in the settings and in the layout that RecalcPages reads, and the
  // two stay in step here.
  FPipeline.FLayout.FJapaneseMode = Japanese;
}

void TReaderEngine::SetRessampler(int Tag) {
  // The choice is made before the settings change, so a tag that raises leaves the resampler as it
  // was.
  const TResamplerChoice choice = brivell::SetRessampler(Tag);
  FPipeline.UpdateSettings([&](TPipelineSettings& S) { S.Process.FResampler = choice; });
}

bool TReaderEngine::MergeRight(int Image) const {
  return FBook.Entries().at(size_t(Image))->FMergeRight;
}

void TReaderEngine::SetMergeRight(int Image, bool Value) {
  FBook.SetMergeRight(Image, Value);
}

void TReaderEngine::RotateImage(int Image, int Tag) {
  // Regroups only when Rotate reports a change.
  if (FBook.Rotate(Image, Tag)) FPipeline.RecalcPages();
}

void TReaderEngine::RotateAll(int Tag) {
  FPipeline.RotateAll(Tag);
}

void TReaderEngine::RefreshCache(int ViewWidth, int ViewHeight) {
  SetViewSize(ViewWidth, ViewHeight);
  try {
    FPipeline.UpdateCacheWindow();
  } catch (const std::exception&) {
    // A page that cannot be prepared stays unprepared; the view already shows it empty.
  }
}

// --- loading ---

void TReaderEngine::AutoLoadArchives(const std::vector<std::string>& Archives,
                                     const TOnLoadingError& OnError) {
  FDriver.AutoLoadArchives(Archives, OnError);
}

void TReaderEngine::LoadArchives(const std::vector<std::string>& Archives,
                                 const TOnLoadingError& OnError) {
  FDriver.LoadArchives(Archives, OnError);
}

void TReaderEngine::LoadNeighbourFile(int Direction) {
  FDriver.LoadNeighbourFile(Direction);
}

void TReaderEngine::LoadPreviewImage(TBitmap32& Bitmap, const std::string& FileName) {
  bool failed = false;
  // Any error the callback reports empties Bitmap afterwards, so a partly drawn preview is never
  // kept; errors that are raised still propagate.
  brivell::LoadPreviewImage(
      Bitmap, FileName, [&failed](const std::string&) { failed = true; }, FDriver);
  if (failed) Bitmap = TBitmap32();
}

bool TReaderEngine::NeighbourEnabled() {
  return FDriver.NeighbourCommandEnabled();
}

void TReaderEngine::StoreReadingPosition() {
  // History() here always returns FReader's history, never nullptr.
  History()->SavePosition();
}

THistory* TReaderEngine::History() {
  return &FReader.History();
}

// --- the driver's window ---

void TReaderEngine::BringToFront() {
  FView->BringToFront();
}

bool TReaderEngine::IsIdle() {
  // The driver's idle test is the view's busy state inverted.
  return !FView->Busy();
}

void TReaderEngine::ClearPages() {
  // Ends early growth so ProcessMessages appends no spreads for a book that is going away.
  FGrowingEarly = false;
  // The book's entries go next (TBook::Clear stops the workers and drops the spreads).
  FView->ClearView();
  FView->ClearThumbnails();
}

void TReaderEngine::ThumbnailProgress(bool Total, int64_t Value) {
  // Any sender marks the report as thumbnail generation.
  FDriver.ProgressOverlay(this, Total, Value);
}

void TReaderEngine::DropPreparedBitmaps() {
  FPipeline.DropPreparedBitmaps(true);
}

void TReaderEngine::ProcessMessages() {
  // Every page but the last is complete (a source may be writing into the last one).
  if (FGrowingEarly && FBook.Count() > 1) FPipeline.AppendSpreads(FBook.Count() - 1);
  FView->ProcessPendingEvents();
}

void TReaderEngine::RecalcPages() {
  // The layout comes from the view, so the driver regroups with the user's current spread
  // settings.
  RecalcPages(FView->SpreadLayout());
}

void TReaderEngine::DisplayPage(int32_t Index, bool SyncThumbnails) {
  FView->DisplayPage(Index, SyncThumbnails);
}

void TReaderEngine::EnablePageNumberTimer() {
  FView->StartPageNumberTimer();
}

void TReaderEngine::RebuildRecentMenus() {
  FView->RebuildRecentMenus();
}

void TReaderEngine::PostCacheRefresh() {
  FView->PostCacheRefresh();
}

// Caption and page info are both refreshed by the view's one ShowPageInfo.
void TReaderEngine::RefreshCaption() {
  FView->ShowPageInfo();
}

void TReaderEngine::RefreshPageInfo() {
  FView->ShowPageInfo();
}

void TReaderEngine::SetOpenDialogFolder(const std::string& Folder) {
  FView->SetOpenDialogFolder(Folder);
}

void TReaderEngine::ShowFirstPageEarly() {
  // In double-page mode the first spread depends on pages still to come.
  if (FView->SpreadLayout().DoublePage || FBook.CurrentImage() != -1) return;
  // Groups the pages present so far and shows the first; FGrowingEarly then lets ProcessMessages
  // add spreads as further pages load.
  RecalcPages();
  DisplayPage(0, true);
  FGrowingEarly = true;
}

void TReaderEngine::ShowLoadingError(const std::string& FileName, bool Warning) {
  // A load stopped because the window closes ends without an error box.
  if (FView->Closing()) return;
  FView->ShowLoadingError(FileName, Warning);
}

bool TReaderEngine::RunPasswordDialog(std::string& Password) {
  return FView->RunPasswordDialog(Password);
}

void TReaderEngine::DrawProgressText(TBitmap32& Bitmap, const std::string& Text) {
  FView->DrawProgressText(Bitmap, Text);
}

// Progress drawing, showing and hiding are left entirely to the view.
void TReaderEngine::ShowProgress(TBitmap32& Bitmap) {
  FView->ShowProgress(Bitmap);
}

void TReaderEngine::UpdateProgress(TBitmap32& Bitmap) {
  FView->UpdateProgress(Bitmap);
}

void TReaderEngine::HideProgress() {
  FView->HideProgress();
}

}  // namespace brivell
