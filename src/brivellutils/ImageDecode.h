#pragma once
// Image types, decoders, header size queries and encoders.
//
// Every decoder reads the whole encoded image from an in-memory byte span, never copies it,
// and may run on any thread concurrently with decodes of other spans. Failures raise
// EInvalidGraphic ("Invalid stream format") or EBrivellError with the WebP texts; a partly
// filled bitmap or frame list stays as far as it got.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "brivellutils/Bitmap32.h"
#include "brivellutils/Frames.h"

namespace brivell {

enum class TImageType : uint8_t { itUnk, itPng, itJpeg, itGif, itBmp, itWebP, itTiff };

using TByteSpan = std::span<const uint8_t>;

struct TImageSize {
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TImageSize&) const = default;
};

// The type from the file name's extension; itUnk when the name part starts with ".".
TImageType GetImageType(std::string_view FileName);

// First frame of a non-WebP image, straight (non-premultiplied) BGRA, sized to the image.
void DecodeImage(TBitmap32& Bitmap, TByteSpan Stream);
// Appends every frame of a non-WebP image to Frames, composing GIF animations; frames of
// multi-frame images are premultiplied (transparent pixels exactly 0).
void DecodeImageFrames(TBitmap32Frames& Frames, TByteSpan Stream);
// First WebP frame composed on the WebP canvas.
void DecodeWebP(TBitmap32& Bitmap, TByteSpan Stream);
// Appends every WebP frame, composed on the canvas, with its duration.
void DecodeWebPFrames(TBitmap32Frames& Frames, TByteSpan Stream);

// The pixel size from the header. Never raises for PNG, GIF, BMP and WebP (missing bytes
// count as 0); raises EInvalidGraphic for unreadable JPEG and TIFF; (0, 0) for itUnk.
TImageSize GetImageSize(TByteSpan Stream, TImageType Type);

// Binds the WebP decoder (linked, so always available); true when usable.
bool LoadWebPLibraries();

// Encodes Bitmap in the container format of Type (PNG, JPEG, GIF, BMP, TIFF) and appends
// the bytes to Out. Returns false and writes nothing for itWebP and itUnk.
bool EncodeImage(const TBitmap32& Bitmap, TImageType Type, std::vector<uint8_t>& Out);

// Animated encoders, used to build the demo book and test fixtures. Each frame's FDelay
// is its display time in milliseconds.
void EncodeGifFrames(const TBitmap32Frames& Frames, std::vector<uint8_t>& Out);
void EncodeWebPFrames(const TBitmap32Frames& Frames, std::vector<uint8_t>& Out);

}  // namespace brivell
