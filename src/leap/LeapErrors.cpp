/*
 * Turns error callbacks from the hand-tracking library into C++ exceptions that are raised later
 * on the same thread. Each callback builds its exception and parks it in a thread_local slot;
 * CheckLeapError moves it out, clears the slot and rethrows it. A process-wide count of filled
 * slots lets CheckLeapError return after one atomic load when no thread has anything pending.
 * LeapString and TakeLeapString pass text out through a heap-allocated std::string handed over as
 * void*.
 */
#include "leap/LeapErrors.h"

#include <atomic>
#include <memory>

namespace brivell::leap {

namespace {

struct TPending {
  std::exception_ptr Error;
  std::string Message;
};

thread_local TPending Pending;
// Pending exceptions of all threads together, so the check after each call is one load when
// nothing is pending (the common case).
std::atomic<int> PendingCount{0};

const char* Text(const char* s) {
  return s ? s : "";
}

template <class E, class... A>
void SetPending(const char* Message, A&&... Args) {
  if (Pending.Error) {
    // Raising here would unwind through the library's own frames; the earlier error is
    // replaced by the fatal one, which the wrapper raises as soon as the call returns.
    Pending.Error = std::make_exception_ptr(ELeapException(
        "FATAL: An earlier pending exception from library was missed and thus not thrown (" +
        Pending.Message + ")"));
    Pending.Message = Text(Message);
    // The slot stays filled, so the count is not raised a second time.
    return;
  }
  Pending.Message = Text(Message);
  Pending.Error = std::make_exception_ptr(E(Pending.Message, std::forward<A>(Args)...));
  PendingCount.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void CheckLeapError() {
  // A nonzero count may belong to another thread; the calling thread's own slot decides.
  if (PendingCount.load(std::memory_order_relaxed) == 0 || !Pending.Error) return;
  std::exception_ptr e = std::move(Pending.Error);
  // The slot is cleared before rethrowing, so a later CheckLeapError without a new error does
  // nothing.
  Pending.Error = nullptr;
  Pending.Message.clear();
  PendingCount.fetch_sub(1, std::memory_order_relaxed);
  std::rethrow_exception(e);
}

bool LeapErrorPending() {
  return static_cast<bool>(Pending.Error);
}

std::string TakeLeapString(void* Text) {
  // unique_ptr deletes the string on every path; a null pointer from a failed LeapString gives "".
  std::unique_ptr<std::string> s(static_cast<std::string*>(Text));
  return s ? *s : std::string();
}

namespace callbacks {

void LeapApplication(const char* Message) {
  SetPending<ELeapApplication>(Message);
}
void LeapArithmetic(const char* Message) {
  SetPending<ELeapArithmetic>(Message);
}
void LeapDivideByZero(const char* Message) {
  SetPending<ELeapDivideByZero>(Message);
}
void LeapIndexOutOfRange(const char* Message) {
  SetPending<ELeapIndexOutOfRange>(Message);
}
void LeapInvalidCast(const char* Message) {
  SetPending<ELeapInvalidCast>(Message);
}
void LeapInvalidOperation(const char* Message) {
  SetPending<ELeapInvalidOperation>(Message);
}
void LeapIo(const char* Message) {
  SetPending<ELeapIo>(Message);
}
void LeapNullReference(const char* Message) {
  SetPending<ELeapNullReference>(Message);
}
void LeapOutOfMemory(const char* Message) {
  SetPending<ELeapOutOfMemory>(Message);
}
void LeapOverflow(const char* Message) {
  SetPending<ELeapOverflow>(Message);
}
void LeapSystemException(const char* Message) {
  SetPending<ELeapSystemException>(Message);
}
void LeapArgument(const char* Message, const char* ParamName) {
  // A null parameter name becomes "" before the exception is built.
  SetPending<ELeapArgument>(Message, std::string(Text(ParamName)));
}
void LeapArgumentNull(const char* Message, const char* ParamName) {
  SetPending<ELeapArgumentNull>(Message, std::string(Text(ParamName)));
}
void LeapArgumentOutOfRange(const char* Message, const char* ParamName) {
  SetPending<ELeapArgumentOutOfRange>(Message, std::string(Text(ParamName)));
}
void* LeapString(const char* Text) {
  try {
    return new std::string(Text ? Text : "");
  } catch (...) {
    return nullptr;
  }
}

}  // namespace callbacks

}  // namespace brivell::leap
