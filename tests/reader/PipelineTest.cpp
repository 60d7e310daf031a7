/*
 * Tests the resampler choice table and the page pipeline, which groups a book's pages into
 * spreads, prepares their bitmaps on worker threads and builds what the view draws. The fixture
 * owns a book of fake or encoded pages and a pipeline over it. Tests change settings through
 * UpdateSettings, or set layout fields and then call RecalcPages; they pick the current image on
 * the book and read results through CurrentBitmap, DisplayFrame or each spread's fields, locking
 * the spread first. Drain lets queued work finish before results are read, and each pipeline
 * releases the book before it is destroyed or replaced.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "FakePage.h"
#include "brivellutils/ImageDecode.h"
#include "brivellutils/Resample.h"
#include "reader/PagePipeline.h"
#include "reader/ResamplerChoice.h"

namespace brivell {
namespace {

using test::Add;
using test::Page;

TEST(ResamplerChoiceTest, IndexTable) {
  struct Case {
    int32_t index;
    TResamplerClass resampler;
    TKernelClass kernel;
  };
  // In these rows only rcKernel carries a kernel; the other classes report kcNone.
  const Case cases[] = {
      {0, TResamplerClass::rcNearest, TKernelClass::kcNone},
      {1, TResamplerClass::rcFFLinear, TKernelClass::kcNone},
      {2, TResamplerClass::rcDraft, TKernelClass::kcNone},
      {3, TResamplerClass::rcKernel, TKernelClass::kcBox},
      {4, TResamplerClass::rcKernel, TKernelClass::kcLinear},
      {7, TResamplerClass::rcKernel, TKernelClass::kcCubic},
      {9, TResamplerClass::rcFFLanczos, TKernelClass::kcNone},
      {12, TResamplerClass::rcKernel, TKernelClass::kcHann},
      {14, TResamplerClass::rcKernel, TKernelClass::kcSinsh},
      {15, TResamplerClass::rcKernel, TKernelClass::kcHermite},
  };
  for (const auto& c : cases) {
    const TResamplerChoice r = SetRessampler(c.index);
    EXPECT_EQ(r.FResampler, c.resampler) << c.index;
    EXPECT_EQ(r.FKernel, c.kernel) << c.index;
  }
  // Mapping every index from 0 to 15 back to itself proves no two indexes give the same choice.
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(RessamplerIndex(SetRessampler(i)), i);
  for (int32_t bad : {-1, 16, 1000}) {
    try {
      // Reaching the next line means nothing was thrown, which fails the case for that index.
      SetRessampler(bad);
      ADD_FAILURE() << bad;
    } catch (const EBrivellError& e) {
      EXPECT_STREQ(e.what(), "unknow ressampler.");
    }
  }
}

// ApplyResampler reports whether it put a new resampler object on the bitmap. The same class and
// kernel keep the object, another kernel or class replaces it, and a true third argument leaves
// the bitmap as it is.
TEST(ResamplerChoiceTest, ApplyKeepsOrReplaces) {
  TBitmap32 b(10, 10);
  EXPECT_TRUE(ApplyResampler(b, SetRessampler(7)));
  // Kept so that the second call can be shown, by address, to leave the same object in place.
  const IResampler* first = b.Resampler.get();
  EXPECT_FALSE(ApplyResampler(b, SetRessampler(7))) << "same class and kernel: kept";
  EXPECT_EQ(b.Resampler.get(), first);
  EXPECT_TRUE(ApplyResampler(b, SetRessampler(8))) << "another kernel: replaced";
  EXPECT_FALSE(ApplyResampler(b, SetRessampler(2), true)) << "dragging: nothing changes";
  // This is still the kernel resampler from index 8, so the dragging call changed nothing.
  EXPECT_NE(dynamic_cast<const TKernelResampler*>(b.Resampler.get()), nullptr);
  EXPECT_TRUE(ApplyResampler(b, SetRessampler(9)));
  EXPECT_NE(dynamic_cast<const TFFLanczosResampler*>(b.Resampler.get()), nullptr);
  EXPECT_TRUE(ApplyResampler(b, SetRessampler(1)));
  EXPECT_NE(dynamic_cast<const TFFLinearResampler*>(b.Resampler.get()), nullptr);
}

struct PipelineTest : ::testing::Test {
  TBook book;
  std::unique_ptr<TPagePipeline> pipe;

  // Each call builds a new pipeline over the same book; the case loops release the book before
  // calling it again.
  void Make(int workers = 2) { pipe = std::make_unique<TPagePipeline>(book, workers); }
  void View(int32_t w, int32_t h) {
    pipe->UpdateSettings([&](TPipelineSettings& s) {
      s.Geometry.ImgDispWidth = w;
      s.Geometry.ImgDispHeight = h;
    });
  }
  // The book is released before the pipeline is destroyed, the same order the case loops use.
  void TearDown() override {
    if (pipe) pipe->ReleaseBook();
    pipe.reset();
  }
  bool Prepared(size_t i) {
    // Spreads are lockable, and the lock is held because worker threads may set these fields.
    std::lock_guard<TPageInfo> g(*pipe->FPageList[i]);
    return pipe->FPageList[i]->processed != nullptr;
  }
  bool Resized(size_t i) {
    std::lock_guard<TPageInfo> g(*pipe->FPageList[i]);
    return pipe->FPageList[i]->resized != nullptr;
  }
};

TEST_F(PipelineTest, TwoPageSpreadEnlargesTheShorterPage) {
  Add(book, "a", 600, 1000, 1, 0xFF112233u);
  Add(book, "b", 900, 1500, 1, 0xFF445566u);
  Make();
  // The shadow is off so that the sampled pixels keep the plain page colours.
  pipe->UpdateSettings([](TPipelineSettings& s) { s.Process.FShadow = false; });
  pipe->FLayout.FDoublePage = true;
  // Layout fields are written directly and take effect only through RecalcPages.
  pipe->RecalcPages();
  book.SetCurrentImage(0);
  // The page heights are 1000 and 1500, so the shorter page is scaled by 1.5 to 900 x 1500.
  TBitmap32& b = pipe->CurrentBitmap();
  EXPECT_EQ(b.Height(), 1500);
  EXPECT_EQ(b.Width(), 900 + 900) << "600 x 1500 / 1000";
  EXPECT_EQ(b.Pixel(10, 10), 0xFF112233u) << "img1 on the left";
  EXPECT_EQ(b.Pixel(1790, 1400), 0xFF445566u);

  // Japanese mode: img2 on the left.
  pipe->UpdateSettings([](TPipelineSettings& s) { s.FJapaneseMode = true; });
  // True drops the prepared bitmaps as well, since Japanese mode changes their content. False
  // would keep them, as the zoom test shows.
  pipe->DropPreparedBitmaps(true);
  TBitmap32& j = pipe->CurrentBitmap();
  EXPECT_EQ(j.Pixel(10, 10), 0xFF445566u);
  EXPECT_EQ(j.Pixel(1790, 1400), 0xFF112233u);
}

TEST_F(PipelineTest, TwoPageSpreadIsOpaqueAndShaded) {
  Add(book, "a", 400, 500, 1, 0x20FFFFFFu);
  Add(book, "b", 400, 500, 1, 0x20FFFFFFu);
  Make();
  pipe->FLayout.FDoublePage = true;
  pipe->RecalcPages();
  book.SetCurrentImage(0);
  pipe->UpdateSettings(
      [](TPipelineSettings& s) { s.Process.FShadowColor = TColor{0x0000FF}; });  // red
  TBitmap32& b = pipe->CurrentBitmap();
  EXPECT_EQ(b.Pixel(0, 0), 0xFFFFFFFFu) << "alpha forced opaque, far from the seam";
  // Column 399 is the last one of the 400-wide left page, where the seam shading falls.
  const TColor32 seam = b.Pixel(399, 250);
  EXPECT_EQ(seam >> 24, 0xFFu);
  EXPECT_GT((seam >> 16) & 0xFF, seam & 0xFF)
      << "the shadow is red, not blue: option colours are BGR";
}

TEST_F(PipelineTest, FailingPagesTable) {
  struct Case {
    const char* name;
    bool twoPages;
    bool throws;
  };
  const Case cases[] = {{"two pages: error image", true, false},
                        {"one page: error to the caller", false, true}};
  // Each case starts from an empty book and a new pipeline. The first page fails to decode, with
  // or without a partner.
  for (const auto& c : cases) {
    book.Clear();
    Add(book, "a", 400, 500).FFail = true;
    Add(book, "b", 400, 500);
    Make();
    pipe->FLayout.FDoublePage = c.twoPages;
    pipe->RecalcPages();
    book.SetCurrentImage(0);
    if (c.throws) {
      EXPECT_THROW(pipe->PrepareCurrentSpread(false), EInvalidGraphic) << c.name;
      // After the throw the processed list is left empty rather than null. Once the failure is
      // cleared, the next CurrentBitmap prepares the page again at its 400 width.
      EXPECT_TRUE(pipe->FPageList[0]->processed->Empty()) << c.name << ": prepared again next time";
      Page(book, 0).FFail = false;
      EXPECT_EQ(pipe->CurrentBitmap().Width(), 400) << c.name;
    } else {
      TBitmap32& b = pipe->CurrentBitmap();
      EXPECT_EQ(b.Width(), ErrorImage().Width()) << c.name;
      EXPECT_EQ(b.Pixel(16, 16), ErrorImage().Pixel(16, 16)) << c.name;
    }
    pipe->ReleaseBook();
  }
}

// A page with four frames keeps only one frame in a two-page spread, and all four when it stands
// alone.
TEST_F(PipelineTest, AnimationOnlyAlone) {
  Add(book, "gif", 100, 200).FFrames = 4;
  Add(book, "b", 100, 200);
  Make();
  pipe->FLayout.FDoublePage = true;
  pipe->RecalcPages();
  book.SetCurrentImage(0);
  pipe->PrepareCurrentSpread(false);
  EXPECT_EQ(pipe->FPageList[0]->processed->Count(), 1u);
  pipe->FLayout.FDoublePage = false;
  pipe->RecalcPages();
  pipe->PrepareCurrentSpread(false);
  EXPECT_EQ(pipe->FPageList[0]->processed->Count(), 4u);
}

TEST_F(PipelineTest, ResizedFramesOnlyWhenReducing) {
  Add(book, "big", 2000, 3000).FFrames = 2;
  Add(book, "small", 500, 600);
  Make();
  // With a 1000 x 800 view, the 2000 x 3000 page is reduced by 0.5 to 1000 x 1500, with one
  // resized frame per decoded frame and the delays kept. The 500 x 600 page fits at scale 1 and
  // gets no resized frames.
  View(1000, 800);
  pipe->RecalcPages();
  book.SetCurrentImage(0);
  pipe->UpdateResized(pipe->FPageList[0], true);
  ASSERT_TRUE(Resized(0));
  const auto& r = *pipe->FPageList[0]->resized;
  ASSERT_EQ(r.Count(), 2u);
  EXPECT_EQ(r[0].Width(), 1000);  // over width: 0.5
  EXPECT_EQ(r[0].Height(), 1500);
  EXPECT_EQ(r[1].FDelay, 100u);
  pipe->UpdateResized(pipe->FPageList[1], true);
  EXPECT_TRUE(Prepared(1));
  EXPECT_FALSE(Resized(1)) << "fits at scale 1: drawn as it is";

  // Zoom changes drop resized frames only: no decoding again.
  const int decodes = Page(book, 0).FDecodes;
  pipe->UpdateSettings([](TPipelineSettings& s) { s.Geometry.FZoom = 0.5f; });
  pipe->DropPreparedBitmaps(false);
  EXPECT_FALSE(Resized(0));
  EXPECT_TRUE(Prepared(0));
  // At zoom 0.5 the resized width becomes 1000 x 0.5 = 500, built from the processed frames that
  // were kept.
  pipe->UpdateResized(pipe->FPageList[0], true);
  EXPECT_EQ(pipe->FPageList[0]->resized->Count(), 2u);
  EXPECT_EQ((*pipe->FPageList[0]->resized)[0].Width(), 500);
  EXPECT_EQ(Page(book, 0).FDecodes, decodes);
}

TEST_F(PipelineTest, CacheWindowTable) {
  struct Case {
    const char* name;
    int32_t cache;
    std::vector<int32_t> shows;  // spread indices shown in turn
    std::vector<int32_t> prepared;
  };
  // With one page per spread, spread i is page i. The window keeps FCacheSize spreads on each side
  // of the current one and is cut, not shifted, at the book's ends: cache 2 at spread 0 keeps only
  // 0 to 2. A jump from 2 to 8 leaves nothing of the old window.
  const Case cases[] = {
      {"cache 0 keeps the current spread only", 0, {3, 4}, {4}},
      {"cache 1 around 5", 1, {5}, {4, 5, 6}},
      {"jump from 2 to 8", 1, {2, 8}, {7, 8, 9}},
      {"cache 2 at the start", 2, {0}, {0, 1, 2}},
      {"cache 2 at the end", 2, {9}, {7, 8, 9}},
  };
  for (const auto& c : cases) {
    book.Clear();
    for (int i = 0; i < 10; ++i) Add(book, "p" + std::to_string(i), 100, 150);
    Make();
    View(1000, 800);
    pipe->FCacheSize = c.cache;
    pipe->RecalcPages();
    for (int32_t s : c.shows) {
      book.SetCurrentImage(s);
      pipe->UpdateCacheWindow();
      // Let the queued neighbours run before the next display, which would drop them as stale.
      pipe->Drain();
    }
    std::vector<int32_t> got;
    for (int32_t i = 0; i < 10; ++i)
      if (Prepared(size_t(i))) got.push_back(i);
    EXPECT_EQ(got, c.prepared) << c.name;
    pipe->ReleaseBook();
  }
}

// Pages arriving while the first one is shown get single-page spreads of their own; the
// spreads there are keep their frames; the double-page layout waits for the rebuild.
TEST_F(PipelineTest, SpreadsGrowWithThePagesOfALoadingBook) {
  // Each layout runs from a fresh book and pipeline holding one page, which is then shown and
  // prepared.
  for (const bool doublePage : {false, true}) {
    SCOPED_TRACE(doublePage ? "double page" : "single page");
    book.Clear();
    Add(book, "p0", 100, 150);
    Make();
    View(1000, 800);
    pipe->FLayout.FDoublePage = doublePage;
    pipe->RecalcPages();
    book.SetCurrentImage(0);
    pipe->UpdateCacheWindow();
    pipe->Drain();
    // Kept so that appending can be shown, by address, not to rebuild the existing spread.
    const TPageInfo* first = pipe->FPageList[0].get();
    for (int i = 1; i < 5; ++i) Add(book, "p" + std::to_string(i), 100, 150);
    pipe->AppendSpreads(4);  // the last page may still be written
    if (doublePage) {
      EXPECT_EQ(pipe->FPageList.size(), 1u);
    } else {
      ASSERT_EQ(pipe->FPageList.size(), 4u);
      EXPECT_EQ(pipe->FPageList[0].get(), first);
      EXPECT_TRUE(Prepared(0));
      for (int32_t i = 0; i < 4; ++i) {
        // Each new spread holds a single page, with img2 at -1, and each page records the index of
        // its spread.
        EXPECT_EQ(pipe->FPageList[size_t(i)]->img1, i);
        EXPECT_EQ(pipe->FPageList[size_t(i)]->img2, -1);
        EXPECT_EQ(book[size_t(i)].FPage, i);
      }
      // The next spread can be shown and prepared like any other.
      book.SetCurrentImage(2);
      pipe->UpdateCacheWindow();
      pipe->Drain();
      EXPECT_TRUE(Prepared(2));
      // With the fifth page counted, the list reaches five spreads.
      pipe->AppendSpreads(5);
      EXPECT_EQ(pipe->FPageList.size(), 5u);
    }
    pipe->ReleaseBook();
  }
}

TEST_F(PipelineTest, FailingSpreadsDoNotStopReading) {
  // Pages 1 and 2 fail to decode, and page 2 is made current.
  for (int i = 0; i < 5; ++i) Add(book, std::to_string(i), 100, 150);
  Page(book, 1).FFail = true;
  Page(book, 2).FFail = true;
  Make();
  pipe->RecalcPages();
  book.SetCurrentImage(2);
  EXPECT_THROW(pipe->CurrentBitmap(), EInvalidGraphic) << "the display learns of the failure";
  EXPECT_NO_THROW(pipe->UpdateCacheWindow()) << "the cache refresh after it does not raise again";
  pipe->Drain();
  EXPECT_TRUE(Prepared(3)) << "the good neighbour is prepared";
  // The lock is held to read the failing neighbour's bitmaps, which a worker may still be setting.
  std::lock_guard<TPageInfo> g(*pipe->FPageList[1]);
  EXPECT_TRUE(!pipe->FPageList[1]->processed || pipe->FPageList[1]->processed->Empty())
      << "the failing neighbour stays unprepared, to be tried again when shown";
}

TEST_F(PipelineTest, NeighboursStartNearestFirstForwardBeforeBackward) {
  test::TDecodeLog log;
  // Every page writes to the same log, which records the decodes in the order they run.
  for (int i = 0; i < 10; ++i) Add(book, std::to_string(i), 100, 150).FLog = &log;
  Make(1);  // one worker: the start order is the decode order
  pipe->FCacheSize = 2;
  pipe->RecalcPages();
  book.SetCurrentImage(5);
  pipe->UpdateCacheWindow();
  pipe->Drain();
  // With cache 2 around spread 5, the current spread comes first. Then come the spreads at
  // distance 1, forward before backward (6, 4), then distance 2 (7, 3).
  EXPECT_EQ(log.Get(), (std::vector<std::string>{"5", "6", "4", "7", "3"}));
}

TEST_F(PipelineTest, SpreadsFreedWhileWorkersHoldThem) {
  // Twelve slowly decoding pages, shown reduced in a 100 x 100 view, keep the workers busy while
  // the layout, the current image and the zoom change under them.
  for (int i = 0; i < 12; ++i) {
    auto& p = Add(book, std::to_string(i), 300, 400);
    p.FSleepMs = 3;
  }
  Make();
  View(100, 100);
  pipe->FCacheSize = 3;
  pipe->UpdateSettings([](TPipelineSettings& s) { s.Process.FResampler = SetRessampler(7); });
  pipe->RecalcPages();
  for (int round = 0; round < 6; ++round) {
    book.SetCurrentImage(round);
    pipe->UpdateCacheWindow();
    // Change the layout and the zoom while the neighbours are being prepared.
    pipe->FLayout.FDoublePage = round % 2 == 0;
    pipe->RecalcPages();
    book.SetCurrentImage(pipe->RoundPageNum(round));
    pipe->UpdateCacheWindow();
    pipe->UpdateSettings(
        [&](TPipelineSettings& s) { s.Geometry.FZoom = 1.0f + 0.1f * float(round); });
    pipe->DropPreparedBitmaps(false);
  }
  // A spread held outside the pipeline outlives ReleaseBook and is left marked FDetached.
  std::shared_ptr<TPageInfo> held = pipe->FPageList[1];
  pipe->UpdateResized(held, false);
  pipe->ReleaseBook();
  EXPECT_TRUE(held->FDetached);
}

TEST_F(PipelineTest, DisplayTable) {
  struct Case {
    const char* name;
    int32_t w, h;  // page
    float zoom;
    bool resizedFirst;
    int32_t dw, dh;  // display bitmap
    const char* how;
  };
  // The view is 1000 x 800, and the zoom sets the scale of a page that fits: 400 x 500 at 1.5
  // gives 600 x 750. The 2000 x 1000 page is reduced by 0.8 so its height fills 800, giving 1600 x
  // 800.
  const Case cases[] = {
      {"scale 1: a copy", 400, 500, 1, false, 400, 500, "copy"},
      {"scale 1.5: draft stretch", 400, 500, 1.5f, false, 600, 750, "draft"},
      {"scale 2.5: nearest", 400, 500, 2.5f, false, 1000, 1250, "nearest"},
      {"reduced with resized frames", 2000, 1000, 1, true, 1600, 800, "resized"},
      {"reduced without: draft", 2000, 1000, 1, false, 1600, 800, "draft"},
  };
  for (const auto& c : cases) {
    book.Clear();
    Add(book, "p", c.w, c.h).FGradient = true;
    Make();
    View(1000, 800);
    pipe->UpdateSettings([&](TPipelineSettings& s) {
      s.Geometry.FZoom = c.zoom;
      s.Process.FResampler = SetRessampler(7);
    });
    pipe->RecalcPages();
    book.SetCurrentImage(0);
    if (c.resizedFirst) pipe->UpdateResized(pipe->FPageList[0], true);
    // When the first option is true the background is taken from the page; when false the given
    // colour is kept, as the background test checks.
    const TDisplayFrame frame = pipe->DisplayFrame({false, TColor{0x464646}});
    const TBitmap32& display = frame.Bitmap();
    EXPECT_EQ(display.Width(), c.dw) << c.name;
    EXPECT_EQ(display.Height(), c.dh) << c.name;
    EXPECT_EQ(display.DrawMode, TDrawMode::dmOpaque) << c.name;
    const std::string how = c.how;
    const TBitmap32& processed = (*pipe->FPageList[0]->processed)[0];
    if (how == "draft" || how == "nearest") {
      // The stretch equals the processed frame drawn by that resampler.
      TBitmap32 expected(c.dw, c.dh);
      TBitmap32 src(processed);
      src.Resampler = how == "draft"
                          ? std::shared_ptr<const IResampler>(std::make_shared<TDraftResampler>())
                          : std::make_shared<TNearestResampler>();
      src.DrawTo(expected, expected.BoundsRect());
      // The pixels are sampled every 53 columns along the middle row.
      for (int32_t x = 0; x < c.dw; x += 53)
        EXPECT_EQ(display.Pixel(x, c.dh / 2), expected.Pixel(x, c.dh / 2)) << c.name << " x " << x;
      EXPECT_FALSE(frame.Shared) << c.name;
    }
    if (how == "copy") {
      for (int32_t x = 0; x < c.dw; x += 53)
        EXPECT_EQ(display.Pixel(x, 9), processed.Pixel(x, 9)) << c.name;
    }
    if (how == "resized") {
      const TBitmap32& rf = (*pipe->FPageList[0]->resized)[0];
      EXPECT_EQ(&display, &rf) << c.name << ": the display-size frame itself, not a copy";
    }
    EXPECT_EQ(pipe->FPageList[0]->FPerfFrequency, 0) << c.name;
    pipe->ReleaseBook();
  }
}

TEST_F(PipelineTest, BackgroundChoice) {
  Add(book, "white border", 50, 60, 1, 0xFFFFFFFFu);
  Make();
  pipe->RecalcPages();
  // Without a current page, the fixed colour is used and the bitmap is empty.
  EXPECT_EQ(pipe->DisplayFrame({true, TColor{0x00336699}}).Background, TColor{0x00336699})
      << "no current page: the fixed colour";
  EXPECT_TRUE(pipe->DisplayFrame({true, TColor{0x00336699}}).Bitmap().Empty());
  book.SetCurrentImage(0);
  // With a page, true takes white from the page's white border. The info text reads index over
  // count, and the caption is the entry name.
  EXPECT_EQ(pipe->DisplayFrame({true, TColor{0x00336699}}).Background, TColor{0xFFFFFF});
  const TDisplayFrame fixed = pipe->DisplayFrame({false, TColor{0x00336699}});
  EXPECT_EQ(fixed.Background, TColor{0x00336699});
  EXPECT_EQ(fixed.Info.Text, "1/1");
  EXPECT_EQ(fixed.Info.Caption, "white border");
  EXPECT_EQ(pipe->PageInfo().Text, "1/1");
}

TEST_F(PipelineTest, DegenerateViews) {
  Add(book, "p", 300, 400);
  Make();
  pipe->RecalcPages();
  book.SetCurrentImage(0);
  // Views of 0 x 0 and 1 x 1 with fit all must not throw, and they give a bitmap at most one pixel
  // wide.
  for (auto [w, h] : {std::pair{0, 0}, std::pair{1, 1}}) {
    View(w, h);
    pipe->UpdateSettings([](TPipelineSettings& s) { s.Geometry.FFitAll = true; });
    pipe->DropPreparedBitmaps(false);
    pipe->UpdateCacheWindow();
    TDisplayFrame frame;
    EXPECT_NO_THROW(frame = pipe->DisplayFrame({true, TColor{}}));
    EXPECT_LE(frame.Bitmap().Width(), 1);
  }
}

TEST_F(PipelineTest, RotationCommands) {
  for (int i = 0; i < 4; ++i) Add(book, std::to_string(i), 100, 200);
  Make();
  pipe->FLayout.FDoublePage = true;
  pipe->RecalcPages();
  EXPECT_FALSE(pipe->RotateCurrent(1)) << "no current page";
  book.SetCurrentImage(2);
  EXPECT_TRUE(pipe->RotateCurrent(1));
  // Command 1 turns the current page left. The spreads are rebuilt at once, with that page then
  // standing alone.
  EXPECT_EQ(book[2].FRotate, TRotateOption::roLeft);
  EXPECT_EQ(pipe->FPageList.size(), 3u) << "(1,2), (3), (4)";
  // Command 2 turns each page right from where it was: page 0 becomes roRight, and the left-turned
  // page 2 returns to roNormal.
  EXPECT_TRUE(pipe->RotateAll(2));
  EXPECT_EQ(book[0].FRotate, TRotateOption::roRight);
  EXPECT_EQ(book[2].FRotate, TRotateOption::roNormal);
  // Command 3 resets every page, not only the current one.
  EXPECT_TRUE(pipe->RotateCurrent(3));
  for (auto& p : book.Entries())
    EXPECT_EQ(p->FRotate, TRotateOption::roNormal) << "reset touches every page";
}

// A real JPEG (or PNG) page of W x H: a smooth gradient, stored as an archive entry would be.
TImageStream& AddEncoded(TBook& Book, const std::string& Name, int32_t W, int32_t H,
                         TImageType Type = TImageType::itJpeg) {
  // Red grows with x and green with y, blue stays at 0x40 and alpha is opaque; at x = W / 2, red
  // is 127.
  TBitmap32 picture(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      picture.SetPixel(
          x, y, 0xFF000000u | uint32_t(x * 255 / W) << 16 | uint32_t(y * 255 / H) << 8 | 0x40u);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(EncodeImage(picture, Type, bytes));
  // The entry takes the next book index, which is Book.Count() before the append.
  auto page = std::make_unique<TImageStream>("book.cbz", Name, 1, Type, 1, int32_t(Book.Count()));
  page->FStream.Write(bytes.data(), int64_t(bytes.size()));
  // The reference stays valid after the move, because the object itself stays on the heap, now
  // owned by the book.
  TImageStream& r = *page;
  Book.Append(std::move(page));
  return r;
}

// JPEG pages shown at half their size or less decode at 1/2, 1/4 or 1/8 of it, never below the
// size they are shown at, and only where the spread then shows exactly as at natural size.
TEST_F(PipelineTest, JpegPagesShownSmallDecodeDivided) {
  struct TCase {
    const char* Name;
    int32_t ViewW, ViewH;
    bool FitAll;
    uint8_t FitRules;
    float Zoom;
    bool Double;  // two JPEG pages, or a JPEG beside a PNG with PngPartner
    bool PngPartner;
    TRotateOption Rotate;
    int32_t Divisor;
    TImageSize Processed;
  };
  const TRotateOption normal = TRotateOption::roNormal;
  // Fitting 2000 x 3000 into 1000 x 800 scales by 800 / 3000, about 0.27, so the page shows at 533
  // x 800. A quarter, 500 x 750, would fall below that, so halves give 1000 x 1500. In 400 x 300
  // the page shows at 200 x 300, and eighths, 250 x 375, still cover it.
  const TCase cases[] = {
      {"fitted at 0.27: halves", 1000, 800, true, 0, 1, false, false, normal, 2, {1000, 1500}},
      {"fitted at 0.1: eighths", 400, 300, true, 0, 1, false, false, normal, 8, {250, 375}},
      {"fitted at 0.96: natural",
       1920,
       1080,
       false,
       0x48,
       1,
       false,
       false,
       normal,
       1,
       {2000, 3000}},
      // No rule fits the page: the zoom alone scales it, by the bitmap's own size.
      {"zoom 0.4 without a rule: natural",
       1920,
       1080,
       false,
       0,
       0.4f,
       false,
       false,
       normal,
       1,
       {2000, 3000}},
      {"two pages at 0.36: halves", 1920, 1080, true, 0, 1, true, false, normal, 2, {2000, 1500}},
      {"beside a PNG: natural", 1920, 1080, true, 0, 1, true, true, normal, 1, {4000, 3000}},
      // Stored 3000 x 2000, turned a quarter: shown as a 2000 x 3000 portrait page.
      {"turned a quarter",
       1000,
       800,
       true,
       0,
       1,
       false,
       false,
       TRotateOption::roLeft,
       2,
       {1000, 1500}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    book.Clear();
    const bool turned = c.Rotate != normal;
    // Turned pages are stored with their sides swapped, so that every case shows a 2000 x 3000
    // page.
    AddEncoded(book, "1.jpg", turned ? 3000 : 2000, turned ? 2000 : 3000).FRotate = c.Rotate;
    if (c.Double)
      AddEncoded(book, "2", 2000, 3000, c.PngPartner ? TImageType::itPng : TImageType::itJpeg);
    Make();
    View(c.ViewW, c.ViewH);
    pipe->UpdateSettings([&](TPipelineSettings& s) {
      s.Geometry.FFitAll = c.FitAll;
      s.Geometry.FFitOptions.Bits = c.FitRules;
      s.Geometry.FZoom = c.Zoom;
      s.Process.FShadow = false;
    });
    pipe->FLayout.FDoublePage = c.Double;
    pipe->RecalcPages();
    book.SetCurrentImage(0);
    const TBitmap32& b = pipe->CurrentBitmap();
    EXPECT_EQ((TImageSize{b.Width(), b.Height()}), c.Processed);
    // FDivisor records the factor the spread was decoded at; 1 means natural size.
    EXPECT_EQ(pipe->FPageList[0]->FDivisor, c.Divisor);
    pipe->ReleaseBook();
  }
}

// What the view shows of a divided page is what it shows of the natural one: the same size and
// nearly the same pixels. A view that would show the divided frames enlarged decodes finer,
// and the magnifier and the clipboard get the natural size on request.
TEST_F(PipelineTest, DividedPagesShowAsNaturalOnesAndDecodeFinerWhenShownLarger) {
  AddEncoded(book, "1.jpg", 2000, 3000);
  Make();
  View(1000, 800);
  pipe->UpdateSettings([](TPipelineSettings& s) { s.Geometry.FFitAll = true; });
  pipe->RecalcPages();
  book.SetCurrentImage(0);
  // The spread is held so that its divisor can be read across later preparation.
  const std::shared_ptr<TPageInfo> spread = pipe->FPageList[0];
  const TDisplayOptions options{false, TColor{0}};
  const TDisplayFrame divided = pipe->DisplayFrame(options);
  ASSERT_EQ(spread->FDivisor, 2);
  // Copied, since later calls prepare the spread again.
  TBitmap32 shown = divided.Bitmap();

  // PrepareNaturalSize decodes the spread at full size, setting the divisor to 1.
  pipe->PrepareNaturalSize(spread);
  EXPECT_EQ(spread->FDivisor, 1);
  EXPECT_EQ(pipe->CurrentBitmap().Width(), 2000);
  pipe->DropPreparedBitmaps(false);
  const TDisplayFrame natural = pipe->DisplayFrame(options);
  ASSERT_EQ(natural.Bitmap().Width(), shown.Width());
  ASSERT_EQ(natural.Bitmap().Height(), shown.Height());
  // The natural frames are twice as large, so they need half the scale to show at the same size.
  EXPECT_NEAR(natural.Scale * 2, divided.Scale, 1e-6);
  int worst = 0;
  // Every fifth pixel inside a one-pixel border is compared in the three colour channels, leaving
  // alpha out. The largest difference allowed is 8.
  for (int32_t y = 1; y < shown.Height() - 1; y += 5)
    for (int32_t x = 1; x < shown.Width() - 1; x += 5)
      for (int k : {0, 8, 16})
        worst = std::max(worst, std::abs(int(shown.Pixel(x, y) >> k & 0xFF) -
                                         int(natural.Bitmap().Pixel(x, y) >> k & 0xFF)));
  EXPECT_LE(worst, 8);

  // Divided again, then a view that enlarges the page: it is enlarged from its natural size.
  pipe->DropPreparedBitmaps(true);
  EXPECT_EQ(pipe->CurrentBitmap().Width(), 1000);
  View(2500, 3500);
  pipe->DropPreparedBitmaps(false);
  // The fit scale in 2500 x 3500 is min(2500 / 2000, 3500 / 3000) = 7/6, so the 2000-wide page
  // shows 2333 wide. Because this enlarges the page, the spread is decoded at divisor 1.
  EXPECT_EQ(pipe->DisplayFrame(options).Bitmap().Width(), 2333);
  EXPECT_EQ(spread->FDivisor, 1);
  EXPECT_EQ(pipe->CurrentBitmap().Width(), 2000);
}

}  // namespace
}  // namespace brivell
