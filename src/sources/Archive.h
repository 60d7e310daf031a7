#pragma once
// Document sources: one object per opened archive or PDF file, seen through the counted
// interface IArchive (std::shared_ptr). A source lists its file's images and appends one
// page entry per image to the book of its ILoadContext.
//
// Sources that hand over bytes (7-Zip, RAR) live for their load; sources that render on
// demand (TDynamicArchive) live as long as one of their TImageDynamic entries. Sources and
// the book are changed on the loading thread only; TDynamicArchive's render calls may come
// from page-preparation threads and must be serialised by the source itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "brivellutils/Bitmap32.h"
#include "brivellutils/ImageDecode.h"
#include "sources/LoadContext.h"
#include "sources/PageEnums.h"

namespace brivell {

class IArchive {
 public:
  virtual ~IArchive() = default;
  // Appends one page entry per page of the file to the book, with FVolume = Volume.
  // Reports a failure of the file through OnError or the context's error box; errors of
  // the loader itself go on to the caller.
  virtual void LoadPicturesStream(int32_t Volume, const TOnLoadingError& OnError) = 0;
  // Decodes, at natural size, the page that would come first in book order, without
  // touching the book. True when a page was decoded.
  virtual bool GetFirstImage(TBitmap32& Bitmap, const TOnLoadingError& OnError) = 0;
};

using IArchivePtr = std::shared_ptr<IArchive>;

class TArchive : public IArchive, public std::enable_shared_from_this<TArchive> {
 public:
  // Looks up (or creates) the file's history row, so even a source whose file then fails
  // to open leaves a row behind.
  TArchive(ILoadContext& Context, const std::string& FileName);

  const std::string& FileName() const { return FFileName; }
  int32_t Id() const { return FId; }
  ILoadContext& Context() const { return FContext; }

 protected:
  ILoadContext& FContext;
  std::string FFileName;  // the opened file's path (after shortcut resolution)
  int32_t FId = 0;        // id of the file's history row
};

// A source whose pages are rendered when asked (the PDF source).
class TDynamicArchive : public TArchive {
 public:
  using TArchive::TArchive;
  // The page at natural size, for export. Renders through GetBitmap32 (emIdeal, roNormal).
  virtual void GetBitmap(int32_t PageNum, TBitmap32& Bitmap);
  // Renders page PageNum (from 0) at the size Mode asks for, turned by Rotate.
  // May be called from several threads at once.
  virtual void GetBitmap32(int32_t PageNum, TBitmap32& Bitmap, TExtractMode Mode,
                           TRotateOption Rotate) = 0;
  // The page's natural size in pixels.
  virtual TImageSize GetSize(int32_t Index) = 0;
};

// The fit scale (of the page geometry) that the spread preparation running on this thread
// shows a page of Width x Height at, for sources that render at display size (emScale).
// The pipeline opens a scope around each preparation with the settings that preparation
// uses, so a page is asked for at the size its spread is shown with those very settings.
//
// With AllowDivided, a source whose pages decode cheaper at a fraction of their size (JPEG
// through DCT scaling) may decode a page shown at half its size or less at 1/2, 1/4 or 1/8 of
// it, never below the size it is shown at; it reports the divisor it used (1: natural size).
class TFitScaleScope {
 public:
  using TFitScale = std::function<double(int32_t Width, int32_t Height)>;
  // Nests: the outer scope comes back when this one ends.
  explicit TFitScaleScope(TFitScale FitScale, bool AllowDivided = false);
  ~TFitScaleScope();
  TFitScaleScope(const TFitScaleScope&) = delete;
  TFitScaleScope& operator=(const TFitScaleScope&) = delete;
  // The running preparation's scale for the page; 1 outside every scope.
  static double Current(int32_t Width, int32_t Height);
  // The divisor (1, 2, 4 or 8) a page of Width x Height, as shown (turned), may be decoded
  // at: the largest whose size, rounded up, is no smaller than the page as shown and shows
  // at that same size. 1 outside every scope and where the running scope does not allow
  // divided decodes.
  static int Divisor(int32_t Width, int32_t Height);
  // A source tells the running scope the divisor it decoded a page at.
  static void NoteDivisor(int Divisor);
  // The smallest and largest divisor reported in this scope; both 1 when none was.
  int MinDivisor() const { return FMinDivisor ? FMinDivisor : 1; }
  int MaxDivisor() const { return FMaxDivisor; }

 private:
  TFitScale FFitScale;
  bool FAllowDivided;
  int FMinDivisor = 0;
  int FMaxDivisor = 1;
  TFitScaleScope* FOuter;
};

}  // namespace brivell
