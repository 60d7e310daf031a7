// Fuzz target: the still-image decoders (JPEG, PNG, GIF, BMP, TIFF) as a page entry of any
// archive feeds them: every frame, then the first frame alone, then a JPEG decoded at a
// fraction of its size as a page shown small is.

#include <cstddef>
#include <cstdint>

#include "base/Errors.h"
#include "brivellutils/ImageDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace brivell;
  const TByteSpan stream(Data, Size);
  try {
    TBitmap32Frames frames;
    DecodeImageFrames(frames, stream);
  } catch (const EBrivellError&) {
  }
  try {
    TBitmap32 bitmap;
    DecodeImage(bitmap, stream);
  } catch (const EBrivellError&) {
  }
  try {
    TBitmap32 bitmap;
    DecodeImageDivided(bitmap, stream, [Size](TImageSize) { return 1 << (Size % 4); });
  } catch (const EBrivellError&) {
  }
  return 0;
}
