// brivell-cli leap [--library PATH] [--fast] [SCRIPT]: plays a hand-tracking script through
// the binding (the script named by BRIVELL_LEAP_SCRIPT unless SCRIPT is given) and prints
// every listener call, and for each frame its hands and gestures, as the reader would see
// them. Ends when the script has ended.
#include <sstream>

#include "cli/CliSession.h"
#include "cli/LeapScript.h"
#include "leap/LeapFlatApi.h"

namespace brivell::cli {

namespace {

using namespace leap;

// Formats a vector as "(x, y, z)" using the stream's default float formatting.
std::string Text(const ILeapVectorRef& V) {
  std::ostringstream s;
  s << '(' << V->X() << ", " << V->Y() << ", " << V->Z() << ')';
  return s.str();
}

// Any type other than the four enabled kinds prints as "gesture".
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
  // RunLeap passes this output to PlayLeapScript. Print calls from the tracking thread share its
  // mutex, and OnDisconnect releases the main thread's wait through it.
  TScriptOutput FOutput;

  void OnInit(const ILeapControllerRef&) override { Print("init"); }
  void OnConnect(const ILeapControllerRef& Controller) override {
    // The four gesture kinds named by GestureName are enabled again on every connect.
    for (int type :
         {kGestureTypeSwipe, kGestureTypeCircle, kGestureTypeKeyTap, kGestureTypeScreenTap})
      Controller->EnableGesture(type);
    Print("connect");
  }
  void OnDisconnect(const ILeapControllerRef& Controller) override {
    // The "disconnect" line is printed before Disconnected may end the wait, so it appears before
    // the command returns.
    Print("disconnect");
    FOutput.Disconnected(Controller);
  }
  void OnExit(const ILeapControllerRef&) override { Print("exit"); }
  void OnFocusGained(const ILeapControllerRef&) override { Print("focus gained"); }
  void OnFocusLost(const ILeapControllerRef&) override { Print("focus lost"); }
  // A frame that cannot be read prints an "error:" line, so the exception does not leave the
  // tracking thread's callback.
  void OnFrame(const ILeapControllerRef& Controller) override {
    try {
      Print(Describe(Controller->Frame()));
    } catch (const ELeapException& e) {
      Print(std::string("error: ") + e.what());
    }
  }

 private:
  // Produces a header line (id, timestamp, hand and gesture counts), then one indented line per
  // hand, the frontmost hand's id, and one line per gesture.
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
      // The stabilized palm position is mapped through the frame's interaction box and printed
      // last as "normalized".
      ILeapVectorRef screen = box->NormalizePoint(hand->StabilizedPalmPosition(), true);
      s << "\n  hand " << hand->Id() << " palm=" << Text(hand->PalmPosition())
        << " stabilized=" << Text(hand->StabilizedPalmPosition())
        << " normal=" << Text(hand->PalmNormal()) << " fingers=" << fingers->Count();
      // Frontmost is only asked for when the list has fingers. The same guard applies to hands
      // below.
      if (!fingers->IsEmpty()) s << " front=" << fingers->Frontmost()->Id();
      s << " normalized=" << Text(screen);
    }
    if (hands->Count() > 0) s << "\n  frontmost hand=" << hands->Frontmost()->Id();
    for (int i = 0; i < gestures->Count(); ++i) {
      ILeapGestureRef g = gestures->Items(i);
      s << "\n  " << GestureName(g->Type()) << ' ' << g->Id() << " state=" << g->State();
      // AsSwipe is only called after the type check, and only swipes print a pointable and a
      // direction.
      if (g->Type() == kGestureTypeSwipe) {
        ILeapSwipeGestureRef swipe = AsSwipe(g);
        s << " pointable=" << swipe->Pointable()->Id() << " direction=" << Text(swipe->Direction());
      }
    }
    return s.str();
  }

  void Print(const std::string& Line) { FOutput.Print(Line); }
};

}  // namespace

int RunLeap(TCliSession&, const std::vector<std::string>& Args) {
  // Option errors or a failed binding return their status before any controller is created.
  if (const int status = PrepareLeapScript(Args, "leap [--library PATH] [--fast] [SCRIPT]"))
    return status;
  TLeapRef<TPrintingListener> listener(new TPrintingListener);
  PlayLeapScript(*listener, listener->FOutput);
  return 0;
}

}  // namespace brivell::cli
