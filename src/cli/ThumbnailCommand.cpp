// brivell-cli thumbnail [--page N] -o OUT.png PATH...
//   draws image N (from 0; default: the page the load shows) of the book as the window's
//   thumbnail strip does: decoded reduced where the format allows, made opaque, draft-scaled
//   by the single-precision ratio and centred in a 213 x 300 cell whose other pixels are
//   transparent (the strip's number label needs fonts and is left out). Writes the cell as a
//   PNG and prints the picture's rectangle in the cell as "left top right bottom".
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "brivellutils/ImageDecode.h"
#include "cli/CliSession.h"
#include "reader/Thumbnails.h"
#include "sources/Streams.h"

namespace brivell::cli {

int RunThumbnail(TCliSession& Session, const std::vector<std::string>& Args) {
  int64_t page = -1;
  std::string out;
  std::vector<std::string> paths;
  bool usage = false;
  for (size_t i = 0; i < Args.size() && !usage; ++i) {
    const std::string& a = Args[i];
    const bool hasValue = i + 1 < Args.size();
    if (a == "--page")
      usage = !hasValue || !ParseWhole(Args[++i], std::numeric_limits<int32_t>::max(), page);
    else if (a == "-o")
      usage = !hasValue || (out = Args[++i]).empty();
    else if (a.rfind("--", 0) == 0)
      usage = true;
    else
      paths.push_back(a);
  }
  if (usage || out.empty() || paths.empty()) {
    std::cerr << "usage: brivell-cli thumbnail [--page N] -o OUT.png PATH...\n";
    return 2;
  }
  const bool ok = Session.Load(paths);
  if (const int status = ChoosePage(Session, page)) return status;
  const TBook& book = Session.Reader().Book();
  try {
    TThumbnail thumb;
    DrawThumbnail(book[size_t(page)], thumb);
    TBitmap32 cell(kThumbWidth, kThumbHeight);
    cell.Clear(0);
    if (!thumb.Picture.Empty()) thumb.Picture.DrawTo(cell, thumb.Rect.Left, thumb.Rect.Top);
    std::vector<uint8_t> png;
    EncodeImage(cell, TImageType::itPng, png);
    SaveBytesToFile(out, png);
    std::cout << thumb.Rect.Left << ' ' << thumb.Rect.Top << ' ' << thumb.Rect.Right << ' '
              << thumb.Rect.Bottom << '\n';
  } catch (const std::exception& e) {
    std::cerr << "brivell-cli: " << e.what() << '\n';
    return 1;
  }
  return ok ? 0 : 1;
}

}  // namespace brivell::cli
