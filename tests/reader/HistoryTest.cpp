// The reading history and bookmarks of the reader engine, on a real settings database in a
// temporary folder and real books (folders of images, RAR archives, loose images).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RarWriter.h"
#include "TestSupport.h"
#include "config/Config.h"
#include "config/SQLiteDatabase.h"
#include "reader/History.h"
#include "reader/QuietLoadWindow.h"
#include "reader/Reader.h"

namespace brivell {
namespace {

// Shows pages by index only and counts how often the book was replaced.
class TRecordingWindow : public test::TQuietLoadWindow {
 public:
  // Set by the fixture constructor. DisplayPage and StoreReadingPosition use them, so both must be
  // set before any book loads.
  TLoadDriver* Driver = nullptr;
  THistory* History = nullptr;
  std::vector<int32_t> Displayed;
  // Counts ClearPages calls. Tests compare it before and after a command to see whether the book
  // was reloaded.
  int Cleared = 0;
  // Names of files reported as failing to load; tests expect it to stay empty when commands are
  // ignored.
  std::vector<std::string> Errors;

  // The window's hook before a book is replaced, as the reader's windows implement it.
  void StoreReadingPosition() override { History->SavePosition(); }
  void ClearPages() override { ++Cleared; }
  // Records every index but moves the current image only within the book, so an index past the end
  // leaves the position unchanged.
  void DisplayPage(int32_t Index, bool) override {
    Displayed.push_back(Index);
    if (Index >= 0 && size_t(Index) < Driver->Book().Count()) Driver->Book().SetCurrentImage(Index);
  }
  void ShowLoadingError(const std::string& FileName, bool) override { Errors.push_back(FileName); }
};

class HistoryTest : public ::testing::Test {
 protected:
  // Members are built in declaration order. Dir comes before Config, whose database lives in it,
  // and Window comes before Reader, which is given it. The pointers are set here, after Reader is
  // complete.
  HistoryTest() {
    Window.Driver = &Reader.Driver();
    Window.History = &Reader.History();
  }

  // A folder book of Pages one-pixel PNGs named p00.png, p01.png, ...; returns its path
  // without the trailing "/".
  std::string FolderBook(const std::string& Name, int Pages) {
    // Two-digit names keep p00..p99 in order. Rows are looked up with the returned path plus a
    // trailing "/".
    const std::string folder = Dir / Name;
    std::filesystem::create_directories(folder);
    for (int i = 0; i < Pages; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/p%02d.png", i);
      testing::WriteFile(folder + name, testing::MakePng(1, 1));
    }
    return folder;
  }
  // Entries are p0.png, p1.png, ... with no padding, which produces labels like "name.cbr/p1.png".
  std::string RarBook(const std::string& Name, int Pages) {
    std::vector<testing::TRarEntry> entries;
    for (int i = 0; i < Pages; ++i)
      entries.push_back({"p" + std::to_string(i) + ".png", testing::MakePng(1, 1)});
    const std::string path = Dir / Name;
    testing::WriteRarFile(path, 5, entries);
    return path;
  }
  // Runs SQL on the database behind the store's back, as another tool would.
  void Raw(const std::string& Sql) {
    // A separate connection, opened and closed on each call, like another program writing to the
    // same database file.
    const IDBConnection db =
        TDBSQLiteConnection::Create(JsonObjectOf({"databasename", Config.DatabasePath()}));
    db->RunScript(Sql);
    db->Close();
  }
  // Table is pasted into the SQL text, so only fixed table names are passed.
  int64_t Count(const char* Table) {
    const IDBConnection db =
        TDBSQLiteConnection::Create(JsonObjectOf({"databasename", Config.DatabasePath()}));
    const IJsonValue row =
        db->Prepare(std::string("select count(*) as n from ") + Table)->Run(nullptr)->At(0);
    db->Close();
    return row->GetInteger("n");
  }
  IJsonValue Row(const std::string& Path) { return Config.openComic(Path); }
  int32_t Current() const { return Reader.Book().CurrentImage(); }
  TLoadDriver& Driver() { return Reader.Driver(); }
  THistory& History() { return Reader.History(); }

