// Fuzz target: the header size query of every image type, as the page layout asks it before
// any page is decoded. The first byte picks the type (a page's type comes from its name, so
// the bytes need not match it); the rest is the stream.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/Errors.h"
#include "brivellutils/ImageDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace brivell;
  if (Size < 1) return 0;
  const auto type = TImageType(Data[0] % (int(TImageType::itHeif) + 1));
  const TByteSpan stream(Data + 1, Size - 1);
  // Only JPEG and TIFF may raise; the others read missing bytes as 0 or give (0, 0).
  const bool mayRaise = type == TImageType::itJpeg || type == TImageType::itTiff;
  try {
    const TImageSize size = GetImageSize(stream, type);
    if (type == TImageType::itUnk && (size.Width != 0 || size.Height != 0)) std::abort();
  } catch (const EBrivellError&) {
    if (!mayRaise) std::abort();
  }
  return 0;
}
