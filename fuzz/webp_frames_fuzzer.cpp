// Fuzz target: the WebP decoder, still and animated (frames composed on the canvas).

#include <cstddef>
#include <cstdint>

#include "base/Errors.h"
#include "brivellutils/ImageDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace brivell;
  const TByteSpan stream(Data, Size);
  try {
    TBitmap32Frames frames;
    DecodeWebPFrames(frames, stream);
  } catch (const EBrivellError&) {
  }
  try {
    TBitmap32 bitmap;
    DecodeWebP(bitmap, stream);
  } catch (const EBrivellError&) {
  }
  return 0;
}