  // Destruction runs in reverse order: Reader first, then Window, Config and finally the temporary
  // folder.
  testing::TTempDir Dir;
  TConfig Config{{Dir.Path() + "db", false}};
  TRecordingWindow Window;
  TReader Reader{Config, Window, 0};
};

// Loading one book creates its row at lastpage 0, and FResuming is false again once loading ends.
TEST_F(HistoryTest, FirstOpeningCreatesRowAtPageZero) {
  const std::string a = FolderBook("A", 3);
  Driver().AutoLoadArchives({a});
  EXPECT_EQ(Current(), 0);
  const IJsonValue row = Row(a + "/");
  EXPECT_EQ(row->GetInteger("lastpage"), 0);
  EXPECT_FALSE(Driver().FResuming);
}

// Loading B first calls StoreReadingPosition, which saves page 37 of A. Reopening A alone later
// resumes there.
TEST_F(HistoryTest, LeavingABookStoresItsPageAndReopeningItAloneResumesThere) {
  const std::string a = FolderBook("A", 40), b = FolderBook("B", 2);
  Driver().AutoLoadArchives({a});
  Window.DisplayPage(37, true);
  Driver().AutoLoadArchives({b});
  EXPECT_EQ(Row(a + "/")->GetInteger("lastpage"), 37);
  EXPECT_EQ(Current(), 0);
  Driver().AutoLoadArchives({a});
  EXPECT_EQ(Current(), 37);
  EXPECT_FALSE(Driver().FResuming);
}

// Page 7 is stored for a but is not applied when a loads together with b, nor when FAutoResume is
// off. ResumeRecent with the row's id still goes to page 7.
TEST_F(HistoryTest, WithoutAutoResumeOrWithTwoBooksEveryBookOpensAtPageZero) {
  const std::string a = FolderBook("A", 10), b = FolderBook("B", 2);
  Driver().AutoLoadArchives({a});
  Window.DisplayPage(7, true);
  Driver().AutoLoadArchives({b});

  Driver().AutoLoadArchives({a, b});
  EXPECT_EQ(Current(), 0) << "two books";
  Window.DisplayPage(7, true);
  Driver().AutoLoadArchives({b});  // leaves the pair at page 7 of book a
  Driver().FOptions.FAutoResume = false;
  Driver().AutoLoadArchives({a});
  EXPECT_EQ(Current(), 0) << "autoresume off";

  // Resume recent still resumes.
  Window.DisplayPage(7, true);
  Driver().AutoLoadArchives({b});
  EXPECT_EQ(Current(), 0);
  History().ResumeRecent(int32_t(Row(a + "/")->GetInteger("id")));
  EXPECT_EQ(Current(), 7);
  EXPECT_FALSE(Driver().FResuming);
}

// Indices span both books: A holds 0 to 2, so index 7 is page 4 of B, and A's row stays at 0.
TEST_F(HistoryTest, StoredPositionIsThePageWithinItsOwnBook) {
  const std::string a = FolderBook("A", 3), b = FolderBook("B", 5);
  Driver().AutoLoadArchives({a, b});
  Window.DisplayPage(3 + 4, true);  // page 4 of the second book
  EXPECT_TRUE(History().SavePosition());
  EXPECT_EQ(Row(b + "/")->GetInteger("lastpage"), 4);
  EXPECT_EQ(Row(a + "/")->GetInteger("lastpage"), 0);
}

// Rows get lastdate 1000 to 1024, and the list keeps the 20 newest, book24 down to book5. The
// pattern ends in "/" so that book1 does not also match book10 to book19.
TEST_F(HistoryTest, RecentBooksAreTheTwentyNewestByOwnName) {
  std::vector<std::string> paths;
  for (int i = 0; i < 25; ++i) {
    const std::string p = FolderBook("book" + std::to_string(i), 1);
    paths.push_back(p);
    Config.openComic(p + "/");
    // Distinct times, so the order is by the date and not by chance.
    Raw("update comics set lastdate = " + std::to_string(1000 + i) + " where path like '%book" +
        std::to_string(i) + "/%'");
  }
  const std::vector<TRecentBook> recent = History().RecentBooks();
  ASSERT_EQ(recent.size(), 20u);
  for (size_t k = 0; k < recent.size(); ++k) {
    EXPECT_EQ(recent[k].Caption, "book" + std::to_string(24 - k));
    EXPECT_EQ(recent[k].Path, paths[24 - k] + "/");
  }
}

// Only "/" splits a path; a folder's trailing "/" is dropped. Colons and backslashes remain part
// of the caption.
TEST_F(HistoryTest, RecentCaptionAndBookmarkLabelUseOnlySlash) {
  struct TCase {
    const char* Name;
    const char* Path;
    const char* Caption;
  } cases[] = {
      {"archive", "/books/Batman.cbz", "Batman.cbz"},
      {"folder", "/books/Saga/", "Saga"},
      {"colon is part of the name", "/books/Batman: Year One.cbz", "Batman: Year One.cbz"},
      {"backslash is part of the name", "/books/a\\b.cbz", "a\\b.cbz"},
      {"bare name", "vol2.cbz", "vol2.cbz"},
  };
  for (const TCase& c : cases) EXPECT_EQ(RecentCaption(c.Path), c.Caption) << c.Name;
}

TEST_F(HistoryTest, BookmarkLabelNamesTheBookAndThePage) {
  struct TCase {
    const char* Name;
    std::string Book;
    int32_t Page;
    std::string Label;
  };
  // A folder book's label is "/" plus the file name. An archive's label is its own name, "/", then
  // the entry name. A loose image shows its name on both sides.
  const std::vector<TCase> cases = {
      {"folder", FolderBook("Saga", 3), 2, "/p02.png"},
      {"archive", RarBook("Batman: Year One.cbr", 2), 1, "Batman: Year One.cbr/p1.png"},
  };
  for (const TCase& c : cases) {
    Driver().AutoLoadArchives({c.Book});
    Window.DisplayPage(c.Page, true);
    ASSERT_TRUE(History().AddBookmark()) << c.Name;
    const std::vector<TBookmarkEntry> marks = History().ReloadBookmarks();
    bool found = false;
    for (const TBookmarkEntry& m : marks) found |= m.Label == c.Label && m.Mark.page == c.Page;
    EXPECT_TRUE(found) << c.Name;
  }
  const std::string loose = Dir / "single.png";
  testing::WriteFile(loose, testing::MakePng(1, 1));
  Driver().AutoLoadArchives({loose});
  EXPECT_EQ(BookmarkLabel(Driver().Book()[0]), "single.png/single.png");
}

// The row added directly with "old label" and the bookmark AddBookmark writes for the same comic
// and page end up as one entry carrying the new label.
TEST_F(HistoryTest, SecondBookmarkOnTheSamePageReplacesTheLabel) {
  Driver().AutoLoadArchives({FolderBook("A", 3)});
  Window.DisplayPage(1, true);
  const int32_t comic = Driver().Book()[1].FComicId;
  Config.addBookmark(comic, 1, "old label");
  ASSERT_TRUE(History().AddBookmark());
  const std::vector<TBookmarkEntry> marks = History().ReloadBookmarks();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].Label, "/p01.png");
  EXPECT_EQ(History().BookMarks().size(), 1u);
}

