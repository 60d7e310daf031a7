// Error reporting, handle checks, the registration functions, and the controller with its
// tracking thread.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "leapsim/SimRuntime.h"

namespace leapsim {

namespace {

std::atomic<TLeapExceptionCallback> PlainCallbacks[11];
std::atomic<TLeapExceptionArgumentCallback> ArgumentCallbacks[3];
std::atomic<TLeapStringCallback> StringCallback{nullptr};

std::mutex ArmedMutex;
std::vector<TInjectedError> Armed;
std::atomic<bool> AnyArmed{false};

constexpr int kHistory = 60;
const char* const kFinishedKey = "Simulator.ScriptFinished";

}  // namespace

// Kinds below ekArgument go to the plain table with the message only; the rest index the argument
// table at Kind - ekArgument and also get the argument, with a null Argument passed as an empty
// string. If no callback is registered for the kind, nothing happens and the caller simply goes
// on.
void Raise(int Kind, const std::string& Message, const char* Argument) {
  if (Kind < ekArgument) {
    if (auto cb = PlainCallbacks[Kind].load()) cb(Message.c_str());
  } else if (auto cb = ArgumentCallbacks[Kind - ekArgument].load()) {
    cb(Message.c_str(), Argument ? Argument : "");
  }
}

// Returns whatever the registered string callback makes of the text, or nullptr while no string
// callback has been registered.
void* MakeString(const std::string& Text) {
  auto cb = StringCallback.load();
  return cb ? cb(Text.c_str()) : nullptr;
}

// AnyArmed is set while the mutex is held, so TakeArmedError never sees the flag clear while an
// error sits in the list.
void ArmError(const TInjectedError& Error) {
  std::lock_guard lock(ArmedMutex);
  Armed.push_back(Error);
  AnyArmed = true;
}

bool TakeArmedError(const char* Function) {
  // The relaxed read keeps ordinary calls lock-free when nothing is armed; an error armed at the
  // same moment may only be seen by a later call.
  if (!AnyArmed.load(std::memory_order_relaxed)) return false;
  // A "CSharp_" prefix is dropped before matching, so "CSharp_Frame_id" matches an armed Call of
  // "Frame_id"; a Call of "*" matches any function.
  const char* name = std::strncmp(Function, "CSharp_", 7) == 0 ? Function + 7 : Function;
  TInjectedError e;
  {
    std::lock_guard lock(ArmedMutex);
    // The first match in arming order is used, and each armed error fires once, being erased here.
    auto it = std::find_if(Armed.begin(), Armed.end(), [&](const TInjectedError& a) {
      return a.Call == "*" || a.Call == name;
    });
    if (it == Armed.end()) return false;
    e = *it;
    Armed.erase(it);
    AnyArmed = !Armed.empty();
  }
  // Raised after the lock is released, so a callback that reaches ArmError again does not take
  // ArmedMutex twice.
  Raise(e.Kind, e.Message, e.Argument.c_str());
  return true;
}

// Raises and returns nullptr on failure, so callers must check the result. A null handle raises
// ArgumentNull naming Param; a wrong Magic or a Kind not in the list raises InvalidCast.
THandle* CheckHandle(void* Handle, std::initializer_list<TKind> Kinds, const char* Class,
                     const char* Param) {
  if (!Handle) {
    Raise(ekArgumentNull, std::string("Leap::") + Class + " is null", Param);
    return nullptr;
  }
  auto* h = static_cast<THandle*>(Handle);
  if (h->Magic != THandle::kMagic ||
      std::find(Kinds.begin(), Kinds.end(), h->Kind) == Kinds.end()) {
    Raise(ekInvalidCast, std::string("The object is not a Leap::") + Class);
    return nullptr;
  }
  return h;
}

// Linear search by Id; returns -1 when no pointable in the frame has that Id.
int PointableIndex(const TSimFrame& Frame, int Id) {
  for (size_t i = 0; i < Frame.Pointables.size(); ++i)
    if (Frame.Pointables[i].Id == Id) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------------------
// TControllerState

TControllerState::TControllerState() {
  // An empty variable counts as unset; the pace variable overrides the script's Realtime only for
  // "fast" or "realtime".
  const char* path = std::getenv("BRIVELL_LEAP_SCRIPT");
  if (path && *path) FScript = LoadScript(path);
  if (const char* pace = std::getenv("BRIVELL_LEAP_PACE")) {
    if (std::strcmp(pace, "fast") == 0) FScript.Realtime = false;
    if (std::strcmp(pace, "realtime") == 0) FScript.Realtime = true;
  }
  std::lock_guard lock(FConfig->Mutex);
  // Each new controller resets the finished flag that SetFinished raises at the end of the script.
  FConfig->Values[kFinishedKey] = false;
}

void TControllerState::Start(void* Handle) {
  std::lock_guard lock(FMutex);  // Run starts by taking the lock: it sees both fields
  FHandle = Handle;
  // The thread holds a shared_ptr to this state, so the state lives until Run returns even after
  // the handle is gone.
  FThread = std::thread([self = shared_from_this()] { self->Run(); });
  FThreadId = FThread.get_id();
}

void TControllerState::Stop() {
  {
    std::lock_guard lock(FMutex);
    FStopping = true;
  }
  FWake.notify_all();
  // A thread cannot join itself, so a Stop made from a listener callback on the tracking thread
  // detaches instead. Without a started thread, FThreadId matches no thread and the join is
  // skipped.
  if (std::this_thread::get_id() == FThreadId) {
    // Deleted from one of its own callbacks: the thread ends after that callback, and
    // passes no controller to anything after it.
    FHandle = nullptr;
    FThread.detach();
  } else if (FThread.joinable()) {
    FThread.join();
  }
}

// Asynchronous: the listener is only queued; OnInit and the rest reach it later on the tracking
// thread. A listener already added or with an add pending is refused.
bool TControllerState::AddListener(const std::shared_ptr<TListenerState>& Listener) {
  std::unique_lock lock(FMutex);
  if (FStopping) return false;
  for (const auto& c : FCommands)
    if (c.Add && c.Listener == Listener) return false;
  if (std::find(FListeners.begin(), FListeners.end(), Listener) != FListeners.end()) return false;
  FCommands.push_back({true, Listener, ++FSeq});
  FWake.notify_all();
  return true;
}

bool TControllerState::RemoveListener(const std::shared_ptr<TListenerState>& Listener) {
  std::unique_lock lock(FMutex);
  // A listener counts as known if it is added or still waits in the queue to be added.
  const bool known =
      std::find(FListeners.begin(), FListeners.end(), Listener) != FListeners.end() ||
      std::any_of(FCommands.begin(), FCommands.end(),
                  [&](const TCommand& c) { return c.Add && c.Listener == Listener; });
  if (!known || FStopping) return false;
  const uint64_t seq = ++FSeq;
  FCommands.push_back({false, Listener, seq});
  FWake.notify_all();
  // On the tracking thread, waiting for itself would deadlock, so the queue is serviced inline.
  // Elsewhere, e.g. with seq 5, the caller blocks until FDoneSeq reaches 5.
  if (std::this_thread::get_id() == FThreadId) {
    ServiceCommands(lock);
  } else {
    // After this returns the listener gets no further call.
    FDone.wait(lock, [&] { return FDoneSeq >= seq; });
  }
  return true;
}

TFrameRef TControllerState::Frame(int History) {
  std::lock_guard lock(FMutex);
  // Index 0 is the newest frame; an index past the stored history, including any index on an empty
  // history, gives nullptr.
  if (History < 0 || History >= static_cast<int>(FHistory.size())) return nullptr;
  return FHistory[History];
}

bool TControllerState::IsConnected() {
  std::lock_guard lock(FMutex);
  return FConnected;
}

bool TControllerState::HasFocus() {
  std::lock_guard lock(FMutex);
  return FFocus;
}

void TControllerState::EnableGesture(int Type, bool Enable) {
  std::lock_guard lock(FMutex);
  if (Enable)
    FGestures.insert(Type);
  else
    FGestures.erase(Type);
}

bool TControllerState::IsGestureEnabled(int Type) {
  std::lock_guard lock(FMutex);
  return FGestures.count(Type) != 0;
}

void TControllerState::SetFinished() {
  std::lock_guard lock(FConfig->Mutex);
  FConfig->Values[kFinishedKey] = true;
}

void TControllerState::Deliver(int Callback, std::unique_lock<std::mutex>& Lock,
                               const std::shared_ptr<TListenerState>& One) {
  // Targets are copied while FMutex is held because the lock is released for the callbacks, which
  // may then add or remove listeners.
  std::vector<std::shared_ptr<TListenerState>> targets;
  if (One)
    targets.push_back(One);
  else
    targets = FListeners;
  Lock.unlock();
  const auto me = std::this_thread::get_id();
  for (const auto& l : targets) {
    // Stop from inside a callback clears FHandle, so no later listener gets called with a
    // controller that is going away.
    if (!FHandle) break;
    TLeapListenerCallback cb;
    {
      std::lock_guard guard(l->Mutex);
      if (!l->Alive) continue;
      cb = l->Callbacks[Callback];
      if (!cb) continue;
      // While the callback runs, this thread id sits in Calling; Idle is notified once it leaves,
      // so code waiting on the listener can tell that no call is in progress.
      l->Calling.push_back(me);
    }
    cb(FHandle);
    {
      std::lock_guard guard(l->Mutex);
      l->Calling.erase(std::find(l->Calling.begin(), l->Calling.end(), me));
    }
    l->Idle.notify_all();
  }
  // Callers expect FMutex held again on return, since they go on reading controller state.
  Lock.lock();
}

void TControllerState::ServiceCommands(std::unique_lock<std::mutex>& Lock) {
  // Commands are handled in the order they were queued; commands queued while Deliver has the lock
  // released are picked up by the same loop.
  while (!FCommands.empty()) {
    TCommand c = std::move(FCommands.front());
    FCommands.pop_front();
    if (c.Add) {
      FListeners.push_back(c.Listener);
      FPlaying = true;
      Deliver(cbInit, Lock, c.Listener);
      // A listener added late catches up: after OnInit it gets OnConnect and OnFocusGained if the
      // device is already connected or focused.
      if (FConnected) Deliver(cbConnect, Lock, c.Listener);
      if (FFocus) Deliver(cbFocusGained, Lock, c.Listener);
    } else {
      auto it = std::find(FListeners.begin(), FListeners.end(), c.Listener);
      if (it != FListeners.end()) {
        FListeners.erase(it);
        Deliver(cbExit, Lock, c.Listener);
      }
    }
    // Raising FDoneSeq releases every RemoveListener waiting on a seq up to this command's.
    FDoneSeq = std::max(FDoneSeq, c.Seq);
    FDone.notify_all();
  }
}

void TControllerState::Play(const TStep& Step, std::unique_lock<std::mutex>& Lock) {
  switch (Step.Kind) {
    case TStepKind::Connect:
      // Steps that would not change state are ignored, so listeners never see two Connects in a
      // row.
      if (FConnected) return;
      FConnected = true;
      Deliver(cbConnect, Lock);
      return;
    case TStepKind::Disconnect:
      if (!FConnected) return;
      FConnected = false;
      Deliver(cbDisconnect, Lock);
      return;
    case TStepKind::FocusGained:
      if (FFocus) return;
      FFocus = true;
      Deliver(cbFocusGained, Lock);
      return;
    case TStepKind::FocusLost:
      if (!FFocus) return;
      FFocus = false;
      Deliver(cbFocusLost, Lock);
      return;
    case TStepKind::Error:
      // The injected error fires on the next matching API call, not here.
      ArmError(Step.Error);
      return;
    case TStepKind::Wait:
      return;
    case TStepKind::Frame: {
      if (!FConnected) return;  // an unplugged device sends nothing
      // Gestures of types not enabled on this controller are not reported.
      auto frame = std::make_shared<TSimFrame>(*Step.Frame);
      std::erase_if(frame->Gestures,
                    [&](const TSimGesture& g) { return FGestures.count(g.Type) == 0; });
      FHistory.push_front(std::move(frame));
      // At most kHistory frames are kept; the oldest is dropped from the back.
      if (FHistory.size() > kHistory) FHistory.pop_back();
      Deliver(cbFrame, Lock);
      return;
    }
  }
}

void TControllerState::Run() {
  std::unique_lock lock(FMutex);
  // The script starts when the first listener has been added.
  while (!FStopping && !FPlaying) {
    // The queued add is serviced in this loop, and its FPlaying ends the wait.
    FWake.wait(lock, [&] { return FStopping || !FCommands.empty(); });
    ServiceCommands(lock);
  }
  const auto start = std::chrono::steady_clock::now();
  for (const TStep& step : FScript.Steps) {
    if (FStopping) break;
    if (FScript.Realtime) {
      // Step times are microseconds since the first listener was added: Time 500000 plays half a
      // second after that.
      const auto due = start + std::chrono::microseconds(step.Time);
      while (!FStopping) {
        ServiceCommands(lock);
        // A true result means a command or Stop woke the thread, so commands are serviced and the
        // wait resumes; false means the step is due.
        if (FWake.wait_until(lock, due, [&] { return FStopping || !FCommands.empty(); })) continue;
        break;
      }
      if (FStopping) break;
    }
    // In fast mode there is no waiting, but queued commands are still handled before each step.
    ServiceCommands(lock);
    Play(step, lock);
  }
  if (!FStopping) {
    // The end of the script unplugs the device for good; listeners get OnDisconnect even
    // when it was not connected, so they can always tell the end.
    FConnected = false;
    SetFinished();
    Deliver(cbDisconnect, lock);
  }
  // After the script, the thread keeps handling adds and removes until Stop.
  for (;;) {
    ServiceCommands(lock);
    if (FStopping) break;
    FWake.wait(lock, [&] { return FStopping || !FCommands.empty(); });
  }
  // The controller goes: every listener still added gets OnExit.
  auto listeners = std::move(FListeners);
  FListeners.clear();
  for (const auto& l : listeners) Deliver(cbExit, lock, l);
  // RemoveListener is refused once stopping, so this releases every caller still waiting on a
  // removal.
  FDoneSeq = FSeq;
  FDone.notify_all();
}

TControllerH::TControllerH()
    : THandle(TKind::Controller), State(std::make_shared<TControllerState>()) {}

TControllerH::~TControllerH() {
  // Stops and joins the tracking thread, or detaches it when destroyed from one of its own
  // callbacks.
  State->Stop();
}

}  // namespace leapsim

using namespace leapsim;

// ---------------------------------------------------------------------------------------
// Registration

SIM_EXPORT void SWIGRegisterExceptionCallbacks_LeapCSharp(
    TLeapExceptionCallback Application, TLeapExceptionCallback Arithmetic,
    TLeapExceptionCallback DivideByZero, TLeapExceptionCallback IndexOutOfRange,
    TLeapExceptionCallback InvalidCast, TLeapExceptionCallback InvalidOperation,
    TLeapExceptionCallback Io, TLeapExceptionCallback NullReference,
    TLeapExceptionCallback OutOfMemory, TLeapExceptionCallback Overflow,
    TLeapExceptionCallback SystemException) {
  // The slot order here is the index order Raise uses for plain exception kinds.
  const TLeapExceptionCallback all[] = {
      Application, Arithmetic,    DivideByZero, IndexOutOfRange, InvalidCast,    InvalidOperation,
      Io,          NullReference, OutOfMemory,  Overflow,        SystemException};
  for (int i = 0; i < 11; ++i) PlainCallbacks[i] = all[i];
}

SIM_EXPORT void SWIGRegisterExceptionArgumentCallbacks_LeapCSharp(
    TLeapExceptionArgumentCallback Argument, TLeapExceptionArgumentCallback ArgumentNull,
    TLeapExceptionArgumentCallback ArgumentOutOfRange) {
  // Slot i is reached by Raise with Kind ekArgument + i.
  ArgumentCallbacks[0] = Argument;
  ArgumentCallbacks[1] = ArgumentNull;
  ArgumentCallbacks[2] = ArgumentOutOfRange;
}

SIM_EXPORT void SWIGRegisterStringCallback_LeapCSharp(TLeapStringCallback Callback) {
  // Registering nullptr makes MakeString return nullptr again.
  StringCallback = Callback;
}
