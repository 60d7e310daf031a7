// Fuzz target: format detection from a file name and the file's first bytes. The first
// byte picks the name's extension; the rest is the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "base/Errors.h"
#include "sources/FormatDetect.h"
#include "sources/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace brivell;
  if (Size < 1) return 0;
  static const char* const kNames[] = {"book",     "book.cbr", "book.CBZ", "book.cb7",
                                       "book.tar", "book.cbt", "book.arj", "book.lzh",
                                       "book.gz",  "book.bz2", "book.pdf", "book.zip",
                                       "book.rar", "book.txt", ".cbz",     "dir.rar/book"};
  const std::string name = kNames[Data[0] % std::size(kNames)];
  TMemoryStream stream;
  stream.Write(Data + 1, int64_t(Size - 1));
  stream.Seek(37, TSeekOrigin::soBeginning);  // detection must rewind for itself
  try {
    const uint8_t code = DetectFormat(name, &stream);
    if (code > fcPdf) std::abort();
  } catch (const EBrivellError&) {
  }
  (void)LowerExtension(std::string(reinterpret_cast<const char*>(Data), Size));
  return 0;
}
