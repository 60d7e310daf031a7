// Walks every option of the option table: stores a value other than the default, starts the
// engine and the window, and checks that the value reached the code that applies it. Options
// whose feature does not exist yet (TOptionConsumer::ocLater) and the language, which the
// store applies itself at start-up, are skipped; every other option must have a case here.

#include <QScrollBar>
#include <QToolBar>
#include <functional>
#include <map>

#include "WindowFixture.h"
#include "brivellutils/Resample.h"
#include "main/ReaderEngine.h"
#include "main/ThumbStrip.h"
#include "main/WindowModes.h"
#include "reader/ResamplerChoice.h"
#include "sources/PageMemory.h"

namespace brivell::test {
namespace {

using enum TCommandId;

// Adds a window built on the real engine, so option values can be read where the pipeline and the
// loader keep them.
class OptionWalkTest : public WindowTest {
 public:
  using WindowTest::Book;
  using WindowTest::Cmd;
  using WindowTest::Form;
  using WindowTest::Key;

  // The window with the real engine, built but not shown or resized (the stored bounds stay).
  void CreateRealWindow() {
    // The raw pointer is taken before ownership moves into the core; it stays valid as long as
    // Form owns the engine.
    auto engine = std::make_unique<TReaderEngine>(*Config, 1);
    Engine = engine.get();
    TReaderCore core;
    core.Engine = std::move(engine);
    core.Config = Config.get();
    Form = std::make_unique<TMainForm>(std::move(core));
  }
  // Returns a copy of the settings, read at the moment of the call.
  TPipelineSettings Pipe() { return Engine->Pipeline().Settings(); }
  const TLoadOptions& Load() { return Engine->Driver().FOptions; }

