#pragma once
// Loading the hand-tracking library at run time.
//
// The library's file name is a build setting (BRIVELL_LEAP_LIBRARY, by default the simulator's
// "libLeapCSharp.so"). It is looked for beside the executable first, then on the system's
// library path. Binding resolves every flat function of LeapFlatApi.h and registers the
// binding's error and string callbacks; the library stays loaded until the process ends,
// because its threads may still be running while static objects are destroyed.

#include <memory>
#include <string>

#include "leap/LeapFlatApi.h"

namespace brivell::leap {

// The library's file name as configured at build time.
const char* LeapLibraryName();

// The resolved entry points of one loaded library.
struct TLeapApi {
#define LEAP_API_FIELD(Ret, Name, Params) Ret(*Name) Params = nullptr;
  LEAP_FLAT_FUNCTIONS(LEAP_API_FIELD)
#undef LEAP_API_FIELD
};

class TLeapLibrary {
 public:
  // Loads Name (a bare file name is looked for beside the executable, then on the system
  // path; a name with a "/" is loaded as given), resolves every function and registers the
  // callbacks. Throws ELeapLibraryError "Can't load %s" when the file cannot be loaded, and
  // "%s is not a hand-tracking library (no %s)" when a function is missing. Never unloads.
  explicit TLeapLibrary(const std::string& Name);
  TLeapLibrary(const TLeapLibrary&) = delete;
  TLeapLibrary& operator=(const TLeapLibrary&) = delete;

  const TLeapApi& Api() const { return FApi; }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
  TLeapApi FApi;
};

// Binds the process-wide library once (any thread; later calls return the same answer).
// Returns false when it cannot be loaded; LeapLibraryError() then holds the reason.
bool BindLeapLibrary(const std::string& Name = LeapLibraryName());
// Whether the process-wide library is bound.
bool LeapLibraryBound();
// Why binding failed ("" when it did not).
std::string LeapLibraryError();
// The bound library's functions. Throws ELeapLibraryError with the binding's reason when no
// library is bound (the wrappers' class functions New and Invalid reach this first).
const TLeapApi& LeapApi();

}  // namespace brivell::leap
