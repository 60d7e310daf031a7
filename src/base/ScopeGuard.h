#pragma once
// Releasing what a scope acquired on every way out of it (return, exception).

#include <utility>

namespace brivell {

// Runs Fn when the scope ends. The callable must not throw (it runs during unwinding).
//   TScopeExit clear{[&] { busy = false; }};
template <typename Fn>
class TScopeExit {
 public:
  explicit TScopeExit(Fn F) : FFn(std::move(F)) {}
  ~TScopeExit() { FFn(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  Fn FFn;
};
template <typename Fn>
TScopeExit(Fn) -> TScopeExit<Fn>;

// Sets a busy flag for the scope and clears it on the way out:
//   TFlagScope busy{FProcessMess};
class TFlagScope {
 public:
  explicit TFlagScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& FFlag;
};

}  // namespace brivell
