// The simulator's scripts: malformed ones give the file, the line and the reason; the example
// scripts show what the gestures need; brivell-cli leap prints what the binding sees.
#include <sys/wait.h>

#include <cmath>
#include <sstream>

#include "LeapTestSupport.h"

namespace brivell::leap {
namespace {

TEST_F(TLeapFixture, MalformedScriptsNameTheLineAndTheFault) {
  struct TCase {
    const char* Name;
    const char* Script;
    const char* Fault;  // after "line N: "
  };
  const TCase cases[] = {
      {"unknown line", "connect\njump\n", "line 2: unknown line \"jump\""},
      {"hand outside a frame", "connect\nhand id=1 palm=0,0,0\n", "line 2: hand outside a frame"},
      {"bad number", "frame\nhand id=1 palm=0,x,0\n", "line 2: bad number \"x\" for palm"},
      {"short vector", "frame\nhand id=1 palm=0,1\n", "line 2: bad vector \"0,1\" for palm"},
      {"unknown key", "frame\nhand id=1 palm=0,0,0 colour=red\n",
       "line 2: unknown key \"colour\" for hand"},
      {"key twice", "frame\nhand id=1 id=2 palm=0,0,0\n", "line 2: key \"id\" given twice"},
      {"missing key", "frame\nhand id=1\n", "line 2: hand needs palm="},
      {"hand twice", "frame\nhand id=1 palm=0,0,0\nhand id=1 palm=1,0,0\n",
       "line 3: hand id 1 used twice in a frame"},
      {"too many fingers", "frame\nhand id=1 palm=0,0,0 fingers=11\n",
       "line 2: bad finger count \"11\""},
      {"time going back", "frame time=5000\nframe time=100\n", "line 2: frame time goes back"},
      {"unknown error kind", "error Boom Frame_Hands\n", "line 1: unknown error kind \"Boom\""},
      {"bad gesture state", "frame\nswipe id=1 state=done\n", "line 2: bad gesture state \"done\""},
      {"bad pace", "pace slow\n", "line 1: pace is realtime or fast"},
      {"huge number", "frame\nhand id=1 palm=1e300,0,0\n", "line 2: bad number \"1e300\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    UseScript(c.Script);
    // The path is read back from the variable UseScript has just set, so the expected prefix names
    // the same file the simulator opened.
    const std::string path = std::getenv("BRIVELL_LEAP_SCRIPT");
    try {
      // Making a controller parses the whole script, so a malformed one throws ELeapIo here and no
      // listener or playback is needed.
      TLeapController::New();
      FAIL() << "accepted";
    } catch (const ELeapIo& e) {
      const std::string message = e.what();
      // rfind at position 0 is a prefix test, so the message may carry more after the fault; "huge
      // number" expects only "bad number \"1e300\"" and leaves room for any tail after it.
      EXPECT_EQ(message.rfind("Leap script " + path + ", " + c.Fault, 0), 0u) << message;
    }
  }
  // A file that cannot be opened fails differently: the whole message is compared, with the
  // system's error text after the colon and no line number.
  UseScriptFile(Dir / "missing.leap");
  try {
    TLeapController::New();
    FAIL() << "accepted";
  } catch (const ELeapIo& e) {
    EXPECT_STREQ(
        e.what(),
        ("Can't read leap script " + Dir / "missing.leap" + ": No such file or directory").c_str());
  }
}

// What one frame of an example script shows the gesture logic.
struct TFrameView {
  // Every field describes hand id 1 only; a frame without that hand leaves HandValid false and the
  // other fields at zero.
  bool HandValid = false;
  float NormalY = 0, PalmX = 0;
  int Fingers = 0;
  // Id of the frontmost finger in the whole frame, not only hand 1's; it stays 0 when hand 1 shows
  // no fingers.
  int FrontFinger = 0;
  struct TSwipe {
    int Id, State, Pointable;
    float Dx, Dy, Dz;
  };
  std::vector<TSwipe> Swipes;
};

// Runs the named example script at fast pace and returns one view per OnFrame call, in arrival
// order, built by FrameHook on the tracking thread.
std::vector<TFrameView> PlayExample(TLeapFixture& Fixture, const std::string& Name) {
  Fixture.UseScriptFile(std::string(LEAP_SCRIPTS) + "/" + Name);
  std::vector<TFrameView> views;
  TRecordingListener listener;
  listener.FrameHook = [&](const ILeapControllerRef& Controller) {
    ILeapFrameRef frame = Controller->Frame();
    TFrameView v;
    // Only hand id 1 is looked at; the example scripts are checked through that hand alone.
    ILeapHandRef hand = frame->Hand(1);
    v.HandValid = hand->IsValid();
    if (v.HandValid) {
      v.NormalY = hand->PalmNormal()->Y();
      v.PalmX = hand->StabilizedPalmPosition()->X();
      v.Fingers = hand->Fingers()->Count();
      if (v.Fingers) v.FrontFinger = frame->Fingers()->Frontmost()->Id();
    }
    ILeapGestureListRef gestures = frame->Gestures();
    for (int i = 0; i < gestures->Count(); ++i) {
      // Each gesture is read as a swipe; the recording listener enables only the swipe type when
      // it connects.
      ILeapSwipeGestureRef s = AsSwipe(gestures->Items(i));
      ILeapVectorRef d = s->Direction();
      v.Swipes.push_back({s->Id(), s->State(), s->Pointable()->Id(), d->X(), d->Y(), d->Z()});
    }
    views.push_back(v);
  };
  // Play blocks until the listener records the script's end, so views is read only after playback
  // has finished.
  ILeapControllerRef controller = Fixture.Play(listener);
  return views;
}

// A palm facing up or down counts as flat; the pointing hand printed by the CLI test, with normal
// (0, -0.5, -0.866), has |Y| = 0.5 and so is not flat.
bool Flat(const TFrameView& V) {
  return V.HandValid && std::fabs(V.NormalY) > 0.8f;
}

TEST_F(TLeapFixture, ExampleScriptsShowTheirGestures) {
  struct TCase {
    const char* Script;
    std::function<void(const std::vector<TFrameView>&)> Check;
  };
  // The last frame in which the hand was flat with three fingers or more, and the one after.
  auto dragEnd = [](const std::vector<TFrameView>& F) {
    // Stays 0 when no frame qualifies or when only the first one does, which is why the drag case
    // asks for more than 10.
    size_t i = 0;
    for (size_t k = 0; k < F.size(); ++k)
      if (Flat(F[k]) && F[k].Fingers >= 3) i = k;
    return i;
  };
  // Builds a check for a swipe script: Sign is the expected sign of the x direction and is ignored
  // when Horizontal is false.
  auto swipe = [](int Sign, bool Horizontal) {
    return [=](const std::vector<TFrameView>& F) {
      std::vector<TFrameView::TSwipe> all;
      for (const auto& f : F) {
        EXPECT_FALSE(Flat(f));  // a pointing hand, never a drag
        for (const auto& s : f.Swipes) {
          EXPECT_EQ(s.Pointable, f.FrontFinger);  // swiped by the frontmost finger
          all.push_back(s);
        }
      }
      ASSERT_GE(all.size(), 2u);
      EXPECT_EQ(all.front().State, kGestureStateStart);
      EXPECT_EQ(all.back().State, kGestureStateStop);
      const auto& d = all.back();
      // Horizontal means x dominates both other axes; the direction (-1, 0, 0) gives |Dx| = 1 over
      // 0 and 0, so it counts as horizontal with sign -1.
      EXPECT_EQ(std::fabs(d.Dx) > std::fabs(d.Dy) && std::fabs(d.Dx) > std::fabs(d.Dz), Horizontal);
      if (Horizontal) {
        EXPECT_EQ(d.Dx > 0 ? 1 : -1, Sign);
      }
    };
  };
  const TCase cases[] = {
      {"flat-hand-drag.leap",
       [&](const std::vector<TFrameView>& F) {
         const size_t end = dragEnd(F);
         ASSERT_GT(end, 10u);
         ASSERT_LT(end + 1, F.size());
         // When the first frame has no valid hand, the bound 1e9 lets the check pass for any palm
         // x.
         EXPECT_LT(F[end].PalmX, F[0].HandValid ? F[0].PalmX : 1e9f);
         EXPECT_TRUE(F[end + 1].HandValid);
         EXPECT_LE(F[end + 1].Fingers, 2);                 // a fist
         EXPECT_FLOAT_EQ(F[end + 1].PalmX, F[end].PalmX);  // held still
       }},
      {"fist-release.leap",
       [&](const std::vector<TFrameView>& F) {
         const size_t end = dragEnd(F);
         ASSERT_LT(end + 1, F.size());
         EXPECT_LE(F[end + 1].Fingers, 2);
         // The fist shows up while the palm is still travelling left, unlike the drag script,
         // where it is held still.
         EXPECT_LT(F[end + 1].PalmX, F[end].PalmX);  // still moving
       }},
      {"hand-leaves.leap",
       [&](const std::vector<TFrameView>& F) {
         const size_t end = dragEnd(F);
         ASSERT_LT(end + 1, F.size());
         EXPECT_FALSE(F[end + 1].HandValid);
         // The script moves from -30 mm to 30 mm, so the last flat frame lies on the positive
         // side.
         EXPECT_GT(F[end].PalmX, 0);
       }},
      {"swipe-left.leap", swipe(-1, true)},
      {"swipe-right.leap", swipe(1, true)},
      {"swipe-diagonal.leap", swipe(0, false)},
  };
  // Each case points the environment at its own script before it plays, so the cases share nothing
  // but the fixture.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Script);
    c.Check(PlayExample(*this, c.Script));
  }
}

// Single-quotes s for the shell: each ' closes the quote, adds an escaped quote and reopens it, so
// "it's" becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs brivell-cli leap as a child process with HOME and the database inside the temp directory,
// then compares its exit status, its stderr and selected stdout lines.
TEST_F(TLeapFixture, CliPrintsWhatTheBindingSees) {
  struct TCase {
    const char* Name;
    std::string Args;
    int Status;
    std::vector<std::string> Out;  // lines expected in this order
    std::string Err;
  };
  const std::string scripts = LEAP_SCRIPTS;
  const TCase cases[] = {
      {"swipe",
       "--fast " + Quote(scripts + "/swipe-left.leap"),
       0,
       {"init", "connect", "frame 3 time=33332 hands=1 gestures=1",
        "  hand 1 palm=(0, 200, 0) stabilized=(0, 200, 0) normal=(0, -0.5, -0.866) fingers=1 "
        "front=11 normalized=(0.5, 0.5, 0.5)",
        "  swipe 7 state=1 pointable=11 direction=(-1, 0, 0)",
        "  swipe 7 state=3 pointable=11 direction=(-1, 0, 0)", "disconnect", "exit"},
       ""},
      {"missing library",
       "--library /nonexistent/libLeapCSharp.so x.leap",
       2,
       {},
       "brivell-cli: Can't load /nonexistent/libLeapCSharp.so\n"},
      {"malformed script",
       Quote(Dir / "bad.leap"),
       2,
       {},
       "brivell-cli: Leap script " + Dir / "bad.leap" + ", line 1: unknown line \"jump\"\n"},
  };
  // Written before the loop runs; the case table only holds the path.
  std::ofstream(Dir / "bad.leap") << "jump\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string cmd = "HOME=" + Quote(Dir / "home") + " " + Quote(BRIVELL_CLI) + " --db " +
                            Quote(Dir / "db") + " leap " + c.Args + " >" + Quote(Dir / "out.txt") +
                            " 2>" + Quote(Dir / "err.txt");
    const int raw = std::system(cmd.c_str());
    // A child killed by a signal has no exit status to compare, so the test stops here.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), c.Status);
    std::ifstream out(Dir / "out.txt"), err(Dir / "err.txt");
    std::stringstream errText;
    errText << err.rdbuf();
    EXPECT_EQ(errText.str(), c.Err);
    // The expected lines must appear in order but need not be adjacent; any other output between
    // them is skipped.
    size_t next = 0;
    for (std::string line; std::getline(out, line);)
      if (next < c.Out.size() && line == c.Out[next]) ++next;
    // Names the first expected line that was never matched.
    EXPECT_EQ(next, c.Out.size()) << "missing: " << (next < c.Out.size() ? c.Out[next] : "");
  }
}

}  // namespace
}  // namespace brivell::leap
