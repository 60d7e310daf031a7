// brivell-cli leap [--library PATH] [--fast] [SCRIPT]: plays a hand-tracking script through
// the binding (the script named by BRIVELL_LEAP_SCRIPT unless SCRIPT is given) and prints
// every listener call, and for each frame its hands and gestures, as the reader would see
// them. Ends when the script has ended.
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>

#include "cli/CliSession.h"
#include "leap/LeapFlatApi.h"
#include "leap/LeapListener.h"
#include "leap/LeapWrappers.h"

namespace brivell::cli {

namespace {

using namespace leap;

std::string Text(const ILeapVectorRef& V) {
  std::ostringstream s;
  s << '(' << V->X() << ", " << V->Y() << ", " << V->Z() << ')';
  return s.str();
}

const char* GestureName(int Type) {
  switch (Type) {
    case kGestureTypeSwipe:
      return "swipe";
    case kGestureTypeCircle:
      return "circle";
    case kGestureTypeKeyTap:
      return "keytap";
    case kGestureTypeScreenTap:
      return "screentap";
    default:
      return "gesture";
  }
}

// Prints from the tracking thread; the main thread waits for the end of the script.
class TPrintingListener : public TLeapListener {
 public:
  void OnInit(const ILeapControllerRef&) override { Print("init"); }
  void OnConnect(const ILeapControllerRef& Controller) override {
    for (int type :
         {kGestureTypeSwipe, kGestureTypeCircle, kGestureTypeKeyTap, kGestureTypeScreenTap})
      Controller->EnableGesture(type);
    Print("connect");
  }
  void OnDisconnect(const ILeapControllerRef& Controller) override {
    Print("disconnect");
    bool finished = false;
    try {
      finished = Controller->Config()->GetBool("Simulator.ScriptFinished");
    } catch (const ELeapException& e) {
      Print(std::string("error: ") + e.what());
    }
    if (finished) {
      std::lock_guard lock(FMutex);
      FFinished = true;
      FEnd.notify_all();
    }
  }
  void OnExit(const ILeapControllerRef&) override { Print("exit"); }
  void OnFocusGained(const ILeapControllerRef&) override { Print("focus gained"); }
  void OnFocusLost(const ILeapControllerRef&) override { Print("focus lost"); }
  void OnFrame(const ILeapControllerRef& Controller) override {
    try {
      Print(Describe(Controller->Frame()));
    } catch (const ELeapException& e) {
      Print(std::string("error: ") + e.what());
    }
  }

  void WaitForEnd() {
    std::unique_lock lock(FMutex);
    FEnd.wait(lock, [&] { return FFinished; });
  }

 private:
  static std::string Describe(const ILeapFrameRef& Frame) {
    std::ostringstream s;
    ILeapHandListRef hands = Frame->Hands();
    ILeapGestureListRef gestures = Frame->Gestures();
    s << "frame " << Frame->Id() << " time=" << Frame->Timestamp() << " hands=" << hands->Count()
      << " gestures=" << gestures->Count();
    ILeapInteractionBoxRef box = Frame->InteractionBox();
    for (int i = 0; i < hands->Count(); ++i) {
      ILeapHandRef hand = hands->Items(i);
      ILeapFingerListRef fingers = hand->Fingers();
      ILeapVectorRef screen = box->NormalizePoint(hand->StabilizedPalmPosition(), true);
      s << "\n  hand " << hand->Id() << " palm=" << Text(hand->PalmPosition())
        << " stabilized=" << Text(hand->StabilizedPalmPosition())
        << " normal=" << Text(hand->PalmNormal()) << " fingers=" << fingers->Count();
      if (!fingers->IsEmpty()) s << " front=" << fingers->Frontmost()->Id();
      s << " normalized=" << Text(screen);
    }
    if (hands->Count() > 0) s << "\n  frontmost hand=" << hands->Frontmost()->Id();
    for (int i = 0; i < gestures->Count(); ++i) {
      ILeapGestureRef g = gestures->Items(i);
      s << "\n  " << GestureName(g->Type()) << ' ' << g->Id() << " state=" << g->State();
      if (g->Type() == kGestureTypeSwipe) {
        ILeapSwipeGestureRef swipe = AsSwipe(g);
        s << " pointable=" << swipe->Pointable()->Id() << " direction=" << Text(swipe->Direction());
      }
    }
    return s.str();
  }

  void Print(const std::string& Line) {
    std::lock_guard lock(FMutex);
    std::cout << Line << '\n';
  }

  std::mutex FMutex;
  std::condition_variable FEnd;
  bool FFinished = false;
};

}  // namespace

int RunLeap(TCliSession&, const std::vector<std::string>& Args) {
  std::string library = LeapLibraryName();
  for (size_t i = 0; i < Args.size(); ++i) {
    if (Args[i] == "--library" && i + 1 < Args.size()) {
      library = Args[++i];
    } else if (Args[i] == "--fast") {
      ::setenv("BRIVELL_LEAP_PACE", "fast", 1);
    } else if (Args[i].rfind("--", 0) == 0 || i + 1 != Args.size()) {
      std::cerr << "brivell-cli: leap [--library PATH] [--fast] [SCRIPT]\n";
      return 2;
    } else {
      ::setenv("BRIVELL_LEAP_SCRIPT", Args[i].c_str(), 1);
    }
  }
  if (!BindLeapLibrary(library)) {
    std::cerr << "brivell-cli: " << LeapLibraryError() << '\n';
    return 2;
  }
  TLeapRef<TPrintingListener> listener(new TPrintingListener);
  ILeapControllerRef controller = TLeapController::New();
  controller->AddListener(*listener);
  listener->WaitForEnd();
  controller->RemoveListener(*listener);
  controller.reset();
  std::cout.flush();
  return 0;
}

}  // namespace brivell::cli
