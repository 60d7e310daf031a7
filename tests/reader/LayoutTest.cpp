/*
 * Checks the reader's page grouping: RecalcPages turns a book's images into spreads of one or two
 * pages under the layout options, and the helpers round pages to spreads, split spreads, rotate
 * pages and number and caption them. Each test builds a book with Book, rebuilds its spreads and
 * compares them through Layout as 1-based pairs. A split or rotation set on an image shows only
 * after the next RecalcPages.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "FakePage.h"
#include "reader/PageLayout.h"

namespace brivell {
namespace {

using test::Add;
using test::Page;

using Spreads = std::vector<std::pair<int, int>>;  // 1-based pages, 0 for none

// Pages described by a string: one letter per page, 'p' portrait, 'l' landscape, '|' starts
// the next book.
TImageList Book(const std::string& pages) {
  // Each '|' raises the volume, so "ppp|pp" gives volumes 1, 1, 1, 2, 2; names come from the list
  // size and run p1, p2, ... across books.
  TImageList list;
  int volume = 1;
  for (char c : pages) {
    if (c == '|') {
      ++volume;
      continue;
    }
    const bool landscape = c == 'l';
    Add(list, "p" + std::to_string(list.size() + 1), landscape ? 1600 : 1000,
        landscape ? 1000 : 1600, volume);
  }
  return list;
}

Spreads Layout(const TPageList& pages) {
  Spreads s;
  // img1 and img2 are 0-based with -1 for no second page, so (2, -1) becomes {3, 0}.
  for (const auto& p : pages) s.emplace_back(p->img1 + 1, p->img2 + 1);
  return s;
}

TEST(LayoutTest, GroupingTable) {
  struct Case {
    const char* name;
    std::string pages;
    TLayoutOptions options;
    Spreads want;
  };
  // Judged by the expected spreads, the first flag pairs pages, the second leaves each book's
  // first page alone and the third starts a spread at every page.
  const TLayoutOptions off{}, dbl{true, false, false, false}, cover{true, true, false, false},
      forward{true, false, true, false};
  // A landscape page stands alone and also leaves the page before it alone: in "ppplp" page 3
  // stays single because page 4 is landscape. Spreads never cross into the next book.
  const Case cases[] = {
      {"single pages", "ppp", off, {{1, 0}, {2, 0}, {3, 0}}},
      {"double, five portrait", "ppppp", dbl, {{1, 2}, {3, 4}, {5, 0}}},
      {"cover", "ppppp", cover, {{1, 0}, {2, 3}, {4, 5}}},
      {"forward one page", "ppppp", forward, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}}},
      {"landscape page 3", "pplpp", dbl, {{1, 2}, {3, 0}, {4, 5}}},
      {"landscape page 4", "ppplp", dbl, {{1, 2}, {3, 0}, {4, 0}, {5, 0}}},
      {"two books of three", "ppp|ppp", dbl, {{1, 2}, {3, 0}, {4, 5}, {6, 0}}},
      {"two books, cover", "ppp|ppp", cover, {{1, 0}, {2, 3}, {4, 0}, {5, 6}}},
      {"landscape first page", "lpp", dbl, {{1, 0}, {2, 3}}},
      {"forward one page across books", "pp|pp", forward, {{1, 2}, {2, 0}, {3, 4}, {4, 0}}},
      {"empty book", "", dbl, {}},
  };
  for (const auto& c : cases) {
    TImageList book = Book(c.pages);
    TPageList pages;
    RecalcPages(book, pages, c.options);
    EXPECT_EQ(Layout(pages), c.want) << c.name;
  }
}

TEST(LayoutTest, PageToSpreadMapping) {
  TImageList book = Book("ppppp");
  TPageList pages;
  RecalcPages(book, pages, {true, false, true, false});
  // Forward one page: page 2 is first page of spread (2,3), so showing it shows (2,3).
  EXPECT_EQ(RoundPageNum(book, pages, 1), 1);
  EXPECT_EQ(Page(book, 4).FPage, 4);
  RecalcPages(book, pages, {true, false, false, false});
  // Plain double mode gives (1,2), (3,4), (5,0): image 3 is page 4, the second of (3,4), so it
  // rounds to image 2. Indexes outside the book come back unchanged.
  EXPECT_EQ(RoundPageNum(book, pages, 3), 2) << "second page of (3,4) shows from page 3";
  EXPECT_EQ(RoundPageNum(book, pages, 4), 4);
  EXPECT_EQ(RoundPageNum(book, pages, -1), -1);
  EXPECT_EQ(RoundPageNum(book, pages, 99), 99);
  TImageList none;
  TPageList empty;
  EXPECT_EQ(RoundPageNum(none, empty, 0), 0);
}

TEST(LayoutTest, SplitAndJoinAgain) {
  TImageList book = Book("pppppp");
  TPageList pages;
  const TLayoutOptions dbl{true, false, false, false};
  RecalcPages(book, pages, dbl);
  ASSERT_EQ(Layout(pages), (Spreads{{1, 2}, {3, 4}, {5, 6}}));
  EXPECT_TRUE(SplitEnabled(book, pages, 2, true));
  EXPECT_FALSE(SplitChecked(book, pages, 2));
  // The split shows only after the rebuild: page 3 stands alone and pairing restarts at page 4. A
  // second ApplySplit on the same image joins it again.
  ASSERT_TRUE(ApplySplit(book, pages, 2, true));
  RecalcPages(book, pages, dbl);
  EXPECT_EQ(Layout(pages), (Spreads{{1, 2}, {3, 0}, {4, 5}, {6, 0}}));
  EXPECT_TRUE(SplitChecked(book, pages, 2));
  ASSERT_TRUE(ApplySplit(book, pages, 2, true));
  RecalcPages(book, pages, dbl);
  EXPECT_EQ(Layout(pages), (Spreads{{1, 2}, {3, 4}, {5, 6}}));

  // The first spread of a book is formed by the cover rule alone.
  ASSERT_TRUE(ApplySplit(book, pages, 0, true));
  RecalcPages(book, pages, dbl);
  EXPECT_EQ(Layout(pages), (Spreads{{1, 2}, {3, 4}, {5, 6}}));
  EXPECT_FALSE(ApplySplit(book, pages, 0, false)) << "only in double-page mode";
  EXPECT_FALSE(ApplySplit(book, pages, -1, true)) << "only with a current page";
}

TEST(LayoutTest, RotationMakesLandscapeAndFollowsTheTable) {
  TImageList book = Book("ppppp");
  // A quarter turn makes page 3 landscape, so it stands alone and page 4 pairs with 5.
  Page(book, 2).FRotate = TRotateOption::roLeft;
  TPageList pages;
  RecalcPages(book, pages, {true, false, false, false});
  EXPECT_EQ(Layout(pages), (Spreads{{1, 2}, {3, 0}, {4, 5}}));

  struct Case {
    TRotateOption from, left, right;
  };
  const Case table[] = {{TRotateOption::roNormal, TRotateOption::roLeft, TRotateOption::roRight},
                        {TRotateOption::roLeft, TRotateOption::roInvert, TRotateOption::roNormal},
                        {TRotateOption::roRight, TRotateOption::roNormal, TRotateOption::roInvert},
                        {TRotateOption::roInvert, TRotateOption::roRight, TRotateOption::roLeft}};
  for (const auto& c : table) {
    EXPECT_EQ(RotateLeft(c.from), c.left);
    EXPECT_EQ(RotateRight(c.from), c.right);
  }
  EXPECT_EQ(RotateLeft(RotateLeft(TRotateOption::roNormal)), TRotateOption::roInvert);
}

TEST(LayoutTest, UnreadableSizeFailsTheRebuildKeepingWhatWasBuilt) {
  TImageList book = Book("pppp");
  Page(book, 2).FFailSize = true;
  TPageList pages;
  // Sizing page 3 throws after (1,2) was stored, and the spreads built so far stay in pages.
  EXPECT_THROW(RecalcPages(book, pages, {true, false, false, false}), EInvalidGraphic);
  EXPECT_EQ(Layout(pages), (Spreads{{1, 2}}));
}

TEST(LayoutTest, PageIsSizedBeforeItsPartnerIsLookedFor) {
  // A page is tested for landscape before the grouping looks at the page after it, so an
  // unreadable last page of a book fails the rebuild even though it has no partner. With the
  // cover rule the first page of a book is never sized.
  struct Case {
    const char* name;
    std::string pages;
    int failing;  // 0-based
    TLayoutOptions options;
    bool throws;
    Spreads built;
  };
  const TLayoutOptions dbl{true, false, false, false}, cover{true, true, false, false};
  const Case cases[] = {
      {"last page of the list", "ppp", 2, dbl, true, {{1, 2}}},
      {"last page of the first book", "ppp|pp", 2, dbl, true, {{1, 2}}},
      {"first page of a book, cover on",
       "ppp|pp",
       3,
       cover,
       false,
       {{1, 0}, {2, 3}, {4, 0}, {5, 0}}},
      {"first page of a book, cover off", "ppp|pp", 3, dbl, true, {{1, 2}, {3, 0}}},
  };
  for (const auto& c : cases) {
    TImageList book = Book(c.pages);
    // With the cover rule, page 4 opens the second book and is never sized, so the rebuild
    // finishes and page 5 stands alone.
    Page(book, c.failing).FFailSize = true;
    TPageList pages;
    if (c.throws)
      EXPECT_THROW(RecalcPages(book, pages, c.options), EInvalidGraphic) << c.name;
    else
      EXPECT_NO_THROW(RecalcPages(book, pages, c.options)) << c.name;
    EXPECT_EQ(Layout(pages), c.built) << c.name;
  }
}

TEST(LayoutTest, RecalcDetachesAndFreesOldSpreads) {
  TImageList book = Book("pp");
  TPageList pages;
  RecalcPages(book, pages, {});
  // Another owner keeps the first spread alive; the rebuild must still mark it detached and drop
  // its frames.
  std::shared_ptr<TPageInfo> held = pages[0];
  held->processed = std::make_unique<TBitmap32Frames>();
  held->processed->Add();
  RecalcPages(book, pages, {});
  EXPECT_TRUE(held->FDetached);
  EXPECT_EQ(held->processed, nullptr);
  EXPECT_NE(pages[0], held);
}

TEST(LayoutTest, PageInBook) {
  TImageList book = Book("ppp|pppp|pp");
  struct Case {
    int32_t current, want;
  };
  // Books of 3, 4 and 2 hold images 0-2, 3-6 and 7-8, so image 5 is at 2 in book two; -1 and 9 lie
  // outside and give -1.
  const Case cases[] = {{-1, -1}, {0, 0}, {2, 2}, {3, 0}, {5, 2}, {7, 0}, {8, 1}, {9, -1}};
  for (const auto& c : cases) EXPECT_EQ(PageInBook(book, c.current), c.want) << c.current;
}

TEST(LayoutTest, TextAndCaptionInScreenOrder) {
  TImageList book = Book("pppppppppp");
  struct Case {
    const char* name;
    int32_t img1, img2;
    bool japanese;
    const char* text;
    const char* caption;
  };
  // In Japanese order a two-page spread is listed right to left, so images 2 and 3 give "4,3/10"
  // and "[p4 + p3]"; a single page reads the same either way.
  const Case cases[] = {
      {"one page", 2, -1, false, "3/10", "p3"},
      {"one page, Japanese", 2, -1, true, "3/10", "p3"},
      {"two pages", 2, 3, false, "3,4/10", "[p3 + p4]"},
      {"two pages, Japanese", 2, 3, true, "4,3/10", "[p4 + p3]"},
  };
  for (const auto& c : cases) {
    TPageInfo spread(c.img1, c.img2);
    EXPECT_EQ(PageText(spread, 10, c.japanese), c.text) << c.name;
    EXPECT_EQ(PageCaption(book, spread, c.japanese), c.caption) << c.name;
  }
}

TEST(AnimationClockTest, StartsThenAdvancesNoEarlierThanTheDelay) {
  TPageInfo spread(0, -1);
  EXPECT_FALSE(spread.NextAt(0, 1000)) << "no frames";
  spread.processed = std::make_unique<TBitmap32Frames>();
  for (int i = 0; i < 3; ++i) spread.processed->Add().FDelay = 100;
  // Times go in as microseconds with one million ticks a second, so a delay of 100 is 100 ms:
  // frame 1 comes at 1100, not 1099, and after the stall at 1800 the next frame is due at 1900.
  const int64_t f = 1000000;  // microseconds
  struct Step {
    int64_t nowMs;
    bool advanced;
    int32_t frame;
  };
  const Step steps[] = {
      {1000, false, 0},  // starts the clock
      {1050, false, 0},
      {1099, false, 0},
      {1100, true, 1},
      {1150, false, 1},
      {1200, true, 2},
      {1800, true, 0},  // a stall: the next frame is timed from now, not from
                        // 1300
      {1850, false, 0},
      {1900, true, 1},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(spread.NextAt(s.nowMs * 1000, f), s.advanced) << s.nowMs;
    EXPECT_EQ(spread.FCurrent, s.frame) << s.nowMs;
  }
  // The next call only restarts the clock, so the frame stays 1 though 5000 is long past due.
  spread.FPerfFrequency = 0;  // a display restarts the clock
  EXPECT_FALSE(spread.NextAt(5000 * 1000, f));
  EXPECT_EQ(spread.FCurrent, 1);
}

}  // namespace
}  // namespace brivell
