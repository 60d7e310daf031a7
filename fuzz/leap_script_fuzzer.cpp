// Fuzz target: the hand-tracking simulator's script parser. Any text gives a script or a
// clear error; an accepted script's steps never go back in time and its frames keep their ids
// unique.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "leapsim/SimScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  leapsim::TScript script;
  try {
    script = leapsim::ParseScript(text, "fuzz.leap");
  } catch (const leapsim::EScriptError&) {
    return 0;
  }
  int64_t time = 0;
  for (const auto& step : script.Steps) {
    if (step.Time < time) {
      std::fprintf(stderr, "a step goes back in time\n");
      std::abort();
    }
    time = step.Time;
    if (!step.Frame) continue;
    std::set<int> hands, pointables, gestures;
    for (const auto& h : step.Frame->Hands)
      if (!hands.insert(h.Id).second) std::abort();
    for (const auto& p : step.Frame->Pointables)
      if (!pointables.insert(p.Id).second) std::abort();
    for (const auto& g : step.Frame->Gestures)
      if (!gestures.insert(g.Id).second) std::abort();
  }
  return 0;
}
