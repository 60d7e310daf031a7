// Fuzz target: the 7-Zip sources (zip, 7z, tar, cab, arj, lzh, gzip, bzip2) loading a whole
// book through the 7-Zip library. The first byte picks the format and the file name (for
// gzip and bzip2 also what the payload is named as); the rest is the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "base/Errors.h"
#include "sources/SourceSelection.h"

namespace {

struct TFormatName {
  uint8_t Code;
  const char* Name;
};

constexpr TFormatName kFormats[16] = {
    {2, "book.cbz"}, {3, "book.cb7"}, {4, "book.cbt"},    {5, "book.cab"},
    {6, "book.arj"}, {7, "book.lzh"}, {8, "book.cbz.gz"}, {9, "book.cbz.bz2"},
    {2, "book.zip"}, {3, "book.7z"},  {4, "book.tar"},    {5, "book.cab"},
    {6, "book.arj"}, {7, "book.lzh"}, {8, "book.tar.gz"}, {9, "book.cbr.bz2"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace brivell;
  if (Size < 1) return 0;
  const TFormatName& format = kFormats[Data[0] % 16];
  const std::string path = fuzz::WriteScratchFile(format.Name, Data + 1, Size - 1);
  fuzz::TFuzzContext context;
  const TOnLoadingError onError = [](const std::string&) {};
  try {
    auto archive = CreateSevenArchive(format.Code, context, path);
    if (!archive) return 0;  // a build without the 7-Zip sources
    archive->LoadPicturesStream(1, onError);
  } catch (const EBrivellError&) {
  }
  fuzz::ProbePages(context);
  try {
    auto archive = CreateSevenArchive(format.Code, context, path);
    TBitmap32 bitmap;
    if (archive) archive->GetFirstImage(bitmap, onError);
  } catch (const EBrivellError&) {
  }
  if (!context.Balanced()) std::abort();
  return 0;
}
