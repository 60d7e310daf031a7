#pragma once
// The simulator's handles, its error reporting and the controller that plays a script.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "leap/LeapFlatApi.h"
#include "leapsim/SimScript.h"

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace leapsim {

// ---------------------------------------------------------------------------------------
// Errors

enum TErrorKind {
  ekApplication,
  ekArithmetic,
  ekDivideByZero,
  ekIndexOutOfRange,
  ekInvalidCast,
  ekInvalidOperation,
  ekIo,
  ekNullReference,
  ekOutOfMemory,
  ekOverflow,
  ekSystemException,
  ekArgument,
  ekArgumentNull,
  ekArgumentOutOfRange,
};

// Reports an error through the registered callbacks (nothing when none are registered).
void Raise(int Kind, const std::string& Message, const char* Argument = "");
// A text object made by the registered string callback (null when none is registered).
void* MakeString(const std::string& Text);
// Arms an error for the next call of Error.Call (or of any function for "*").
void ArmError(const TInjectedError& Error);
// Reports and disarms an armed error for Function ("CSharp_..."); true when it did.
bool TakeArmedError(const char* Function);

// ---------------------------------------------------------------------------------------
// Handles: every handle the library returns points to a THandle of the right kind.

enum class TKind : uint32_t {
  Vector,
  Matrix,
  Controller,
  Listener,
  Frame,
  Hand,
  HandList,
  Pointable,
  Finger,
  Tool,
  PointableList,
  FingerList,
  ToolList,
  Gesture,
  CircleGesture,
  KeyTapGesture,
  ScreenTapGesture,
  SwipeGesture,
  GestureList,
  InteractionBox,
  Config,
  Device,
  DeviceList,
  Screen,
  ScreenList,
};

struct THandle {
  static constexpr uint32_t kMagic = 0x4C534D48;  // catches stale or foreign pointers
  explicit THandle(TKind K) : Kind(K) {}
  THandle(const THandle&) = default;
  virtual ~THandle() { Magic = 0; }
  uint32_t Magic = kMagic;
  TKind Kind;
};

struct TVectorH : THandle {
  explicit TVectorH(TVec V) : THandle(TKind::Vector), v(V) {}
  TVec v;
};

struct TMatrixH : THandle {
  TMatrixH() : THandle(TKind::Matrix) {}
  TVec X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1}, Origin;
};

// A hand, pointable or gesture of one frame; Index -1 is the invalid one.
struct TItemH : THandle {
  TItemH(TKind K, TFrameRef F, int I, int Id)
      : THandle(K), Frame(std::move(F)), Index(I), ItemId(Id) {}
  TFrameRef Frame;
  int Index;
  int ItemId;
};

struct TFrameH : THandle {
  explicit TFrameH(TFrameRef F) : THandle(TKind::Frame), Frame(std::move(F)) {}
  TFrameRef Frame;  // null: the invalid frame
};

// A list of hands, pointables or gestures of one frame, by index into the frame's vectors.
struct TListH : THandle {
  TListH(TKind K, TFrameRef F) : THandle(K), Frame(std::move(F)) {}
  TFrameRef Frame;
  std::vector<int> Items;
};

struct TBoxH : THandle {
  TBoxH(TSimBox B, bool V) : THandle(TKind::InteractionBox), Box(B), Valid(V) {}
  TSimBox Box;
  bool Valid;
};

using TConfigValue = std::variant<bool, int, float, std::string>;
struct TConfigData {
  std::mutex Mutex;
  std::map<std::string, TConfigValue> Values;
};
struct TConfigH : THandle {
  explicit TConfigH(std::shared_ptr<TConfigData> D) : THandle(TKind::Config), Data(std::move(D)) {}
  std::shared_ptr<TConfigData> Data;
};

