/*
 * Connects the library's listener callbacks to TLeapListener's virtual operations. The callbacks
 * carry only a controller handle, so each listener claims one of kMaxListeners slots. A
 * compile-time table gives each slot seven distinct functions, one per callback kind; each looks
 * up its listener in the slot table and calls the matching operation through Bridge. The
 * constructor creates the vendor listener, takes a slot and connects that slot's functions; the
 * destructor undoes these steps in the reverse order. The controller's AddListener and
 * RemoveListener are defined here as well.
 */
#include "leap/LeapListener.h"

#include <array>
#include <atomic>
#include <utility>

#include "leap/LeapTexts.h"
#include "leap/LeapWrappers.h"

namespace brivell::leap {

namespace detail {

// This is reached when the library returns a null handle without a pending error.
void NoObject() {
  throw ELeapNullReference("The hand-tracking library returned no object");
}

}  // namespace detail

namespace {

// These values also index each slot's entry table, so their order must match EntriesOf and their
// count must equal kCallbackKinds.
enum TCallbackKind { ckInit, ckConnect, ckDisconnect, ckExit, ckFrame, ckFocusGained, ckFocusLost };
constexpr size_t kCallbackKinds = 7;

// The library's callbacks carry no user data, so each listener gets a slot: a set of seven
// distinct functions compiled for that slot, which find their listener in the slot table.
std::array<std::atomic<TLeapListener*>, TLeapListener::kMaxListeners> Slots{};

void Bridge(size_t Slot, TCallbackKind Kind, void* ControllerHandle) {
  TLeapListener* listener = Slots[Slot].load(std::memory_order_acquire);
  // A null slot means no listener lives there, and the call is dropped.
  if (!listener) return;
  try {
    // Each callback gets a fresh wrapper with Owned false, so its release at the end of this call
    // leaves the library's controller alive.
    ILeapControllerRef controller(
        static_cast<ILeapController*>(new TLeapController(ControllerHandle, false)));
    switch (Kind) {
      case ckInit:
        listener->OnInit(controller);
        break;
      case ckConnect:
        listener->OnConnect(controller);
        break;
      case ckDisconnect:
        listener->OnDisconnect(controller);
        break;
      case ckExit:
        listener->OnExit(controller);
        break;
      case ckFrame:
        listener->OnFrame(controller);
        break;
      case ckFocusGained:
        listener->OnFocusGained(controller);
        break;
      case ckFocusLost:
        listener->OnFocusLost(controller);
        break;
    }
  } catch (...) {
    // Nothing may unwind into the library's thread.
  }
}

// Slot and Kind are template arguments, so each pair gets its own function address, which is what
// the library stores.
template <size_t Slot, TCallbackKind Kind>
void Entry(void* Controller) {
  Bridge(Slot, Kind, Controller);
}

using TSlotEntries = std::array<TLeapListenerCallback, kCallbackKinds>;

// Builds the seven functions for one slot, in TCallbackKind order.
template <size_t Slot>
constexpr TSlotEntries EntriesOf() {
  return {Entry<Slot, ckInit>,     Entry<Slot, ckConnect>, Entry<Slot, ckDisconnect>,
          Entry<Slot, ckExit>,     Entry<Slot, ckFrame>,   Entry<Slot, ckFocusGained>,
          Entry<Slot, ckFocusLost>};
}

template <size_t... S>
constexpr std::array<TSlotEntries, sizeof...(S)> AllEntries(std::index_sequence<S...>) {
  return {EntriesOf<S>()...};
}

// Built at compile time: 64 slots × 7 kinds gives 448 distinct functions.
constexpr auto kEntries = AllEntries(std::make_index_sequence<TLeapListener::kMaxListeners>());

// The first free slot is claimed by compare-and-swap, so two constructors on different threads
// cannot take the same one. With all 64 slots taken, this raises ELeapOutOfMemory.
size_t TakeSlot(TLeapListener* Listener) {
  for (size_t i = 0; i < Slots.size(); ++i) {
    TLeapListener* expected = nullptr;
    if (Slots[i].compare_exchange_strong(expected, Listener, std::memory_order_acq_rel)) return i;
  }
  throw ELeapOutOfMemory(kErrTooManyListeners);
}

void* NewListenerHandle() {
  void* handle = LeapApi().new_Listener();
  // Any handle that was made is freed before the pending error is raised, so nothing is left
  // unowned.
  if (LeapErrorPending()) {
    if (handle) LeapApi().delete_Listener(handle);
    CheckLeapError();
  }
  if (!handle) detail::NoObject();
  return handle;
}

}  // namespace

// The handle is deleted by the destructor below, before the entry points are freed.
TLeapListener::TLeapListener() : TLeapObject(NewListenerHandle(), true, nullptr) {
  try {
    // If no slot is free, the new vendor listener is deleted before the error passes on.
    FSlot = TakeSlot(this);
  } catch (...) {
    LeapApi().delete_Listener(FHandle);
    throw;
  }
  // Slot S's functions are Entry<S, Kind>, which pass S to Bridge, so the library's callbacks find
  // this listener.
  const TSlotEntries& e = kEntries[FSlot];
  LeapApi().Listener_director_connect(FHandle, e[ckInit], e[ckConnect], e[ckDisconnect], e[ckExit],
                                      e[ckFrame], e[ckFocusGained], e[ckFocusLost]);
  try {
    // On a connection error, the vendor listener is deleted first and the slot freed second, the
    // same order the destructor uses.
    CheckLeapError();
  } catch (...) {
    LeapApi().delete_Listener(FHandle);
    Slots[FSlot].store(nullptr, std::memory_order_release);
    throw;
  }
}

TLeapListener::~TLeapListener() {
  // If the slot were freed first, a new listener could take it while the library still calls these
  // entry points, and that listener would receive this one's callbacks.
  LeapApi().delete_Listener(FHandle);
  Slots[FSlot].store(nullptr, std::memory_order_release);
}

void TLeapListener::OnInit(const ILeapControllerRef&) {}
void TLeapListener::OnConnect(const ILeapControllerRef&) {}
void TLeapListener::OnDisconnect(const ILeapControllerRef&) {}
void TLeapListener::OnExit(const ILeapControllerRef&) {}
void TLeapListener::OnFrame(const ILeapControllerRef&) {}
void TLeapListener::OnFocusGained(const ILeapControllerRef&) {}
void TLeapListener::OnFocusLost(const ILeapControllerRef&) {}

bool TLeapController::AddListener(TLeapListener& Listener) {
  // Only the listener's raw handle is passed and no reference is added to Listener, so the caller
  // keeps it alive while it is added.
  return detail::CheckedBool(LeapApi().Controller_AddListener(FHandle, Listener.Handle()));
}

bool TLeapController::RemoveListener(TLeapListener& Listener) {
  return detail::CheckedBool(LeapApi().Controller_RemoveListener(FHandle, Listener.Handle()));
}

}  // namespace brivell::leap
