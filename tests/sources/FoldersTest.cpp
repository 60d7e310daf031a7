/*
 * Tests the reading of a plain folder as a book and the finding of neighbouring books.
 * TFolderFixture fills a temp folder and runs ScanFolder into a fake context, returning the found
 * pages as paths relative to the folder. The scan tests cover depth, hidden names, non-image
 * files, link loops, closing and early stopping; the neighbour tests drive LoadNeighbour with a
 * loader callback that records each candidate tried and can make it fail.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "TestSupport.h"
#include "sources/Folders.h"

namespace brivell {
namespace {

namespace fs = std::filesystem;

struct TFolderFixture : ::testing::Test {
  testing::TTempDir Dir;
  testing::TFakeContext Context;

  // Creates any subfolders first so that nested names like s1/s2/c.gif can be written directly.
  void Put(const std::string& Rel, const std::string& Text = "img") {
    fs::create_directories(fs::path(Dir / Rel).parent_path());
    testing::WriteFile(Dir / Rel, Text);
  }
  // Clears the book before each run, so one fixture can be scanned at several depths; the sort
  // makes the result independent of the order in which pages were added.
  std::vector<std::string> Scanned(int Depth) {
    Context.Book.clear();
    // The page entries are given comic id 7 and volume 2, which the first test checks.
    ScanFolder(Context, Dir.Path(), Depth, Dir.Path(), 7, 2);
    std::vector<std::string> out;
    for (const auto& e : Context.Book) out.push_back(e->FPath.substr(Dir.Path().size()));
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(TFolderFixture, DepthRuleDotNamesAndOtherFiles) {
  Put("a.jpg");
  Put("book.cbz");
  Put("notes.txt");
  Put(".hidden.jpg");
  Put(".dotdir/x.jpg");
  Put("s1/b.png");
  Put("s1/s2/c.gif");
  Put("s1/s2/s3/d.bmp");
  // Depth counts subfolder levels below the top: 0 reads only the top folder. Dot names, archives
  // and text files never appear.
  const std::map<int, std::vector<std::string>> expected = {
      {0, {"a.jpg"}},
      {1, {"a.jpg", "s1/b.png"}},
      {2, {"a.jpg", "s1/b.png", "s1/s2/c.gif"}},
      {3, {"a.jpg", "s1/b.png", "s1/s2/c.gif", "s1/s2/s3/d.bmp"}},
  };
  for (const auto& [depth, names] : expected) EXPECT_EQ(Scanned(depth), names) << "depth " << depth;
  // Context.Book holds the result of the last scan in the loop, the one at depth 3.
  const auto& e = *Context.Book[0];
  EXPECT_EQ(e.FArchiveName, Dir.Path());
  EXPECT_EQ(e.FComicId, 7);
  EXPECT_EQ(e.FVolume, 2);
  EXPECT_EQ(e.FIndexInArchive, 0);
  // The scan must have processed messages while running.
  EXPECT_GT(Context.MessagesProcessed, 0);
}

TEST_F(TFolderFixture, FolderOfArchivesOnlyGivesNothing) {
  Put("book.cbz");
  // Archives in a folder are not opened by the folder scan, so a folder holding only a cbz gives
  // no pages.
  EXPECT_TRUE(Scanned(2).empty());
}

TEST_F(TFolderFixture, SymlinkLoopsAndDanglingLinksEndTheScan) {
  Put("a.jpg");
  Put("sub/b.jpg");
  // A link back to the root and one from sub to itself would repeat pages without end, and a link
  // to a missing file has nothing to read; even at depth 50 only the two real images are found.
  ASSERT_EQ(symlink(Dir.Path().c_str(), (Dir / "sub/loop").c_str()), 0);
  ASSERT_EQ(symlink((Dir / "sub").c_str(), (Dir / "sub/self").c_str()), 0);
  ASSERT_EQ(symlink((Dir / "nowhere.jpg").c_str(), (Dir / "dangling.jpg").c_str()), 0);
  EXPECT_EQ(Scanned(50), (std::vector<std::string>{"a.jpg", "sub/b.jpg"}));
}

TEST_F(TFolderFixture, UnreadableFolderRaises) {
  testing::TFakeContext context;
  // A missing folder is an error, not an empty book.
  EXPECT_THROW(ScanFolder(context, Dir / "missing/", 2, Dir / "missing/", 1, 1), EBrivellError);
}

TEST_F(TFolderFixture, ClosingStopsTheScan) {
  for (int i = 0; i < 5; ++i) Put(std::to_string(i) + ".jpg");
  // With the closing flag set before the scan starts, not one page is added.
  Context.ClosingFlag = true;
  EXPECT_TRUE(Scanned(2).empty());
}

// The files are read in book order, whatever order the folder lists them in: the first page
// is shown as soon as it is in, and a caller that has its pages stops the reading.
TEST_F(TFolderFixture, PagesAreReadInBookOrderAndTheReadingStopsWhenEnough) {
  // The overrides record when the first page is shown, stop the scan after Needed pages and add up
  // the pages reported as left unread.
  struct TContext : testing::TFakeContext {
    size_t Needed = 0;  // 0: the whole book
    int EarlyAt = -1;   // pages in the book when the first page was shown
    size_t Unread = 0;
    void ShowFirstPageEarly() override { EarlyAt = int(Book.size()); }
    bool EnoughPages() const override { return Needed > 0 && Book.size() >= Needed; }
    void PagesLeftUnread(size_t Count) override { Unread += Count; }
  };
  for (const char* name : {"p10.jpg", "sub/p2.jpg", "p1.jpg", "p3.png", "sub/p1.jpg", "p20.jpg"})
    Put(name);
  for (const size_t needed : {size_t{0}, size_t{2}}) {
    SCOPED_TRACE(needed);
    TContext c;
    c.Needed = needed;
    ScanFolder(c, Dir.Path(), 2, Dir.Path(), 7, 2);
    std::vector<std::string> got;
    for (const auto& e : c.Book) got.push_back(e->FPath.substr(Dir.Path().size()));
    // Natural order puts p3 before p10 and top-level files before those in sub.
    const std::vector<std::string> all = {"p1.jpg",  "p3.png",     "p10.jpg",
                                          "p20.jpg", "sub/p1.jpg", "sub/p2.jpg"};
    EXPECT_EQ(got, needed ? std::vector<std::string>(all.begin(), all.begin() + 2) : all);
    // Both runs show the first page when the book holds exactly one page.
    EXPECT_EQ(c.EarlyAt, 1);
    // With Needed 2, the four pages not read are reported as unread; the whole-book run reports
    // none.
    EXPECT_EQ(c.Unread, needed ? all.size() - needed : 0u);
  }
}

TEST(NeighbourTest, Candidates) {
  testing::TTempDir dir;
  // A folder named folder.rar is a candidate in both modes, which the last row shows.
  fs::create_directories(dir / "folder.rar");
  struct TCase {
    std::string Path;
    bool Plain;
    bool WithArchives;
  };
  // Plain gives the result without archives and WithArchives the result with them; only .rar and
  // .zip differ between the two columns, and .tif is refused though .tiff is accepted.
  const TCase cases[] = {
      {"x.cbr", true, true},
      {"x.CBZ", true, true},
      {"x.cbt", true, true},
      {"x.cb7", true, true},
      {"x.jpg", true, true},
      {"x.jpeg", true, true},
      {"x.png", true, true},
      {"x.gif", true, true},
      {"x.bmp", true, true},
      {"x.webp", true, true},
      {"x.tiff", true, true},
      {"x.tif", false, false},
      {"x.rar", false, true},
      {"x.zip", false, true},
      {"x.7z", false, false},
      {"x.tar", false, false},
      {"x.pdf", false, false},
      {"x.txt", false, false},
      {dir / "folder.rar", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsNeighbourCandidate(c.Path, false), c.Plain) << c.Path;
    EXPECT_EQ(IsNeighbourCandidate(c.Path, true), c.WithArchives) << c.Path;
  }
}

TEST(NeighbourTest, NextAndPreviousSkipFailures) {
  testing::TTempDir dir;
  // The hidden .vol3.cbz and notes.txt are never tried, so vol1, vol2, vol10 and vol11 form the
  // natural order.
  for (const char* n : {"vol1.cbz", "vol2.cbz", "vol10.cbz", "vol11.cbz", "notes.txt", ".vol3.cbz"})
    testing::WriteFile(dir / n, "x");
  struct TCase {
    const char* Name;
    std::string Current;
    int Direction;
    std::set<std::string> Failing;
    std::string Expected;
    std::vector<std::string> Tried;
  };
  // Tried lists each path the loader was called with, in order; a failing load moves on to the
  // next candidate, and an empty Expected means none was left.
  const TCase cases[] = {
      {"next", dir / "vol2.cbz", 1, {}, dir / "vol10.cbz", {dir / "vol10.cbz"}},
      {"previous", dir / "vol2.cbz", -1, {}, dir / "vol1.cbz", {dir / "vol1.cbz"}},
      {"damaged next is skipped",
       dir / "vol2.cbz",
       1,
       {dir / "vol10.cbz"},
       dir / "vol11.cbz",
       {dir / "vol10.cbz", dir / "vol11.cbz"}},
      {"at the end", dir / "vol11.cbz", 1, {}, "", {}},
      {"all fail",
       dir / "vol1.cbz",
       1,
       {dir / "vol2.cbz", dir / "vol10.cbz", dir / "vol11.cbz"},
       "",
       {dir / "vol2.cbz", dir / "vol10.cbz", dir / "vol11.cbz"}},
      {"not a candidate (pdf)", dir / "doc.pdf", 1, {}, "", {}},
      {"folder book with trailing slash",
       dir / "vol1.cbz/",
       1,
       {},
       dir / "vol2.cbz",
       {dir / "vol2.cbz"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> tried;
    const std::string got =
        LoadNeighbour(c.Current, c.Direction, false, false, [&](const std::string& p) {
          tried.push_back(p);
          // Loading fails for the paths in Failing and succeeds for every other path.
          return !c.Failing.count(p);
        });
    EXPECT_EQ(got, c.Expected) << c.Name;
    EXPECT_EQ(tried, c.Tried) << c.Name;
  }
}

// A book opened by a bare name ("brivell vol2.cbz") has an empty folder part: its neighbours
// are those of the current folder, named the same way.
TEST(NeighbourTest, BareRelativeNameUsesTheCurrentFolder) {
  testing::TTempDir dir;
  for (const char* n : {"vol1.cbz", "vol2.cbz", "vol10.cbz", "Batman: Year One.cbz"})
    testing::WriteFile(dir / n, "x");
  // For this test the current folder is the temp folder, so the bare names below can be found.
  testing::TCurrentFolder here(dir.Path());
  struct TCase {
    const char* Name;
    std::string Current;
    int Direction;
    std::string Expected;
  } cases[] = {
      {"next", "vol2.cbz", 1, "vol10.cbz"},
      {"previous", "vol2.cbz", -1, "vol1.cbz"},
      {"a colon is part of the name", "Batman: Year One.cbz", 1, "vol1.cbz"},
      {"relative folder", "./vol1.cbz", 1, "./vol2.cbz"},
  };
  for (const auto& c : cases) {
    const std::string got = LoadNeighbour(c.Current, c.Direction, false, false,
                                          [](const std::string&) { return true; });
    EXPECT_EQ(got, c.Expected) << c.Name;
  }
}

TEST(NeighbourTest, ArchivesOnlyWhenSearching) {
  testing::TTempDir dir;
  for (const char* n : {"a.cbz", "b.rar", "c.cbr"}) testing::WriteFile(dir / n, "x");
  auto next = [&](bool search) {
    return LoadNeighbour(dir / "a.cbz", 1, search, false, [](const std::string&) { return true; });
  };
  // Without the search flag b.rar is passed over and c.cbr comes next; with it b.rar is next in
  // name order.
  EXPECT_EQ(next(false), dir / "c.cbr");
  EXPECT_EQ(next(true), dir / "b.rar");
}

}  // namespace
}  // namespace brivell
