// The binding against the simulator library: frames and gestures reaching an overridden
// listener on the tracking thread, ownership and reference counts, and the error transport.
#include <atomic>
#include <cmath>
#include <thread>
#include <typeinfo>

#include "LeapTestSupport.h"

namespace brivell::leap {
namespace {

// Two frames: the first holds hands 3 and 4, the second only hand 4. The hook reads hands, fingers
// and the normalized stabilized palm position on the tracking thread and keeps them for the checks
// afterwards.
TEST_F(TLeapFixture, FramesReachTheListenerOnTheTrackingThread) {
  UseScript(R"(pace fast
connect
frame
hand id=3 palm=10,250,-20 stabilized=12,240,-20 normal=0,-1,0 fingers=4 front=7
hand id=4 palm=-50,150,-60 fingers=0
frame
hand id=4 palm=-50,150,-60 fingers=0
)");
  struct TSeen {
    int Hands = -1, Frontmost = 0, Fingers = -1, FrontFinger = 0;
    bool Hand3Valid = false;
    float NormalY = 0, Nx = 0, Ny = 0, Nz = 0;
  };
  std::vector<TSeen> seen;
  TRecordingListener listener;
  listener.FrameHook = [&](const ILeapControllerRef& Controller) {
    ILeapFrameRef frame = Controller->Frame();
    TSeen s;
    s.Hands = frame->Hands()->Count();
    s.Frontmost = frame->Hands()->Frontmost()->Id();
    ILeapHandRef hand = frame->Hand(3);
    s.Hand3Valid = hand->IsValid();
    if (s.Hand3Valid) {
      s.NormalY = hand->PalmNormal()->Y();
      ILeapFingerListRef fingers = hand->Fingers();
      s.Fingers = fingers->Count();
      s.FrontFinger = fingers->Frontmost()->Id();
      ILeapVectorRef n = frame->InteractionBox()->NormalizePoint(hand->StabilizedPalmPosition());
      s.Nx = n->X(), s.Ny = n->Y(), s.Nz = n->Z();
    }
    seen.push_back(s);
  };
  // Once Play returns, the checks below expect every event to have been delivered.
  ILeapControllerRef controller = Play(listener);

  EXPECT_EQ(listener.Kinds(),
            (std::vector<std::string>{"init", "connect", "frame", "frame", "disconnect"}));
  const auto events = listener.Events();
  // Every callback runs on one thread, and never on the test's own thread.
  for (const auto& e : events) {
    EXPECT_NE(e.Thread, std::this_thread::get_id()) << e.Kind;
    EXPECT_EQ(e.Thread, events[0].Thread) << e.Kind;
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Hands, 2);
  EXPECT_EQ(seen[0].Frontmost, 4);  // nearer the user: smaller z
  EXPECT_TRUE(seen[0].Hand3Valid);
  EXPECT_FLOAT_EQ(seen[0].NormalY, -1);
  EXPECT_EQ(seen[0].Fingers, 4);
  EXPECT_EQ(seen[0].FrontFinger, 7);
  // The default interaction box: centre (0, 200, 0), 235 x 235 x 147 mm.
  EXPECT_NEAR(seen[0].Nx, 12.0 / 235 + 0.5, 1e-5);
  EXPECT_NEAR(seen[0].Ny, 40.0 / 235 + 0.5, 1e-5);
  EXPECT_NEAR(seen[0].Nz, -20.0 / 147 + 0.5, 1e-5);
  EXPECT_EQ(seen[1].Hands, 1);
  EXPECT_FALSE(seen[1].Hand3Valid);  // the hand left the field
}

// Frame references stay usable after the hook returns and after the controller is released.
TEST_F(TLeapFixture, FramesOutliveTheCallbackAndTheController) {
  UseScript("pace fast\nconnect\nframe\nhand id=1 palm=0,200,0\nframe\n");
  ILeapFrameRef first, last;
  TRecordingListener listener;
  listener.FrameHook = [&](const ILeapControllerRef& Controller) {
    if (!first) first = Controller->Frame();
    last = Controller->Frame();
  };
  ILeapControllerRef controller = Play(listener);
  // The most recent frame stays readable, and so does its history.
  EXPECT_TRUE(controller->Frame()->Equals(last));
  // Frame(n) looks n frames back: 1 is the first of the two frames, while 5 lies beyond the
  // history and gives an invalid frame rather than null.
  EXPECT_TRUE(controller->Frame(1)->Equals(first));
  EXPECT_FALSE(controller->Frame(5)->IsValid());
  controller.reset();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Hands()->Count(), 1);
  // A hand points back to the frame it came from.
  EXPECT_EQ(first->Hand(1)->Frame()->Id(), first->Id());
  EXPECT_FALSE(first->Equals(last));
}

// The script starts swipe 9 in one frame and stops it in the next. Each gesture becomes a line of
// id, state, type, pointable and frontmost finger, plus the x direction on stop; the expected
// lines show start as state 1 and stop as 3. With swipes not enabled, no gesture reaches the
// frame.
TEST_F(TLeapFixture, SwipesAreReportedOnlyWhenEnabled) {
  UseScript(R"(pace fast
connect
frame
hand id=1 palm=0,200,0 normal=0,-0.5,-0.87 fingers=2 front=11
swipe id=9 state=start pointable=11 direction=-1,0,0
frame
hand id=1 palm=-40,200,0 normal=0,-0.5,-0.87 fingers=2 front=11
swipe id=9 state=stop pointable=11 direction=-0.9,0.1,0.2
)");
  struct TCase {
    const char* Name;
    bool Enable;
    std::vector<std::string> Expected;
  };
  const TCase cases[] = {
      {"enabled", true, {"9 1 swipe by 11 of 11", "9 3 swipe by 11 of 11 -0.9"}},
      {"not enabled", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> seen;
    TRecordingListener listener;
    listener.EnableSwipes = c.Enable;
    listener.FrameHook = [&](const ILeapControllerRef& Controller) {
      ILeapFrameRef frame = Controller->Frame();
      ILeapGestureListRef gestures = frame->Gestures();
      for (int i = 0; i < gestures->Count(); ++i) {
        ILeapGestureRef g = gestures->Items(i);
        ILeapSwipeGestureRef swipe = AsSwipe(g);
        std::string s = std::to_string(g->Id()) + " " + std::to_string(g->State()) +
                        (g->Type() == kGestureTypeSwipe ? " swipe" : " other") + " by " +
                        std::to_string(swipe->Pointable()->Id()) + " of " +
                        std::to_string(frame->Fingers()->Frontmost()->Id());
        if (g->State() == kGestureStateStop) {
          std::ostringstream x;
          // std::to_string would print -0.900000; the stream's default format gives -0.9.
          x << swipe->Direction()->X();
          s += " " + x.str();
        }
        // Each listed gesture can also be found by its id in its frame.
        EXPECT_TRUE(frame->Gesture(g->Id())->IsValid());
        seen.push_back(s);
      }
    };
    ILeapControllerRef controller = Play(listener);
    EXPECT_EQ(controller->IsGestureEnabled(kGestureTypeSwipe), c.Enable);
    EXPECT_EQ(seen, c.Expected);
  }
}

// A gesture kept from the hook is converted to other kinds after the controller has finished.
TEST_F(TLeapFixture, GestureKindsAreMadeFromTheSameGesture) {
  UseScript(R"(pace fast
connect
frame
hand id=1 palm=0,200,0 fingers=1 front=5
swipe id=3 state=start pointable=5 direction=1,0,0 speed=800
)");
  ILeapGestureRef gesture;
  TRecordingListener listener;
  listener.FrameHook = [&](const ILeapControllerRef& Controller) {
    gesture = Controller->Frame()->Gestures()->Items(0);
  };
  ILeapControllerRef controller = Play(listener);
  ASSERT_TRUE(gesture);
  ILeapSwipeGestureRef swipe = AsSwipe(gesture);
  ASSERT_TRUE(swipe);
  EXPECT_TRUE(swipe->IsValid());
  EXPECT_EQ(swipe->Id(), 3);
  EXPECT_FLOAT_EQ(swipe->Speed(), 800);
  // The swipe wrapper and the plain gesture compare equal, as both wrap the same gesture.
  EXPECT_TRUE(gesture->Equals(ILeapGestureRef(swipe)));
  // A kind the gesture is not: a new wrapper of that kind, invalid.
  auto circle = LeapQuery<ILeapCircleGesture>(gesture.get(), kLeapCircleGestureIid);
  ASSERT_TRUE(circle);
  EXPECT_FALSE(circle->IsValid());
  EXPECT_EQ(circle->Type(), kGestureTypeInvalid);
  // Any wrapper answers the handle identifier with its raw handle, and only gestures answer
  // the kinds' identifiers.
  ILeapFrameRef frame = gesture->Frame();
  EXPECT_NE(LeapHandleOf(frame), nullptr);
  EXPECT_FALSE(LeapQuery<ILeapSwipeGesture>(frame.get(), kLeapSwipeGestureIid));
}

// Focus and connection events reach the listener in script order, and the state getters reflect
// the last of them.
TEST_F(TLeapFixture, ConnectDisconnectAndFocusInScriptOrder) {
  UseScript(R"(pace fast
focus gained
connect
frame
focus lost
disconnect
frame
connect
frame
)");
  TRecordingListener listener;
  ILeapControllerRef controller = Play(listener);
  // The frame while unplugged is not delivered; the end of the script unplugs the device.
  EXPECT_EQ(listener.Kinds(),
            (std::vector<std::string>{"init", "focus gained", "connect", "frame", "focus lost",
                                      "disconnect", "connect", "frame", "disconnect"}));
  EXPECT_FALSE(controller->IsConnected());
  EXPECT_FALSE(controller->HasFocus());
}

// Two hundred frames keep the script running long enough to remove a listener mid-stream. staying
// adds removed from its init hook, and the test waits until removed has seen a frame.
TEST_F(TLeapFixture, RemovedListenerGetsExitAndNoFurtherCall) {
  std::string script = "pace fast\nconnect\n";
  for (int i = 0; i < 200; ++i) script += "frame\nhand id=1 palm=0,200,0\n";
  UseScript(script);
  TRecordingListener removed, staying;
  std::mutex m;
  std::condition_variable cv;
  bool framed = false;
  removed.FrameHook = [&](const ILeapControllerRef&) {
    std::lock_guard lock(m);
    framed = true;
    cv.notify_all();
  };
  staying.InitHook = [&](const ILeapControllerRef& Controller) {
    EXPECT_TRUE(Controller->AddListener(removed));
  };
  ILeapControllerRef controller = TLeapController::New();
  ASSERT_TRUE(controller->AddListener(staying));
  {
    std::unique_lock lock(m);
    // The predicate guards against spurious wakeups and against a notify sent before the wait
    // began.
    cv.wait(lock, [&] { return framed; });
  }
  // RemoveListener delivers exit before it returns, so the recorded kinds already end with exit.
  ASSERT_TRUE(controller->RemoveListener(removed));
  const auto atRemoval = removed.Kinds();
  ASSERT_FALSE(atRemoval.empty());
  EXPECT_EQ(atRemoval.back(), "exit");
  EXPECT_FALSE(controller->RemoveListener(removed));  // not added any more
  staying.WaitForEnd();
  // Once the script has ended, removed has heard nothing after its exit.
  EXPECT_EQ(removed.Kinds(), atRemoval);
}

// A listener removes itself in its first frame: it hears exit and none of the other two frames,
// while other runs to the end.
TEST_F(TLeapFixture, ListenerMayRemoveItselfFromItsCallback) {
  UseScript("pace fast\nconnect\nframe\nframe\nframe\n");
  TRecordingListener self, other;
  self.FrameHook = [&](const ILeapControllerRef& Controller) {
    EXPECT_TRUE(Controller->RemoveListener(self));
  };
  other.InitHook = [&](const ILeapControllerRef& Controller) {
    EXPECT_TRUE(Controller->AddListener(self));
  };
  ILeapControllerRef controller = TLeapController::New();
  controller->AddListener(other);
  other.WaitForEnd();
  EXPECT_EQ(self.Kinds(), (std::vector<std::string>{"init", "connect", "frame", "exit"}));
}

TEST_F(TLeapFixture, ReleasingTheControllerEndsWithExit) {
  UseScript("pace realtime\nconnect\nwait 600000\nframe\n");  // would last ten minutes
  ::unsetenv("BRIVELL_LEAP_PACE");
  TRecordingListener listener;
  ILeapControllerRef controller = TLeapController::New();
  controller->AddListener(listener);
  // Release the controller mid-script: the thread stops without waiting out the script, and
  // the listener hears OnExit before the release returns.
  listener.WaitFor("connect");
  // Dropping the last reference must stop the tracking thread and deliver exit before reset
  // returns; the kinds are read right after.
  controller.reset();
  EXPECT_EQ(listener.Kinds(), (std::vector<std::string>{"init", "connect", "exit"}));
}

// A throwing hook does not stop delivery: both frames still reach it.
TEST_F(TLeapFixture, ExceptionsLeavingAListenerAreDropped) {
  UseScript("pace fast\nconnect\nframe\nframe\n");
  int frames = 0;
  TRecordingListener listener;
  listener.FrameHook = [&](const ILeapControllerRef&) {
    ++frames;
    throw std::runtime_error("listener fault");
  };
  ILeapControllerRef controller = Play(listener);
  EXPECT_EQ(frames, 2);
}

// Four threads each copy and move one vector 20000 times; after they join, the count must be back
// to one reference, so AddRef returns 2 and Release returns 1.
TEST_F(TLeapFixture, ReferenceCountsAreAtomicAndBorrowedHandlesStay) {
  ILeapVectorRef v = TLeapVector::New(1, 2, 3);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([v] {
      for (int i = 0; i < 20000; ++i) {
        ILeapVectorRef copy = v;
        ILeapVectorRef moved = std::move(copy);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(v->AddRef(), 2);
  EXPECT_EQ(v->Release(), 1);
  EXPECT_FLOAT_EQ(v->Y(), 2);

  // A borrowed wrapper leaves the vendor object alive when it goes.
  ILeapControllerRef owner = TLeapController::New();
  {
    // The second constructor argument false makes the wrapper borrow owner's handle; destroying it
    // must leave the controller usable.
    TLeapRef<ILeapController> borrowed(
        static_cast<ILeapController*>(new TLeapController(LeapHandleOf(owner), false)));
    EXPECT_FALSE(borrowed->IsConnected());
  }
  EXPECT_FALSE(owner->IsConnected());
  ILeapConfigRef config = owner->Config();
  // A value set as text reads back unchanged and reports string type; an unknown key reports
  // kConfigTypeUnknown.
  EXPECT_TRUE(config->SetString("Gesture.Swipe.MinLength", "150"));
  EXPECT_EQ(config->GetString("Gesture.Swipe.MinLength"), "150");
  EXPECT_EQ(config->Type("Gesture.Swipe.MinLength"), kConfigTypeString);
  EXPECT_EQ(config->Type("no such key"), kConfigTypeUnknown);
}

// The class functions build invalid or empty objects as well as plain vectors, matrices and
// screens.
TEST_F(TLeapFixture, ClassFunctionsMakeVendorObjects) {
  EXPECT_FALSE(TLeapFrame::Invalid()->IsValid());
  EXPECT_EQ(TLeapFrame::New()->Hands()->Count(), 0);
  EXPECT_FALSE(TLeapHand::Invalid()->IsValid());
  EXPECT_FALSE(TLeapPointable::Invalid()->IsValid());
  EXPECT_FALSE(TLeapFinger::New(TLeapPointable::Invalid())->IsValid());
  EXPECT_FALSE(TLeapGesture::Invalid()->IsValid());
  EXPECT_FALSE(TLeapInteractionBox::Invalid()->IsValid());
  EXPECT_FALSE(TLeapDevice::Invalid()->IsValid());
  EXPECT_FALSE(TLeapScreen::Invalid()->IsValid());
  EXPECT_TRUE(TLeapHandList::New()->IsEmpty());
  EXPECT_EQ(TLeapGestureList::New()->Count(), 0);
  ILeapVectorRef a = TLeapVector::New(3, 4, 0);
  EXPECT_FLOAT_EQ(a->Magnitude(), 5);
  EXPECT_TRUE(a->Equals(TLeapVector::New(3, 4, 0)));
  EXPECT_EQ(a->ToString(), "(3, 4, 0)");
  ILeapMatrixRef m = TLeapMatrix::New(TLeapVector::New(0, 1, 0), TLeapVector::New(-1, 0, 0),
                                      TLeapVector::New(0, 0, 1), TLeapVector::New(10, 0, 0));
  // The matrix maps x to (0,1,0) and y to (-1,0,0), then adds (10,0,0): (3,4,0) becomes
  // 3*(0,1,0)+4*(-1,0,0)+(10,0,0) = (6,3,0).
  ILeapVectorRef p = m->TransformPoint(a);  // a quarter turn, then moved 10 along x
  EXPECT_FLOAT_EQ(p->X(), 6);
  EXPECT_FLOAT_EQ(p->Y(), 3);
  ILeapScreenRef screen = TLeapController::New()->LocatedScreens()->Items(0);
  // The point (0, 270, 0) projects onto the screen's centre, (0.5, 0.5).
  ILeapVectorRef centre = screen->Project(TLeapVector::New(0, 270, 0), true);
  EXPECT_FLOAT_EQ(centre->X(), 0.5f);
  EXPECT_FLOAT_EQ(centre->Y(), 0.5f);
}

// ---------------------------------------------------------------------------------------
// Errors

template <class E>
bool Is(const std::exception& e) {
  // True when e is an E or derives from it.
  return dynamic_cast<const E*>(&e) != nullptr;
}

// One scripted error per frame, each naming Frame_Hands, so frame->Hands() in the hook must throw
// that kind; a row reads like "error Argument:frame Frame_Hands the Argument failure". The hook
// records the message, the argument, which kinds match, the thread, and whether an error is still
// pending.
TEST_F(TLeapFixture, LibraryErrorsAreRaisedOnTheCallingThreadWithTheirKind) {
  struct TCase {
    const char* Kind;
    bool (*Check)(const std::exception&);
    const char* Argument;
  };
  const TCase cases[] = {
      {"Application", Is<ELeapApplication>, ""},
      {"Arithmetic", Is<ELeapArithmetic>, ""},
      {"DivideByZero", Is<ELeapDivideByZero>, ""},
      {"IndexOutOfRange", Is<ELeapIndexOutOfRange>, ""},
      {"InvalidCast", Is<ELeapInvalidCast>, ""},
      {"InvalidOperation", Is<ELeapInvalidOperation>, ""},
      {"Io", Is<ELeapIo>, ""},
      {"NullReference", Is<ELeapNullReference>, ""},
      {"OutOfMemory", Is<ELeapOutOfMemory>, ""},
      {"Overflow", Is<ELeapOverflow>, ""},
      {"SystemException", Is<ELeapSystemException>, ""},
      {"Argument", Is<ELeapArgument>, "frame"},
      {"ArgumentNull", Is<ELeapArgumentNull>, "hands"},
      {"ArgumentOutOfRange", Is<ELeapArgumentOutOfRange>, "index"},
  };
  std::string script = "pace fast\nconnect\n";
  for (const auto& c : cases) {
    script += std::string("error ") + c.Kind + (*c.Argument ? ":" : "") + c.Argument +
              " Frame_Hands the " + c.Kind + " failure\nframe\n";
  }
  UseScript(script);
  struct TSeen {
    std::string Message, Argument;
    bool Matches[std::size(cases)];
    std::thread::id Thread;
    bool StillPending;
  };
  std::vector<TSeen> seen;
  TRecordingListener listener;
  listener.FrameHook = [&](const ILeapControllerRef& Controller) {
    ILeapFrameRef frame = Controller->Frame();
    try {
      frame->Hands();
      // A call that does not throw still adds a row, which makes the size check below fail.
      seen.push_back({"no error"});
    } catch (const ELeapException& e) {
      TSeen s{e.what()};
      if (auto* a = dynamic_cast<const ELeapArgument*>(&e)) s.Argument = a->Argument;
      for (size_t i = 0; i < std::size(cases); ++i) s.Matches[i] = cases[i].Check(e);
      s.Thread = std::this_thread::get_id();
      s.StillPending = LeapErrorPending();
      seen.push_back(s);
    }
  };
  ILeapControllerRef controller = Play(listener);
  ASSERT_EQ(seen.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Kind);
    EXPECT_EQ(seen[i].Message, std::string("the ") + cases[i].Kind + " failure");
    EXPECT_EQ(seen[i].Argument, cases[i].Argument);
    EXPECT_TRUE(seen[i].Matches[i]);
    // The argument kinds derive from ELeapArgument; no other kind matches.
    for (size_t j = 0; j < std::size(cases); ++j) {
      // Index 11 is Argument; the rows after it are its subclasses, so they may match it too.
      if (j != i && !(j == 11 && i > 11)) {
        EXPECT_FALSE(seen[i].Matches[j]) << cases[j].Kind;
      }
    }
    // Errors surface on the tracking thread where the failing call ran, and raising one clears the
    // pending state.
    EXPECT_NE(seen[i].Thread, std::this_thread::get_id());
    EXPECT_FALSE(seen[i].StillPending);
  }
  EXPECT_FALSE(LeapErrorPending());
}

// Bad arguments passed from the test thread raise the argument kinds, carrying the library's
// argument names.
TEST_F(TLeapFixture, BadCallsRaiseTheLibrarysArgumentErrors) {
  ILeapHandListRef hands = TLeapFrame::Invalid()->Hands();
  try {
    hands->Items(0);
    FAIL() << "no error";
  } catch (const ELeapArgumentOutOfRange& e) {
    EXPECT_EQ(e.Argument, "index");
  }
  try {
    TLeapVector::New(1, 0, 0)->DistanceTo(nullptr);
    FAIL() << "no error";
  } catch (const ELeapArgumentNull& e) {
    EXPECT_EQ(e.Argument, "other");
  }
  EXPECT_FALSE(LeapErrorPending());
  EXPECT_EQ(hands->Count(), 0);  // the binding goes on after an error
}

// A pending error belongs to the thread that set it: one set on another thread is raised there and
// leaves none here. Two errors pending on one thread raise a single fatal error naming the first,
// not the later ArgumentNull, and leave nothing pending.
TEST_F(TLeapFixture, PendingExceptionsArePerThreadAndAnEarlierOneIsNotLost) {
  std::string otherThread;
  std::thread t([&] {
    callbacks::LeapIo("io failed");
    try {
      CheckLeapError();
    } catch (const ELeapIo& e) {
      otherThread = e.what();
    }
  });
  t.join();
  EXPECT_EQ(otherThread, "io failed");
  EXPECT_NO_THROW(CheckLeapError());

  callbacks::LeapApplication("first");
  callbacks::LeapArgumentNull("second", "x");
  try {
    CheckLeapError();
    FAIL() << "no error";
  } catch (const ELeapException& e) {
    EXPECT_FALSE(dynamic_cast<const ELeapArgument*>(&e));
    EXPECT_STREQ(e.what(),
                 "FATAL: An earlier pending exception from library was missed and thus not "
                 "thrown (first)");
  }
  EXPECT_FALSE(LeapErrorPending());
  EXPECT_NO_THROW(CheckLeapError());
}

// Loading fails with ELeapLibraryError whether the file cannot be loaded or lacks the
// CSharp_new_Vector symbol, with the message given in each row.
TEST_F(TLeapFixture, AMissingOrForeignLibraryIsAClearError) {
  struct TCase {
    const char* Name;
    const char* Library;
    const char* Message;
  };
  const TCase cases[] = {
      {"missing", "libNoSuchHandTracking.so", "Can't load libNoSuchHandTracking.so"},
      {"missing path", "/nonexistent/libLeapCSharp.so", "Can't load /nonexistent/libLeapCSharp.so"},
      {"another library", "libc.so.6",
       "libc.so.6 is not a hand-tracking library (no CSharp_new_Vector)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      TLeapLibrary library(c.Library);
      FAIL() << "loaded";
    } catch (const ELeapLibraryError& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
}

// Listeners draw on a fixed number of entry-point slots, kMaxListeners. Filling them makes
// constructing one more throw ELeapOutOfMemory, and releasing one frees a slot.
TEST_F(TLeapFixture, ListenersHaveABoundedNumberOfEntryPoints) {
  std::vector<TLeapRef<TRecordingListener>> listeners;
  for (size_t i = 0; i < TLeapListener::kMaxListeners; ++i)
    listeners.emplace_back(new TRecordingListener);
  EXPECT_THROW(TRecordingListener(), ELeapOutOfMemory);
  listeners.pop_back();  // its entry points are free again
  EXPECT_NO_THROW(listeners.emplace_back(new TRecordingListener));
}

}  // namespace
}  // namespace brivell::leap
