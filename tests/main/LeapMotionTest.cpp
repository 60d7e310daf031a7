// Hand tracking on the real window: the simulator library beside the test program plays the
// example scripts (and a few of the tests' own) on its own thread, and the gestures reach the
// page view and the page commands through the window's event loop.

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "WindowFixture.h"
#include "base/Rounding.h"
#include "main/LeapMotion.h"
#include "main/Pointer.h"

namespace brivell::test {
namespace {

using enum TCommandId;

constexpr int64_t kMs = 1000000;  // counter units (ns) per millisecond
// The pointer's clock advances by one tracking frame per sample.
constexpr int64_t kFrameNs = 16 * kMs;

std::string ExampleScript(const std::string& Name) {
  return std::string(LEAP_SCRIPTS) + "/" + Name;
}

int FrameCount(const std::string& Path) {
  std::ifstream in(Path);
  std::string line;
  int frames = 0;
  while (std::getline(in, line))
    if (line.rfind("frame", 0) == 0) ++frames;
  return frames;
}

class LeapMotionTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ::unsetenv("BRIVELL_LEAP_SCRIPT");
    ::setenv("BRIVELL_LEAP_PACE", "fast", 1);
  }
  void TearDown() override {
    WindowTest::TearDown();
    ::unsetenv("BRIVELL_LEAP_SCRIPT");
    ::unsetenv("BRIVELL_LEAP_PACE");
  }

  // A window on a tall book zoomed so that the page scrolls both ways (at zoom 2: 1600 x 6000
  // in 1000 x 700), the pointer's clock stepping one frame per sample.
  void CreateTallWindow(bool Smooth, double Zoom = 2) {
    CreateWindow({"tall:3"});
    Book->FZoom = Zoom;
    Form->Navigator().DisplayPage(0, true);
    Settle();
    Form->Options().View.FSmoothScrolling = Smooth;
    Form->Pointer().Clock = [t = int64_t(1000000) * kMs]() mutable { return t += kFrameNs; };
  }

  std::string WriteScript(const std::string& Text) {
    const std::string path = (Dir / ("hand" + std::to_string(++FScripts) + ".leap")).string();
    std::ofstream(path) << Text;
    return path;
  }

  // Checks acLeapMotion with Script playing, waits until the listener has handled every frame
  // of it and the window has run what the frames sent, then unchecks it.
  void Play(const std::string& Script) {
    ::setenv("BRIVELL_LEAP_SCRIPT", Script.c_str(), 1);
    const int frames = FrameCount(Script);
    ASSERT_FALSE(Cmd(acLeapMotion).Checked);
    Cmd(acLeapMotion).Execute();
    TLeapMotion& leap = Form->LeapMotion();
    ASSERT_TRUE(leap.Tracking());
    ASSERT_TRUE(QTest::qWaitFor([&]() { return leap.Listener()->FramesSeen() >= frames; }, 30000))
        << "the script's frames did not arrive";
    // What the last frames posted is queued before their count: run it.
    QApplication::processEvents();
    Cmd(acLeapMotion).Execute();
    EXPECT_FALSE(leap.Tracking());
  }

  // The screen point of a palm at X millimetres (y = 200, the box's centre height) in the
  // simulator's default interaction box (centre 0,200,0, 235 mm wide).
  static int ScreenX(float X) {
    const float n = std::clamp((X + 117.5f) / 235.0f, 0.0f, 1.0f);
    return RoundHalfEven(double(n) * QGuiApplication::primaryScreen()->size().width());
  }

  TNavigationState& Nav() { return Form->Navigator().State(); }
  float HPos() { return Form->View().HRange().Position; }
  float VPos() { return Form->View().VRange().Position; }
  // After a hand's drag: the button is up and it counted as touch.
  void ExpectReleasedAsTouch() {
    EXPECT_NE(Nav().FMouseState, TMouseState::msDraging);
    EXPECT_FALSE(Form->Pointer().FLeaping);
    EXPECT_TRUE(Form->Pointer().Gestured());
  }

  int FScripts = 0;
};

