// Image types from names, the decoder entry points that pick a format from the stream's
// first bytes, and header size queries.

#include "brivellutils/ImageDecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "brivellutils/ImageCodecs.h"

namespace brivell {

namespace codec {

void ThrowInvalidGraphic() {
  throw EInvalidGraphic(kInvalidStreamFormat);
}

// Each side is bounded on its own before the product is tested, so one huge claimed side is
// refused without relying on the multiplication.
void CheckImageSize(int64_t Width, int64_t Height) {
  if (Width <= 0 || Height <= 0 || Width > kMaxBitmapPixels || Height > kMaxBitmapPixels ||
      Width * Height > kMaxBitmapPixels)
    ThrowInvalidGraphic();
}

uint32_t AnimationDelay(double Milliseconds) {
  // Times below 0.5 ms would round to 0, so they show for 90 ms too: 0.4 gives 90, 0.6 gives 1.
  if (!(Milliseconds >= 0.5)) return 90;  // NaN and 0 included
  // Clamps before lround so values beyond the uint32 range saturate instead of converting out of
  // range.
  return Milliseconds >= 4294967295.0 ? 4294967295u : uint32_t(std::lround(Milliseconds));
}

void PremultiplyPixels(TBitmap32& Bitmap) {
  TColor32* p = Bitmap.Bits();
  const size_t n = size_t(Bitmap.Width()) * size_t(Bitmap.Height());
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = p[i], a = c >> 24;
    if (a == 255) continue;
    // Rounds to nearest: v = 200 at a = 128 gives (25600 + 127) / 255 = 100.
    auto mul = [a](uint32_t v) { return (v * a + 127) / 255; };
    p[i] = a << 24 | mul(c >> 16 & 0xFF) << 16 | mul(c >> 8 & 0xFF) << 8 | mul(c & 0xFF);
  }
  // The pixels were written through Bits directly, so the bitmap is told of the change.
  Bitmap.Changed();
}

void TFrameBudget::Charge(int64_t Width, int64_t Height) {
  // Negative sizes count as 0 and every frame adds 64, so a 1 x 1 frame costs 65.
  FUsed += std::max<int64_t>(Width, 0) * std::max<int64_t>(Height, 0) + 64;
  if (FUsed > kMaxFramePixels) ThrowInvalidGraphic();
}

namespace {

// ISO base media files (AVIF, HEIF) start with an "ftyp" box: size, "ftyp", the major brand,
// a minor version and the compatible brands. The brands decide which decoder reads it.
TImageType SniffIsoBrands(TByteSpan s) {
  // Needs the box size, "ftyp", the major brand and the minor version, 16 bytes in all.
  if (s.size() < 16 || std::memcmp(s.data() + 4, "ftyp", 4) != 0) return TImageType::itUnk;
  auto isAvif = [](const uint8_t* b) {
    return std::memcmp(b, "avif", 4) == 0 || std::memcmp(b, "avis", 4) == 0;
  };
  auto isHeif = [](const uint8_t* b) {
    static constexpr const char* kBrands[] = {"heic", "heix", "hevc", "hevx", "heim",
                                              "heis", "hevm", "hevs", "mif1", "msf1"};
    for (const char* brand : kBrands)
      if (std::memcmp(b, brand, 4) == 0) return true;
    return false;
  };
  const uint8_t* major = s.data() + 8;
  if (isAvif(major)) return TImageType::itAvif;
  // mif1 and msf1 name no codec, so a file with one of these major brands may still be AVIF by its
  // compatible brands; otherwise it counts as HEIF.
  const bool generic = std::memcmp(major, "mif1", 4) == 0 || std::memcmp(major, "msf1", 4) == 0;
  if (isHeif(major) && !generic) return TImageType::itHeif;
  // Compatible brands run from offset 16 to the box size stated in the first four bytes (at least
  // 16, cut to the span); a box of 28 bytes gives brands at 16, 20 and 24.
  const size_t end = std::min<size_t>(s.size(), std::max<uint32_t>(ReadBE32(s, 0), 16));
  bool heif = generic;
  for (size_t i = 16; i + 4 <= end; i += 4) {
    // An AVIF brand anywhere in the list wins over HEIF brands seen before it.
    if (isAvif(s.data() + i)) return TImageType::itAvif;
    heif = heif || isHeif(s.data() + i);
  }
  return heif ? TImageType::itHeif : TImageType::itUnk;
}

}  // namespace

TImageType SniffImageType(TByteSpan s) {
  auto starts = [&](const char* sig, size_t n, size_t at = 0) {
    return s.size() >= at + n && std::memcmp(s.data() + at, sig, n) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return TImageType::itPng;
  if (starts("\xFF\xD8\xFF", 3)) return TImageType::itJpeg;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return TImageType::itGif;
  if (starts("BM", 2)) return TImageType::itBmp;
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return TImageType::itTiff;
  if (starts("II+\0", 4) || starts("MM\0+", 4)) return TImageType::itTiff;  // BigTIFF
  // The RIFF tag at offset 0 alone is not enough; "WEBP" must follow at offset 8.
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return TImageType::itWebP;
  // A bare JPEG XL codestream, or the JPEG XL container's signature box.
  if (starts("\xFF\x0A", 2) || starts("\0\0\0\x0CJXL \r\n\x87\n", 12)) return TImageType::itJxl;
  // Anything no signature above matches is judged by its ISO brands, itUnk when those do not match
  // either.
  return SniffIsoBrands(s);
}

}  // namespace codec

using namespace codec;

TImageType GetImageType(std::string_view FileName) {
  // Only '/' separates directories here.
  const size_t sep = FileName.find_last_of('/');
  const std::string_view name = sep == std::string_view::npos ? FileName : FileName.substr(sep + 1);
  // A name such as ".png" is itUnk even though it ends in a known extension.
  if (!name.empty() && name.front() == '.') return TImageType::itUnk;
  const size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return TImageType::itUnk;
  // The extension keeps its dot and is lowered in ASCII only, so "PHOTO.JPG" becomes ".jpg".
  std::string ext(name.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  static constexpr struct {
    std::string_view Ext;
    TImageType Type;
  } kTypes[] = {
      {".jpg", TImageType::itJpeg},  {".jpeg", TImageType::itJpeg}, {".png", TImageType::itPng},
      {".gif", TImageType::itGif},   {".bmp", TImageType::itBmp},   {".webp", TImageType::itWebP},
      {".tiff", TImageType::itTiff}, {".tif", TImageType::itTiff},  {".avif", TImageType::itAvif},
      {".jxl", TImageType::itJxl},   {".heic", TImageType::itHeif}, {".heif", TImageType::itHeif}};
  for (const auto& t : kTypes)
    if (ext == t.Ext) return t.Type;
  return TImageType::itUnk;
}

void DecodeImage(TBitmap32& Bitmap, TByteSpan Stream) {
  switch (SniffImageType(Stream)) {
    case TImageType::itJpeg:
      return DecodeJpeg(Bitmap, Stream);
    case TImageType::itPng:
      return DecodePng(Bitmap, Stream);
    case TImageType::itGif:
      return DecodeGif(Bitmap, Stream);
    case TImageType::itBmp:
      return DecodeBmp(Bitmap, Stream);
    case TImageType::itTiff:
      return DecodeTiff(Bitmap, Stream);
    case TImageType::itAvif:
      return DecodeAvif(Bitmap, Stream);
    case TImageType::itJxl:
      return DecodeJxl(Bitmap, Stream);
    case TImageType::itHeif:
      return DecodeHeif(Bitmap, Stream);
    case TImageType::itWebP:
    // WebP has its own entry point, DecodeWebP, so here it falls through to the failure with
    // unknown streams.
    case TImageType::itUnk:
      break;
  }
  ThrowInvalidGraphic();
}

void DecodeImageFrames(TBitmap32Frames& Frames, TByteSpan Stream) {
  switch (SniffImageType(Stream)) {
    case TImageType::itGif:
      return DecodeGifFrames(Frames, Stream);
    case TImageType::itAvif:
      return DecodeAvifFrames(Frames, Stream);
    case TImageType::itJxl:
      return DecodeJxlFrames(Frames, Stream);
    default:
      break;
  }
  // Every other type is one frame: a multi-page TIFF has no container metadata to compose
  // pages by, so it counts as its first page.
  auto frame = std::make_unique<TBitmap32Frame>();
  // The frame is appended only after DecodeImage returns, so a failed decode leaves Frames as it
  // was and the unique_ptr frees the frame.
  DecodeImage(*frame, Stream);
  Frames.Add(std::move(frame));
}

TImageSize GetImageSize(TByteSpan Stream, TImageType Type) {
  switch (Type) {
    case TImageType::itPng:
      // PNG's IHDR width and height sit at offsets 16 and 20, big-endian; a short stream reads as
      // 0.
      return {int32_t(ReadBE32(Stream, 16)), int32_t(ReadBE32(Stream, 20))};
    case TImageType::itGif:
      // GIF's logical screen width and height, little-endian, from offset 6.
      return {int32_t(ReadLE16(Stream, 6)), int32_t(ReadLE16(Stream, 8))};
    case TImageType::itBmp:
      // The OS/2 core header (size 12) stores 16-bit fields; every later header 32-bit ones.
      if (ReadLE32(Stream, 14) == 12)
        return {int32_t(ReadLE16(Stream, 18)), int32_t(ReadLE16(Stream, 20))};
      return {int32_t(ReadLE32(Stream, 18)), int32_t(ReadLE32(Stream, 22))};
    case TImageType::itJpeg:
      return GetJpegSize(Stream);
    case TImageType::itTiff:
      return GetTiffSize(Stream);
    case TImageType::itWebP:
      return GetWebPSize(Stream);
    case TImageType::itAvif:
      return GetAvifSize(Stream);
    case TImageType::itJxl:
      return GetJxlSize(Stream);
    case TImageType::itHeif:
      return GetHeifSize(Stream);
    case TImageType::itUnk:
      break;
  }
  // Reached for itUnk only, giving (0, 0).
  return {};
}

}  // namespace brivell
