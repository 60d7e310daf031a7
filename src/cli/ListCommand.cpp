// brivell-cli list PATH...: one line per page entry in book order, tab-separated: index,
// volume, index in archive, image type, WIDTHxHEIGHT, path.
#include <iostream>

#include "brivellutils/ImageDecode.h"
#include "cli/CliSession.h"

namespace brivell::cli {

namespace {

const char* TypeName(TImageType Type) {
  switch (Type) {
    case TImageType::itPng:
      return "itPng";
    case TImageType::itJpeg:
      return "itJpeg";
    case TImageType::itGif:
      return "itGif";
    case TImageType::itBmp:
      return "itBmp";
    case TImageType::itWebP:
      return "itWebP";
    case TImageType::itTiff:
      return "itTiff";
    case TImageType::itAvif:
      return "itAvif";
    case TImageType::itJxl:
      return "itJxl";
    case TImageType::itHeif:
      return "itHeif";
    case TImageType::itUnk:
      break;
  }
  return "itUnk";
}

}  // namespace

int RunList(TCliSession& Session, const std::vector<std::string>& Args) {
  const bool ok = Session.Load(Args);
  const TImageList& book = Session.Reader().Book().Entries();
  for (size_t i = 0; i < book.size(); ++i) {
    TImageArchive& e = *book[i];
    TImageSize size;
    try {
      size = e.GetSize();
    } catch (const std::exception&) {
      size = {};  // a header that cannot be read lists as 0x0; decoding the page will fail
    }
    std::cout << i << '\t' << e.FVolume << '\t' << e.FIndexInArchive << '\t'
              << TypeName(GetImageType(e.FPath)) << '\t' << size.Width << 'x' << size.Height << '\t'
              << EscapeField(e.FPath) << '\n';
  }
  std::cout.flush();
  return ok ? 0 : 1;
}

}  // namespace brivell::cli
