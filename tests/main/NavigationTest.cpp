// Page turning in both reading orders, the scroll steps with their attempts, the wheel and
// the page-number overlay.

#include <QWheelEvent>

#include "WindowFixture.h"

namespace brivell::test {
namespace {

using enum TCommandId;

// Sends one wheel event straight to the viewport so the form's own wheel handling runs; the angle
// delta is 120 per notch, so a negative Notches is wheel down and -3 is three quick notches down.
void Wheel(TMainForm& F, int Notches, Qt::KeyboardModifiers Mods = Qt::NoModifier,
           Qt::MouseButtons Buttons = Qt::NoButton) {
  QWidget* vp = F.View().viewport();
  const QPointF pos(10, 10);
  // The pixel delta stays empty so only the angle delta drives the handler; the global position is
  // mapped from the same local point so both agree.
  QWheelEvent e(pos, vp->mapToGlobal(pos), QPoint(), QPoint(0, 120 * Notches), Buttons, Mods,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(vp, &e);
}

// Every case starts on page 2 of a five-page book, with zero-based indices (0 is the first page, 4
// the last), and checks where one key lands; Japanese mode swaps the direction of PgDn/PgUp and of
// Home/End.
TEST_F(WindowTest, PageCommandsInBothReadingOrders) {
  struct Case {
    const char* Name;
    bool Japanese;
    Qt::Key Key;
    int From, To;
  };
  const Case cases[] = {
      {"PgDn forwards", false, Qt::Key_PageDown, 2, 3},
      {"PgUp backwards", false, Qt::Key_PageUp, 2, 1},
      {"Home to the first", false, Qt::Key_Home, 2, 0},
      {"End to the last", false, Qt::Key_End, 2, 4},
      {"JP PgDn backwards", true, Qt::Key_PageDown, 2, 1},
      {"JP PgUp forwards", true, Qt::Key_PageUp, 2, 3},
      {"JP Home to the last", true, Qt::Key_Home, 2, 4},
      {"JP End to the first", true, Qt::Key_End, 2, 0},
  };
  CreateWindow({"book:5"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Execute flips the checked state, so the mode is toggled only when it differs; the table
    // order makes this happen once, before the first JP case.
    if (Cmd(acJapaneseMode).Checked != c.Japanese) Cmd(acJapaneseMode).Execute();
    // Each case is reset to its start page so no case depends on where the previous one landed.
    Form->Navigator().DisplayPage(c.From, true);
    Key(c.Key);
    EXPECT_EQ(Current(), c.To);
  }
  // The last cases ran in Japanese mode, so the toggle must also have reached the config store.
  EXPECT_TRUE(Config->getOption(opt::japanesemode));
}

TEST_F(WindowTest, PageCommandsAreDisabledAtTheEnds) {
  CreateWindow({"book:3"});
  // On the first spread both backward commands are disabled.
  EXPECT_FALSE(Cmd(acPreviousPage).IsEnabled());
  EXPECT_FALSE(Cmd(acFirstPage).IsEnabled());
  EXPECT_TRUE(Cmd(acNextPage).IsEnabled());
  Key(Qt::Key_End);
  EXPECT_FALSE(Cmd(acNextPage).IsEnabled());
  EXPECT_FALSE(Cmd(acLastPage).IsEnabled());
  // After End the book is on its last page; in Japanese mode next points towards page 0, so next
  // becomes enabled and previous disabled.
  Cmd(acJapaneseMode).Execute();
  EXPECT_TRUE(Cmd(acNextPage).IsEnabled()) << "in Japanese mode next points to the start";
  EXPECT_FALSE(Cmd(acPreviousPage).IsEnabled());
}

// Backing into a spread lands at its end in reading order: 1600 - 1000 = 600 horizontal and 3000 -
// 700 = 2300 vertical room, so the bottom-right corner is (600, 2300).
TEST_F(WindowTest, PreviousSpreadLandsAtItsEndInReadingOrder) {
  // 1600 x 3000 pages in a 1000 x 700 view scroll both ways.
  CreateWindow({"book:3"});
  // The page sizes are changed after the window exists, so the DisplayPage below is what uses
  // them.
  for (auto& p : Book->Pages) p = {1600, 3000};
  Form->Navigator().DisplayPage(2, true);
  const TImageViewer& v = Form->View();
  EXPECT_EQ(v.HRange().Position, 0);
  EXPECT_EQ(v.VRange().Position, 0);
  Key(Qt::Key_PageUp);
  ASSERT_EQ(Current(), 1);
  EXPECT_EQ(v.HRange().Position, 600) << "bottom-right";
  EXPECT_EQ(v.VRange().Position, 2300);
  Cmd(acJapaneseMode).Execute();
  EXPECT_EQ(v.HRange().Position, 600) << "Japanese mode starts a spread top-right";
  EXPECT_EQ(v.VRange().Position, 0);
  Key(Qt::Key_PageDown);  // towards the start of the book
  ASSERT_EQ(Current(), 0);
  // Japanese reading ends at the left, so backing into page 0 lands at (0, 2300).
  EXPECT_EQ(v.HRange().Position, 0) << "bottom-left";
  EXPECT_EQ(v.VRange().Position, 2300);
}

// Each Down moves 200 pixels until the 2300 limit (3000 - 700); at the end one step is only an
// attempt and the next one turns the page.
TEST_F(WindowTest, ScrollDownWalksATallPageAndTurnsAfterTheAttempts) {
  CreateWindow({"tall:2"});  // 800 x 3000 in 1000 x 700
  const TImageViewer& v = Form->View();
  for (int step = 1; step <= 12; ++step) {
    Key(Qt::Key_Down);
    // Steps 1 to 11 give 200 to 2200; step 12 would give 2400 and is held at 2300.
    EXPECT_EQ(v.VRange().Position, std::min(200 * step, 2300)) << step;
  }
  ASSERT_TRUE(v.VRange().AtEnd());
  ASSERT_EQ(Current(), 0);
  Key(Qt::Key_Down);
  EXPECT_EQ(Current(), 0) << "the first step at the end is an attempt";
  Key(Qt::Key_Down);
  EXPECT_EQ(Current(), 1);
  // The new page is shown from its top.
  EXPECT_EQ(v.VRange().Position, 0);
}

// With zero attempts a step that cannot scroll turns the page at once: Space goes forward, Up goes
// back.
TEST_F(WindowTest, ScrollAttemptsZeroTurnsAtOnce) {
  Config->setOption(opt::scrollattempts, 0);
  CreateWindow({"book:3"});  // pages fit the view
  Key(Qt::Key_Space);
  EXPECT_EQ(Current(), 1);
  Key(Qt::Key_Up);
  EXPECT_EQ(Current(), 0);
}

// 1600 x 800 pages in a 1000 x 700 view leave 100 pixels down and 600 sideways; the first Down
// uses up the 100, the second moves 200 sideways.
TEST_F(WindowTest, ScrollingAtTheBottomMovesSidewaysByReadingOrder) {
  CreateWindow({"book:2"});
  for (auto& p : Book->Pages) p = {1600, 800};  // 600 wider, 100 taller than the view
  Form->Navigator().DisplayPage(0, true);
  const TImageViewer& v = Form->View();
  Key(Qt::Key_Down);
  EXPECT_EQ(v.VRange().Position, 100);
  Key(Qt::Key_Down);
  EXPECT_EQ(v.HRange().Position, 200) << "at the bottom Down moves right";
  Cmd(acJapaneseMode).Execute();  // shows the spread again from its top-right corner
  ASSERT_EQ(v.HRange().Position, 600);
  // The first Down takes the 100 vertical pixels again, the second moves 200 left: 600 - 200 =
  // 400.
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  EXPECT_EQ(v.HRange().Position, 400) << "in Japanese mode it moves left";
}

// With a single page and no auto-load there is nothing to turn to, so twenty Downs only reach the
// bottom and stay.
TEST_F(WindowTest, LastSpreadWithoutAutoLoadKeepsScrolling) {
  CreateWindow({"tall:1"});
  EXPECT_FALSE(Cmd(acNextPage).IsEnabled());
  for (int i = 0; i < 20; ++i) Key(Qt::Key_Down);
  EXPECT_EQ(Current(), 0);
  EXPECT_TRUE(Form->View().VRange().AtEnd());
}

// Smooth scrolling is set both in the config and in the form's live options because the window
// already exists; three notches down add up to 3 x 200 = 600, one notch up takes 200 back, 400.
TEST_F(WindowTest, WheelNotchesAddUp) {
  CreateWindow({"tall:2"});
  Config->setOption(opt::smoothscrolling, true);
  Form->Options().View.FSmoothScrolling = true;
  Wheel(*Form, -1);
  Wheel(*Form, -1);
  Wheel(*Form, -1);
  Settle();
  EXPECT_EQ(Form->View().VRange().Position, 600);
  Wheel(*Form, 1);
  Settle();
  EXPECT_EQ(Form->View().VRange().Position, 400);
}

// With the left button held the wheel turns pages; Ctrl with wheel up zooms in by a factor of
// 1.15.
TEST_F(WindowTest, WheelTable) {
  CreateWindow({"book:4"});
  Wheel(*Form, -1, Qt::NoModifier, Qt::LeftButton);
  Settle();
  EXPECT_EQ(Current(), 1) << "left button and wheel down turns forward";
  Wheel(*Form, 1, Qt::NoModifier, Qt::LeftButton);
  Settle();
  EXPECT_EQ(Current(), 0);
  Wheel(*Form, 1, Qt::ControlModifier);
  Settle();
  EXPECT_NEAR(Book->Zoom(), 1.15, 1e-6) << "Ctrl and wheel up zooms in";
}

// With no book open Ctrl+wheel must leave the zoom at 1.
TEST_F(WindowTest, CtrlWheelWithoutBookScrollsInsteadOfZooming) {
  CreateWindow();
  Wheel(*Form, 1, Qt::ControlModifier);
  Settle();
  EXPECT_EQ(Book->Zoom(), 1);
}

// Double-page mode: index 2 shows the third and fourth pages, so the one-based text reads "3,4/10"
// in reading order.
TEST_F(WindowTest, PageNumberOverlayAndCaption) {
  Config->setOption(opt::dblpage, true);
  CreateWindow({"book:10"});
  Form->Navigator().DisplayPage(2, true);
  Settle();
  EXPECT_EQ(Form->Book().PageInfo().Text, "3,4/10");
  EXPECT_EQ(Form->windowTitle(), "[page3.png + page4.png]");
  TViewLayer& layer = Form->View().Layer(lyNumber);
  EXPECT_TRUE(layer.Visible);
  const QRect r = Form->View().VisibleRect();
  // QRect::right() is left + width - 1, so adding 1 gives the right edge: the box sits in the
  // bottom-right corner of the visible area.
  EXPECT_EQ(layer.Location.x() + layer.Bitmap.Width(), r.right() + 1);
  EXPECT_EQ(layer.Location.y() + layer.Bitmap.Height(), r.bottom() + 1);
  EXPECT_EQ(layer.Bitmap.Pixel(0, 0), 0xAA000000u) << "the box is translucent black";
  // The overlay hides itself after 3000 ms.
  EXPECT_EQ(Form->TimerPageNum().interval(), 3000);
  EXPECT_TRUE(Form->TimerPageNum().isActive());
  Cmd(acJapaneseMode).Execute();
  Settle();
  EXPECT_EQ(Form->Book().PageInfo().Text, "4,3/10");
  EXPECT_EQ(Form->windowTitle(), "[page4.png + page3.png]");
  // The timer slot is called directly instead of waiting three seconds.
  Form->Display().TimerPageNumFired();
  EXPECT_FALSE(layer.Visible);
}

TEST_F(WindowTest, AFailingPageClearsTheViewAndReadingGoesOn) {
  CreateWindow({"book:3"});
  // Only page 1 fails to load.
  Book->Pages[1].Fails = true;
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Current(), 1);
  EXPECT_TRUE(Form->View().Bitmap().Empty());
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Current(), 2);
  // The next page loads normally at its width of 800.
  EXPECT_EQ(Form->View().Bitmap().Width(), 800);
}

// A resize while a scroll animation runs still draws the spread again once it is over.
TEST_F(WindowTest, AResizeDuringAScrollRedisplaysAfterIt) {
  CreateWindow({"book:2"});
  Book->FZoom = 1.5;
  // Setting the mouse state by hand makes the navigator act as if a scroll animation were running.
  Form->Navigator().State().FMouseState = TMouseState::msScrolling;
  Form->resize(Form->width() - 100, Form->height() - 50);
  QTest::qWait(250);
  // 1200 is the 800-pixel page at zoom 1.5, so this width shows the spread was drawn again.
  EXPECT_NE(Form->View().Bitmap().Width(), 1200) << "not drawn again during the animation";
  Form->Navigator().State().FMouseState = TMouseState::msNormal;
  QTest::qWait(250);
  EXPECT_EQ(Form->View().Bitmap().Width(), 1200);
}

// Zoom 1.5 turns the 800 x 600 page into a 1200 x 900 bitmap; a view scale of 1 means it is drawn
// at that size, not stretched.
TEST_F(WindowTest, DisplayedBitmapIsAtDisplayScale) {
  CreateWindow({"book:2"});
  Book->FZoom = 1.5;
  // FZoom is set directly, so Redisplay is needed for it to take effect.
  Form->Navigator().Redisplay();
  EXPECT_EQ(Form->View().Bitmap().Width(), 1200);
  EXPECT_EQ(Form->View().Bitmap().Height(), 900);
  EXPECT_EQ(Form->View().Scale(), 1);
}

}  // namespace
}  // namespace brivell::test