// With no book loaded there is no current page, so AddBookmark fails and the table stays empty.
TEST_F(HistoryTest, NoBookmarkWithoutCurrentPage) {
  EXPECT_FALSE(History().AddBookmark());
  EXPECT_EQ(Count("bookmarks"), 0);
}

// The bookmark's book is the only one on screen, so GotoBookmark moves to page 6 without clearing
// the pages.
TEST_F(HistoryTest, GotoBookmarkOfTheBookOnScreenDoesNotReload) {
  const std::string a = FolderBook("A", 10);
  Driver().AutoLoadArchives({a});
  Window.DisplayPage(6, true);
  History().AddBookmark();
  History().ReloadBookmarks();
  Window.DisplayPage(2, true);
  const int cleared = Window.Cleared;
  History().GotoBookmark(0);
  EXPECT_EQ(Window.Cleared, cleared);
  EXPECT_EQ(Current(), 6);
}

// Book a is loaded second in the pair, so GotoBookmark reloads it alone, with one more ClearPages
// and its ten pages, and opens it at page 6.
TEST_F(HistoryTest, GotoBookmarkOfAnotherBookLoadsItAloneAtThePage) {
  const std::string a = FolderBook("A", 10), b = FolderBook("B", 3);
  Driver().AutoLoadArchives({a});
  Window.DisplayPage(6, true);
  History().AddBookmark();
  Window.DisplayPage(3, true);
  History().ReloadBookmarks();
  Driver().AutoLoadArchives({b, a});  // book a is on screen, but not as the first book
  const int cleared = Window.Cleared;
  History().GotoBookmark(0);
  EXPECT_EQ(Window.Cleared, cleared + 1);
  EXPECT_EQ(Driver().Book().Count(), 10u);
  EXPECT_EQ(Current(), 6);
  EXPECT_FALSE(Driver().FResuming);
}

