#pragma once
// Private helpers shared by the decoders and encoders of brivellutils. Not part of the
// library's public interface; tests may include it to build fixtures.

#include <cstdint>
#include <span>
#include <vector>

#include "brivellutils/Bitmap32.h"
#include "brivellutils/Errors.h"
#include "brivellutils/Frames.h"
#include "brivellutils/ImageDecode.h"

namespace brivell::codec {

// The text of every decoder failure.
inline constexpr const char* kInvalidStreamFormat = "Invalid stream format";

[[noreturn]] void ThrowInvalidGraphic();

// After a decode failed part-way: rows from FromRow down, which the decoder may not have
// written, become opaque black, so a partly decoded bitmap never shows stale memory.
inline void BlackenRows(TBitmap32& Bitmap, int32_t FromRow) {
  Bitmap.FillRect({0, FromRow, Bitmap.Width(), Bitmap.Height()}, clBlack32);
}

// Raises EInvalidGraphic unless 0 < Width, 0 < Height and Width x Height <= kMaxBitmapPixels.
// Decoders call it with the size an image claims before allocating anything for it.
void CheckImageSize(int64_t Width, int64_t Height);

// The pixel memory a decode of one stream may hold in frames at once. An animation costs a
// full canvas per frame, so a tiny file could otherwise claim terabytes; past this budget
// the decode fails with "Invalid stream format".
inline constexpr int64_t kMaxFramePixels = kMaxBitmapPixels * 2;

class TFrameBudget {
 public:
  // Charges one frame of Width x Height pixels (plus a small fixed cost, so that millions
  // of 1 x 1 frames are bounded too); throws EInvalidGraphic past the budget.
  void Charge(int64_t Width, int64_t Height);

 private:
  int64_t FUsed = 0;
};

// Byte readers that treat bytes past the end of the span as 0.
inline uint8_t ByteAt(TByteSpan s, size_t i) {
  return i < s.size() ? s[i] : 0;
}
inline uint32_t ReadLE16(TByteSpan s, size_t i) {
  return ByteAt(s, i) | uint32_t(ByteAt(s, i + 1)) << 8;
}
inline uint32_t ReadLE32(TByteSpan s, size_t i) {
  return ReadLE16(s, i) | ReadLE16(s, i + 2) << 16;
}
inline uint32_t ReadBE32(TByteSpan s, size_t i) {
  return uint32_t(ByteAt(s, i)) << 24 | uint32_t(ByteAt(s, i + 1)) << 16 |
         uint32_t(ByteAt(s, i + 2)) << 8 | ByteAt(s, i + 3);
}

// The container format of a stream, from its first bytes (itUnk when none matches).
TImageType SniffImageType(TByteSpan Stream);

// Per-format decoders of a still image into straight BGRA.
void DecodeJpeg(TBitmap32& Bitmap, TByteSpan Stream);
void DecodePng(TBitmap32& Bitmap, TByteSpan Stream);
void DecodeBmp(TBitmap32& Bitmap, TByteSpan Stream);
void DecodeTiff(TBitmap32& Bitmap, TByteSpan Stream);
// GIF: the first frame (straight BGRA, the frame's own size) or every frame composed.
void DecodeGif(TBitmap32& Bitmap, TByteSpan Stream);
void DecodeGifFrames(TBitmap32Frames& Frames, TByteSpan Stream);
// AVIF and JPEG XL: the first frame (straight) or every frame of a sequence (premultiplied
// when there is more than one). HEIF: the primary image, straight.
void DecodeAvif(TBitmap32& Bitmap, TByteSpan Stream);
void DecodeAvifFrames(TBitmap32Frames& Frames, TByteSpan Stream);
void DecodeJxl(TBitmap32& Bitmap, TByteSpan Stream);
void DecodeJxlFrames(TBitmap32Frames& Frames, TByteSpan Stream);
void DecodeHeif(TBitmap32& Bitmap, TByteSpan Stream);

// Header sizes that need a library.
TImageSize GetJpegSize(TByteSpan Stream);
TImageSize GetTiffSize(TByteSpan Stream);
// WebPGetInfo on the whole buffer; (0, 0) when it fails.
TImageSize GetWebPSize(TByteSpan Stream);
// Container or codestream headers only; (0, 0) when they cannot be read.
TImageSize GetAvifSize(TByteSpan Stream);
TImageSize GetJxlSize(TByteSpan Stream);
TImageSize GetHeifSize(TByteSpan Stream);

// The delay of one frame of an AVIF or JPEG XL animation: the stated time in milliseconds,
// rounded; a frame that states no time (0) shows for 90 ms, as other animations do.
uint32_t AnimationDelay(double Milliseconds);

// Scales a sample of MaxValue (2^bits - 1) full range to 8 bits with rounding.
inline uint8_t ScaleSample(uint32_t Value, uint32_t MaxValue) {
  if (Value >= MaxValue) return 255;
  return uint8_t((Value * 255u + MaxValue / 2) / MaxValue);
}

// Premultiplies straight BGRA pixels in place (alpha 0 gives exactly 0).
void PremultiplyPixels(TBitmap32& Bitmap);

// Encoders (bytes appended to Out; EInvalidGraphic or EBrivellError on failure).
// Level: zlib's 0..9, or -1 for libpng's default; at 1 every row is Sub-filtered.
void EncodePng(const TBitmap32& Bitmap, std::vector<uint8_t>& Out, int Level = -1);
void EncodeJpeg(const TBitmap32& Bitmap, int Quality, std::vector<uint8_t>& Out);
void EncodeBmp(const TBitmap32& Bitmap, std::vector<uint8_t>& Out);
// Samples for the AVIF, JPEG XL and HEIF encoders: R, G, B, A per pixel, row-major, each a
// value of Bits bits (8 to 16) in a 16-bit word; A is ignored unless Alpha.
struct TSampleImage {
  int32_t Width = 0;
  int32_t Height = 0;
  int Bits = 8;
  bool Alpha = false;
  uint32_t Delay = 0;  // milliseconds, for a frame of an animation
  std::vector<uint16_t> Rgba;
  // AVIF only: the display transformations stored beside the pixels: a quarter-turn count
  // anti-clockwise (0..3) and a mirror (-1 none, 0 top and bottom exchanged, 1 left and right).
  int Rotation = 0;
  int Mirror = -1;
};
// The straight BGRA pixels of Bitmap as 8-bit samples (alpha kept when any pixel has some).
TSampleImage SamplesOf(const TBitmap32& Bitmap, uint32_t Delay = 0);
// AVIF through libavif's AV1 encoder, 4:4:4 (depths above 12 stored as 12 bits); lossless
// (identity matrix, quantizer 0) or at a small quantizer. More than one frame gives an image
// sequence with the frames' delays.
void EncodeAvifSamples(std::span<const TSampleImage> Frames, bool Lossless,
                       std::vector<uint8_t>& Out);
// JPEG XL through libjxl, lossless; more than one frame gives an animation.
void EncodeJxlSamples(std::span<const TSampleImage> Frames, std::vector<uint8_t>& Out);
// HEIF (HEVC through libheif's x265 plug-in, 4:4:4, quality 100): one still image of 8, 10
// or 12 bits.
void EncodeHeifSamples(const TSampleImage& Image, std::vector<uint8_t>& Out);

// Every bitmap becomes one page (directory) of the TIFF file.
void EncodeTiffPages(std::span<const TBitmap32* const> Pages, std::vector<uint8_t>& Out);

}  // namespace brivell::codec
