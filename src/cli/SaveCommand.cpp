// brivell-cli save [--page N] [--filter-index K] -o OUT PATH...
//   saves image N (from 0; default: the page the load shows) of the book as the window's
//   "Save to File" does: the stored bytes when OUT's extension is the page's own type, else
//   the page re-encoded by OUT's extension. With --filter-index, an OUT without an image
//   extension gets the extension of filter K (1 PNG, 2 JPEG, 3 GIF, 4 BMP, 5 WebP, 6 TIFF,
//   7 AVIF, 8 JPEG XL) as in the save dialog; without it such an OUT is an error. Prints
//   the name written.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "cli/CliSession.h"
#include "reader/PageExport.h"
#include "sources/ImageArchive.h"

namespace brivell::cli {

int RunSave(TCliSession& Session, const std::vector<std::string>& Args) {
  int64_t page = -1, filter = 0;
  std::string out;
  std::vector<std::string> paths;
  bool usage = false;
  for (size_t i = 0; i < Args.size() && !usage; ++i) {
    const std::string& a = Args[i];
    const bool hasValue = i + 1 < Args.size();
    if (a == "--page")
      usage = !hasValue || !ParseWhole(Args[++i], std::numeric_limits<int32_t>::max(), page);
    else if (a == "--filter-index")
      usage =
          !hasValue || !ParseWhole(Args[++i], int64_t(SaveFilters().size()), filter) || filter < 1;
    else if (a == "-o")
      usage = !hasValue || (out = Args[++i]).empty();
    else if (a.rfind("--", 0) == 0)
      usage = true;
    else
      paths.push_back(a);
  }
  if (usage || out.empty() || paths.empty()) {
    std::cerr << "usage: brivell-cli save [--page N] [--filter-index K] -o OUT PATH...\n";
    return 2;
  }
  const bool ok = Session.Load(paths);
  if (const int status = ChoosePage(Session, page)) return status;
  const TBook& book = Session.Reader().Book();
  const std::string name = WithSaveExtension(out, int(filter));
  try {
    book[size_t(page)].SaveToFile(name);
  } catch (const std::exception& e) {
    std::cerr << "brivell-cli: " << e.what() << '\n';
    return 1;
  }
  std::cout << name << '\n';
  return ok ? 0 : 1;
}

}  // namespace brivell::cli
