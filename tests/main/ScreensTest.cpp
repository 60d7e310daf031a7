// The window on two screens side by side at a scale factor of 2 (QT_SCALE_FACTOR, the way a
// HiDPI desktop runs Qt programs): 2560 x 1600 and 2048 x 1536 device pixels side by side,
// that is 1280 x 800 and 1024 x 768 view pixels (Qt keeps each screen's origin, so the second
// starts at 2560).

#include <unistd.h>
#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "WindowFixture.h"
#include "main/ReaderEngine.h"
#include "main/WindowModes.h"

namespace brivell::test {
namespace {

using enum TCommandId;

// Runs before main: the fixture creates the application from these.
[[maybe_unused]] const bool kScreens = [] {
  const auto file = std::filesystem::temp_directory_path() /
                    ("brivell-screens-" + std::to_string(getpid()) + ".json");
  std::ofstream(file) << R"({"screens": [
    {"name": "left", "x": 0, "y": 0, "width": 2560, "height": 1600, "logicalDpi": 96, "dpr": 1},
    {"name": "right", "x": 2560, "y": 0, "width": 2048, "height": 1536, "logicalDpi": 96,
     "dpr": 1}]})";
  setenv("BRIVELL_TEST_QT_PLATFORM", ("offscreen:configfile=" + file.string()).c_str(), 1);
  setenv("QT_SCALE_FACTOR", "2", 1);
  return true;
}();

class ScreensTest : public WindowTest {
 protected:
  void Start(const QRect& Placement, std::vector<std::string> CommandLine = {},
             bool RealEngine = false) {
    Config->setOption(opt::posx, int32_t(Placement.x()));
    Config->setOption(opt::posy, int32_t(Placement.y()));
    Config->setOption(opt::width, int32_t(Placement.width()));
    Config->setOption(opt::height, int32_t(Placement.height()));
    StartWindow(std::move(CommandLine),
                RealEngine ? std::make_unique<TReaderEngine>(*Config, 1) : nullptr);
    Settle();
    for (int i = 0; i < 200 && Form->ResizeRedisplayTimer().isActive(); ++i) QTest::qWait(5);
    Settle();
  }
  QScreen* Right() { return QGuiApplication::screens().at(1); }
};

TEST_F(ScreensTest, TheScreensAreThere) {
  ASSERT_EQ(QGuiApplication::screens().size(), 2);
  // Scaling keeps each screen's origin and halves its size.
  EXPECT_EQ(QGuiApplication::screens()[0]->geometry(), QRect(0, 0, 1280, 800));
  EXPECT_EQ(Right()->geometry(), QRect(2560, 0, 1024, 768));
  EXPECT_EQ(QGuiApplication::screens()[0]->devicePixelRatio(), 2);
}

TEST_F(ScreensTest, FullDesktopCoversBothScreensAndFullScreenOnlyItsOwn) {
  const QRect onRight = QRect(120, 100, 600, 500).translated(Right()->geometry().topLeft());
  Start(onRight, {"book:2"});
  ASSERT_EQ(Form->geometry(), onRight);
  ASSERT_EQ(Form->screen(), Right());
  Key(Qt::Key_F11);
  EXPECT_EQ(Form->geometry(), Right()->geometry()) << "full screen on the window's own screen";
  Key(Qt::Key_F12);
  EXPECT_EQ(Form->geometry(), QRect(0, 0, 2560 + 1024, 800)) << "the union of both screens";
  EXPECT_TRUE(Form->windowFlags() & Qt::FramelessWindowHint);
  Key(Qt::Key_F12);
  EXPECT_EQ(Form->geometry(), onRight) << "the placement from before full screen";
  EXPECT_EQ(Form->screen(), Right());
  EXPECT_TRUE(Errors.empty());
}

TEST_F(ScreensTest, APlacementOnAnUnpluggedScreenOpensOnTheNearest) {
  // Stored while a third screen stood right of the two.
  const QRect right = Right()->availableGeometry();
  Start({right.right() + 200, 200, 600, 500});
  EXPECT_EQ(Form->geometry(), QRect(right.right() + 1 - 600, 200, 600, 500));
  EXPECT_EQ(Form->screen(), Right());
}

// Pages are prepared at the view's device pixels: a page fitted to the width of a view of
// 600 view pixels is 1200 pixels wide and drawn one pixel per device pixel.
TEST_F(ScreensTest, PagesArePreparedAtDevicePixels) {
  const auto book = Dir / "big.cbz";
  WriteZip(book,
           {{"1.png", Png(1600, 2400, 0xFF336699u)}, {"2.png", Png(1600, 2400, 0xFF996633u)}});
  Start({100, 100, 600, 500}, {book.string()}, true);
  TImageViewer& view = Form->View();
  ASSERT_EQ(view.PixelRatio(), 2);
  ASSERT_EQ(view.DisplayWidth(), 600);
  EXPECT_EQ(view.PixelWidth(), 1200);
  EXPECT_EQ(std::as_const(view).Bitmap().Width(), 1200) << "twice the view's size";
  EXPECT_EQ(view.Scale(), 1);
  EXPECT_EQ(view.HRange().Range, 600) << "the page spans the view in view pixels";
  EXPECT_EQ(view.VRange().Range, 900);
  // Scrolling stays in view pixels: one step is "scrollsize" view pixels.
  Key(Qt::Key_Down);
  EXPECT_EQ(view.VRange().Position, 200);
  // What the screen shows: the page's colour across the view, at device resolution.
  const QImage shot = view.viewport()->grab().toImage();
  EXPECT_EQ(shot.width(), 1200);
  EXPECT_EQ(shot.pixel(600, 400) & 0xFFFFFFu, 0x336699u);
  // A turn shows the next page at the same device size.
  Key(Qt::Key_PageDown);
  EXPECT_EQ(std::as_const(view).Bitmap().Width(), 1200);
  EXPECT_EQ(view.viewport()->grab().toImage().pixel(600, 400) & 0xFFFFFFu, 0x996633u);
}

}  // namespace
}  // namespace brivell::test
