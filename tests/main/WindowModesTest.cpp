// The window modes on the real window: full screen, full desktop, the placement stored on
// entering and at close, the start-up mode, the top band per mode, scroll bars, drops after a
// switch, the border-drag preview and the keys held down from before the window existed.

#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <functional>

#include "WindowFixture.h"
#include "main/ReaderEngine.h"
#include "main/WindowModes.h"

namespace brivell::test {
namespace {

using enum TCommandId;

class WindowModesTest : public WindowTest {
 public:
  using WindowTest::Cmd;
  using WindowTest::Config;
  using WindowTest::Form;
  using WindowTest::Key;
  using WindowTest::Settle;

  // The window as the program starts it: built from the store, then shown, nothing resized.
  void StartWindow(std::vector<std::string> CommandLine = {},
                   std::unique_ptr<IReaderEngine> Engine = nullptr) {
    WindowTest::StartWindow(std::move(CommandLine), std::move(Engine));
    Settle();
  }
  // Closes the window the way Ctrl+Q does and starts a new one on the same store.
  void Restart() {
    Cmd(acExit).Execute();
    Settle();
    Form.reset();
    StartWindow();
  }
  // Lets the redraw after a resize run.
  void WaitRedraw() {
    for (int i = 0; i < 200 && Form->ResizeRedisplayTimer().isActive(); ++i) QTest::qWait(5);
    Settle();
  }
  QRect StoredPlacement() {
    return {Config->getOption(opt::posx, -1), Config->getOption(opt::posy, -1),
            Config->getOption(opt::width, -1), Config->getOption(opt::height, -1)};
  }
  bool BandShown() { return !Form->Menus().Band()->isHidden(); }
  bool FullScreenState() { return Form->windowState() & Qt::WindowFullScreen; }
  bool Frameless() { return Form->windowFlags() & Qt::FramelessWindowHint; }
};

const QRect kPlacement(40, 50, 500, 400);

void StorePlacement(TConfig& C, const QRect& R) {
  C.setOption(opt::posx, int32_t(R.x()));
  C.setOption(opt::posy, int32_t(R.y()));
  C.setOption(opt::width, int32_t(R.width()));
  C.setOption(opt::height, int32_t(R.height()));
}

// The mode-switch edge cases, each on a window started from a store holding kPlacement.
TEST_F(WindowModesTest, ModeSwitchesKeepThePlacement) {
  struct TCase {
    const char* Name;
    std::function<void(WindowModesTest&)> Run;
  };
  const std::vector<TCase> cases = {
      {"F11 from a maximised window and back returns to the normal placement",
       [](WindowModesTest& T) {
         T.Form->showMaximized();
         T.Settle();
         ASSERT_TRUE(T.Form->isMaximized());
         T.Key(Qt::Key_F11);
         EXPECT_TRUE(T.FullScreenState());
         EXPECT_TRUE(T.Config->getOption(opt::fullscreen));
         EXPECT_EQ(T.StoredPlacement(), kPlacement) << "the normal-state placement is stored";
         EXPECT_EQ(T.Form->geometry(), T.Form->screen()->geometry()) << "its whole monitor";
         T.Key(Qt::Key_F11);
         EXPECT_FALSE(T.Config->getOption(opt::fullscreen));
         EXPECT_FALSE(T.Form->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized));
         EXPECT_EQ(T.Form->geometry(), kPlacement);
       }},
      {"F12 in full screen leaves it first; F12 again returns to the placement before",
       [](WindowModesTest& T) {
         T.Key(Qt::Key_F11);
         T.Key(Qt::Key_F12);
         EXPECT_FALSE(T.Cmd(acFullscreen).Checked);
         EXPECT_FALSE(T.Config->getOption(opt::fullscreen));
         EXPECT_TRUE(T.Config->getOption(opt::fulldesktop));
         EXPECT_FALSE(T.FullScreenState());
         EXPECT_TRUE(T.Frameless());
         EXPECT_EQ(T.Form->geometry(), TWindowModes::DesktopRect()) << "all monitors";
         EXPECT_EQ(T.StoredPlacement(), kPlacement);
         T.Key(Qt::Key_F12);
         EXPECT_FALSE(T.Config->getOption(opt::fulldesktop));
         EXPECT_FALSE(T.Frameless());
         EXPECT_EQ(T.Form->geometry(), kPlacement);
       }},
      {"F11 in full desktop leaves it first",
       [](WindowModesTest& T) {
         T.Key(Qt::Key_F12);
         T.Key(Qt::Key_F11);
         EXPECT_FALSE(T.Cmd(acFullDesktop).Checked);
         EXPECT_FALSE(T.Config->getOption(opt::fulldesktop));
         EXPECT_FALSE(T.Frameless());
         EXPECT_TRUE(T.FullScreenState());
         EXPECT_EQ(T.StoredPlacement(), kPlacement);
         T.Key(Qt::Key_F11);
         EXPECT_EQ(T.Form->geometry(), kPlacement);
       }},
      {"closing in full screen and starting again opens in full screen",
       [](WindowModesTest& T) {
         T.Key(Qt::Key_F11);
         T.Restart();
         EXPECT_TRUE(T.Form->isVisible());
         EXPECT_TRUE(T.Cmd(acFullscreen).Checked);
         EXPECT_TRUE(T.FullScreenState());
         EXPECT_EQ(T.StoredPlacement(), kPlacement) << "closing in full screen writes nothing";
         T.Key(Qt::Key_F11);
         EXPECT_EQ(T.Form->geometry(), kPlacement);
       }},
      {"closing in full desktop and starting again opens in full desktop",
       [](WindowModesTest& T) {
         T.Key(Qt::Key_F12);
         T.Restart();
         EXPECT_TRUE(T.Form->isVisible());
         EXPECT_TRUE(T.Cmd(acFullDesktop).Checked);
         EXPECT_EQ(T.Form->geometry(), TWindowModes::DesktopRect());
         T.Key(Qt::Key_F12);
         EXPECT_EQ(T.Form->geometry(), kPlacement);
       }},
      {"closing a moved normal window stores where it is",
       [](WindowModesTest& T) {
         const QRect moved(60, 70, 450, 380);
         T.Form->setGeometry(moved);
         T.Settle();
         T.Restart();
         EXPECT_EQ(T.StoredPlacement(), moved);
         EXPECT_EQ(T.Config->getOption(opt::windowstate), 0);
         EXPECT_EQ(T.Form->geometry(), moved);
       }},
      {"closing a maximised window stores the state and the normal placement",
       [](WindowModesTest& T) {
         T.Form->showMaximized();
         T.Settle();
         T.Restart();
         EXPECT_EQ(T.Config->getOption(opt::windowstate), 2);
         EXPECT_EQ(T.StoredPlacement(), kPlacement);
         EXPECT_TRUE(T.Form->isMaximized());
         T.Form->showNormal();
         T.Settle();
         EXPECT_EQ(T.Form->geometry(), kPlacement);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    StorePlacement(*Config, kPlacement);
    StartWindow({"book:3"});
    ASSERT_EQ(Form->geometry(), kPlacement);
    c.Run(*this);
    EXPECT_TRUE(Errors.empty());
  }
}

TEST_F(WindowModesTest, TheTopBandHasOneFlagPerMode) {
  StartWindow();
  EXPECT_TRUE(BandShown());
  // Hidden in full screen: the normal window keeps its band.
  Key(Qt::Key_F11);
  EXPECT_FALSE(BandShown()) << "\"keeptoolbarvisible\" is off by default";
  EXPECT_FALSE(Cmd(acShowToolbar).IsEnabled() && Cmd(acShowToolbar).Checked);
  Cmd(acShowToolbar).Execute();
  EXPECT_TRUE(BandShown());
  EXPECT_TRUE(Config->getOption(opt::keeptoolbarvisible));
  Cmd(acShowToolbar).Execute();
  EXPECT_FALSE(BandShown());
  EXPECT_FALSE(Config->getOption(opt::keeptoolbarvisible));
  Key(Qt::Key_F11);
  EXPECT_TRUE(BandShown());
  EXPECT_TRUE(Config->getOption(opt::showtoolbar));
  Cmd(acShowToolbar).Update();
  EXPECT_TRUE(Cmd(acShowToolbar).Checked);
  // Hidden in the normal window: full desktop follows its own flag.
  Cmd(acShowToolbar).Execute();
  EXPECT_FALSE(BandShown());
  EXPECT_FALSE(Form->Menus().MenuBar()->isVisible()) << "the menu bar goes with the toolbar";
  EXPECT_FALSE(Config->getOption(opt::showtoolbar));
  Key(Qt::Key_F12);
  EXPECT_FALSE(BandShown());
  Cmd(acShowToolbar).Execute();
  EXPECT_TRUE(BandShown());
  Key(Qt::Key_F12);
  EXPECT_FALSE(BandShown());
  EXPECT_TRUE(Config->getOption(opt::keeptoolbarvisible));
  // With the band hidden the shortcuts still reach every command.
  Key(Qt::Key_F11);
  EXPECT_TRUE(Cmd(acFullscreen).Checked);
}

TEST_F(WindowModesTest, DropsStillLoadAfterEveryModeChange) {
  StartWindow();
  const std::vector<Qt::Key> keys = {Qt::Key_F11, Qt::Key_F11, Qt::Key_F12, Qt::Key_F11,
                                     Qt::Key_F12};
  int n = 1;
  for (Qt::Key k : keys) {
    Key(k);
    EXPECT_TRUE(Form->acceptDrops());
    const std::string path = "/tmp/book:" + std::to_string(++n);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    // Dragged over the page view and dropped there, as the window system delivers it.
    QWidget* at = Form->View().viewport();
    QDragEnterEvent enter(QPoint(20, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(at, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(at, &drop);
    Settle();
    ASSERT_FALSE(Book->Loaded.empty());
    EXPECT_EQ(Book->Loaded.back(), path);
    EXPECT_EQ(Book->ImageCount(), n);
  }
}

TEST_F(WindowModesTest, ScrollBarsAreShownOrHiddenAndStored) {
  StartWindow({"tall:2"});
  EXPECT_FALSE(Form->View().ScrollBarsVisible());
  Key(Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(Form->View().ScrollBarsVisible());
  EXPECT_TRUE(Config->getOption(opt::scrollbars));
  Cmd(acScrollBars).Update();
  EXPECT_TRUE(Cmd(acScrollBars).Checked);
  // The page is drawn for the smaller view at once.
  EXPECT_EQ(Form->View().Scale(), 1);
  Key(Qt::Key_B, Qt::ControlModifier);
  EXPECT_FALSE(Form->View().ScrollBarsVisible());
  EXPECT_FALSE(Config->getOption(opt::scrollbars));
}

// Where a stored placement opens, with two monitors side by side.
TEST(WindowPlacement, AStoredPlacementOffEveryMonitorMovesToTheNearest) {
  const std::vector<QRect> areas = {QRect(0, 0, 1280, 800), QRect(1280, 0, 1024, 768)};
  struct TCase {
    const char* Name;
    QRect Stored, Expected;
  };
  const TCase cases[] = {
      {"on the first monitor", {100, 100, 700, 500}, {100, 100, 700, 500}},
      {"across both", {1000, 100, 700, 500}, {1000, 100, 700, 500}},
      {"mostly off the edge, a useful part on it", {-600, 100, 700, 500}, {-600, 100, 700, 500}},
      {"a third monitor to the right, unplugged", {2400, 100, 700, 500}, {1604, 100, 700, 500}},
      {"far below everything", {200, 5000, 700, 500}, {200, 300, 700, 500}},
      {"only a sliver of the title bar", {100, 790, 700, 500}, {100, 300, 700, 500}},
      {"larger than the monitor it lands on", {3000, 0, 1900, 1000}, {1280, 0, 1024, 768}},
      {"left of everything", {-3000, -3000, 400, 300}, {0, 0, 400, 300}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TWindowModes::PlaceOnScreens(c.Stored, areas), c.Expected);
  }
  EXPECT_EQ(TWindowModes::PlaceOnScreens({5, 5, 10, 10}, {}), QRect(5, 5, 10, 10));
}

TEST_F(WindowModesTest, AWindowStoredOffScreenOpensOnTheMonitor) {
  StorePlacement(*Config, QRect(9000, 7000, 500, 400));
  StartWindow();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.intersects(Form->geometry()));
  EXPECT_EQ(Form->geometry().size(), QSize(500, 400));
  EXPECT_EQ(Form->geometry().right(), screen.right());
}

// Keys held down when the window appears (the Ctrl+Q that closed the previous run) repeat
// into it without having been pressed there: they run nothing.
TEST_F(WindowModesTest, ARepeatOfAKeyPressedBeforeTheWindowRunsNothing) {
  StartWindow({"tall:3"});
  QWidget* target = Form->View().viewport();
  auto send = [&](QEvent::Type Type, Qt::Key K, Qt::KeyboardModifiers Mods, bool Repeat) {
    QKeyEvent e(Type, K, Mods, QString(), Repeat);
    QApplication::sendEvent(target, &e);
    Settle();
  };
  send(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, true);
  send(QEvent::KeyRelease, Qt::Key_Q, Qt::ControlModifier, true);
  send(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, true);
  EXPECT_TRUE(Form->isVisible()) << "a repeated Ctrl+Q never pressed here does not close";
  // A key pressed here repeats as usual.
  const float before = Form->View().VRange().Position;
  send(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, false);
  send(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, true);
  send(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, true);
  EXPECT_EQ(Form->View().VRange().Position - before, 3 * 200.0f);
  send(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, false);
  // Ctrl pressed here, then Q: a real press still closes.
  send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, false);
  send(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, false);
  EXPECT_FALSE(Form->isVisible());
}

// A border drag on a real book: every step only rescales the full-resolution preview; the
// page is drawn at the new size once the steps stop.
TEST_F(WindowModesTest, ABorderDragRedrawsOnlyAtTheEnd) {
  const auto book = Dir / "big.cbz";
  WriteZip(book, {{"1.png", Png(1600, 2400, 0xFF336699u)}});
  StorePlacement(*Config, QRect(0, 0, 700, 560));
  StartWindow({book.string()}, std::make_unique<TReaderEngine>(*Config, 1));
  WaitRedraw();
  TImageViewer& view = Form->View();
  ASSERT_EQ(std::as_const(view).Bitmap().Width(), view.DisplayWidth()) << "fitted to the width";
  QTest::qWait(600);  // past the echo of the start-up placement
  for (int step = 1; step <= 6; ++step) {
    SCOPED_TRACE(step);
    Form->resize(Form->width() - 20, Form->height() - 10);
    QApplication::processEvents();
    EXPECT_TRUE(Form->Modes().LiveSizing());
    EXPECT_EQ(std::as_const(view).Bitmap().Width(), 1600) << "the full-resolution preview";
    EXPECT_NEAR(view.Scale(), float(view.DisplayWidth()) / 1600, 1e-6)
        << "only the view scale follows";
    EXPECT_TRUE(Form->ResizeRedisplayTimer().isActive());
  }
  WaitRedraw();
  EXPECT_FALSE(Form->Modes().LiveSizing());
  EXPECT_EQ(view.Scale(), 1);
  EXPECT_EQ(std::as_const(view).Bitmap().Width(), view.DisplayWidth()) << "drawn at the end";
}

// Entering a mode draws the page for the new size without waiting for a drag's end.
TEST_F(WindowModesTest, AModeSwitchDrawsThePageForTheNewSize) {
  const auto book = Dir / "big.cbz";
  WriteZip(book, {{"1.png", Png(1600, 2400, 0xFF336699u)}});
  StorePlacement(*Config, QRect(0, 0, 500, 400));
  StartWindow({book.string()}, std::make_unique<TReaderEngine>(*Config, 1));
  WaitRedraw();
  TImageViewer& view = Form->View();
  for (Qt::Key k : {Qt::Key_F11, Qt::Key_F11, Qt::Key_F12, Qt::Key_F12}) {
    Key(k);
    WaitRedraw();
    EXPECT_FALSE(Form->Modes().LiveSizing());
    EXPECT_EQ(view.Scale(), 1);
    EXPECT_EQ(std::as_const(view).Bitmap().Width(), view.DisplayWidth());
  }
}

}  // namespace
}  // namespace brivell::test