namespace brivell::test {
namespace {

using enum TCommandId;

// A key held down: the first press, auto-repeated presses, then the release.
void HoldKey(TMainForm& F, Qt::Key K, int Repeats) {
  // Each event goes to the viewport, like the wheel events above.
  QWidget* vp = F.View().viewport();
  QKeyEvent first(QEvent::KeyPress, K, Qt::NoModifier);
  QApplication::sendEvent(vp, &first);
  for (int i = 0; i < Repeats; ++i) {
    // The final true marks the press as auto-repeat, which is how a held key reaches the handler.
    QKeyEvent again(QEvent::KeyPress, K, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(vp, &again);
    // Finishing animations after each repeat makes every movement complete before the next event.
    F.Navigator().FinishAnimations();
  }
  QKeyEvent up(QEvent::KeyRelease, K, Qt::NoModifier);
  QApplication::sendEvent(vp, &up);
  F.Navigator().FinishAnimations();
}

// Ten repeats glide 5 pixels each, 50 in all, and the release adds nothing; a press with no
// repeats makes one full 200-pixel step, so 50 + 200 = 250.
TEST_F(WindowTest, SlowScrollingGlidesWhileHeldAndStepsOnAShortPress) {
  Config->setOption(opt::slowscrolling, true);
  CreateWindow({"tall:2"});
  HoldKey(*Form, Qt::Key_Down, 10);
  EXPECT_EQ(Form->View().VRange().Position, 50) << "10 repeats of 5 pixels, nothing on the release";
  HoldKey(*Form, Qt::Key_Down, 0);
  EXPECT_EQ(Form->View().VRange().Position, 250) << "a short press makes one full step";
}

TEST_F(WindowTest, ZoomCommandsChangeTheFactorAndShowTheReadOut) {
  CreateWindow({"book:3"});
  Cmd(acZoom200).Execute();
  Settle();
  EXPECT_EQ(Book->Zoom(), 2);
  EXPECT_EQ(Form->Navigator().State().FMouseState, TMouseState::msNormal)
      << "without smooth scrolling it ends at once";
  // 800 x 2 = 1600 pixels.
  EXPECT_EQ(Form->View().Bitmap().Width(), 1600) << "drawn again at the new scale";
  EXPECT_TRUE(Form->View().Layer(lyNumber).Visible);
  Key(Qt::Key_Minus, Qt::KeypadModifier);
  // Keypad minus multiplies the current zoom of 2 by this factor.
  EXPECT_NEAR(Book->Zoom(), 2 * 0.8695652173913043, 1e-6);
}

// Zoom-out steps quicker than the animation (fast Ctrl+wheel, Num - held) stop at the last
// zoom that keeps the page wider than 213 pixels, whatever width is on screen meanwhile.
TEST_F(WindowTest, QuickZoomOutsStopAbove213Pixels) {
  CreateWindow({"book:3"});
  Form->Options().View.FSmoothScrolling = true;
  // The loop redoes the zoom-out arithmetic with the same float and double conversions so the
  // final EXPECT_EQ can compare exactly; it keeps stepping while the next rounded width, 800 x
  // zoom, stays above 213.
  float expected = 1;
  while (RoundHalfEven(800 * double(float(double(expected) * 0.8695652173913043))) > 213)
    expected = float(double(expected) * 0.8695652173913043);
  // Twenty steps are more than enough to reach the limit; the target width must never fall to 213.
  for (int i = 0; i < 20; ++i) {
    Cmd(acZoomOut).Execute();
    ASSERT_GT(Form->Navigator().State().FZoomWidth, 213) << "step " << i;
  }
  EXPECT_EQ(Book->Zoom(), double(expected));
  // Three notches of Ctrl+wheel down must not zoom out any further.
  Wheel(*Form, -3, Qt::ControlModifier);
  EXPECT_EQ(Book->Zoom(), double(expected));
  Settle();
  EXPECT_GT(Form->View().Bitmap().Width(), 213);
}

// Zoom 150 sets the target width to 800 x 1.5 = 1200 and stays in the zooming state until the
// animation settles.
TEST_F(WindowTest, SmoothZoomAnimatesToTheTargetWidthAndShowsThePercentage) {
  CreateWindow({"book:3"});
  Form->Options().View.FSmoothScrolling = true;
  Cmd(acZoom150).Execute();
  EXPECT_EQ(Form->Navigator().State().FMouseState, TMouseState::msZooming);
  EXPECT_EQ(Form->Navigator().State().FZoomWidth, 1200);
  Settle();
  EXPECT_EQ(Form->Navigator().State().FMouseState, TMouseState::msNormal);
  EXPECT_EQ(Form->View().Bitmap().Width(), 1200);
  EXPECT_EQ(Form->View().Scale(), 1) << "drawn properly at the end";
}

TEST_F(WindowTest, SlideshowStepsWhileChecked) {
  // A 20 ms interval, and zero attempts so every tick turns at once.
  Config->setOption(opt::slideshowinterval, 20);
  Config->setOption(opt::scrollattempts, 0);
  CreateWindow({"book:4"});
  QTest::qWait(100);
  EXPECT_EQ(Current(), 0) << "the timer does nothing while unchecked";
  Key(Qt::Key_H);
  ASSERT_TRUE(Cmd(acAutoSlide).Checked);
  // Polls for up to about a second until the last page is reached.
  for (int i = 0; i < 100 && Current() < 3; ++i) QTest::qWait(10);
  EXPECT_EQ(Current(), 3);
}

TEST_F(WindowTest, ZoomResetReturnsToOneOnEveryPageChange) {
  Config->setOption(opt::zoomreset, true);
  CreateWindow({"book:3"});
  Cmd(acZoom150).Execute();
  Settle();
  ASSERT_EQ(Book->Zoom(), 1.5);
  // Turning the page resets the zoom from 1.5 to 1.
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Book->Zoom(), 1);
}

TEST_F(WindowTest, AutoLoadMakesTheLastSpreadTurnToTheNextBook) {
  Config->setOption(opt::autoloadnextfile, true);
  CreateWindow({"book:2"});
  Key(Qt::Key_End);
  EXPECT_TRUE(Cmd(acNextPage).IsEnabled()) << "with auto-load the last spread can turn";
}

}  // namespace
}  // namespace brivell::test