  TReaderEngine* Engine = nullptr;
};

// One case per option key: Store runs before the window is built, Check after.
struct TWalkCase {
  // Stores the value other than the default.
  std::function<void(TConfig&)> Store;
  // Checks that it reached its consumer; the test fixture is handed in.
  std::function<void(OptionWalkTest&)> Check;
  // The check needs a book and page turns: run on the window with the fake engine.
  bool NeedsBook = false;
};

// Option is captured by reference and must outlive the returned function; T comes from Value, so
// callers fix the stored type with a literal such as int32_t{7}.
template <typename T, typename O>
std::function<void(TConfig&)> Put(const O& Option, T Value) {
  return [&Option, Value](TConfig& C) { C.setOption(Option, Value); };
}

// Wraps the statements in a lambda taking the fixture as T; being variadic, it lets commas and
// braces inside the EXPECT macros pass through.
#define CHECK_WALK(...)   \
  [](OptionWalkTest& T) { \
    (void)T;              \
    __VA_ARGS__;          \
  }

std::map<std::string, TWalkCase> WalkCases() {
  std::map<std::string, TWalkCase> m;
  // 9 is stored as the fit bits; the pipeline and the checked state of acFitPUH must both reflect
  // it.
  m["fit"] = {
    Put(opt::fit, uint8_t{9}),
    CHECK_WALK(EXPECT_EQ(T.Pipe().Geometry.FFitOptions.Bits, 9);
               EXPECT_TRUE(T.Cmd(acFitPUH).Checked))
  };
  m["filter"] = {Put(opt::filter, int32_t{7}),
                 CHECK_WALK(EXPECT_EQ(T.Pipe().Process.FResampler, SetRessampler(7)))};
  m["fitall"] = {
    Put(opt::fitall, true),
    CHECK_WALK(EXPECT_TRUE(T.Pipe().Geometry.FFitAll); EXPECT_TRUE(T.Cmd(acFitAll).Checked))
  };
  m["dblpage"] = {
    Put(opt::dblpage, true),
    CHECK_WALK(EXPECT_TRUE(T.Engine->Pipeline().FLayout.FDoublePage);
               EXPECT_TRUE(T.Cmd(acDoublePage).Checked))
  };
  m["forwardonepage"] = {
    Put(opt::forwardonepage, true),
    CHECK_WALK(EXPECT_TRUE(T.Engine->Pipeline().FLayout.FForwardOnePage);
               EXPECT_TRUE(T.Cmd(actForwardOnePage).Checked))
  };
  m["autocolor"] = {
    Put(opt::autocolor, true),
    CHECK_WALK(EXPECT_TRUE(T.Pipe().Process.FAutoColors); EXPECT_TRUE(T.Cmd(acAutoColors).Checked))
  };
  m["slideshowinterval"] = {Put(opt::slideshowinterval, int32_t{1234}),
                            CHECK_WALK(EXPECT_EQ(T.Form->SlideshowTimer().interval(), 1234))};
  m["scrollbars"] = {
      Put(opt::scrollbars, true),
      CHECK_WALK(EXPECT_EQ(T.Form->View().horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn))};
  m["backcolor"] = {Put(opt::backcolor, TColor{0x123456}),
                    CHECK_WALK(EXPECT_EQ(T.Form->View().BackColor(), TColor{0x123456}))};
  m["shadowcolor"] = {Put(opt::shadowcolor, TColor{0x00FF00}),
                      CHECK_WALK(EXPECT_EQ(T.Pipe().Process.FShadowColor, TColor{0x00FF00}))};
  m["showtoolbar"] = {
    Put(opt::showtoolbar, false),
    CHECK_WALK(EXPECT_TRUE(T.Form->Menus().Band()->isHidden()) << "menu bar and toolbar";
               EXPECT_FALSE(T.Cmd(acShowToolbar).Checked))
  };
  // The check switches to full screen partway through, so it also tests the full-screen path.
  m["keeptoolbarvisible"] = {
      Put(opt::keeptoolbarvisible, true), CHECK_WALK({
        EXPECT_FALSE(T.Form->Menus().Band()->isHidden()) << "the normal window has its own flag";
        T.Cmd(acFullscreen).Execute();
        EXPECT_FALSE(T.Form->Menus().Band()->isHidden()) << "kept in full screen";
        EXPECT_TRUE(T.Cmd(acShowToolbar).IsEnabled() && T.Cmd(acShowToolbar).Checked);
      })};
  m["japanesemode"] = {
    Put(opt::japanesemode, true),
    CHECK_WALK(EXPECT_TRUE(T.Pipe().FJapaneseMode); EXPECT_TRUE(T.Cmd(acJapaneseMode).Checked))
  };
  m["cover"] = {
    Put(opt::cover, true),
    CHECK_WALK(EXPECT_TRUE(T.Engine->Pipeline().FLayout.FCover);
               EXPECT_TRUE(T.Cmd(acCover).Checked))
  };
  m["shadow2pages"] = {
    Put(opt::shadow2pages, false),
    CHECK_WALK(EXPECT_FALSE(T.Pipe().Process.FShadow); EXPECT_FALSE(T.Cmd(acShadow).Checked))
  };
  // The window fixture stores "smoothscrolling" false; true is the value to see arrive.
  m["smoothscrolling"] = {Put(opt::smoothscrolling, true),
                          CHECK_WALK(EXPECT_TRUE(T.Form->Options().View.FSmoothScrolling))};
  // Smooth scrolling is turned off so the step is applied at once; the case needs pages tall
  // enough to scroll.
  m["scrollsize"] = {Put(opt::scrollsize, int32_t{50}), CHECK_WALK({
                       // One step down on a tall page moves the view by the stored size.
                       T.Form->Options().View.FSmoothScrolling = false;
                       const int before = T.Form->View().verticalScrollBar()->value();
                       T.Key(Qt::Key_Down);
                       EXPECT_EQ(T.Form->View().verticalScrollBar()->value() - before, 50);
                     }),
                     true};
  m["autobackground"] = {Put(opt::autobackground, true), CHECK_WALK({
                           // The fake's border colour is the page's own colour.
                           EXPECT_NE(T.Form->View().BackColor(), TColor{0x464646});
                         }),
                         true};
  m["scrollattempts"] = {Put(opt::scrollattempts, int32_t{3}),
                         CHECK_WALK(EXPECT_EQ(T.Form->Options().View.FScrollAttempts, 3))};
  m["autoloadnextfile"] = {
    Put(opt::autoloadnextfile, true),
    CHECK_WALK(EXPECT_TRUE(T.Load().FAutoLoadNextFile);
               EXPECT_TRUE(T.Form->Options().Loading.FAutoLoadNextFile))
  };
  m["leapmotion"] = {Put(opt::leapmotion, true),
                     CHECK_WALK(EXPECT_TRUE(T.Cmd(acLeapMotion).Checked))};
  m["autoclearhistory"] = {Put(opt::autoclearhistory, true),
                           CHECK_WALK(EXPECT_TRUE(T.Load().FAutoClearHistory))};
  m["onscreeninfos"] = {Put(opt::onscreeninfos, false),
                        CHECK_WALK(EXPECT_FALSE(T.Form->Options().View.FOnScreenInfos))};
  m["slowscrolling"] = {Put(opt::slowscrolling, true),
                        CHECK_WALK(EXPECT_TRUE(T.Form->Options().View.FSlowScrolling))};
  m["lanczosquality"] = {Put(opt::lanczosquality, int32_t{4}),
                         CHECK_WALK(EXPECT_EQ(LanczosQuality(), 4))};
  m["cachesize"] = {Put(opt::cachesize, int32_t{3}),
                    CHECK_WALK(EXPECT_EQ(T.Engine->Pipeline().FCacheSize, 3))};
  m["alphabeticsort"] = {Put(opt::alphabeticsort, true),
                         CHECK_WALK(EXPECT_TRUE(T.Load().FAlphabeticSort))};
  m["searchforarchives"] = {Put(opt::searchforarchives, true),
                            CHECK_WALK(EXPECT_TRUE(T.Load().FSearchForArchives))};
  m["folderrecursion"] = {Put(opt::folderrecursion, int32_t{5}),
                          CHECK_WALK(EXPECT_EQ(T.Load().FFolderRecursion, 5))};
  m["autoresume"] = {Put(opt::autoresume, false), CHECK_WALK(EXPECT_FALSE(T.Load().FAutoResume))};
  // 7 << 20 is 7,340,032, the budget converted to bytes.
  m["memorybudget"] = {Put(opt::memorybudget, int32_t{7}), CHECK_WALK({
                         EXPECT_EQ(T.Load().FMemoryBudget, 7);
                         EXPECT_EQ(PageMemoryBudget(), int64_t{7} << 20);
                       })};
  m["comicinfodirection"] = {Put(opt::comicinfodirection, false),
                             CHECK_WALK(EXPECT_FALSE(T.Load().FComicInfoDirection))};
  // CreateRealWindow neither shows nor resizes the window, so the stored position and size stay as
  // set.
  m["posx"] = {Put(opt::posx, int32_t{31}), CHECK_WALK(EXPECT_EQ(T.Form->geometry().x(), 31))};
  m["posy"] = {Put(opt::posy, int32_t{32}), CHECK_WALK(EXPECT_EQ(T.Form->geometry().y(), 32))};
  m["width"] = {Put(opt::width, int32_t{777}),
                CHECK_WALK(EXPECT_EQ(T.Form->geometry().width(), 777))};
  m["height"] = {Put(opt::height, int32_t{555}),
                 CHECK_WALK(EXPECT_EQ(T.Form->geometry().height(), 555))};
  m["fullscreen"] = {
    Put(opt::fullscreen, true),
    CHECK_WALK(EXPECT_TRUE(T.Cmd(acFullscreen).Checked);
               EXPECT_TRUE(T.Form->windowState() & Qt::WindowFullScreen))
  };
  m["fulldesktop"] = {
    Put(opt::fulldesktop, true),
    CHECK_WALK(EXPECT_TRUE(T.Cmd(acFullDesktop).Checked);
               EXPECT_TRUE(T.Form->windowFlags() & Qt::FramelessWindowHint);
               EXPECT_EQ(T.Form->geometry(), TWindowModes::DesktopRect()))
  };
  m["windowstate"] = {Put(opt::windowstate, int32_t{2}),
                      CHECK_WALK(EXPECT_TRUE(T.Form->windowState() & Qt::WindowMaximized))};
  // Needs a book to turn the page; the zoom set to 2 must drop back to 1.
  m["zoomreset"] = {Put(opt::zoomreset, true), CHECK_WALK({
                      T.Book->FZoom = 2;
                      T.Key(Qt::Key_PageDown);
                      EXPECT_EQ(T.Book->FZoom, 1) << "another page shows at 100 %";
                    }),
                    true};
  m["thumbviewsize"] = {Put(opt::thumbviewsize, int32_t{300}),
                        CHECK_WALK(EXPECT_EQ(T.Form->ThumbStrip().RememberedWidth(), 300))};
  // The path has a colon and spaces and must reach the loader unchanged.
  m["lastopenfolder"] = {
      Put(opt::lastopenfolder, std::string("/books/Batman: Year One/")),
      CHECK_WALK(EXPECT_EQ(T.Form->Loader().DialogFolder(), "/books/Batman: Year One/"))};
  return m;
}

TEST_F(OptionWalkTest, EveryOptionReachesItsConsumer) {
  // Restores process-wide settings that the cases change, even when an assertion ends the test
  // early.
  struct TRestore {
    ~TRestore() {
      SetLanczosQuality(1);
      SetPageMemoryBudget(-1);
    }
  } restore;
  const auto cases = WalkCases();
  size_t walked = 0;
  for (const TOptionInfo& info : kOptionTable) {
    const std::string key = info.Key;
    // Skipped options must have no case, so a case for a skipped key fails here.
    if (info.Consumer == TOptionConsumer::ocLater || info.Consumer == TOptionConsumer::ocStore) {
      EXPECT_EQ(cases.count(key), 0u) << key << " is marked as applied later";
      continue;
    }
    SCOPED_TRACE(key);
    const auto it = cases.find(key);
    if (it == cases.end()) {
      ADD_FAILURE() << "no case for the option " << key;
      continue;
    }
    // Each option starts from a fresh fixture, so values stored by earlier cases cannot leak into
    // it.
    TearDown();
    SetUp();
    // Cleared so only errors raised by this case count.
    Errors.clear();
    it->second.Store(*Config);
    // Cases that need pages use the window from CreateWindow with four tall pages instead of the
    // real engine.
    if (it->second.NeedsBook)
      CreateWindow({"tall:4"});
    else
      CreateRealWindow();
    it->second.Check(*this);
    EXPECT_TRUE(Errors.empty());
    ++walked;
  }
  // A case whose key is not in the table is never walked, so the two counts differ.
  EXPECT_EQ(walked, cases.size()) << "every case is an option of the table";
}

}  // namespace
}  // namespace brivell::test
