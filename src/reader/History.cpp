/*
 * Reads and writes the reading history and bookmarks through the settings store, and drives book
 * loads for the history commands. Integers from the store are clamped into 32 bits on the way in.
 * BookOf turns a row id into the path of a book that still exists. The load paths hold the
 * driver's FResuming flag through TResumingScope, so the driver skips its default first page until
 * ShowPage shows the remembered one. FBookMarks is the in-memory list whose indexes the goto and
 * delete commands take.
 */
#include "reader/History.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "base/Path.h"
#include "config/Config.h"
#include "reader/PageLayout.h"

namespace brivell {

namespace {

int32_t ClampInt32(int64_t Value) {
  // Out-of-range values saturate instead of wrapping: 3000000000 becomes 2147483647.
  return int32_t(std::clamp<int64_t>(Value, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

// The book is still there: an existing file or folder.
bool BookExists(const std::string& Path) {
  // The error_code overload makes a path that cannot be checked count as missing instead of
  // throwing.
  std::error_code ec;
  return !Path.empty() && std::filesystem::exists(std::filesystem::path(Path), ec);
}

// Clears FResuming on every way out of a resuming load.
class TResumingScope {
 public:
  explicit TResumingScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TResumingScope() { FFlag = false; }
  TResumingScope(const TResumingScope&) = delete;
  TResumingScope& operator=(const TResumingScope&) = delete;

 private:
  bool& FFlag;
};

}  // namespace

std::string RecentCaption(std::string_view Path) {
  // Example: "books/Saga/" becomes "books/Saga", whose file name is "Saga".
  if (!Path.empty() && Path.back() == '/') Path.remove_suffix(1);
  return std::string(ExtractFileName(Path));
}

std::string BookmarkLabel(const TImageArchive& Entry) {
  return std::string(ExtractFileName(Entry.FArchiveName)) + "/" +
         std::string(ExtractFileName(Entry.FPath));
}

THistory::THistory(TConfig& Config, TLoadDriver& Driver, ILoadWindow& Window)
    : FConfig(Config), FDriver(Driver), FWindow(Window) {}

bool THistory::SavePosition() {
  const int32_t cur = FDriver.Book().CurrentImage();
  const TImageList& book = FDriver.Book().Entries();
  if (cur >= 0 && size_t(cur) < book.size())
    FConfig.UpdateComic(book[size_t(cur)]->FComicId, PageInBook(book, cur));
  // This is true for any current index other than -1, even one outside the entries, for which
  // nothing was stored.
  return cur != -1;
}

std::vector<TRecentBook> THistory::RecentBooks() {
  const IJsonValue rows = FConfig.getHistory();
  std::vector<TRecentBook> out;
  // A null result from the store gives an empty menu.
  const size_t count = rows ? rows->Count() : 0;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const IJsonValue row = rows->At(i);
    TRecentBook b;
    b.Id = ClampInt32(row->GetInteger("id"));
    b.LastPage = ClampInt32(row->GetInteger("lastpage"));
    b.Path = row->GetString("path");
    b.Caption = RecentCaption(b.Path);
    out.push_back(std::move(b));
  }
  return out;
}

std::vector<TBookmarkEntry> THistory::ReloadBookmarks() {
  const IJsonValue rows = FConfig.getBookmarks();
  std::vector<TBookmarkEntry> out;
  const size_t count = rows ? rows->Count() : 0;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const IJsonValue row = rows->At(i);
    out.push_back({{ClampInt32(row->GetInteger("comic")), ClampInt32(row->GetInteger("page"))},
                   row->GetString("label")});
  }
  // FBookMarks is replaced only after every row was read, so a store error while reading leaves
  // the previous list in place.
  FBookMarks.clear();
  FBookMarks.reserve(out.size());
  for (const TBookmarkEntry& e : out) FBookMarks.push_back(e.Mark);
  return out;
}

std::string THistory::BookOf(int32_t Id, int32_t* LastPage) {
  const IJsonValue row = FConfig.getComic(Id);
  // A missing or non-object row returns empty and leaves *LastPage untouched.
  if (!row || KindOf(row) != TJsonKind::stObject) return {};
  std::string path = row->GetString("path");
  if (LastPage) *LastPage = ClampInt32(row->GetInteger("lastpage"));
  // A book deleted since it was opened: the entry does nothing rather than report a failed
  // load.
  return BookExists(path) ? path : std::string();
}

void THistory::OpenRecent(int32_t Id) {
  // Nothing happens while a load, thumbnail generation or printing runs.
  if (!FDriver.IsIdle()) return;
  const std::string path = BookOf(Id);
  if (!path.empty()) FDriver.LoadArchives({path});
}

void THistory::ResumeRecent(int32_t Id) {
  if (!FDriver.IsIdle()) return;
  int32_t lastpage = 0;
  std::string path;
  {
    // FResuming is set only while the row is looked up here; LoadAndShow sets it again around the
    // load itself.
    TResumingScope resuming(FDriver.FResuming);
    path = BookOf(Id, &lastpage);
  }
  if (!path.empty()) LoadAndShow(path, lastpage);
}

void THistory::LoadAndShow(const std::string& Path, int32_t Page) {
  if (!FDriver.IsIdle()) return;
  {
    TResumingScope resuming(FDriver.FResuming);
    FDriver.LoadArchives({Path});
  }
  ShowPage(Page);
}

void THistory::ShowPage(int32_t Page) {
  // Example: Page 50 in a 30-page book shows index 29, and a negative Page shows index 0.
  const auto count = int32_t(std::min<size_t>(FDriver.Book().Count(), INT32_MAX));
  if (count == 0) return;
  FWindow.DisplayPage(std::clamp(Page, 0, count - 1), true);
}

bool THistory::AddBookmark() {
  const int32_t cur = FDriver.Book().CurrentImage();
  const TImageList& book = FDriver.Book().Entries();
  if (cur < 0 || size_t(cur) >= book.size()) return false;
  const TImageArchive& entry = *book[size_t(cur)];
  FConfig.addBookmark(entry.FComicId, PageInBook(book, cur), BookmarkLabel(entry));
  return true;
}

void THistory::GotoBookmark(size_t Index) {
  if (Index >= FBookMarks.size()) return;
  const TComicBookmark mark = FBookMarks[Index];
  const int32_t cur = FDriver.Book().CurrentImage();
  const TImageList& book = FDriver.Book().Entries();
  if (cur >= 0 && size_t(cur) < book.size() && book[size_t(cur)]->FComicId == mark.comic &&
      book[size_t(cur)]->FVolume == 1) {
    // The book is on screen as the first one: its entries start at index 0, no reload.
    ShowPage(mark.page);
    return;
  }
  // Loading another book requires an idle driver; the on-screen case above shows its page without
  // this check.
  if (!FDriver.IsIdle()) return;
  std::string path;
  {
    TResumingScope resuming(FDriver.FResuming);
    path = BookOf(mark.comic);
  }
  if (!path.empty()) LoadAndShow(path, mark.page);
}

void THistory::DeleteBookmark(size_t Index) {
  if (Index >= FBookMarks.size()) return;
  FConfig.deleteBookmark(FBookMarks[Index].comic, FBookMarks[Index].page);
}

void THistory::ClearHistory() {
  FConfig.clearHistory();
  FBookMarks.clear();
}

void THistory::Close(bool AutoClearHistory) {
  FConfig.BeginUpdate();
  try {
    if (AutoClearHistory)
      FConfig.clearHistory();
    else
      SavePosition();
  } catch (...) {
    // EndUpdate is still attempted, so the transaction is closed before the original exception is
    // rethrown.
    try {
      FConfig.EndUpdate();
    } catch (const std::exception&) {
      // The first error is the one reported.
    }
    throw;
  }
  FConfig.EndUpdate();
}

}  // namespace brivell
