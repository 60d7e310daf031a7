// brivell-cli history: the rows of the recent-book menus in menu order, tab-separated: id,
//   last page read, menu text, path.
// brivell-cli bookmarks: the bookmark rows in menu order, tab-separated: comic (history row
//   id), page within its book, label.
// brivell-cli bookmark add [--page N] PATH...: opens PATH as the reader does (resuming a book
//   opened alone), goes to page entry N when given, and bookmarks the page shown.
// brivell-cli bookmark delete COMIC PAGE: removes that bookmark.
// brivell-cli clear-history: empties the history and the bookmarks.
#include <charconv>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "cli/CliSession.h"

namespace brivell::cli {

namespace {

bool ParseInt32(const std::string& Text, int32_t& Value) {
  const char* end = Text.data() + Text.size();
  const auto r = std::from_chars(Text.data(), end, Value);
  return r.ec == std::errc() && r.ptr == end;
}

int BookmarkUsage() {
  std::cerr << "usage: brivell-cli bookmark add [--page N] PATH...\n"
               "       brivell-cli bookmark delete COMIC PAGE\n";
  return 2;
}

}  // namespace

int RunHistory(TCliSession& Session, const std::vector<std::string>& Args) {
  if (!Args.empty()) {
    std::cerr << "usage: brivell-cli history\n";
    return 2;
  }
  for (const TRecentBook& b : Session.Reader().History().RecentBooks())
    std::cout << b.Id << '\t' << b.LastPage << '\t' << EscapeField(b.Caption) << '\t'
              << EscapeField(b.Path) << '\n';
  std::cout.flush();
  return 0;
}

int RunBookmarks(TCliSession& Session, const std::vector<std::string>& Args) {
  if (!Args.empty()) {
    std::cerr << "usage: brivell-cli bookmarks\n";
    return 2;
  }
  for (const TBookmarkEntry& b : Session.Reader().History().ReloadBookmarks())
    std::cout << b.Mark.comic << '\t' << b.Mark.page << '\t' << EscapeField(b.Label) << '\n';
  std::cout.flush();
  return 0;
}

int RunBookmark(TCliSession& Session, const std::vector<std::string>& Args) {
  if (Args.empty()) return BookmarkUsage();
  THistory& history = Session.Reader().History();
  if (Args[0] == "delete") {
    int32_t comic = 0, page = 0;
    if (Args.size() != 3 || !ParseInt32(Args[1], comic) || !ParseInt32(Args[2], page))
      return BookmarkUsage();
    Session.Config().deleteBookmark(comic, page);
    return 0;
  }
  if (Args[0] != "add") return BookmarkUsage();
  int32_t page = -1;
  std::vector<std::string> paths;
  for (size_t i = 1; i < Args.size(); ++i) {
    if (Args[i] == "--page") {
      if (i + 1 >= Args.size() || !ParseInt32(Args[i + 1], page) || page < 0)
        return BookmarkUsage();
      ++i;
    } else {
      paths.push_back(Args[i]);
    }
  }
  if (paths.empty()) return BookmarkUsage();
  const bool ok = Session.Load(paths);
  if (page >= 0) history.ShowPage(page);
  if (!history.AddBookmark()) {
    std::cerr << "brivell-cli: no pages\n";
    return 1;
  }
  return ok ? 0 : 1;
}

int RunClearHistory(TCliSession& Session, const std::vector<std::string>& Args) {
  if (!Args.empty()) {
    std::cerr << "usage: brivell-cli clear-history\n";
    return 2;
  }
  Session.Reader().History().ClearHistory();
  return 0;
}

}  // namespace brivell::cli
