// The pointer on the real window: dragging with the glide, auto-scroll, double-click, the
// side tabs, the magnifier, pointer hiding, touch gestures, and no stuck state on odd paths.

#include <QCursor>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSignalSpy>

#include "WindowFixture.h"
#include "brivellutils/ImageDecode.h"
#include "main/Pointer.h"
#include "main/ReaderEngine.h"

namespace brivell::test {
namespace {

using enum TCommandId;

// The pointer clock counts nanoseconds, so 10 ms is 10 * kMs = 1e7 units.
constexpr int64_t kMs = 1000000;  // counter units (ns) per millisecond

QPointingDevice* TouchScreen() {
  // The touch device is created once and shared by every test that sends touch events.
  static QPointingDevice* device = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
  return device;
}

// Local and scene positions are the same point, and the global one is mapped from the widget.
// sendEvent delivers at once, so the state can be checked on the next line. With no device given,
// the event comes from the primary (mouse) device; passing TouchScreen() marks it as touch input.
void Mouse(QWidget* W, QEvent::Type Type, QPoint P, Qt::MouseButton Button,
           Qt::MouseButtons Buttons, const QPointingDevice* Device = nullptr) {
  if (!Device) Device = QPointingDevice::primaryPointingDevice();
  QMouseEvent e(Type, QPointF(P), QPointF(P), QPointF(W->mapToGlobal(P)), Button, Buttons,
                Qt::NoModifier, Device);
  QApplication::sendEvent(W, &e);
}

class PointerTest : public WindowTest {
 protected:
  // Pointer events are sent to the viewport, the widget that receives them from Qt.
  QWidget* Vp() { return Form->View().viewport(); }
  TNavigationState& Nav() { return Form->Navigator().State(); }
  TPointer& Ptr() { return Form->Pointer(); }
  float VPos() { return Form->View().VRange().Position; }
  float HPos() { return Form->View().HRange().Position; }
  void Press(QPoint P, Qt::MouseButton B = Qt::LeftButton) {
    Mouse(Vp(), QEvent::MouseButtonPress, P, B, B);
  }
  // A move reports the held buttons; the default of the left button makes it a drag step, and
  // Qt::NoButton makes it a hover.
  void Move(QPoint P, Qt::MouseButtons Held = Qt::LeftButton) {
    Mouse(Vp(), QEvent::MouseMove, P, Qt::NoButton, Held);
  }
  void Release(QPoint P, Qt::MouseButton B = Qt::LeftButton) {
    // A release reports the released button with no buttons still held.
    Mouse(Vp(), QEvent::MouseButtonRelease, P, B, Qt::NoButton);
  }
  void SetSmooth(bool On) { Form->Options().View.FSmoothScrolling = On; }
};

TEST_F(PointerTest, DragMovesThePageAndGlidesOnAtRelease) {
  struct Step {
    int Y;
    int64_t AtMs;
  };
  struct Case {
    const char* Name;
    bool Smooth;
    std::vector<Step> Moves;  // after the press at y 600, time 0
    int64_t ReleaseMs;
    int Glide;  // expected remaining scroll after the release (positive: down the page)
  };
  const Case cases[] = {
      // 20 px per 10 ms: k = 1e9 / (1e7 * 40) = 2.5, 20² × 2.5 = 1000.
      {"quick drag glides far", true, {{580, 10}, {560, 20}}, 20, 1000},
      // 20 px per 200 ms: k = 0.125, 400 × 0.125 = 50.
      {"slow drag glides a little", true, {{580, 200}, {560, 400}}, 400, 50},
      {"smooth scrolling off: no glide", false, {{580, 10}, {560, 20}}, 20, 0},
      {"rest before release keeps the last movements", true, {{580, 10}, {560, 20}}, 2000, 1000},
      // Only the last three positions count: the slow start is forgotten.
      {"the last three positions count",
       true,
       {{599, 500}, {598, 1000}, {580, 1010}, {560, 1020}},
       1020,
       902},
      // 40 px per 10 ms: 1600 × 2.5.
      {"one move: one pair", true, {{560, 10}}, 10, 4000},
  };
  CreateWindow({"tall:2"});  // 800 x 3000 in 1000 x 700
  int64_t now = 0;
  // The clock starts 1e6 ms past zero, because a sample taken at counter 0 ends the velocity pairs
  // (see the next test) and would hide the press.
  Ptr().Clock = [&now]() { return 1000000 * kMs + now; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts at the top of the page with the clock at 0.
    Form->View().ScrollPos(0, 0);
    SetSmooth(c.Smooth);
    now = 0;
    // The pointer hovers at the press point first, so the press does not arrive from some other
    // position.
    Move({500, 600}, Qt::NoButton);
    Press({500, 600});
    ASSERT_EQ(Nav().FMouseState, TMouseState::msDraging);
    EXPECT_EQ(Ptr().Shape(), TPointerShape::crHand2);
    for (const Step& s : c.Moves) {
      now = s.AtMs * kMs;
      Move({500, s.Y});
    }
    const int dragged = 600 - c.Moves.back().Y;
    // The page moves one pixel per pointer pixel, so the scroll position equals the distance
    // dragged.
    EXPECT_EQ(VPos(), float(dragged)) << "the page follows the pointer";
    now = c.ReleaseMs * kMs;
    Release({500, c.Moves.back().Y});
    // The release's idle pass may already have taken the first step.
    EXPECT_EQ(Nav().FScrollByY + int(VPos()) - dragged, c.Glide);
    EXPECT_EQ(Nav().FMouseState, c.Glide ? TMouseState::msScrolling : TMouseState::msNormal);
    EXPECT_EQ(Ptr().Shape(), TPointerShape::crHand1);
    // The rest of the glide at once.
    SetSmooth(false);
    Settle();
    EXPECT_EQ(Nav().FMouseState, TMouseState::msNormal);
    // The scroll is capped at 3000 - 700 = 2300: the quick drag ends at 40 + 1000 = 1040, and the
    // single 40 px move at 40 + 4000, capped to 2300.
    EXPECT_EQ(VPos(), float(std::min(dragged + c.Glide, 3000 - 700)));
  }
}

TEST_F(PointerTest, PointerVelocityUsesAtMostTwoPairs) {
  CreateWindow({"tall:2"});
  int64_t now = 0;
  // The clock starts at 0, so the press sample sits at counter 0.
  Ptr().Clock = [&now]() { return now; };
  // A sample taken at counter 0 ends the pairs, as a cleared one does.
  Press({500, 600});
  now = 10;
  Move({500, 590});
  TPointerVelocity v = Ptr().PointerVelocity();
  EXPECT_EQ(v.dt, 0) << "the pair starting at counter 0 does not count";
  now = 30;
  Move({510, 570});
  v = Ptr().PointerVelocity();
  // Only the pair from (500, 590) at 10 to (510, 570) at 30 counts: dx 10, dy -20, dt 20.
  EXPECT_EQ(v.dx, 10);
  EXPECT_EQ(v.dy, -20);
  EXPECT_EQ(v.dt, 20);
  Release({510, 570});
}

TEST_F(PointerTest, APageThatFitsIsNotDraggedNorAutoScrolled) {
  // The whole page fits in the view, so there is nothing to drag or auto-scroll.
  CreateWindow({"book:3"});  // 800 x 600 in 1000 x 700
  Move({500, 300}, Qt::NoButton);
  EXPECT_EQ(Ptr().Shape(), TPointerShape::crArrow);
  Press({500, 300});
  EXPECT_EQ(Nav().FMouseState, TMouseState::msNormal);
  Move({400, 200});
  Release({400, 200});
  Press({400, 200}, Qt::MiddleButton);
  Release({400, 200}, Qt::MiddleButton);
  EXPECT_EQ(Nav().FMouseState, TMouseState::msNormal);
  EXPECT_FALSE(Form->View().Layer(lyAutoScroll).Visible);
  EXPECT_EQ(Current(), 0);
}

TEST_F(PointerTest, DoubleClickTurnsForwardAndATouchDoubleTapTogglesFullScreen) {
  struct Case {
    const char* Name;
    bool Japanese;
    bool Touch;
    int From, To;
    bool FullScreen;
  };
  const Case cases[] = {
      {"double-click forwards", false, false, 1, 2, false},
      {"double-click forwards in Japanese mode", true, false, 1, 2, false},
      {"double-tap: full screen", false, true, 1, 1, true},
  };
  CreateWindow({"book:5"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The Japanese mode is toggled only when it differs from the case, and full screen is left, so
    // every case starts from a known state.
    if (Cmd(acJapaneseMode).Checked != c.Japanese) Cmd(acJapaneseMode).Execute();
    if (Cmd(acFullscreen).Checked) Cmd(acFullscreen).Execute();
    Form->Navigator().DisplayPage(c.From, true);
    Settle();
    const QPoint p(500, 350);
    const QPointingDevice* dev = c.Touch ? TouchScreen() : nullptr;
    // Qt delivers a double-click as press, release, double-click, release; all four are sent, from
    // the chosen device.
    Mouse(Vp(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, dev);
    Mouse(Vp(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, dev);
    Mouse(Vp(), QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton, dev);
    Mouse(Vp(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, dev);
    Settle();
    EXPECT_EQ(Current(), c.To);
    EXPECT_EQ(Cmd(acFullscreen).Checked, c.FullScreen);
    // Gestured reports touch input; it is true only for the touch case.
    EXPECT_EQ(Ptr().Gestured(), c.Touch);
  }
  // The window is returned to normal so that later code does not start in full screen.
  if (Cmd(acFullscreen).Checked) Cmd(acFullscreen).Execute();
}

TEST_F(PointerTest, MiddleClickAutoScrollsTowardsThePointer) {
  struct Case {
    const char* Name;
    QPoint Offset;  // pointer from the origin
    TPointerShape Shape;
    int HSign, VSign;
  };
  const Case cases[] = {
      {"up-left", {-60, -60}, WheelShape(1), -1, -1},
      {"up", {0, -80}, WheelShape(2), 0, -1},
      {"up-right", {60, -60}, WheelShape(3), 1, -1},
      {"left", {-80, 0}, WheelShape(4), -1, 0},
      {"right", {80, 0}, WheelShape(6), 1, 0},
      {"down-left", {-60, 60}, WheelShape(7), -1, 1},
      {"down", {0, 80}, WheelShape(8), 0, 1},
      {"down-right", {60, 60}, WheelShape(9), 1, 1},
  };
  CreateWindow({"tall:2"});
  // At zoom 2 the page is 1600 x 6000, larger than the view in both directions.
  Book->FZoom = 2;  // 1600 x 6000: both directions scroll
  Form->Navigator().DisplayPage(0, true);
  Settle();
  const QPoint origin(500, 350);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The view starts well inside the page, so it can scroll towards any of the eight directions.
    Form->View().ScrollPos(300, 2000);
    // The global cursor and the move event are set to the same point, so any source of the
    // position the auto-scroll reads gives the same offset.
    QCursor::setPos(Vp()->mapToGlobal(origin));
    Press(origin, Qt::MiddleButton);
    Release(origin, Qt::MiddleButton);
    ASSERT_EQ(Nav().FMouseState, TMouseState::msWheeling);
    // The wheel shapes follow the case table: 1 to 9 go up-left to down-right, row by row, with 5
    // at the centre while the pointer rests on the origin.
    EXPECT_EQ(Ptr().Shape(), WheelShape(5));
    const TViewLayer& marker = Form->View().Layer(lyAutoScroll);
    EXPECT_TRUE(marker.Visible);
    // The marker is placed 15 px left of and above the press point.
    EXPECT_EQ(marker.Location, QPoint(500 - 16 + 1, 350 - 16 + 1));
    QCursor::setPos(Vp()->mapToGlobal(origin + c.Offset));
    Move(origin + c.Offset, Qt::NoButton);
    EXPECT_EQ(Ptr().Shape(), c.Shape);
    // The 10 ms tick moves the page.
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() { return (c.HSign == 0 || HPos() != 300) && (c.VSign == 0 || VPos() != 2000); }));
    EXPECT_EQ(HPos() > 300, c.HSign > 0);
    EXPECT_EQ(HPos() < 300, c.HSign < 0);
    EXPECT_EQ(VPos() > 2000, c.VSign > 0);
    EXPECT_EQ(VPos() < 2000, c.VSign < 0);
    // Any click ends it, the middle button's too: its release does not start it again.
    const Qt::MouseButton stop = c.HSign < 0 ? Qt::MiddleButton : Qt::LeftButton;
    Press(origin + c.Offset, stop);
    // The press alone already ends the auto-scroll.
    EXPECT_NE(Nav().FMouseState, TMouseState::msWheeling);
    Release(origin + c.Offset, stop);
    EXPECT_EQ(Nav().FMouseState, TMouseState::msNormal);
    EXPECT_FALSE(marker.Visible);
  }
}

TEST_F(PointerTest, FarFromTheOriginAutoScrollIsFaster) {
  CreateWindow({"tall:2"});
  Book->FZoom = 2;
  Form->Navigator().DisplayPage(0, true);
  Settle();
  auto& st = Nav();
  const QPoint origin(500, 350);
  float moved[2] = {0, 0};
  const int distance[2] = {20, 200};
  for (int i = 0; i < 2; ++i) {
    Form->View().ScrollPos(0, 100);
    QCursor::setPos(Vp()->mapToGlobal(origin));
    Press(origin, Qt::MiddleButton);
    Release(origin, Qt::MiddleButton);
    QCursor::setPos(Vp()->mapToGlobal(origin + QPoint(0, distance[i])));
    // One pass over a fixed elapsed time: 0.3 s.
    st.FPerfCounter = TNavigator::Now() - TNavigator::kFrequency * 3 / 10;
    bool done = true;
    Form->Navigator().IdlePump(done);
    moved[i] = VPos() - 100;
    // A left click ends the auto-scroll before the next pass starts.
    Press(origin, Qt::LeftButton);
    Release(origin, Qt::LeftButton);
  }
  EXPECT_GE(moved[0], 40);  // 20² × 0.1 s⁻¹ ≈ 40
  // The speed grows with the square of the distance: 200² / 20² = 100, so more than 50 times
  // further leaves a margin.
  EXPECT_GT(moved[1], moved[0] * 50);
}

TEST_F(PointerTest, SideTabsSlideOutAndTurnThePage) {
  struct Case {
    const char* Name;
    bool Japanese;
    int Layer;
    int From, To;
  };
  const Case cases[] = {
      {"right tab: next", false, lyRightTab, 2, 3},
      {"left tab: previous", false, lyLeftTab, 2, 1},
      {"Japanese right tab: next command, backwards", true, lyRightTab, 2, 1},
      {"Japanese left tab: previous command, forwards", true, lyLeftTab, 2, 3},
  };
  CreateWindow({"book:5"});
  TImageViewer& view = Form->View();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (Cmd(acJapaneseMode).Checked != c.Japanese) Cmd(acJapaneseMode).Execute();
    Form->Navigator().DisplayPage(c.From, true);
    Settle();
    TViewLayer& tab = view.Layer(c.Layer);
    ASSERT_TRUE(tab.Visible);
    // W and H are the tab bitmap's size; the right tab starts 3 px left of the right edge, and the
    // left tab ends 3 px right of the left edge.
    const int W = tab.Bitmap.Width(), H = tab.Bitmap.Height();
    const bool left = c.Layer == lyLeftTab;
    EXPECT_EQ(tab.Location, QPoint(left ? 3 - W : 1000 - 3, (700 - H) / 2)) << "only 3 px show";
    // x 1 and x 998 are inside the 3 px strip that shows at each edge.
    const QPoint edge(left ? 1 : 998, 350);
    Move(edge, Qt::NoButton);
    // TabTag is 1 while the pointer is over that tab.
    EXPECT_EQ(Ptr().TabTag(c.Layer), 1);
    EXPECT_EQ(tab.Location.x(), left ? 0 : 1000 - W) << "slid out under the pointer";
    EXPECT_EQ(Ptr().Shape(), TPointerShape::crHand3);
    QTest::mouseClick(Vp(), Qt::LeftButton, Qt::NoModifier, edge);
    Settle();
    EXPECT_EQ(Current(), c.To);
    Move({500, 350}, Qt::NoButton);
    EXPECT_EQ(Ptr().TabTag(c.Layer), 0) << "slides back when the pointer leaves";
  }
}

TEST_F(PointerTest, SideTabsFollowThePageCommandsAndTheOption) {
  CreateWindow({"book:3"});
  Settle();
  TImageViewer& view = Form->View();
  EXPECT_FALSE(view.Layer(lyLeftTab).Visible) << "first spread: no previous page";
  EXPECT_TRUE(view.Layer(lyRightTab).Visible);
  Key(Qt::Key_End);
  EXPECT_TRUE(view.Layer(lyLeftTab).Visible);
  EXPECT_FALSE(view.Layer(lyRightTab).Visible) << "last spread: no next page";
  // With the on-screen infos off, neither tab is shown after the next page change.
  Form->Options().View.FOnScreenInfos = false;
  Key(Qt::Key_PageUp);
  EXPECT_FALSE(view.Layer(lyLeftTab).Visible);
  EXPECT_FALSE(view.Layer(lyRightTab).Visible);
}

// A page whose pixels tell their own position: red = x, green = y (both mod 256), blue 7.
void PaintPositions(TBitmap32& B) {
  // For example, pixel (200, 200) becomes 0xFFC8C807: red and green are both 200.
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x)
      B.SetPixel(x, y, 0xFF000007u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8);
}

TEST_F(PointerTest, TheMagnifierShowsThePageUnderThePointerAtFullSize) {
  struct Case {
    const char* Name;
    QPoint P;       // pointer in the view
    QPoint Sample;  // a pixel of the magnifier
    bool Page;      // whether it shows the page (else the background)
    QPoint Source;  // the page pixel it shows
  };
  // The page (800 x 600) at zoom 0.5 is 400 x 300, centred: its top-left corner is at
  // (300, 200); the pointer at (400, 300) is over page pixel (200, 200).
  const Case cases[] = {
      {"centre", {400, 300}, {160, 100}, true, {200, 200}},
      {"top-left of the lens", {400, 300}, {1, 1}, true, {41, 101}},
      {"near the page's top-left corner: page", {305, 205}, {170, 110}, true, {20, 20}},
      {"near the page's top-left corner: background", {305, 205}, {100, 50}, false, {}},
      {"beyond the right edge", {699, 350}, {300, 100}, false, {}},
  };
  // The lens is 320 x 200 and centred on the pointer, so its centre pixel is (160, 100). It shows
  // page pixels at full size, one per lens pixel. Lens pixel (1, 1) is 159 and 99 px up and left
  // of the centre, over page pixel (200 - 159, 200 - 99) = (41, 101).
  Config->setOption(opt::magnifierwidth, 320);
  Config->setOption(opt::magnifierheight, 200);
  CreateWindow({"book:2"});
  Book->FZoom = 0.5;
  Form->Navigator().DisplayPage(0, true);
  Settle();
  // The page is painted after it is displayed; the expected colours are read from the same bitmap.
  PaintPositions(Book->Processed[0]);
  const TBitmap32& page = Book->Processed[0];
  ASSERT_TRUE(Cmd(acMagnifier).Execute());
  ASSERT_TRUE(Cmd(acMagnifier).Checked);
  const TViewLayer& lens = Form->View().Layer(lyMagnifier);
  EXPECT_TRUE(lens.Visible);
  EXPECT_EQ(Ptr().Shape(), TPointerShape::crNone) << "the lens replaces the pointer";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // At (305, 205) the pointer is over page pixel (10, 10). Lens pixel (170, 110) adds (10, 10)
    // and gives (20, 20), while (100, 50) gives (-50, -40), off the page. At (699, 350) the page x
    // is (699 - 300) * 2 = 798, so lens x 300 adds 140 and gives 938, past the 800 px page.
    Move(c.P, Qt::NoButton);
    ASSERT_EQ(lens.Bitmap.Width(), 320);
    ASSERT_EQ(lens.Bitmap.Height(), 200);
    EXPECT_EQ(lens.Location, c.P - QPoint(160, 100));
    const TColor32 want =
        c.Page ? page.Pixel(c.Source.x(), c.Source.y()) : Color32Of(Form->View().BackColor());
    EXPECT_EQ(lens.Bitmap.Pixel(c.Sample.x(), c.Sample.y()), want);
  }
  Cmd(acMagnifier).Execute();
  EXPECT_FALSE(lens.Visible);
  // Closing the lens also frees its bitmap.
  EXPECT_TRUE(lens.Bitmap.Empty());
  EXPECT_EQ(Ptr().Shape(), TPointerShape::crArrow);
}

