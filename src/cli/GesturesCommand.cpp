// brivell-cli gestures [--library PATH] [--fast] [--screen WxH] [SCRIPT]: plays a hand-tracking
// script through the reader's gesture listener and prints what the window would get, one line
// each: "press X Y", "move X Y", "release X Y" (pointer messages with the left button, in
// pixels of a WxH screen, 1920x1080 by default) and "acNextPage" / "acPreviousPage" (page
// commands). Ends when the script has ended.
#include <iostream>
#include <string>

#include "cli/CliSession.h"
#include "cli/LeapScript.h"
#include "leap/LeapEvents.h"

namespace brivell::cli {

namespace {

using namespace leap;

// Prints from the tracking thread; the main thread waits for the end of the script.
class TPrintingTarget : public ILeapEventsTarget {
 public:
  void PostPointer(TPointerMessage Message, int X, int Y) override {
    const char* name = Message == pmLeftDown ? "press" : Message == pmMove ? "move" : "release";
    FOutput.Print(std::string(name) + ' ' + std::to_string(X) + ' ' + std::to_string(Y));
  }
  void QueueCommand(TPageCommand Command) override {
    FOutput.Print(Command == pcNextPage ? "acNextPage" : "acPreviousPage");
  }

  TScriptOutput FOutput;
};

// The reader's listener, plus the end of the script.
class TGestureListener : public TLeapEvents {
 public:
  TGestureListener(TPrintingTarget& Target, int Width, int Height)
      : TLeapEvents(Target, Width, Height), FTarget(Target) {}
  void OnDisconnect(const ILeapControllerRef& Controller) override {
    FTarget.FOutput.Disconnected(Controller);
  }

 private:
  TPrintingTarget& FTarget;
};

bool ParseScreen(const std::string& Text, int& Width, int& Height) {
  const size_t x = Text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 == Text.size()) return false;
  try {
    size_t used = 0;
    Width = std::stoi(Text.substr(0, x), &used);
    if (used != x) return false;
    Height = std::stoi(Text.substr(x + 1), &used);
    if (used != Text.size() - x - 1) return false;
  } catch (const std::exception&) {
    return false;
  }
  return Width > 0 && Height > 0 && Width <= 65535 && Height <= 65535;
}

}  // namespace

int RunGestures(TCliSession&, const std::vector<std::string>& Args) {
  int width = 1920, height = 1080;
  const auto screen = [&](const std::vector<std::string>& A, size_t& I) {
    if (A[I] != "--screen" || I + 1 >= A.size()) return kNotMine;
    if (ParseScreen(A[++I], width, height)) return 0;
    std::cerr << "brivell-cli: --screen takes WIDTHxHEIGHT in pixels\n";
    return 2;
  };
  if (const int status = PrepareLeapScript(
          Args, "gestures [--library PATH] [--fast] [--screen WxH] [SCRIPT]", screen))
    return status;
  TPrintingTarget target;
  TLeapRef<TGestureListener> listener(new TGestureListener(target, width, height));
  PlayLeapScript(*listener, target.FOutput);
  return 0;
}

}  // namespace brivell::cli
