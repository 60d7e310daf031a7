/*
 * Page entries. TImageStream decodes its in-memory bytes; in scale mode it can decode a JPEG
 * reduced by a divisor. TImageDynamic asks its shared archive for a rendered bitmap. Both turn the
 * result by the page rotation only after decoding. In scale mode both report the divisor used to
 * TFitScaleScope (1 for a natural-size or rendered page). Saving checks the target extension
 * before decoding, then either copies the bytes or re-encodes a decoded bitmap. The comparers and
 * SortBook define book order and storage order.
 */
#include "sources/ImageArchive.h"

#include <algorithm>
#include <utility>

#include "base/Errors.h"
#include "base/Format.h"
#include "sources/NaturalCompare.h"

namespace brivell {

// roLeft uses Rotate270 and roRight Rotate90; the frames overload below keeps the same mapping, so
// still and animated pages turn alike.
void ApplyRotation(TBitmap32& Bitmap, TRotateOption Rotate) {
  switch (Rotate) {
    case TRotateOption::roNormal:
      break;
    case TRotateOption::roLeft:
      Rotate270(Bitmap);
      break;
    case TRotateOption::roRight:
      Rotate90(Bitmap);
      break;
    case TRotateOption::roInvert:
      Rotate180(Bitmap);
      break;
  }
}

void ApplyRotation(TBitmap32Frames& Frames, TRotateOption Rotate) {
  switch (Rotate) {
    case TRotateOption::roNormal:
      break;
    case TRotateOption::roLeft:
      Frames.Rotate270();
      break;
    case TRotateOption::roRight:
      Frames.Rotate90();
      break;
    case TRotateOption::roInvert:
      Frames.Rotate180();
      break;
  }
}

bool TImageArchive::GetIsLandscape() {
  const TImageSize size = GetSize();
  // A square page counts as portrait.
  const bool landscape = size.Height < size.Width;
  const bool quarter = FRotate == TRotateOption::roLeft || FRotate == TRotateOption::roRight;
  // A quarter turn swaps the answer: an 800 x 1200 portrait page with roLeft reports landscape.
  return quarter ? !landscape : landscape;
}

TImageStream::TImageStream(const std::string& ArchiveName, const std::string& Path, int32_t ComicId,
                           TImageType ImageType, int32_t Volume, int32_t Index)
    : FImageType(ImageType) {
  FArchiveName = ArchiveName;
  FPath = Path;
  FComicId = ComicId;
  FVolume = Volume;
  FIndexInArchive = Index;
}

namespace {

// A JPEG page asked for at display size (emScale) decodes at the divisor the running fit-scale
// scope gives for its shown size (1 outside one), and reports it. False, and nothing decoded,
// for other pages and modes; their callers decode at natural size and report 1 for emScale.
bool DecodeDivided(TBitmap32& Bitmap, TByteSpan Bytes, TExtractMode Mode, TRotateOption Rotate) {
  if (Mode != TExtractMode::emScale) return false;
  const bool quarter = Rotate == TRotateOption::roLeft || Rotate == TRotateOption::roRight;
  // For a quarter-turned page the full size is passed to the scope as height by width, because the
  // shown width is the stored height.
  const int divisor = DecodeImageDivided(Bitmap, Bytes, [quarter](TImageSize Full) {
    return quarter ? TFitScaleScope::Divisor(Full.Height, Full.Width)
                   : TFitScaleScope::Divisor(Full.Width, Full.Height);
  });
  // A divisor of 0 means nothing was decoded, which sends the caller to its natural-size path.
  if (divisor == 0) return false;
  TFitScaleScope::NoteDivisor(divisor);
  return true;
}

}  // namespace

void TImageStream::SaveToBitmap32(TBitmap32Frames& Frames, TExtractMode Mode) {
  Frames.Clear();
  // WebP is recognised by FPath's extension, not by FImageType. It skips the divided path and gets
  // every frame from DecodeWebPFrames.
  const bool webP = GetImageType(FPath) == TImageType::itWebP;
  if (webP || !DecodeDivided(Frames.Add(), FStream.Bytes(), Mode, FRotate)) {
    // Drops the frame that Add() created for the failed divided attempt.
    Frames.Clear();
    if (webP)
      DecodeWebPFrames(Frames, FStream.Bytes());
    else
      DecodeImageFrames(Frames, FStream.Bytes());
    // In scale mode a natural-size decode reports divisor 1, so the scope knows the bitmap is full
    // size.
    if (Mode == TExtractMode::emScale) TFitScaleScope::NoteDivisor(1);
  }
  ApplyRotation(Frames, FRotate);
}

void TImageStream::SaveToBitmap32Frame(TBitmap32& Bitmap, TExtractMode Mode) {
  const bool webP = GetImageType(FPath) == TImageType::itWebP;
  if (webP || !DecodeDivided(Bitmap, FStream.Bytes(), Mode, FRotate)) {
    if (webP)
      DecodeWebP(Bitmap, FStream.Bytes());
    else
      DecodeImage(Bitmap, FStream.Bytes());
    if (Mode == TExtractMode::emScale) TFitScaleScope::NoteDivisor(1);
  }
  // Rotation comes after decoding, so the divisor was chosen from the unturned image.
  ApplyRotation(Bitmap, FRotate);
}

TImageSize TImageArchive::SaveToThumbnail(TBitmap32& Bitmap) {
  SaveToBitmap32Frame(Bitmap, TExtractMode::emThumb);
  return {Bitmap.Width(), Bitmap.Height()};
}

TImageSize TImageStream::SaveToThumbnail(TBitmap32& Bitmap) {
  const bool quarter = FRotate == TRotateOption::roLeft || FRotate == TRotateOption::roRight;
  // The cell the picture is fitted into, seen before the page is turned.
  const TImageSize box = quarter ? TImageSize{300, 213} : TImageSize{213, 300};
  TImageSize full = DecodeImageReduced(
      Bitmap, FStream.Bytes(), GetImageType(FPath) == TImageType::itWebP, box, kMaxBitmapPixels);
  ApplyRotation(Bitmap, FRotate);
  // The decoder returns the unturned size; swapping gives the size after rotation, e.g. 1000 x
  // 1500 with roRight returns 1500 x 1000.
  if (quarter) std::swap(full.Width, full.Height);
  return full;
}

TImageSize TImageStream::GetSize() {
  return GetImageSize(FStream.Bytes(), GetImageType(FPath));
}

namespace {

constexpr const char* kNoEncoder = "Cannot save %s: no image format has this extension";

// Encodes Bitmap in the container format of Target (PNG, JPEG, GIF, BMP, TIFF, WebP, AVIF,
// JPEG XL) and writes it to FileName. HEIF has no encoder.
void EncodeToFile(const TBitmap32& Bitmap, const std::string& FileName, TImageType Target) {
  std::vector<uint8_t> out;
  // The WebP, AVIF and JPEG XL encoders take frame lists, so the bitmap is wrapped in a one-frame
  // list.
  auto still = [&](void (*Encode)(const TBitmap32Frames&, std::vector<uint8_t>&)) {
    TBitmap32Frames frames;
    static_cast<TBitmap32&>(frames.Add()) = Bitmap;
    Encode(frames, out);
  };
  if (Target == TImageType::itWebP) {
    still(EncodeWebPFrames);
  } else if (Target == TImageType::itAvif) {
    still(EncodeAvifFrames);
  } else if (Target == TImageType::itJxl) {
    still(EncodeJxlFrames);
  } else if (!EncodeImage(Bitmap, Target, out)) {
    throw EBrivellError(FormatText(kNoEncoder, FileName));
  }
  SaveBytesToFile(FileName, out);
}

// Fails before anything is decoded or written when no encoder handles the name.
TImageType SaveTarget(const std::string& FileName) {
  const TImageType target = GetImageType(FileName);
  if (target == TImageType::itUnk) throw EBrivellError(FormatText(kNoEncoder, FileName));
  return target;
}

}  // namespace

void TImageStream::SaveToFile(const std::string& FileName) {
  // The extension is checked first, so an unusable name raises before any decode.
  const TImageType target = SaveTarget(FileName);
  // When the type matches, the stored bytes are written unchanged, every frame included.
  if (target == FImageType) {
    SaveBytesToFile(FileName, FStream.Bytes());
    return;
  }
  // The re-encoded image is the first decoded frame, without FRotate applied.
  TBitmap32 bitmap;
  if (FImageType == TImageType::itWebP)
    DecodeWebP(bitmap, FStream.Bytes());
  else
    DecodeImage(bitmap, FStream.Bytes());
  EncodeToFile(bitmap, FileName, target);
}

TImageDynamic::TImageDynamic(std::shared_ptr<TDynamicArchive> Archive,
                             const std::string& ArchiveName, const std::string& Path,
                             int32_t ComicId, int32_t Volume, int32_t Index)
    : FArchive(std::move(Archive)) {
  FArchiveName = ArchiveName;
  FPath = Path;
  FComicId = ComicId;
  FVolume = Volume;
  FIndexInArchive = Index;
}

void TImageDynamic::SaveToBitmap32(TBitmap32Frames& Frames, TExtractMode Mode) {
  Frames.Clear();
  SaveToBitmap32Frame(Frames.Add(), Mode);
}

void TImageDynamic::SaveToBitmap32Frame(TBitmap32& Bitmap, TExtractMode Mode) {
  FArchive->GetBitmap32(FIndexInArchive, Bitmap, Mode, FRotate);
  // A rendered page always reports divisor 1 in scale mode.
  if (Mode == TExtractMode::emScale) TFitScaleScope::NoteDivisor(1);
}

TImageSize TImageDynamic::GetSize() {
  return FArchive->GetSize(FIndexInArchive);
}

void TImageDynamic::SaveToFile(const std::string& FileName) {
  const TImageType target = SaveTarget(FileName);
  TBitmap32 bitmap;
  // GetBitmap is called without mode or rotation, so the saved image is unturned.
  FArchive->GetBitmap(FIndexInArchive, bitmap);
  EncodeToFile(bitmap, FileName, target);
}

int TImageArchiveComparer(const TImageArchive& a, const TImageArchive& b, bool Alphabetic) {
  // Volume comes first: every page of volume 1 precedes volume 2, whatever the names.
  if (a.FVolume != b.FVolume) return a.FVolume < b.FVolume ? -1 : 1;
  // Page index decides only when both entries are rendered pages; a mix of stream and rendered
  // entries falls back to path comparison.
  if (dynamic_cast<const TImageDynamic*>(&a) && dynamic_cast<const TImageDynamic*>(&b))
    return a.FIndexInArchive < b.FIndexInArchive   ? -1
           : a.FIndexInArchive > b.FIndexInArchive ? 1
                                                   : 0;
  return NaturalCompare(a.FPath, b.FPath, false, Alphabetic);
}

int TImageIndexComparer(const TImageArchive& a, const TImageArchive& b) {
  if (a.FVolume != b.FVolume) return a.FVolume < b.FVolume ? -1 : 1;
  // Storage order: no path comparison, so entries with the same volume and index compare equal.
  return a.FIndexInArchive < b.FIndexInArchive ? -1 : a.FIndexInArchive > b.FIndexInArchive ? 1 : 0;
}

// A merge sort: it stays within bounds whatever the comparison does.
void SortBook(TImageList& List, bool Alphabetic) {
  // Turns the three-way comparer into the less-than predicate that std::stable_sort takes.
  std::stable_sort(List.begin(), List.end(), [Alphabetic](const auto& x, const auto& y) {
    return TImageArchiveComparer(*x, *y, Alphabetic) < 0;
  });
}

// Same order for a list of raw pointers; the list does not own the entries.
void SortBook(std::vector<TImageArchive*>& List, bool Alphabetic) {
  std::stable_sort(List.begin(), List.end(), [Alphabetic](const auto* x, const auto* y) {
    return TImageArchiveComparer(*x, *y, Alphabetic) < 0;
  });
}

}  // namespace brivell
