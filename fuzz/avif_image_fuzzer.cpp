// Fuzz target: the AVIF decoder through libavif: still images and image sequences, and the header
// query.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/Errors.h"
#include "brivellutils/ImageCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace brivell;
  const TByteSpan stream(Data, Size);
  // The header query never raises.
  const TImageSize size = codec::GetAvifSize(stream);
  if (size.Width < 0 || size.Height < 0) std::abort();
  try {
    TBitmap32 bitmap;
    codec::DecodeAvif(bitmap, stream);
  } catch (const EBrivellError&) {
  }
  try {
    TBitmap32Frames frames;
    codec::DecodeAvifFrames(frames, stream);
  } catch (const EBrivellError&) {
  }
  return 0;
}