// A JPEG page shown at a third of its size is decoded at half of it; the magnifier asks the
// engine for the page's own pixels and shows those.
TEST_F(PointerTest, TheMagnifierShowsTheNaturalPixelsOfAPageDecodedSmaller) {
  TBitmap32 picture(1600, 1200);
  for (int y = 0; y < 1200; ++y)
    for (int x = 0; x < 1600; ++x)
      picture.SetPixel(
          x, y,
          0xFF000000u | uint32_t(x * 255 / 1600) << 16 | uint32_t(y * 255 / 1200) << 8 | 0x40u);
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(EncodeImage(picture, TImageType::itJpeg, jpeg));
  WriteZip(Dir / "big.cbz", {{"p1.jpg", jpeg}});
  Config->setOption(opt::magnifierwidth, 100);
  Config->setOption(opt::magnifierheight, 100);
  // In a 400 px high view the 1200 px page is shown at a third, 533 px wide, and decoded at half
  // size, 800 px.
  CreateWindow({(Dir / "big.cbz").string()}, 600, 400, std::make_unique<TReaderEngine>(*Config, 1));
  Settle();
  IBookPipeline& book = Form->Book();
  const int spread = Form->Navigator().CurrentSpread();
  ASSERT_GE(spread, 0);
  {
    // The spread's bitmap is read under its lock.
    std::lock_guard lock(book.SpreadLock(spread));
    ASSERT_NE(book.CurrentProcessed(spread), nullptr);
    EXPECT_EQ(book.CurrentProcessed(spread)->Width(), 800) << "shown 533 wide: decoded at 1/2";
  }
  ASSERT_TRUE(Cmd(acMagnifier).Execute());
  Move({300, 200}, Qt::NoButton);  // over the middle of the page
  std::lock_guard lock(book.SpreadLock(spread));
  const TBitmap32* natural = book.CurrentProcessed(spread);
  ASSERT_NE(natural, nullptr);
  EXPECT_EQ(natural->Width(), 1600);
  EXPECT_EQ(natural->Height(), 1200);
  const TColor32 seen = Form->View().Layer(lyMagnifier).Bitmap.Pixel(50, 50);
  // The view point (300, 200) lies over page pixel (800, 600). Only red and green are compared,
  // within 2, to allow for JPEG loss.
  const TColor32 page = natural->Pixel(800, 600);
  for (int k : {8, 16})
    EXPECT_NEAR(int(seen >> k & 0xFF), int(page >> k & 0xFF), 2) << "channel at bit " << k;
}

