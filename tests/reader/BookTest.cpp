// The book's rules: one current image, clamped to the entries and reset when they go, and
// mutators that stop the preparation workers before they touch an entry.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakePage.h"
#include "reader/Book.h"
#include "reader/PagePipeline.h"

namespace brivell {
namespace {

using test::Add;
using test::Page;

TEST(BookTest, CurrentImageIsClampedAndResetWhenEntriesGo) {
  struct Case {
    const char* Name;
    std::function<void(TBook&)> Run;
    int32_t Expected;
  };
  const Case cases[] = {
      {"inside the book", [](TBook& B) { B.SetCurrentImage(2); }, 2},
      {"below zero is none", [](TBook& B) { B.SetCurrentImage(-7); }, -1},
      {"past the end is the last entry", [](TBook& B) { B.SetCurrentImage(40); }, 4},
      {"clear", [](TBook& B) { B.Clear(); }, -1},
      {"replace", [](TBook& B) { B.Replace({}); }, -1},
      {"sort keeps the index", [](TBook& B) { B.Sort(true); }, 3},
      {"rotation keeps the index", [](TBook& B) { B.Rotate(3, 1); }, 3},
      {"a change that removes entries clamps",
       [](TBook& B) { B.Change(TBookChange::bcEntries, [](TImageList& L) { L.resize(2); }); }, 1},
      {"a change that removes every entry",
       [](TBook& B) { B.Change(TBookChange::bcEntries, [](TImageList& L) { L.clear(); }); }, -1},
  };
  for (const Case& c : cases) {
    TBook book;
    for (int i = 0; i < 5; ++i) Add(book, "p" + std::to_string(i), 10, 10);
    book.SetCurrentImage(3);
    c.Run(book);
    EXPECT_EQ(book.CurrentImage(), c.Expected) << c.Name;
    const TImageArchive* expected = c.Expected < 0 ? nullptr : &book[size_t(c.Expected)];
    EXPECT_EQ(book.Current(), expected) << c.Name;
  }
  TBook empty;
  empty.SetCurrentImage(0);
  EXPECT_EQ(empty.CurrentImage(), -1) << "an empty book has no current image";
}

TEST(BookTest, RotateAndMergeRightChangeOnlyWhatTheyName) {
  TBook book;
  for (int i = 0; i < 3; ++i) Add(book, "p" + std::to_string(i), 10, 10);
  EXPECT_TRUE(book.Rotate(1, 2));
  EXPECT_EQ(book[1].FRotate, TRotateOption::roRight);
  EXPECT_EQ(book[0].FRotate, TRotateOption::roNormal);
  EXPECT_FALSE(book.Rotate(5, 1)) << "outside the book";
  EXPECT_FALSE(book.Rotate(1, 4)) << "no such turn";
  EXPECT_TRUE(book.RotateAll(1));
  EXPECT_EQ(book[0].FRotate, TRotateOption::roLeft);
  EXPECT_TRUE(book.Rotate(0, 3)) << "tag 3 resets every entry";
  for (const auto& e : book.Entries()) EXPECT_EQ(e->FRotate, TRotateOption::roNormal);
  book.SetMergeRight(2, false);
  EXPECT_FALSE(book[2].FMergeRight);
  EXPECT_TRUE(book[1].FMergeRight);
}

// Each mutator runs while both workers decode slow neighbours and more are queued. When it
// returns, no worker reads an entry any more and nothing queued runs later: draining the
// pool decodes nothing. A mutator that left the workers running would race with them on the
// entry (ThreadSanitizer) or free it under them (AddressSanitizer).
TEST(BookTest, MutatorsStopTheWorkersFirst) {
  struct Case {
    const char* Name;
    std::function<void(TBook&)> Mutate;
    bool SpreadsGo;
  };
  const Case cases[] = {
      {"rotate one", [](TBook& B) { B.Rotate(4, 1); }, false},
      {"rotate all", [](TBook& B) { B.RotateAll(2); }, false},
      {"merge right", [](TBook& B) { B.SetMergeRight(5, false); }, false},
      {"sort", [](TBook& B) { B.Sort(false); }, true},
      {"clear", [](TBook& B) { B.Clear(); }, true},
      {"replace", [](TBook& B) { B.Replace({}); }, true},
      {"change",
       [](TBook& B) {
         B.Change(TBookChange::bcPages,
                  [](TImageList& L) { L[3]->FRotate = TRotateOption::roLeft; });
       },
       false},
  };
  for (const Case& c : cases) {
    TBook book;
    std::vector<test::TFakePage*> pages;
    for (int i = 0; i < 12; ++i) {
      test::TFakePage& p = Add(book, "p" + std::to_string(i), 300, 200);
      p.FSleepMs = 20;
      pages.push_back(&p);
    }
    TPagePipeline pipe(book, 2);
    pipe.UpdateSettings([](TPipelineSettings& S) {
      S.Geometry.ImgDispWidth = 100;
      S.Geometry.ImgDispHeight = 100;
    });
    pipe.FCacheSize = 5;
    pipe.RecalcPages();
    book.SetCurrentImage(0);
    pipe.UpdateCacheWindow();  // prepares spread 0 now, queues 1..5

    c.Mutate(book);
    int decodes = 0;
    if (!c.SpreadsGo)
      for (test::TFakePage* p : pages) decodes += p->FDecodes;
    pipe.Drain();
    if (!c.SpreadsGo) {
      int after = 0;
      for (test::TFakePage* p : pages) after += p->FDecodes;
      EXPECT_EQ(after, decodes) << c.Name << ": queued work was dropped";
      EXPECT_EQ(pipe.FPageList.size(), 12u) << c.Name << ": the spreads stay";
    } else {
      EXPECT_TRUE(pipe.FPageList.empty()) << c.Name << ": the spreads built on the entries go";
    }
  }
}

// Appending while workers prepare is allowed: the entries they decode neither move nor go.
TEST(BookTest, AppendingWhileWorkersPrepare) {
  TBook book;
  for (int i = 0; i < 4; ++i) Add(book, "p" + std::to_string(i), 300, 200).FSleepMs = 10;
  TPagePipeline pipe(book, 2);
  pipe.UpdateSettings([](TPipelineSettings& S) {
    S.Geometry.ImgDispWidth = 100;
    S.Geometry.ImgDispHeight = 100;
  });
  pipe.FCacheSize = 3;
  pipe.RecalcPages();
  book.SetCurrentImage(0);
  pipe.UpdateCacheWindow();
  for (int i = 4; i < 200; ++i) Add(book, "p" + std::to_string(i), 300, 200);
  pipe.Drain();
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Page(book, i).FDecodes, 1) << i;
  EXPECT_EQ(book.Count(), 200u);
  pipe.RecalcPages();
  EXPECT_EQ(pipe.FPageList.size(), 200u);
}

// A turn made through the book reaches the next preparation: the spread is decoded again
// with the entry's new rotation.
TEST(BookTest, ARotatedEntryIsPreparedTurned) {
  TBook book;
  Add(book, "a", 300, 200);
  TPagePipeline pipe(book, 2);
  pipe.RecalcPages();
  book.SetCurrentImage(0);
  EXPECT_EQ(pipe.CurrentBitmap().Width(), 300);
  ASSERT_TRUE(pipe.RotateCurrent(1));
  EXPECT_EQ(pipe.CurrentBitmap().Width(), 200);
  EXPECT_EQ(pipe.CurrentBitmap().Height(), 300);
}

}  // namespace
}  // namespace brivell