struct TDeviceH : THandle {
  explicit TDeviceH(bool V) : THandle(TKind::Device), Valid(V) {}
  bool Valid;
};
struct TScreenH : THandle {
  explicit TScreenH(bool V) : THandle(TKind::Screen), Valid(V) {}
  bool Valid;
};
struct TCountListH : THandle {  // device and screen lists: n valid items
  TCountListH(TKind K, int N) : THandle(K), Count(N) {}
  int Count;
};

// A listener's callbacks and the calls in progress on it.
struct TListenerState {
  std::mutex Mutex;
  std::condition_variable Idle;
  bool Alive = true;
  std::vector<std::thread::id> Calling;  // threads inside one of its callbacks
  TLeapListenerCallback Callbacks[7] = {};
};
struct TListenerH : THandle {
  TListenerH() : THandle(TKind::Listener), State(std::make_shared<TListenerState>()) {}
  std::shared_ptr<TListenerState> State;
};

class TControllerState;
struct TControllerH : THandle {
  TControllerH();
  ~TControllerH() override;
  std::shared_ptr<TControllerState> State;
};

// Checks a handle argument: null raises ArgumentNull, a handle of another kind InvalidCast.
// Returns null after raising.
THandle* CheckHandle(void* Handle, std::initializer_list<TKind> Kinds, const char* Class,
                     const char* Param);
template <class T>
T* As(void* Handle, std::initializer_list<TKind> Kinds, const char* Class,
      const char* Param = "self") {
  return static_cast<T*>(CheckHandle(Handle, Kinds, Class, Param));
}

// ---------------------------------------------------------------------------------------
// The controller: owns the tracking thread that plays the script and calls the listeners.

enum TCallbackIndex {
  cbInit,
  cbConnect,
  cbDisconnect,
  cbExit,
  cbFrame,
  cbFocusGained,
  cbFocusLost
};

class TControllerState : public std::enable_shared_from_this<TControllerState> {
 public:
  // Reads the script named by BRIVELL_LEAP_SCRIPT (none: a controller whose device never
  // connects). Throws EScriptError.
  TControllerState();
  void Start(void* Handle);  // starts the tracking thread; Handle is passed to callbacks
  void Stop();               // ends and joins the thread (detaches it when called on it)

  bool AddListener(const std::shared_ptr<TListenerState>& Listener);
  bool RemoveListener(const std::shared_ptr<TListenerState>& Listener);
  TFrameRef Frame(int History);
  bool IsConnected();
  bool HasFocus();
  void EnableGesture(int Type, bool Enable);
  bool IsGestureEnabled(int Type);
  std::shared_ptr<TConfigData> Config() { return FConfig; }

 private:
  struct TCommand {
    bool Add;
    std::shared_ptr<TListenerState> Listener;
    uint64_t Seq;
  };

  void Run();
  // Runs queued add and remove commands; called on the tracking thread with FMutex held.
  void ServiceCommands(std::unique_lock<std::mutex>& Lock);
  void Play(const TStep& Step, std::unique_lock<std::mutex>& Lock);
  // Calls one callback of every listener (or of One), with FMutex released.
  void Deliver(int Callback, std::unique_lock<std::mutex>& Lock,
               const std::shared_ptr<TListenerState>& One = nullptr);
  void SetFinished();

  std::mutex FMutex;
  std::condition_variable FWake;  // commands, stop
  std::condition_variable FDone;  // commands finished
  TScript FScript;
  std::thread FThread;
  std::thread::id FThreadId;
  void* FHandle = nullptr;  // null once the controller was deleted from its own thread
  bool FStopping = false;
  bool FPlaying = false;  // the script started (first listener added)
  std::deque<TCommand> FCommands;
  uint64_t FSeq = 0, FDoneSeq = 0;
  std::vector<std::shared_ptr<TListenerState>> FListeners;
  std::deque<TFrameRef> FHistory;  // most recent first
  bool FConnected = false, FFocus = false;
  std::set<int> FGestures;
  std::shared_ptr<TConfigData> FConfig = std::make_shared<TConfigData>();
};

// The frame's index of the pointable with Id, or -1.
int PointableIndex(const TSimFrame& Frame, int Id);

}  // namespace leapsim