TEST_F(PointerTest, TheMagnifierSizeComesFromTheOptionsWithinBounds) {
  struct Case {
    int W, H, WantW, WantH;
  };
  // Sizes are clamped to 16 .. 1024: 0 and -5 become 16, and 100000 and 70000 become 1024.
  const Case cases[] = {{200, 150, 200, 150}, {0, -5, 16, 16}, {100000, 70000, 1024, 1024}};
  CreateWindow({"book:2"});
  for (const Case& c : cases) {
    Config->setOption(opt::magnifierwidth, c.W);
    Config->setOption(opt::magnifierheight, c.H);
    Cmd(acMagnifier).Execute();
    const TBitmap32& b = Form->View().Layer(lyMagnifier).Bitmap;
    EXPECT_EQ(b.Width(), c.WantW);
    EXPECT_EQ(b.Height(), c.WantH);
    Cmd(acMagnifier).Execute();
  }
}

TEST_F(PointerTest, AnIdlePointerIsHiddenAndComesBackOnMovement) {
  CreateWindow({"book:2"});
  QCursor::setPos(Vp()->mapToGlobal(QPoint(500, 350)));
  Move({500, 350}, Qt::NoButton);
  QTimer& timer = Ptr().HideTimer();
  EXPECT_TRUE(timer.isActive()) << "every move restarts it";
  EXPECT_EQ(timer.interval(), 3000);
  // The interval is shortened to 20 ms so the test does not wait the 3 s.
  timer.setInterval(20);
  timer.start();
  QSignalSpy fired(&timer, &QTimer::timeout);
  ASSERT_TRUE(fired.wait(2000));
  ASSERT_TRUE(Ptr().PointerHidden());
  // The pointer is hidden through a blank override cursor, which a move removes.
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
  Move({510, 350}, Qt::NoButton);
  EXPECT_FALSE(Ptr().PointerHidden());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // A drag stops it; the release starts it again.
  Form->Navigator().DisplayPage(0, true);
  // At zoom 2 the page is larger than the view, so the press starts a drag.
  Book->FZoom = 2;
  Form->Navigator().DisplayPage(0, true);
  Settle();
  Press({500, 350});
  EXPECT_FALSE(timer.isActive());
  Move({500, 300});
  EXPECT_FALSE(timer.isActive());
  Release({500, 300});
  EXPECT_TRUE(timer.isActive());
}

