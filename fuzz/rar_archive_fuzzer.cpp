// Fuzz target: the RAR source over libarchive, loading a whole book and then previewing
// its first page, as opening a ".cbr" file does.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "base/Errors.h"
#include "sources/RarArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace brivell;
  const std::string path = fuzz::WriteScratchFile("book.cbr", Data, Size);
  fuzz::TFuzzContext context;
  int failures = 0;
  const TOnLoadingError onError = [&](const std::string&) { ++failures; };
  try {
    TRar5Archive archive(context, path);
    archive.LoadPicturesStream(1, onError);
  } catch (const EBrivellError&) {
  }
  // A file that failed adds no page.
  if (failures > 0 && !context.Book.empty()) std::abort();
  fuzz::ProbePages(context);
  try {
    TRar5Archive archive(context, path);
    TBitmap32 bitmap;
    archive.GetFirstImage(bitmap, onError);
  } catch (const EBrivellError&) {
  }
  if (!context.Balanced()) std::abort();
  return 0;
}
