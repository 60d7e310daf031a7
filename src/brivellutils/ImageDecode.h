#pragma once
// Image types, decoders, header size queries and encoders.
//
// Every decoder reads the whole encoded image from an in-memory byte span, never copies it,
// and may run on any thread concurrently with decodes of other spans. Failures raise
// EInvalidGraphic ("Invalid stream format") or EBrivellError with the WebP texts; a partly
// filled bitmap or frame list stays as far as it got.
//
// Libraries: libjpeg-turbo, libpng, giflib, libtiff, libwebp (+ demux and mux),
// libimagequant, libavif (AVIF), libjxl (JPEG XL) and libheif (HEIF/HEIC); BMP is read and
// written by our own code. A size an image claims is checked
// against kMaxBitmapPixels before anything is allocated for it, and the frames of one
// animation together may hold at most twice that; past either the decode fails.
//
// A multi-page TIFF decodes as its first page only: TIFF has no container metadata to
// compose pages by, so it counts as a one-frame image.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "brivellutils/Bitmap32.h"
#include "brivellutils/Frames.h"

namespace brivell {

// The first seven in this order (values 0 to 6); AVIF, JPEG XL and HEIF follow them.
enum class TImageType : uint8_t {
  itUnk,
  itPng,
  itJpeg,
  itGif,
  itBmp,
  itWebP,
  itTiff,
  itAvif,
  itJxl,
  itHeif
};

using TByteSpan = std::span<const uint8_t>;

struct TImageSize {
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TImageSize&) const = default;
};

// The type from the file name's extension; itUnk when the name part starts with ".".
TImageType GetImageType(std::string_view FileName);

// First frame of a non-WebP image, straight (non-premultiplied) BGRA, sized to the image.
// The format (JPEG, PNG, GIF, BMP, TIFF, AVIF, JPEG XL, HEIF) is recognised from the
// stream's first bytes. Samples deeper than 8 bits are scaled to 8 with rounding.
void DecodeImage(TBitmap32& Bitmap, TByteSpan Stream);
// Appends every frame of a non-WebP image to Frames, composing GIF animations and reading
// AVIF image sequences and animated JPEG XL; frames of multi-frame images are premultiplied
// (transparent pixels exactly 0). HEIF counts as its primary image.
void DecodeImageFrames(TBitmap32Frames& Frames, TByteSpan Stream);
// First WebP frame composed on the WebP canvas.
void DecodeWebP(TBitmap32& Bitmap, TByteSpan Stream);
// Appends every WebP frame, composed on the canvas, with its duration.
void DecodeWebPFrames(TBitmap32Frames& Frames, TByteSpan Stream);

// The pixel size from the header, as the image is shown (JPEG XL and HEIF orientation
// applied). Never raises for PNG, GIF, BMP and WebP (missing bytes count as 0) nor for AVIF,
// JPEG XL and HEIF ((0, 0) when the header cannot be read); raises EInvalidGraphic for
// unreadable JPEG and TIFF; (0, 0) for itUnk.
TImageSize GetImageSize(TByteSpan Stream, TImageType Type);

// A first frame decoded for a thumbnail: at the smallest size the format gives cheaply that
// is still no smaller than the image fitted into Box keeping its proportions (JPEG through
// DCT scaling by n/8, a still WebP through libwebp's scaled decoding; other formats, CMYK
// JPEG and animated WebP at full size). With an empty Box the image decodes at full size.
// WebP selects the WebP decoder, else the format comes from the stream's first bytes. Raises
// EInvalidGraphic before allocating when the decoded bitmap would exceed MaxPixels, and what
// the decoders raise. Returns the image's own (full) size.
TImageSize DecodeImageReduced(TBitmap32& Bitmap, TByteSpan Stream, bool WebP, TImageSize Box,
                              int64_t MaxPixels);

// The first frame of a JPEG decoded through libjpeg-turbo's DCT scaling at 1/d of its size on
// each side (rounded up), where d is what Divisor returns for the image's full size: 2, 4 or 8
// (any other answer means 1, the full size). A scaled decode costs a fraction of a full one and
// reads every coefficient, so it looks like a good box filter of the full image. CMYK JPEGs
// decode at full size (DecodeImage) without asking. Raises what DecodeImage raises (a full
// size above kMaxBitmapPixels is refused either way). Returns d, or 0 without touching
// Bitmap when Stream is not a JPEG.
int DecodeImageDivided(TBitmap32& Bitmap, TByteSpan Stream,
                       const std::function<int(TImageSize Full)>& Divisor);

// Binds the WebP decoder (linked, so always available); true when usable.
bool LoadWebPLibraries();

// Encodes Bitmap in the container format of Type (PNG, JPEG at quality 90, GIF, BMP, TIFF)
// and appends the bytes to Out. Returns false and writes nothing for itWebP, itAvif, itJxl,
// itHeif and itUnk;
// raises EInvalidGraphic for an empty bitmap.
bool EncodeImage(const TBitmap32& Bitmap, TImageType Type, std::vector<uint8_t>& Out);

// PNG at zlib's fastest level with one row filter (Sub), for a short-lived file such as a thumbnail
// handed to a file manager, which stores its own copy. Raises EInvalidGraphic for an empty bitmap.
void EncodePngFast(const TBitmap32& Bitmap, std::vector<uint8_t>& Out);

// Animated encoders, used to build the demo book and test fixtures. Each frame's FDelay
// is its display time in milliseconds. GIF: a palette of at most 256 colours per frame,
// pixels with alpha 0 transparent and every other pixel opaque, each frame full-screen with
// disposal "unspecified", looping for ever. WebP: lossless, looping for ever. Both raise
// EInvalidGraphic for an empty list or an empty frame and append nothing then.
void EncodeGifFrames(const TBitmap32Frames& Frames, std::vector<uint8_t>& Out);
void EncodeWebPFrames(const TBitmap32Frames& Frames, std::vector<uint8_t>& Out);
// AVIF (libavif's AV1 encoder, 8-bit 4:4:4, an image sequence when there is more than one
// frame) and JPEG XL (libjxl, lossless, animated when there is more than one frame). Frames
// are straight BGRA. Same errors as above; an encoder failure raises EInvalidGraphic.
void EncodeAvifFrames(const TBitmap32Frames& Frames, std::vector<uint8_t>& Out);
void EncodeJxlFrames(const TBitmap32Frames& Frames, std::vector<uint8_t>& Out);

}  // namespace brivell
