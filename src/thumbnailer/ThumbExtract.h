#pragma once
// The first page of a comic archive as a thumbnail: choosing the archive handler, finding the
// image entry that comes first in natural order, decoding it and fitting it into a box.
//
// Toolkit-free and stateless: every call opens its own archive objects, so calls on different
// threads do not interfere. Nothing here raises; a file without a usable first page gives an
// empty bitmap.

#include <cstdint>
#include <string>

#include "brivellutils/Bitmap32.h"
#include "brivellutils/ImageDecode.h"
#include "sources/sevenzip/SevenZipApi.h"

namespace brivell::thumb {

// Which library reads a file for its thumbnail.
enum class TThumbHandlerKind : uint8_t { hkNone, hkRar, hkSevenZip };

struct TThumbHandler {
  TThumbHandlerKind Kind = TThumbHandlerKind::hkNone;
  // The 7-Zip handler's class id {23170F69-40C1-278A-1000-000110xx0000} for hkSevenZip.
  sevenzip::GUID ClassId{};
};

// The handler of a file: ".tar"/".cbt", ".arj" and ".lzh" by name alone; otherwise the first
// four bytes ("Rar!" RAR, "MSCF" cab, "PK" zip, "7z" 7z) win over the extension, and only then
// ".cbr"/".rar" (RAR) and ".cbz"/".zip" (zip) count. hkNone when the file cannot be read or
// matches nothing.
TThumbHandler ChooseThumbHandler(const std::string& FileName);

// The most bytes the first page's entry may inflate to; a larger entry gives no thumbnail, so
// a decompression bomb costs bounded memory and time.
inline constexpr int64_t kMaxThumbEntryBytes = int64_t{128} << 20;

// The most pixels the decoded first page may have (64 megapixels, 256 MiB); a larger page
// gives no thumbnail unless its format decodes reduced below this.
inline constexpr int64_t kMaxThumbPixels = int64_t{1} << 26;

// Decodes the first page of FileName into Bitmap, which is left empty when there is none or
// anything fails. FullSize receives the page's own size.
//
// With a non-empty Fit box the decoder may deliver a reduced bitmap (JPEG DCT scaling, WebP
// scaled decoding) that is never smaller than what ScaleToFit makes of the full page within
// that box; pass the same box and FullSize to ScaleToFit.
void ExtractFirstImage(const std::string& FileName, TBitmap32& Bitmap, TImageSize Fit = {},
                       TImageSize* FullSize = nullptr);

// Fits the page into MaxWidth x MaxHeight keeping its proportions: the ratio is the smaller
// of the two quotients in single precision, the sizes are floored, so a small page is
// enlarged and a large one reduced. The bitmap is drawn opaque onto the new size with the
// draft resampler. FullSize (when given) is the page's own size when Bitmap holds a reduced
// decode of it. Returns false and leaves Bitmap empty when there is nothing to scale or a
// side would become 0 pixels.
bool ScaleToFit(TBitmap32& Bitmap, int32_t MaxWidth, int32_t MaxHeight, TImageSize FullSize = {});

// The size ScaleToFit gives a page of Full within MaxWidth x MaxHeight ((0, 0) when none).
TImageSize FittedSize(TImageSize Full, int32_t MaxWidth, int32_t MaxHeight);

}  // namespace brivell::thumb
