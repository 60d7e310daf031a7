#pragma once
// The listener bridge: the library calls plain C callbacks that carry only the controller
// handle; TLeapListener turns each of them into a call of one of its overridable operations.

#include <cstddef>

#include "leap/LeapInterfaces.h"

namespace brivell::leap {

// A listener to add to a controller. Derive and override the operations you need; each does
// nothing by default. The library calls them on its own tracking thread, never the caller's,
// with a non-owned wrapper of the controller. An exception that escapes an operation is
// dropped there (it cannot cross the library), so operations should catch their own errors.
//
// Lifetime: remove the listener from its controller (or release the controller) before its
// last reference goes; the destructor deletes the vendor listener, after which the library
// makes no further call to it, then frees its seven entry points.
class TLeapListener : public TLeapObject {
 public:
  // Creates the vendor listener and connects its seven callbacks. Throws ELeapOutOfMemory
  // when kMaxListeners listeners exist at once, and the library's errors.
  TLeapListener();
  ~TLeapListener() override;

  virtual void OnInit(const ILeapControllerRef& Controller);
  virtual void OnConnect(const ILeapControllerRef& Controller);
  virtual void OnDisconnect(const ILeapControllerRef& Controller);
  virtual void OnExit(const ILeapControllerRef& Controller);
  virtual void OnFrame(const ILeapControllerRef& Controller);
  virtual void OnFocusGained(const ILeapControllerRef& Controller);
  virtual void OnFocusLost(const ILeapControllerRef& Controller);

  // Listeners that can exist at once (each takes one set of native entry points).
  static constexpr size_t kMaxListeners = 64;

 private:
  size_t FSlot;  // index of this listener's entry points
};

}  // namespace brivell::leap