TEST_F(LeapMotionTest, AFlatHandDragsThePageAndAFistLetsItGo) {
  CreateTallWindow(false);
  const float v0 = VPos();
  Play(ExampleScript("flat-hand-drag.leap"));
  // The hand went from 60 mm right of the centre to 60 mm left: the page follows the palm.
  EXPECT_EQ(HPos(), float(ScreenX(60) - ScreenX(-60)));
  EXPECT_EQ(VPos(), v0) << "the palm stayed at one height";
  EXPECT_EQ(Nav().FMouseState, TMouseState::msNormal) << "smooth scrolling off: no glide";
  ExpectReleasedAsTouch();
  EXPECT_EQ(Form->Pointer().Shape(), TPointerShape::crNone) << "a touch drag hides the pointer";
}

TEST_F(LeapMotionTest, AFistWhileMovingLetsThePageGlideOn) {
  CreateTallWindow(true, 4);  // 3200 pixels wide: room for the whole glide
  Play(ExampleScript("fist-release.leap"));
  ExpectReleasedAsTouch();
  // Pressed at 80 mm, last moved to -40 mm (8 mm a frame), closed at -56 mm.
  const int dragged = ScreenX(80) - ScreenX(-40);
  const int dx = ((ScreenX(-32) - ScreenX(-24)) + (ScreenX(-40) - ScreenX(-32))) / 2;
  const double k = 1e9 / (double(kFrameNs) * 40);
  const int glide = RoundHalfEven(double(dx) * dx * k);
  ASSERT_GT(glide, 0);
  // The rest of the glide at once.
  Form->Options().View.FSmoothScrolling = false;
  Settle();
  EXPECT_EQ(Nav().FMouseState, TMouseState::msNormal);
  EXPECT_EQ(HPos(), float(dragged + glide)) << "the page glides on past where the hand let go";
}

TEST_F(LeapMotionTest, PullingTheHandOutOfTheFieldReleasesTheDrag) {
  CreateTallWindow(false);
  Form->View().ScrollPos(500, 0);
  Settle();
  Play(ExampleScript("hand-leaves.leap"));
  // Dragged to the right from -30 mm to 30 mm: the page moves back by that much.
  EXPECT_EQ(HPos(), float(500 - (ScreenX(30) - ScreenX(-30))));
  ExpectReleasedAsTouch();
  // The release came at (0, 0) and moved nothing: a new mouse drag starts from a clean state.
  EXPECT_EQ(Nav().FScrollByX, 0);
}