// Deleting p04 to p09 leaves four pages, so the bookmark to page 8 lands on index 3, the last
// page. Reopening a resumes there as well.
TEST_F(HistoryTest, BookmarkPastTheEndOfAShrunkBookShowsTheLastPage) {
  const std::string a = FolderBook("A", 10), b = FolderBook("B", 2);
  Driver().AutoLoadArchives({a});
  Window.DisplayPage(8, true);
  History().AddBookmark();
  History().ReloadBookmarks();
  Driver().AutoLoadArchives({b});
  // i stays below 10, so "p0" + i matches FolderBook's two-digit names.
  for (int i = 4; i < 10; ++i) std::filesystem::remove(a + "/p0" + std::to_string(i) + ".png");
  History().GotoBookmark(0);
  EXPECT_EQ(Current(), 3);
  // The automatic resume of the shrunk book too.
  Driver().AutoLoadArchives({b});
  Driver().AutoLoadArchives({a});
  EXPECT_EQ(Current(), 3);
  EXPECT_FALSE(Driver().FResuming);
}

// The saved ids and the bookmark first point to a deleted folder and then to deleted rows. Each
// command then does nothing: no reload, no error shown, and book b stays loaded.
TEST_F(HistoryTest, EntriesOfVanishedRowsOrBooksDoNothing) {
  const std::string a = FolderBook("A", 3), b = FolderBook("B", 4);
  Driver().AutoLoadArchives({a});
  Window.DisplayPage(2, true);
  History().AddBookmark();
  History().ReloadBookmarks();
  const auto idA = int32_t(Row(a + "/")->GetInteger("id"));
  Driver().AutoLoadArchives({b});
  const auto idB = int32_t(Row(b + "/")->GetInteger("id"));

  std::filesystem::remove_all(a);  // deleted while the reader runs
  const int cleared = Window.Cleared;
  History().OpenRecent(idA);
  History().ResumeRecent(idA);
  History().GotoBookmark(0);
  EXPECT_EQ(Window.Cleared, cleared);
  EXPECT_TRUE(Window.Errors.empty());

  Raw("delete from comics");  // another instance cleared the history
  History().OpenRecent(idB);
  History().ResumeRecent(idB + 100);
  History().GotoBookmark(7);  // no such entry
  EXPECT_EQ(Window.Cleared, cleared);
  EXPECT_EQ(Driver().Book().Count(), 4u);
  EXPECT_FALSE(Driver().FResuming);
}

