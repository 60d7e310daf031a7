// EncodeImage: a bitmap re-encoded in the container format a saved page's name asks for.

#include "brivellutils/ImageCodecs.h"
#include "brivellutils/ImageDecode.h"

namespace brivell {

namespace {
constexpr int kJpegQuality = 90;
}

void EncodePngFast(const TBitmap32& Bitmap, std::vector<uint8_t>& Out) {
  // Level 1 makes EncodePng filter every row with Sub.
  codec::EncodePng(Bitmap, Out, 1);
}

bool EncodeImage(const TBitmap32& Bitmap, TImageType Type, std::vector<uint8_t>& Out) {
  switch (Type) {
    case TImageType::itPng:
      codec::EncodePng(Bitmap, Out);
      return true;
    case TImageType::itJpeg:
      codec::EncodeJpeg(Bitmap, kJpegQuality, Out);
      return true;
    case TImageType::itGif: {
      TBitmap32Frames frames;
      auto frame = std::make_unique<TBitmap32Frame>();
      // Copies the pixels through the TBitmap32 assignment; FDelay stays 0.
      static_cast<TBitmap32&>(*frame) = Bitmap;
      frames.Add(std::move(frame));
      // A still GIF is written as a one-frame list through the animated encoder.
      EncodeGifFrames(frames, Out);
      return true;
    }
    case TImageType::itBmp:
      codec::EncodeBmp(Bitmap, Out);
      return true;
    case TImageType::itTiff: {
      const TBitmap32* pages[] = {&Bitmap};
      // One page, so a one-directory TIFF file.
      codec::EncodeTiffPages(pages, Out);
      return true;
    }
    case TImageType::itWebP:
    case TImageType::itAvif:
    case TImageType::itJxl:
    case TImageType::itHeif:
    case TImageType::itUnk:
      // These types fall through to return false with nothing appended to Out.
      break;
  }
  return false;
}

}  // namespace brivell
