/*
 * Pure helpers for saving and printing pages. The filter list and the type-to-extension switch
 * turn a save dialog's filter index into a file name. The print helpers pick a job's image
 * indexes, centre a scaled rectangle on the printable area, and produce the bitmap to print, which
 * is resampled only when it must shrink.
 */
#include "reader/PageExport.h"

#include <algorithm>

#include "sources/ImageArchive.h"

namespace brivell {

const std::vector<TSaveFilter>& SaveFilters() {
  // Built once on first use. Its order must follow the TImageType numbering, because
  // WithSaveExtension casts the filter index straight to the type.
  static const std::vector<TSaveFilter> filters = {
      {"PNG Image", "*.png"},   {"JPEG Image", "*.jpg *.jpeg"}, {"GIF Image", "*.gif"},
      {"BMP Image", "*.bmp"},   {"WebP Image", "*.webp"},       {"TIFF Image", "*.tiff *.tif"},
      {"AVIF Image", "*.avif"}, {"JPEG XL Image", "*.jxl"},
  };
  return filters;
}

std::string SaveExtension(TImageType Type) {
  switch (Type) {
    case TImageType::itPng:
      return ".png";
    case TImageType::itJpeg:
      return ".jpg";
    case TImageType::itGif:
      return ".gif";
    case TImageType::itBmp:
      return ".bmp";
    case TImageType::itWebP:
      return ".webp";
    case TImageType::itTiff:
      return ".tiff";
    case TImageType::itAvif:
      return ".avif";
    case TImageType::itJxl:
      return ".jxl";
    case TImageType::itHeif:
      return ".heic";
    case TImageType::itUnk:
      break;
  }
  return {};
}

std::string ProposedSaveName(const std::string& EntryPath) {
  const size_t slash = EntryPath.find_last_of("/\\");
  std::string name = slash == std::string::npos ? EntryPath : EntryPath.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // The dot > 0 test keeps a name whose only dot leads it, so ".cover" stays ".cover" rather than
  // becoming empty, while "a.b.png" gives "a.b".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string WithSaveExtension(const std::string& FileName, int FilterIndex) {
  // A name that already carries an image extension is kept even when it differs from the filter:
  // "x.png" saved with the JPEG filter stays "x.png".
  if (GetImageType(FileName) != TImageType::itUnk) return FileName;
  if (FilterIndex < 1 || FilterIndex > int(SaveFilters().size())) return FileName;
  // Filter index 2 is TImageType 2, JPEG, so "page" becomes "page.jpg".
  return FileName + SaveExtension(TImageType(FilterIndex));
}

TRect PrintTargetRect(int32_t Width, int32_t Height, const TRect& Printable) {
  const int32_t w = Printable.Width(), h = Printable.Height();
  if (Width <= 0 || Height <= 0 || w <= 0 || h <= 0) return {};
  // Example: a 1000x2000 image on a 500x500 area gives min(0.5, 0.25) = 0.25, so the target is
  // 250x500, with Left = (500 - 250) / 2 = 125 plus the area's Left.
  const float s = float(std::min(double(w) / Width, double(h) / Height));
  const auto tw = int32_t(double(Width) * double(s));
  const auto th = int32_t(double(Height) * double(s));
  TRect r;
  r.Left = (w - tw) / 2 + Printable.Left;
  r.Top = (h - th) / 2 + Printable.Top;
  r.Right = r.Left + tw;
  r.Bottom = r.Top + th;
  return r;
}

std::vector<int> PrintImageIndexes(TPrintRange Range, int From, int To, int Current, int Count) {
  std::vector<int> out;
  if (Count <= 0) return out;
  switch (Range) {
    case TPrintRange::prSelection:
      if (Current >= 0 && Current < Count) out.push_back(Current);
      return out;
    case TPrintRange::prAllPages:
      From = 0;
      To = Count - 1;
      break;
    case TPrintRange::prPageRange:
      // Only a page range is clamped to the book; when From ends up above To, the loop adds
      // nothing and the list is empty.
      From = std::max(From, 0);
      To = std::min(To, Count - 1);
      break;
  }
  for (int i = From; i <= To; ++i) out.push_back(i);
  return out;
}

TRect PrintBitmap(TImageArchive& Entry, const TResamplerChoice& Resampler, const TRect& Printable,
                  TBitmap32& Out) {
  TBitmap32 page;
  Entry.SaveToBitmap32Frame(page, TExtractMode::emPrint);
  const TRect target = PrintTargetRect(page.Width(), page.Height(), Printable);
  // An empty target (zero-sized page or area), or one at least as large as the page in both
  // directions, takes the page as decoded with no resampling.
  if (target.Empty() || (target.Width() >= page.Width() && target.Height() >= page.Height())) {
    Out = std::move(page);
    return target;
  }
  // Each side is capped at the page's own size, so this path never enlarges.
  Out.SetSize(std::min(target.Width(), page.Width()), std::min(target.Height(), page.Height()));
  ApplyResampler(page, Resampler);
  page.DrawTo(Out, Out.BoundsRect());
  return target;
}

}  // namespace brivell