// OpenRecent loads a at page 0 even though its row stores 4, and leaves that 4 in place.
TEST_F(HistoryTest, OpenRecentStartsAtPageZero) {
  const std::string a = FolderBook("A", 5), b = FolderBook("B", 2);
  Driver().AutoLoadArchives({a});
  Window.DisplayPage(4, true);
  Driver().AutoLoadArchives({b});
  History().OpenRecent(int32_t(Row(a + "/")->GetInteger("id")));
  EXPECT_EQ(Driver().Book().Count(), 5u);
  EXPECT_EQ(Current(), 0);
  // Leaving b stored its position, opening a known book leaves its row alone.
  EXPECT_EQ(Row(a + "/")->GetInteger("lastpage"), 4);
}

// The remaining mark is on page 3, so entry 0 was the bookmark on page 1. Index 5 does not exist
// and is ignored.
TEST_F(HistoryTest, DeleteBookmarkRemovesItsRow) {
  Driver().AutoLoadArchives({FolderBook("A", 5)});
  for (int p : {1, 3}) {
    Window.DisplayPage(p, true);
    History().AddBookmark();
  }
  History().ReloadBookmarks();
  History().DeleteBookmark(0);
  History().DeleteBookmark(5);  // no such entry
  const std::vector<TBookmarkEntry> marks = History().ReloadBookmarks();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].Mark.page, 3);
}

// Each pass uses its own folder, A and then C. lastdate is set to 1 so that a stored position
// shows up as a newer date. With auto clear, Close empties both tables, including the rows from
// the first pass.
TEST_F(HistoryTest, CloseClearsOrStoresTheCurrentPosition) {
  for (const bool autoClear : {false, true}) {
    SCOPED_TRACE(autoClear);
    const std::string a = FolderBook(autoClear ? "C" : "A", 6);
    Driver().AutoLoadArchives({a});
    Window.DisplayPage(5, true);
    History().AddBookmark();
    Raw("update comics set lastdate = 1");
    History().Close(autoClear);
    if (autoClear) {
      EXPECT_EQ(Count("comics"), 0);
      EXPECT_EQ(Count("bookmarks"), 0);
    } else {
      const IJsonValue row = Row(a + "/");
      EXPECT_EQ(row->GetInteger("lastpage"), 5);
      EXPECT_GT(row->GetInteger("lastdate"), 1);
    }
  }
}

// The folder name contains a byte that is not valid UTF-8, plus a colon and spaces. Path and
// caption must come back byte for byte, and OpenRecent must find the folder again.
TEST_F(HistoryTest, NonUtf8BookPathRoundTrips) {
  const std::string a = FolderBook("caf\xE9 : vol", 2);
  Driver().AutoLoadArchives({a});
  Window.DisplayPage(1, true);
  History().AddBookmark();
  const std::vector<TRecentBook> recent = History().RecentBooks();
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].Path, a + "/");
  EXPECT_EQ(recent[0].Caption, "caf\xE9 : vol");
  History().OpenRecent(recent[0].Id);
  EXPECT_EQ(Driver().Book().Count(), 2u);
}

// A store locked by another connection for longer than the busy limit: the command fails
// with SQLite's message, FResuming is cleared and nothing is lost.
TEST_F(HistoryTest, LockedStoreFailsTheCommandAndLosesNothing) {
  const std::string a = FolderBook("A", 4);
  Driver().AutoLoadArchives({a});
  Window.DisplayPage(2, true);
  History().AddBookmark();
  const auto id = int32_t(Row(a + "/")->GetInteger("id"));
  {
    const IDBConnection other =
        TDBSQLiteConnection::Create(JsonObjectOf({"databasename", Config.DatabasePath()}));
    // The exclusive transaction holds the lock until ROLLBACK, so ResumeRecent cannot use the
    // store and throws.
    other->RunScript("BEGIN EXCLUSIVE");
    EXPECT_THROW(History().ResumeRecent(id), EDatabaseError);
    EXPECT_FALSE(Driver().FResuming);
    other->RunScript("ROLLBACK");
    other->Close();
  }
  // After the lock is released, the bookmark and the comic row are both still present.
  EXPECT_EQ(Count("bookmarks"), 1);
  EXPECT_EQ(Count("comics"), 1);
}

}  // namespace
}  // namespace brivell
