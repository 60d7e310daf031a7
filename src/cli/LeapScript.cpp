/*
 * Shared between the tracking thread, which prints lines and reports disconnects, and the main
 * thread, which waits for the end of the script. TScriptOutput guards output and the finished flag
 * with one mutex. The end is signalled only when the controller's config reports
 * "Simulator.ScriptFinished". PrepareLeapScript turns the options into environment variables and
 * binds the library before PlayLeapScript attaches the listener and blocks.
 */
#include "cli/LeapScript.h"

#include <cstdlib>
#include <iostream>

#include "leap/LeapLibrary.h"

namespace brivell::cli {

using namespace leap;

void TScriptOutput::Print(const std::string& Line) {
  std::lock_guard lock(FMutex);
  std::cout << Line << '\n';
}

void TScriptOutput::Disconnected(const ILeapControllerRef& Controller) {
  bool finished = false;
  try {
    finished = Controller->Config()->GetBool("Simulator.ScriptFinished");
  } catch (const ELeapException& e) {
    Print(std::string("error: ") + e.what());
  }
  // A disconnect without the finished flag, or one whose flag could not be read, leaves the wait
  // running.
  if (!finished) return;
  std::lock_guard lock(FMutex);
  // The flag is set under the mutex, so WaitForEnd's predicate cannot miss the notification.
  FFinished = true;
  FEnd.notify_all();
}

void TScriptOutput::WaitForEnd() {
  std::unique_lock lock(FMutex);
  FEnd.wait(lock, [&] { return FFinished; });
}

int PrepareLeapScript(const std::vector<std::string>& Args, const char* Usage,
                      const TExtraOption& Extra) {
  std::string library = LeapLibraryName();
  for (size_t i = 0; i < Args.size(); ++i) {
    // Extra sees each argument first. A return of 0 means it consumed the argument and already
    // advanced i.
    const int extra = Extra ? Extra(Args, i) : kNotMine;
    if (extra == 0) continue;
    if (extra != kNotMine) return extra;
    if (Args[i] == "--library" && i + 1 < Args.size()) {
      library = Args[++i];
    } else if (Args[i] == "--fast") {
      ::setenv("BRIVELL_LEAP_PACE", "fast", 1);
    } else if (Args[i].rfind("--", 0) == 0 || i + 1 != Args.size()) {
      std::cerr << "brivell-cli: " << Usage << '\n';
      return 2;
    } else {
      ::setenv("BRIVELL_LEAP_SCRIPT", Args[i].c_str(), 1);
    }
  }
  if (!BindLeapLibrary(library)) {
    std::cerr << "brivell-cli: " << LeapLibraryError() << '\n';
    return 2;
  }
  return 0;
}

void PlayLeapScript(TLeapListener& Listener, TScriptOutput& Output) {
  ILeapControllerRef controller = TLeapController::New();
  controller->AddListener(Listener);
  Output.WaitForEnd();
  // The listener is detached before the controller is released.
  controller->RemoveListener(Listener);
  controller.reset();
  std::cout.flush();
}

}  // namespace brivell::cli