TEST_F(PointerTest, NoStuckStateOnOddPaths) {
  struct Case {
    const char* Name;
    std::function<void()> Act;
  };
  const Case cases[] = {
      {"release outside the window",
       [this] {
         Press({500, 600});
         Move({500, 500});
         // The release arrives far outside the viewport.
         Release({-40, 2000});
       }},
      {"focus lost mid-drag",
       [this] {
         Press({500, 600});
         Move({500, 500});
         QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
         QApplication::sendEvent(&Form->View(), &out);
       }},
      {"window deactivated mid-drag",
       [this] {
         Press({500, 600});
         QEvent e(QEvent::WindowDeactivate);
         QApplication::sendEvent(Form.get(), &e);
       }},
      {"the release went elsewhere: next move without the button",
       [this] {
         Press({500, 600});
         Move({500, 500});
         // A move with no button held means the release was lost; the drag must end anyway.
         Move({500, 480}, Qt::NoButton);
       }},
      {"press during the zoom animation",
       [this] {
         // With smooth scrolling on, the zoom animates, so the press arrives while the animation
         // runs.
         SetSmooth(true);
         Cmd(acZoomIn).Execute();
         Press({500, 600});
         Move({500, 500});
         Release({500, 500});
         SetSmooth(false);
       }},
      {"right and middle together",
       [this] {
         Press({500, 600}, Qt::RightButton);
         Move({500, 500}, Qt::RightButton);
         Press({500, 500}, Qt::MiddleButton);
         Release({500, 500}, Qt::MiddleButton);
         Press({500, 500}, Qt::LeftButton);
         Release({500, 500}, Qt::LeftButton);
       }},
      {"page change during auto-scroll",
       [this] {
         Press({500, 600}, Qt::MiddleButton);
         Release({500, 600}, Qt::MiddleButton);
         Key(Qt::Key_PageDown);
       }},
  };
  CreateWindow({"tall:3"});
  // The context menu is not opened modally here.
  Form->View().OnContextMenu = [](QPoint) {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Form->Navigator().DisplayPage(0, true);
    Settle();
    c.Act();
    Settle();
    EXPECT_EQ(Nav().FMouseState, TMouseState::msNormal);
    EXPECT_FALSE(Form->View().Layer(lyAutoScroll).Visible);
  }
}

