// The 7-Zip entry of the source table: one source class per format code.
#include "sources/FormatDetect.h"
#include "sources/SourceSelection.h"
#include "sources/sevenzip/SevenArchive.h"

namespace brivell {

// Maps a detected format code to a new 7-Zip source of the matching class, giving it the caller's
// load context and file name. The eight codes for zip, 7z, tar, cab, arj, lzh, gzip and bzip2 each
// get their own class, and gzip and bzip2 get the recursive payload readers. Any other code yields
// null.
std::shared_ptr<TArchive> CreateSevenArchive(uint8_t Code, ILoadContext& Context,
                                             const std::string& FileName) {
  switch (Code) {
    case fcZip:
      return std::make_shared<TZipSevenArchive>(Context, FileName);
    case fc7z:
      return std::make_shared<T7zSevenArchive>(Context, FileName);
    case fcTar:
      return std::make_shared<TTarSevenArchive>(Context, FileName);
    case fcCab:
      return std::make_shared<TCabSevenArchive>(Context, FileName);
    case fcArj:
      return std::make_shared<TArjSevenArchive>(Context, FileName);
    case fcLzh:
      return std::make_shared<TLzhSevenArchive>(Context, FileName);
    case fcGz:
      return std::make_shared<TGzSevenArchive>(Context, FileName);
    case fcBz2:
      return std::make_shared<TBz2SevenArchive>(Context, FileName);
    default:
      return nullptr;
  }
}

}  // namespace brivell
