#pragma once
// What the two hand-tracking commands (leap, gestures) share: their common options and the
// binding, the lines printed from the tracking thread, and the wait for the end of the script.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "leap/LeapListener.h"
#include "leap/LeapWrappers.h"

namespace brivell::cli {

// Lines printed from the tracking thread, and the end of the script the main thread waits for.
class TScriptOutput {
 public:
  void Print(const std::string& Line);
  // On a disconnect: the script has ended when the simulator says so.
  void Disconnected(const leap::ILeapControllerRef& Controller);
  void WaitForEnd();

 private:
  std::mutex FMutex;
  std::condition_variable FEnd;
  bool FFinished = false;
};

// A command's own option at Args[I]: kNotMine when it is none, 0 when it was taken (I moved
// past its values), else the exit status after printing why.
inline constexpr int kNotMine = -1;
using TExtraOption = std::function<int(const std::vector<std::string>& Args, size_t& I)>;

// Reads --library PATH, --fast (the script plays without waiting) and a last SCRIPT (instead of
// BRIVELL_LEAP_SCRIPT), the command's own options through Extra, and binds the library.
// Returns 0 when ready, else the exit status after printing Usage or the binding's error.
int PrepareLeapScript(const std::vector<std::string>& Args, const char* Usage,
                      const TExtraOption& Extra = nullptr);

// Listens to a new controller with Listener until Output has seen the end of the script.
void PlayLeapScript(leap::TLeapListener& Listener, TScriptOutput& Output);

}  // namespace brivell::cli
