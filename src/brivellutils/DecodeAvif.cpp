// AVIF through libavif: a still image or every frame of an image sequence, converted by
// libavif from YUV at any bit depth straight into the bitmap as 8-bit BGRA.
//
// libavif reads the container and the AV1 headers (avifDecoderParse) before it allocates
// any plane, so the size the file claims is checked against kMaxBitmapPixels in between.
// The rotation and mirror properties ("irot", "imir"), which libavif reports but does not
// apply, are applied to the bitmap afterwards in that order, as the container orders them.

#include <avif/avif.h>

#include <algorithm>
#include <memory>

#include "brivellutils/ImageCodecs.h"

namespace brivell {

namespace {

using namespace codec;

struct TAvifDecoderDeleter {
  void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
};
using TAvifDecoderPtr = std::unique_ptr<avifDecoder, TAvifDecoderDeleter>;

// A decoder over Stream with its container parsed; nullptr when the container is unreadable.
// The stream is read in place, never copied.
TAvifDecoderPtr ParseAvif(TByteSpan Stream) {
  TAvifDecoderPtr d(avifDecoderCreate());
  if (!d) return nullptr;
  d->maxThreads = 1;  // pages already decode on several preparation threads
  d->imageSizeLimit = uint32_t(kMaxBitmapPixels);
  d->ignoreExif = AVIF_TRUE;
  d->ignoreXMP = AVIF_TRUE;
  // Files from common encoders that miss a required-but-harmless property ("pixi", "clap"
  // validity) still show, as they do in browsers.
  d->strictFlags = AVIF_STRICT_DISABLED;
  if (avifDecoderSetIOMemory(d.get(), Stream.data(), Stream.size()) != AVIF_RESULT_OK ||
      avifDecoderParse(d.get()) != AVIF_RESULT_OK)
    return nullptr;
  return d;
}

TAvifDecoderPtr OpenAvif(TByteSpan Stream) {
  TAvifDecoderPtr d = ParseAvif(Stream);
  if (!d) ThrowInvalidGraphic();
  CheckImageSize(d->image->width, d->image->height);
  return d;
}

// Decodes the next image of the sequence into Bitmap, sized to the parsed size. Samples of
// 10, 12 or 16 bits are scaled by libavif to 8 with rounding; without an alpha plane every
// pixel is opaque.
void NextImageInto(avifDecoder& d, TBitmap32& Bitmap, bool Premultiplied, bool Fresh) {
  const uint32_t w = d.image->width, h = d.image->height;
  const bool decoded = avifDecoderNextImage(&d) == AVIF_RESULT_OK;
  // The AV1 frame must have the size the container announced and the bitmap was given.
  if (!decoded || d.image->width != w || d.image->height != h) {
    if (Fresh) BlackenRows(Bitmap, 0);
    ThrowInvalidGraphic();
  }
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, d.image);
  rgb.depth = 8;
  rgb.format = AVIF_RGB_FORMAT_BGRA;  // bytes B, G, R, A: the 0xAARRGGBB word
  rgb.alphaPremultiplied = Premultiplied ? AVIF_TRUE : AVIF_FALSE;
  rgb.pixels = reinterpret_cast<uint8_t*>(Bitmap.Bits());
  rgb.rowBytes = w * 4;
  if (avifImageYUVToRGB(d.image, &rgb) != AVIF_RESULT_OK) {
    BlackenRows(Bitmap, 0);
    ThrowInvalidGraphic();
  }
  Bitmap.Changed();
}

// A quarter turn swaps the shown width and height.
bool Transposed(const avifImage& Image) {
  return (Image.transformFlags & AVIF_TRANSFORM_IROT) && (Image.irot.angle & 1);
}

void ApplyTransforms(const avifImage& Image, TBitmap32& Bitmap) {
  if (Image.transformFlags & AVIF_TRANSFORM_IROT) {
    switch (Image.irot.angle & 3) {
      case 1:  // anti-clockwise
        Rotate270(Bitmap);
        break;
      case 2:
        Rotate180(Bitmap);
        break;
      case 3:
        Rotate90(Bitmap);
        break;
      default:
        break;
    }
  }
  if (Image.transformFlags & AVIF_TRANSFORM_IMIR) {
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    if (Image.imir.mode == 0) {
      for (int32_t y = 0; y < h / 2; ++y)
        std::swap_ranges(Bitmap.ScanLine(y), Bitmap.ScanLine(y) + w, Bitmap.ScanLine(h - 1 - y));
    } else {
      for (int32_t y = 0; y < h; ++y) std::reverse(Bitmap.ScanLine(y), Bitmap.ScanLine(y) + w);
    }
    Bitmap.Changed();
  }
}

}  // namespace

namespace codec {

void DecodeAvif(TBitmap32& Bitmap, TByteSpan Stream) {
  TAvifDecoderPtr d = OpenAvif(Stream);
  Bitmap.SetSizeForOverwrite(int32_t(d->image->width), int32_t(d->image->height));
  NextImageInto(*d, Bitmap, false, true);
  ApplyTransforms(*d->image, Bitmap);
}

void DecodeAvifFrames(TBitmap32Frames& Frames, TByteSpan Stream) {
  TAvifDecoderPtr d = OpenAvif(Stream);
  const int32_t w = int32_t(d->image->width), h = int32_t(d->image->height);
  const bool animated = d->imageCount > 1;
  TFrameBudget budget;
  for (int i = 0; i < d->imageCount; ++i) {
    budget.Charge(w, h);
    auto frame = std::make_unique<TBitmap32Frame>();
    frame->SetSizeForOverwrite(w, h);
    // Each frame of a sequence covers the whole canvas: no composing is needed.
    NextImageInto(*d, *frame, animated, true);
    ApplyTransforms(*d->image, *frame);
    if (animated) frame->FDelay = AnimationDelay(d->imageTiming.duration * 1000.0);
    Frames.Add(std::move(frame));
  }
}

TImageSize GetAvifSize(TByteSpan Stream) {
  const TAvifDecoderPtr d = ParseAvif(Stream);
  if (!d) return {};
  if (d->image->width > uint32_t(INT32_MAX) || d->image->height > uint32_t(INT32_MAX)) return {};
  const int32_t w = int32_t(d->image->width), h = int32_t(d->image->height);
  return Transposed(*d->image) ? TImageSize{h, w} : TImageSize{w, h};
}

}  // namespace codec

}  // namespace brivell
