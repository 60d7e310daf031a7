#pragma once
// THistory: the reading history and the bookmarks of the reader engine. It writes the last
// page read of the book being left (SavePosition), reads the recent books and the bookmarks
// the menus show, and runs the history commands (open or resume a recent book, add, go to
// and delete a bookmark, the close sequence) through the load driver.
//
// The book and its current page are the engine's TBook, reached through the driver; pages are shown
// through the driver's window. User-interface thread only, like the store and the driver.
// Errors of the settings store (EDatabaseError with SQLite's message) propagate to the caller
// and leave FResuming cleared.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reader/LoadDriver.h"

namespace brivell {

class TConfig;

// A bookmark: the history row id of its book and the 0-based page within that book.
struct TComicBookmark {
  int32_t comic = 0;
  int32_t page = 0;
};

// One row of the recent-book menus.
struct TRecentBook {
  int32_t Id = 0;
  int32_t LastPage = 0;
  std::string Caption;  // the book's own name (a folder's own folder name)
  std::string Path;     // as stored: a folder ends in "/"
};

// One row of the bookmark menus.
struct TBookmarkEntry {
  TComicBookmark Mark;
  std::string Label;
};

// The menu text of a recent book: the name after the last "/", a folder's trailing "/" left
// out first, so that a folder shows its own name.
std::string RecentCaption(std::string_view Path);

// The label of a bookmark on Entry: the name of its book, "/", the name of its own path. A
// folder book's name is empty (its path ends in "/"), so such a label starts with "/".
std::string BookmarkLabel(const TImageArchive& Entry);

class THistory {
 public:
  // Config, Driver and Window must outlive the history. Window is the driver's own window,
  // through which pages are shown.
  THistory(TConfig& Config, TLoadDriver& Driver, ILoadWindow& Window);

  // Stores the page within its book of the current page entry (UpdateComic, which also
  // stamps "lastdate"), when there is one. True when a page was on screen (a current
  // image).
  bool SavePosition();

  // The rows of the recent-book menus: the 20 books left most recently, newest first.
  std::vector<TRecentBook> RecentBooks();
  // Reads the bookmarks (by book, then page) and makes them FBookMarks, whose index is the
  // tag of a bookmark entry.
  std::vector<TBookmarkEntry> ReloadBookmarks();
  const std::vector<TComicBookmark>& BookMarks() const { return FBookMarks; }

  // "&Open recent": loads the book of row Id alone at its first page. Nothing happens when
  // the row or its book no longer exists. Raises what the store raises.
  void OpenRecent(int32_t Id);
  // "Re&sume recent": loads the book of row Id alone and shows its remembered page.
  void ResumeRecent(int32_t Id);
  // Adds (or relabels) a bookmark on the current page. False without a current page.
  bool AddBookmark();
  // "&Goto": shows the page of bookmark Index, loading its book alone unless it is already
  // on screen as the first book. An index outside FBookMarks does nothing.
  void GotoBookmark(size_t Index);
  // "&Delete": removes bookmark Index from the store. FBookMarks stays until the next reload.
  void DeleteBookmark(size_t Index);
  // Empties the history and the bookmarks; forgets FBookMarks.
  void ClearHistory();
  // The close sequence, in one transaction of the store: with AutoClearHistory the history
  // and bookmarks are emptied, otherwise the current position is stored.
  void Close(bool AutoClearHistory);

  // The resume step of a book loaded alone: FResuming is set around the load and cleared on
  // every way out of it; then the spread with page Page (clamped into the book) is shown.
  // A load that raises shows nothing.
  void LoadAndShow(const std::string& Path, int32_t Page);

  // Shows the spread with page entry Page, clamped to the last page (a book that became
  // shorter shows its last spread). Does nothing without pages.
  void ShowPage(int32_t Page);

 private:
  // The existing book of row Id (its path); empty when the row or the book is gone.
  std::string BookOf(int32_t Id, int32_t* LastPage = nullptr);

  TConfig& FConfig;
  TLoadDriver& FDriver;
  ILoadWindow& FWindow;
  std::vector<TComicBookmark> FBookMarks;
};

}  // namespace brivell