TEST_F(PointerTest, PointerEventsWithoutABookWhileLoadingAndOnATinyView) {
  // The 1 x 1 view has no book, and a press there must not start any mouse state.
  CreateWindow({}, 1, 1);
  Form->View().OnContextMenu = [](QPoint) {};
  auto everything = [this]() {
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton}) {
      Press({0, 0}, b);
      Move({3, 3}, b);
      Release({3, 3}, b);
      Mouse(Vp(), QEvent::MouseButtonDblClick, {0, 0}, b, b);
      Release({0, 0}, b);
    }
    Cmd(acMagnifier).Execute();
    Move({1, 1}, Qt::NoButton);
    Cmd(acMagnifier).Execute();
    Settle();
  };
  everything();
  EXPECT_EQ(Nav().FMouseState, TMouseState::msNormal);
  Open({"tall:2"});
  everything();
  EXPECT_EQ(Nav().FMouseState, TMouseState::msNormal);
  // The same events while the book reports loading.
  Book->FLoading = true;
  everything();
  Book->FLoading = false;
  EXPECT_EQ(Nav().FMouseState, TMouseState::msNormal);
}

TEST_F(PointerTest, PinchZoomsInStepsAndATwoFingerTurnRotates) {
  struct Case {
    const char* Name;
    std::vector<double> Scales;  // incremental scale deltas of the pinch
    double Rotate;               // degrees, clockwise positive
    double Zoom;
    std::vector<int> Rotations;
  };
  const Case cases[] = {
      {"spread the fingers", {0.1, 0.13}, 0, 1.25, {}},
      {"pinch in", {-0.2}, 0, 0.8, {}},
      {"never 10 or more", {9.0, 2.0}, 0, 1, {}},
      {"turn counter-clockwise: rotate left", {}, -90, 1, {1}},
      {"turn clockwise: rotate right", {}, 90, 1, {2}},
      {"a small turn is no rotation", {}, 10, 1, {}},
  };
  CreateWindow({"book:2"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Book->FZoom = 1;
    Book->Rotations.clear();
    auto send = [this](Qt::NativeGestureType Type, double Value) {
      // The gesture is sent as two touch points at the centre of the view, with Value as the scale
      // delta or the angle.
      QNativeGestureEvent e(Type, TouchScreen(), 2, QPointF(500, 350), QPointF(500, 350),
                            Vp()->mapToGlobal(QPointF(500, 350)), Value, QPointF(), 1);
      QApplication::sendEvent(Vp(), &e);
    };
    send(Qt::BeginNativeGesture, 0);
    for (double s : c.Scales) send(Qt::ZoomNativeGesture, s);
    if (c.Rotate != 0) send(Qt::RotateNativeGesture, c.Rotate);
    send(Qt::EndNativeGesture, 0);
    Settle();
    EXPECT_DOUBLE_EQ(Book->FZoom, c.Zoom);
    EXPECT_EQ(Book->Rotations, c.Rotations);
  }
}

TEST_F(PointerTest, ATouchSwipeTurnsAPageThatDoesNotScroll) {
  struct Case {
    const char* Name;
    QPoint From, To;
    int Want;  // page after the swipe, starting at 2
  };
  const Case cases[] = {
      {"upwards: next", {500, 500}, {500, 200}, 3},
      {"downwards: previous", {500, 200}, {500, 500}, 1},
      {"leftwards: next", {700, 350}, {300, 350}, 3},
      {"rightwards: previous", {300, 350}, {700, 350}, 1},
      {"a tap turns nothing", {500, 350}, {500, 350}, 2},
  };
  CreateWindow({"book:5"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Form->Navigator().DisplayPage(2, true);
    Settle();
    const QPointingDevice* dev = TouchScreen();
    Mouse(Vp(), QEvent::MouseButtonPress, c.From, Qt::LeftButton, Qt::LeftButton, dev);
    // One step through the midpoint, then the end point, as a swipe moves.
    Mouse(Vp(), QEvent::MouseMove, (c.From + c.To) / 2, Qt::NoButton, Qt::LeftButton, dev);
    Mouse(Vp(), QEvent::MouseMove, c.To, Qt::NoButton, Qt::LeftButton, dev);
    Mouse(Vp(), QEvent::MouseButtonRelease, c.To, Qt::LeftButton, Qt::NoButton, dev);
    Settle();
    EXPECT_EQ(Current(), c.Want);
    EXPECT_TRUE(Ptr().Gestured());
  }
}

TEST_F(PointerTest, ATouchPanScrollsALargePageWithoutTurning) {
  CreateWindow({"tall:3"});
  const QPointingDevice* dev = TouchScreen();
  Mouse(Vp(), QEvent::MouseButtonPress, {500, 600}, Qt::LeftButton, Qt::LeftButton, dev);
  Mouse(Vp(), QEvent::MouseMove, {500, 400}, Qt::NoButton, Qt::LeftButton, dev);
  EXPECT_EQ(Ptr().Shape(), TPointerShape::crNone) << "no pointer under a finger";
  Mouse(Vp(), QEvent::MouseButtonRelease, {500, 400}, Qt::LeftButton, Qt::NoButton, dev);
  Settle();
  // The finger moved 200 px up, so the page scrolls 200 px; it is taller than the view, so no page
  // is turned.
  EXPECT_EQ(VPos(), 200);
  EXPECT_EQ(Current(), 0);
}

}  // namespace
}  // namespace brivell::test
