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

// Header sizes that need a library.
TImageSize GetJpegSize(TByteSpan Stream);
TImageSize GetTiffSize(TByteSpan Stream);
// WebPGetInfo on the whole buffer; (0, 0) when it fails.
TImageSize GetWebPSize(TByteSpan Stream);

// Encoders (bytes appended to Out; EInvalidGraphic or EBrivellError on failure).
// Level: zlib's 0..9, or -1 for libpng's default.
void EncodePng(const TBitmap32& Bitmap, std::vector<uint8_t>& Out, int Level = -1);
void EncodeJpeg(const TBitmap32& Bitmap, int Quality, std::vector<uint8_t>& Out);
void EncodeBmp(const TBitmap32& Bitmap, std::vector<uint8_t>& Out);
// Every bitmap becomes one page (directory) of the TIFF file.
void EncodeTiffPages(std::span<const TBitmap32* const> Pages, std::vector<uint8_t>& Out);

}  // namespace brivell::codec
