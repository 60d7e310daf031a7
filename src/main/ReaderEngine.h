#pragma once
// TReaderEngine: the reader's real core behind IReaderEngine. It owns the toolkit-free
// TReader (the book with the page entries and the one current image, the load driver, the
// page pipeline with the spreads, and the options) and serves as the driver's window
// (ILoadWindow) by forwarding to the view (IReaderView). User-interface thread only,
// except what the pipeline's workers do inside TPagePipeline.

#include <memory>

#include "main/ReaderCore.h"
#include "reader/LoadDriver.h"
#include "reader/PagePipeline.h"
#include "reader/Reader.h"

namespace brivell {

class TConfig;

class TReaderEngine : public IReaderEngine, private ILoadWindow {
 public:
  explicit TReaderEngine(TConfig& Config, int Workers = 2);
  ~TReaderEngine() override;

  void Attach(IReaderView& View) override;
  THistory* History() override;

  // IBookPipeline
  int ImageCount() const override;
  int CurrentImage() const override { return FBook.CurrentImage(); }
  void SetCurrentImage(int Image) override { FBook.SetCurrentImage(Image); }
  std::string ImagePath(int Image) const override;
  int SpreadCount() const override;
  TSpreadRef Spread(int Index) const override;
  int SpreadOfImage(int Image) const override;
  void RecalcPages(const TSpreadLayout& Options) override;
  void PrepareSpread(int Index, bool Force, int ViewWidth, int ViewHeight) override;
  bool RendersOnDemand(int Image) const override;
  void SaveImageToFile(int Image, const std::string& FileName) override;
  TRect PrintBitmap(int Image, const TRect& Printable, TBitmap32& Out) override;
  std::recursive_mutex& SpreadLock(int Index) override;
  int FrameCount(int Index) const override;
  void PrepareNaturalSize(int Index) override;
  const TBitmap32* CurrentProcessed(int Index) const override;
  const TBitmap32* CurrentResized(int Index) const override;
  std::shared_ptr<const TBitmap32> SharedResized(int Index) const override;
  bool NextFrame(int Index) override;
  void DisplayFrame(TDisplayFrame& Frame, const TDisplayOptions& Options, bool AfterPageChange,
                    int ViewWidth, int ViewHeight) override;
  TPageInfoText PageInfo() const override { return FPipeline.PageInfo(); }
  double BitmapScale(const TBitmap32& Bitmap, int ViewWidth, int ViewHeight) const override;
  double Zoom() const override;
  void SetZoom(double Zoom) override;
  int ZoomOut(const TBitmap32& Current, int ViewWidth, int ViewHeight) override;
  void DropPreparedBitmaps(bool ResizedOnly) override;
  void SetFitOptions(int FitSet, bool FitAll) override;
  void SetPrepareOptions(bool AutoColor, bool Shadow, TColor ShadowColor, bool Japanese) override;
  void SetRessampler(int Tag) override;
  bool MergeRight(int Image) const override;
  void SetMergeRight(int Image, bool Value) override;
  void RotateImage(int Image, int Tag) override;
  void RotateAll(int Tag) override;
  void RefreshCache(int ViewWidth, int ViewHeight) override;
  void RequestThumbnail(const std::shared_ptr<TThumbnailJob>& Job) override {
    FPipeline.RequestThumbnail(Job);
  }

  // ILoadDriver
  void AutoLoadArchives(const std::vector<std::string>& Archives,
                        const TOnLoadingError& OnError) override;
  void LoadArchives(const std::vector<std::string>& Archives,
                    const TOnLoadingError& OnError) override;
  bool Loading() const override { return FDriver.FArchivesLoading; }
  void SetSelectingFile(bool Selecting) override { FDriver.FSelectingFile = Selecting; }
  void SetClosing() override { FDriver.FClosing = true; }
  void StoreReadingPosition() override;
  void ApplyOptions(const TReaderOptions& Options) override { FReader.ApplyOptions(Options); }
  void ThumbnailProgress(bool Total, int64_t Value) override;
  void LoadNeighbourFile(int Direction) override;
  bool NeighbourEnabled() override;
  void LoadPreviewImage(TBitmap32& Bitmap, const std::string& FileName) override;

  TReader& Reader() { return FReader; }
  TBook& Book() { return FBook; }
  TLoadDriver& Driver() { return FDriver; }
  TPagePipeline& Pipeline() { return FPipeline; }

 private:
  // ILoadWindow
  void BringToFront() override;
  bool IsIdle() override;
  void ClearPages() override;
  void DropPreparedBitmaps() override;
  void ProcessMessages() override;
  void RecalcPages() override;
  void DisplayPage(int32_t Index, bool SyncThumbnails) override;
  void GenerateThumbnails() override { FView->GenerateThumbnails(); }
  void EnablePageNumberTimer() override;
  void RebuildRecentMenus() override;
  void PostCacheRefresh() override;
  void RefreshCaption() override;
  void RefreshPageInfo() override;
  void SetOpenDialogFolder(const std::string& Folder) override;
  void ShowFirstPageEarly() override;
  void ShowLoadingError(const std::string& FileName, bool Warning) override;
  bool RunPasswordDialog(std::string& Password) override;
  void DrawProgressText(TBitmap32& Bitmap, const std::string& Text) override;
  void ShowProgress(TBitmap32& Bitmap) override;
  void UpdateProgress(TBitmap32& Bitmap) override;
  void HideProgress() override;
  void SetBookRightToLeft(bool RightToLeft) override { FView->SetBookRightToLeft(RightToLeft); }

  TPageInfo* SpreadAt(int Index) const;
  // The pipeline's view size follows the page view; a change drops the display-size frames.
  void SetViewSize(int Width, int Height);

  TConfig& FConfig;
  IReaderView* FView = nullptr;
  TReader FReader;  // the book, the spreads and the options; this engine is its window
  TBook& FBook;
  TLoadDriver& FDriver;
  TPagePipeline& FPipeline;
  // The first page was shown before the load ended: the single-page spreads grow with the
  // pages that come in, so the reader can turn pages meanwhile. Any rebuild ends it.
  bool FGrowingEarly = false;
};

}  // namespace brivell