TEST_F(LeapMotionTest, SidewaysSwipesTurnThePageInTheirOnScreenDirection) {
  struct Case {
    const char* Name;
    const char* Script;
    bool Japanese;
    int From, To;
  };
  const Case cases[] = {
      {"left swipe: next page", "swipe-left.leap", false, 1, 2},
      {"right swipe: previous page", "swipe-right.leap", false, 1, 0},
      // Japanese mode: the page on the right is the earlier one.
      {"left swipe in Japanese mode: towards the start", "swipe-left.leap", true, 1, 0},
      {"right swipe in Japanese mode: towards the end", "swipe-right.leap", true, 1, 2},
      {"a diagonal swipe does nothing", "swipe-diagonal.leap", false, 1, 1},
      {"a left swipe on the last page does nothing", "swipe-left.leap", false, 4, 4},
  };
  CreateWindow({"book:5"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (Cmd(acJapaneseMode).Checked != c.Japanese) Cmd(acJapaneseMode).Execute();
    Form->Navigator().DisplayPage(c.From, true);
    Settle();
    Play(ExampleScript(c.Script));
    Settle();
    EXPECT_EQ(Current(), c.To);
    EXPECT_TRUE(Errors.empty());
  }
}

TEST_F(LeapMotionTest, SwipesDuringADragAreIgnored) {
  CreateTallWindow(false);
  // A flat hand drags; its frontmost finger (id 101) swipes to the left meanwhile.
  Play(WriteScript(R"(
connect
frame
hand id=1 palm=30,200,0 fingers=5
frame
hand id=1 palm=20,200,0 fingers=5
swipe id=7 state=start pointable=101 direction=-1,0,0
frame
hand id=1 palm=10,200,0 fingers=5
swipe id=7 state=stop pointable=101 direction=-1,0,0
frame
hand id=1 palm=0,200,0 fingers=5
frame
hand id=1 palm=0,200,0 fingers=2
frame
)"));
  EXPECT_EQ(Current(), 0) << "no page turn";
  EXPECT_EQ(HPos(), float(ScreenX(30) - ScreenX(0))) << "the drag went on";
  ExpectReleasedAsTouch();
}

TEST_F(LeapMotionTest, TheHandFoundFirstIsFollowedUntilItLeaves) {
  CreateTallWindow(false);
  // Hand 1 (pointing, not flat) is found first; a flat hand 2 nearer the user moves meanwhile
  // but grabs nothing until hand 1 has left. Then it drags from 0 to -30 mm and leaves.
  Play(WriteScript(R"(
connect
frame
hand id=1 palm=0,200,0 normal=0,-0.5,-0.866 fingers=1
frame
hand id=1 palm=0,200,0 normal=0,-0.5,-0.866 fingers=1
hand id=2 palm=60,200,-50 fingers=5
frame
hand id=1 palm=0,200,0 normal=0,-0.5,-0.866 fingers=1
hand id=2 palm=30,200,-50 fingers=5
frame
hand id=2 palm=0,200,-50 fingers=5
frame
hand id=2 palm=0,200,-50 fingers=5
frame
hand id=2 palm=-30,200,-50 fingers=5
frame
)"));
  EXPECT_EQ(HPos(), float(ScreenX(0) - ScreenX(-30)));
  ExpectReleasedAsTouch();
}

TEST_F(LeapMotionTest, TrackingFollowsTheCommandAndTheShownWindow) {
  // Checked in the store: showing the window starts tracking (the device never connects
  // without a script).
  Config->setOption(opt::leapmotion, true);
  CreateWindow({"book:3"});
  EXPECT_TRUE(Cmd(acLeapMotion).Checked);
  EXPECT_TRUE(Form->LeapMotion().Tracking());
  Cmd(acLeapMotion).Execute();
  EXPECT_FALSE(Form->LeapMotion().Tracking());
  EXPECT_FALSE(Config->getOption(opt::leapmotion));
  Cmd(acLeapMotion).Execute();
  EXPECT_TRUE(Form->LeapMotion().Tracking());
  EXPECT_TRUE(Config->getOption(opt::leapmotion));
  // Options read again while the window is up (the settings dialog's Reset).
  Config->setOption(opt::leapmotion, false);
  Form->LoadSettings();
  EXPECT_FALSE(Cmd(acLeapMotion).Checked);
  EXPECT_FALSE(Form->LeapMotion().Tracking());
  Config->setOption(opt::leapmotion, true);
  Form->LoadSettings();
  EXPECT_TRUE(Form->LeapMotion().Tracking());
  // The window goes while tracking runs (the fixture's tear-down): tracking stops first.
}

TEST_F(LeapMotionTest, WithoutTheLibraryCheckingTheCommandDoesNothingElse) {
  CreateWindow({"book:3"});
  EXPECT_FALSE(Cmd(acLeapMotion).Checked) << "off by default";
  EXPECT_FALSE(Form->LeapMotion().Tracking());
  Form->LeapMotion().BindLibrary = []() { return false; };
  Cmd(acLeapMotion).Execute();
  Settle();
  EXPECT_TRUE(Cmd(acLeapMotion).Checked);
  EXPECT_TRUE(Config->getOption(opt::leapmotion)) << "the choice is kept for later";
  EXPECT_FALSE(Form->LeapMotion().Tracking());
  EXPECT_TRUE(Errors.empty()) << "no message";
}

TEST_F(LeapMotionTest, AScriptTheLibraryRefusesIsReported) {
  CreateWindow({"book:3"});
  ::setenv("BRIVELL_LEAP_SCRIPT", WriteScript("frame\nwave id=1\n").c_str(), 1);
  Cmd(acLeapMotion).Execute();
  Settle();
  EXPECT_FALSE(Form->LeapMotion().Tracking());
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("line 2"), std::string::npos) << Errors[0];
}

}  // namespace
}  // namespace brivell::test
