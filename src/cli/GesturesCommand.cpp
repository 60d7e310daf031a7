// brivell-cli gestures [--library PATH] [--fast] [--screen WxH] [SCRIPT]: plays a hand-tracking
// script through the reader's gesture listener and prints what the window would get, one line
// each: "press X Y", "move X Y", "release X Y" (pointer messages with the left button, in
// pixels of a WxH screen, 1920x1080 by default) and "acNextPage" / "acPreviousPage" (page
// commands). Ends when the script has ended.
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "cli/CliSession.h"
#include "leap/LeapEvents.h"
#include "leap/LeapWrappers.h"

namespace brivell::cli {

namespace {

using namespace leap;

// Prints from the tracking thread; the main thread waits for the end of the script.
class TPrintingTarget : public ILeapEventsTarget {
 public:
  void PostPointer(TPointerMessage Message, int X, int Y) override {
    const char* name = Message == pmLeftDown ? "press" : Message == pmMove ? "move" : "release";
    Print(std::string(name) + ' ' + std::to_string(X) + ' ' + std::to_string(Y));
  }
  void QueueCommand(TPageCommand Command) override {
    Print(Command == pcNextPage ? "acNextPage" : "acPreviousPage");
  }
  void Print(const std::string& Line) {
    std::lock_guard lock(FMutex);
    std::cout << Line << '\n';
  }
  void Finish() {
    std::lock_guard lock(FMutex);
    FFinished = true;
    FEnd.notify_all();
  }
  void WaitForEnd() {
    std::unique_lock lock(FMutex);
    FEnd.wait(lock, [&] { return FFinished; });
  }

 private:
  std::mutex FMutex;
  std::condition_variable FEnd;
  bool FFinished = false;
};

// The reader's listener, plus the end of the script.
class TGestureListener : public TLeapEvents {
 public:
  TGestureListener(TPrintingTarget& Target, int Width, int Height)
      : TLeapEvents(Target, Width, Height), FTarget(Target) {}
  void OnDisconnect(const ILeapControllerRef& Controller) override {
    bool finished = false;
    try {
      finished = Controller->Config()->GetBool("Simulator.ScriptFinished");
    } catch (const ELeapException& e) {
      FTarget.Print(std::string("error: ") + e.what());
    }
    if (finished) FTarget.Finish();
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
  std::string library = LeapLibraryName();
  int width = 1920, height = 1080;
  for (size_t i = 0; i < Args.size(); ++i) {
    if (Args[i] == "--library" && i + 1 < Args.size()) {
      library = Args[++i];
    } else if (Args[i] == "--fast") {
      ::setenv("BRIVELL_LEAP_PACE", "fast", 1);
    } else if (Args[i] == "--screen" && i + 1 < Args.size()) {
      if (!ParseScreen(Args[++i], width, height)) {
        std::cerr << "brivell-cli: --screen takes WIDTHxHEIGHT in pixels\n";
        return 2;
      }
    } else if (Args[i].rfind("--", 0) == 0 || i + 1 != Args.size()) {
      std::cerr << "brivell-cli: gestures [--library PATH] [--fast] [--screen WxH] [SCRIPT]\n";
      return 2;
    } else {
      ::setenv("BRIVELL_LEAP_SCRIPT", Args[i].c_str(), 1);
    }
  }
  if (!BindLeapLibrary(library)) {
    std::cerr << "brivell-cli: " << LeapLibraryError() << '\n';
    return 2;
  }
  TPrintingTarget target;
  TLeapRef<TGestureListener> listener(new TGestureListener(target, width, height));
  ILeapControllerRef controller = TLeapController::New();
  controller->AddListener(*listener);
  target.WaitForEnd();
  controller->RemoveListener(*listener);
  controller.reset();
  std::cout.flush();
  return 0;
}

}  // namespace brivell::cli
