/*
 * Implements the reference counting and the handle query that every wrapper shares.
 */
#include "leap/LeapObject.h"

namespace brivell::leap {

void* LeapHandleOf(ILeapObject* Object) {
  void* handle = nullptr;
  // No reference is added, so the handle is borrowed and lasts only as long as Object.
  if (Object) Object->QueryInterface(kLeapHandleIid, &handle);
  return handle;
}

TLeapObject::TLeapObject(void* Handle, bool Owned, TDeleteFunction Delete)
    : FHandle(Handle), FOwned(Owned), FDelete(Delete) {}

TLeapObject::~TLeapObject() {
  // A non-owned wrapper, such as the controller given to listener operations, leaves its handle to
  // the library.
  if (FOwned && FHandle && FDelete) FDelete(FHandle);
}

bool TLeapObject::QueryInterface(const TGuid& Iid, void** Out) {
  if (Iid == kLeapHandleIid) {
    *Out = FHandle;
    return true;
  }
  *Out = nullptr;
  return false;
}

int32_t TLeapObject::AddRef() {
  return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t TLeapObject::Release() {
  // The acq_rel decrement orders every earlier use before the delete at zero.
  const int32_t count = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return count;
}

}  // namespace brivell::leap
