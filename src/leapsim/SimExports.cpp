// The flat functions of the hand-tracking library, played from the script's frames.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "leapsim/SimRuntime.h"

using namespace leapsim;
using namespace brivell::leap;

// Every function of the list is exported with C linkage; the definitions below must match.
#define SIM_DECLARE(Ret, Name, Params) SIM_EXPORT Ret CSharp_##Name Params;
// Implements the exported C-linkage flat API of a hand-tracking library over frames played back
// from a script, handing out heap handles that callers release through the matching delete_
// function. Hands, pointables and gestures are TItemH views holding a frame reference, an index
// into that frame's arrays and the item's id; lists hold such indices, while vectors, matrices,
// boxes, configs, devices and screens are value handles. Most entries first honour an armed error
// through ENTER, then check the handle's kind with As and answer zero or null on a mismatch.
// Invalid objects are handles with no frame or a false Valid flag, whose getters return zero
// values.
LEAP_FLAT_FUNCTIONS(SIM_DECLARE)
#undef SIM_DECLARE

// An armed error for this function is reported first, and the call answers Zero.
#define ENTER(Zero) \
  if (TakeArmedError(__func__)) return Zero

namespace {

constexpr float kDeviceHorizontalAngle = 2.61799f;  // 150 degrees
constexpr float kDeviceVerticalAngle = 2.0944f;     // 120 degrees
// Fixed range reported by every valid device handle; invalid devices report 0 instead.
constexpr float kDeviceRange = 470.0f;
// Pixel size reported by a valid screen and used by Screen_Project to scale the normalized
// coordinates.
constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
// The single screen is the parallelogram spanned from its bottom-left corner by a 600-wide
// horizontal edge and a 340-high vertical edge, lying in a plane of constant z, so its normal is
// +z.
constexpr TVec kScreenCorner{-300, 100, -200}, kScreenX{600, 0, 0}, kScreenY{0, 340, 0};

// Hands a handle to the caller as an opaque pointer; the caller owns it and must free it with the
// delete_ function of its class.
void* Out(THandle* H) {
  return H;
}
// Every call allocates a fresh vector handle, so each getter that returns a vector gives the
// caller a new object to delete.
void* Vec(TVec V) {
  return Out(new TVectorH(V));
}
// Fills V only when H is a vector handle; on failure V is left untouched and false is returned, so
// callers must not read V after a false result. Param names the argument passed on to As.
bool GetVec(void* H, const char* Param, TVec& V) {
  auto* v = As<TVectorH>(H, {TKind::Vector}, "Vector", Param);
  if (v) V = v->v;
  return v != nullptr;
}
// Formats as "(x, y, z)" with the stream's default float formatting, e.g. (1, 2.5, -3).
std::string Text(TVec V) {
  std::ostringstream s;
  s << '(' << V.x << ", " << V.y << ", " << V.z << ')';
  return s.str();
}
float Dot(TVec A, TVec B) {
  return A.x * B.x + A.y * B.y + A.z * B.z;
}
// Component-wise A minus B, used for distances and for offsets from the screen corner.
TVec Sub(TVec A, TVec B) {
  return {A.x - B.x, A.y - B.y, A.z - B.z};
}

// Deleting a null handle is a no-op; a handle of a kind outside Kinds is passed to As with Class
// and is not deleted.
template <class... A>
void Delete(void* H, std::initializer_list<TKind> Kinds, const char* Class) {
  if (!H) return;
  if (auto* h = As<THandle>(H, Kinds, Class)) delete h;
}

// --- frames and their items

TFrameH* FrameOf(void* H) {
  // Frame handles only; any other kind yields null.
  return As<TFrameH>(H, {TKind::Frame}, "Frame");
}
TItemH* HandOf(void* H) {
  return As<TItemH>(H, {TKind::Hand}, "Hand");
}
// Accepts plain pointables and the Finger and Tool handles, which share the TItemH layout, so
// every pointable getter works on a finger or tool handle too.
TItemH* PointableOf(void* H) {
  return As<TItemH>(H, {TKind::Pointable, TKind::Finger, TKind::Tool}, "Pointable");
}
// By default accepts the generic Gesture kind and all four specific gesture kinds; GestureOfKind
// below narrows this to one kind.
TItemH* GestureOf(void* H, std::initializer_list<TKind> Kinds = {
                               TKind::Gesture, TKind::CircleGesture, TKind::KeyTapGesture,
                               TKind::ScreenTapGesture, TKind::SwipeGesture}) {
  return As<TItemH>(H, Kinds, "Gesture");
}
// Resolves an item handle to its hand data; null for an invalid handle, i.e. one with no frame or
// a negative index.
const TSimHand* Hand(const TItemH* H) {
  return H->Frame && H->Index >= 0 ? &H->Frame->Hands[H->Index] : nullptr;
}
// Same resolution as Hand but into the frame's pointable array; the index is trusted as stored
// when the item was made.
const TSimPointable* Pointable(const TItemH* H) {
  return H->Frame && H->Index >= 0 ? &H->Frame->Pointables[H->Index] : nullptr;
}
// Same resolution into the frame's gesture array.
const TSimGesture* Gesture(const TItemH* H) {
  return H->Frame && H->Index >= 0 ? &H->Frame->Gestures[H->Index] : nullptr;
}

// Builds a hand item; a missing frame or a negative index (such as FindHand's -1) gives the
// invalid hand with no frame, index -1 and id -1.
void* HandItem(const TFrameRef& F, int Index) {
  // The invalid hand drops the frame, so its Frame getter returns an invalid frame even when the
  // lookup ran on a valid one.
  if (!F || Index < 0) return Out(new TItemH(TKind::Hand, nullptr, -1, -1));
  // The hand's id is copied into the item so Id and Equals work without re-reading the frame.
  return Out(new TItemH(TKind::Hand, F, Index, F->Hands[Index].Id));
}
// Kind is Pointable, Finger or Tool; a pointable of the wrong sort gives the invalid one.
void* PointableItem(TKind Kind, const TFrameRef& F, int Index) {
  // Only a valid frame and index can give a valid item; everything else falls through to the
  // invalid pointable of the requested kind.
  if (F && Index >= 0) {
    const auto& p = F->Pointables[Index];
    // Pointable accepts any sort; otherwise the requested kind must agree with the Tool flag.
    // Example: Kind Finger on a tool compares false with true, fails, and yields an invalid
    // finger; Kind Tool on a tool compares true with true and succeeds.
    if (Kind == TKind::Pointable || (Kind == TKind::Tool) == p.Tool)
      return Out(new TItemH(Kind, F, Index, p.Id));
  }
  return Out(new TItemH(Kind, nullptr, -1, -1));
}
// Maps a script gesture type to its handle kind; unknown types map to the generic Gesture kind,
// which no specific gesture class accepts.
TKind KindOfType(int Type) {
  switch (Type) {
    case kGestureTypeSwipe:
      return TKind::SwipeGesture;
    case kGestureTypeCircle:
      return TKind::CircleGesture;
    case kGestureTypeKeyTap:
      return TKind::KeyTapGesture;
    case kGestureTypeScreenTap:
      return TKind::ScreenTapGesture;
    default:
      return TKind::Gesture;
  }
}
// Like PointableItem for gestures: the generic kind accepts any gesture, a specific kind only a
// gesture whose type maps to it through KindOfType, e.g. a swipe requested as a CircleGesture
// becomes an invalid circle.
void* GestureItem(TKind Kind, const TFrameRef& F, int Index) {
  if (F && Index >= 0) {
    const auto& g = F->Gestures[Index];
    if (Kind == TKind::Gesture || KindOfType(g.Type) == Kind)
      return Out(new TItemH(Kind, F, Index, g.Id));
  }
  return Out(new TItemH(Kind, nullptr, -1, -1));
}
// A null frame makes the invalid frame handle; new_Frame and Frame_Invalid rely on this.
void* FrameItem(const TFrameRef& F) {
  return Out(new TFrameH(F));
}

// Pointables of F: all, or of one hand; Kind selects fingers or tools.
void* PointableList(TKind ListKind, const TFrameRef& F, int HandId) {
  // The list keeps the frame and stores indices into its pointable array in frame order, not ids.
  auto* list = new TListH(ListKind, F);
  // A null frame gives an empty list of the requested kind.
  if (F) {
    for (size_t i = 0; i < F->Pointables.size(); ++i) {
      const auto& p = F->Pointables[i];
      // A HandId of zero disables the hand filter, which is how the frame-level lists ask for
      // every pointable.
      if (HandId && p.HandId != HandId) continue;
      // FingerList skips tools and ToolList skips fingers; PointableList keeps both.
      if (ListKind == TKind::FingerList && p.Tool) continue;
      if (ListKind == TKind::ToolList && !p.Tool) continue;
      list->Items.push_back(static_cast<int>(i));
    }
  }
  return Out(list);
}
// Picks the item kind a list's At and extreme queries hand out, so a FingerList yields Finger
// handles and a PointableList plain Pointable handles.
TKind ItemKindOf(TKind ListKind) {
  switch (ListKind) {
    case TKind::FingerList:
      return TKind::Finger;
    case TKind::ToolList:
      return TKind::Tool;
    default:
      return TKind::Pointable;
  }
}

// Linear search of the frame's hands by id, returning the array index or -1 when the frame is null
// or no hand matches.
int FindHand(const TFrameRef& F, int Id) {
  if (F)
    for (size_t i = 0; i < F->Hands.size(); ++i)
      if (F->Hands[i].Id == Id) return static_cast<int>(i);
  return -1;
}

// Two items are the same when both are valid and carry the same frame id and item id, so separate
// handles made from the same frame data compare equal.
bool SameItem(const TItemH* A, const TItemH* B) {
  return A && B && A->Frame && B->Frame && A->Index >= 0 && A->Frame->Id == B->Frame->Id &&
         A->ItemId == B->ItemId;
}

// --- lists

TListH* ListOf(void* H, TKind Kind, const char* Class) {
  // Checks that H is a list of exactly the given kind; a FingerList handle is not accepted where a
  // PointableList is expected.
  return As<TListH>(H, {Kind}, Class);
}
// Accepts 0 to Count-1 and raises ArgumentOutOfRange for anything else, including any index on an
// empty list.
bool InRange(int Index, int Count) {
  if (Index >= 0 && Index < Count) return true;
  Raise(ekArgumentOutOfRange, "Index out of range", "index");
  return false;
}
// Position of list item I (hands: palm, pointables: tip).
TVec Where(const TListH* L, int I) {
  // Only hand lists measure by palm position; the three pointable list kinds measure by tip
  // position.
  return L->Kind == TKind::HandList ? L->Frame->Hands[I].Palm : L->Frame->Pointables[I].Tip;
}
// The item with the smallest (Sign 1) or largest (Sign -1) coordinate Axis; -1 when empty.
int Extreme(const TListH* L, float TVec::*Axis, float Sign) {
  // Starts with no candidate so an empty list returns -1, which ListItem turns into an invalid
  // item.
  int best = -1;
  // Multiplying both sides by Sign turns the smallest-value test into a largest-value test.
  // Example with x values -20, 5 and 30: Sign 1 keeps -20; Sign -1 compares 20, -5 and -30 and
  // keeps the item at 30. On ties the earlier item stays.
  for (int i : L->Items)
    if (best < 0 || Sign * (Where(L, i).*Axis) < Sign * (Where(L, best).*Axis)) best = i;
  return best;
}
// Index is a frame array index (a stored list entry or Extreme's result), not a list position.
void* ListItem(const TListH* L, int Index) {
  if (L->Kind == TKind::HandList) return HandItem(L->Frame, Index);
  return PointableItem(ItemKindOf(L->Kind), L->Frame, Index);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Vector and Matrix

SIM_EXPORT void* CSharp_new_Vector(float X, float Y, float Z) {
  ENTER(nullptr);
  return Vec({X, Y, Z});
}
// Deleting releases only the handle's own storage; the vector values copied elsewhere are
// unaffected.
SIM_EXPORT void CSharp_delete_Vector(void* Self) {
  Delete(Self, {TKind::Vector}, "Vector");
}
// A wrong or null handle reads as 0 after As has reported it.
SIM_EXPORT float CSharp_Vector_X(void* Self) {
  ENTER(0);
  TVec v;
  return GetVec(Self, "self", v) ? v.x : 0;
}
SIM_EXPORT float CSharp_Vector_Y(void* Self) {
  ENTER(0);
  TVec v;
  return GetVec(Self, "self", v) ? v.y : 0;
}
SIM_EXPORT float CSharp_Vector_Z(void* Self) {
  ENTER(0);
  TVec v;
  return GetVec(Self, "self", v) ? v.z : 0;
}
// Euclidean length, the square root of V·V; e.g. (3, 4, 0) gives 5.
SIM_EXPORT float CSharp_Vector_Magnitude(void* Self) {
  ENTER(0);
  TVec v;
  return GetVec(Self, "self", v) ? std::sqrt(Dot(v, v)) : 0;
}
// Both arguments are checked in order, so a bad Self is reported before Other is examined.
SIM_EXPORT float CSharp_Vector_DistanceTo(void* Self, void* Other) {
  ENTER(0);
  TVec a, b;
  if (!GetVec(Self, "self", a) || !GetVec(Other, "other", b)) return 0;
  const TVec d = Sub(a, b);
  return std::sqrt(Dot(d, d));
}
// Exact float comparison per component with no tolerance; nonzero only when both handles are
// vectors.
SIM_EXPORT unsigned int CSharp_Vector_Equals(void* Self, void* Other) {
  ENTER(0);
  TVec a, b;
  if (!GetVec(Self, "self", a) || !GetVec(Other, "other", b)) return 0;
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
// The caller receives a string handle made by MakeString, or null when Self is not a vector.
SIM_EXPORT void* CSharp_Vector_ToString(void* Self) {
  ENTER(nullptr);
  TVec v;
  return GetVec(Self, "self", v) ? MakeString(Text(v)) : nullptr;
}

// All four arguments must be vectors; validation stops at the first bad one, names it, and no
// matrix is allocated.
SIM_EXPORT void* CSharp_new_Matrix(void* XBasis, void* YBasis, void* ZBasis, void* Origin) {
  ENTER(nullptr);
  TVec x, y, z, o;
  if (!GetVec(XBasis, "xBasis", x) || !GetVec(YBasis, "yBasis", y) ||
      !GetVec(ZBasis, "zBasis", z) || !GetVec(Origin, "origin", o))
    return nullptr;
  // Columns are stored as given: X, Y and Z are the basis vectors and Origin the translation.
  auto* m = new TMatrixH;
  m->X = x, m->Y = y, m->Z = z, m->Origin = o;
  return Out(m);
}
SIM_EXPORT void CSharp_delete_Matrix(void* Self) {
  Delete(Self, {TKind::Matrix}, "Matrix");
}
// Returns a default-constructed matrix handle; its basis and origin are whatever TMatrixH's
// defaults hold.
SIM_EXPORT void* CSharp_Matrix_Identity() {
  ENTER(nullptr);
  return Out(new TMatrixH);
}
// Each basis getter returns a fresh vector copy of one stored column.
#define SIM_MATRIX_PART(Member, Field)                       \
  SIM_EXPORT void* CSharp_Matrix_##Member(void* Self) {      \
    ENTER(nullptr);                                          \
    auto* m = As<TMatrixH>(Self, {TKind::Matrix}, "Matrix"); \
    return m ? Vec(m->Field) : nullptr;                      \
  }
SIM_MATRIX_PART(XBasis, X)
SIM_MATRIX_PART(YBasis, Y)
SIM_MATRIX_PART(ZBasis, Z)
SIM_MATRIX_PART(Origin, Origin)
SIM_EXPORT void* CSharp_Matrix_TransformPoint(void* Self, void* Point) {
  ENTER(nullptr);
  auto* m = As<TMatrixH>(Self, {TKind::Matrix}, "Matrix");
  TVec p;
  if (!m || !GetVec(Point, "point", p)) return nullptr;
  // Example: X (0, 1, 0), Y (-1, 0, 0), Z (0, 0, 1), Origin (10, 0, 0) and point (1, 2, 3) give
  // (-2 + 10, 1, 3) = (8, 1, 3).
  return Vec({m->X.x * p.x + m->Y.x * p.y + m->Z.x * p.z + m->Origin.x,
              m->X.y * p.x + m->Y.y * p.y + m->Z.y * p.z + m->Origin.y,
              m->X.z * p.x + m->Y.z * p.y + m->Z.z * p.z + m->Origin.z});
}
SIM_EXPORT void* CSharp_Matrix_ToString(void* Self) {
  ENTER(nullptr);
  auto* m = As<TMatrixH>(Self, {TKind::Matrix}, "Matrix");
  if (!m) return nullptr;
  // Joins the four columns, each in the Text form, as "xBasis:(..) yBasis:(..) zBasis:(..)
  // origin:(..)".
  return MakeString("xBasis:" + Text(m->X) + " yBasis:" + Text(m->Y) + " zBasis:" + Text(m->Z) +
                    " origin:" + Text(m->Origin));
}

// ---------------------------------------------------------------------------------------
// Controller and Listener

SIM_EXPORT void* CSharp_new_Controller() {
  // Construction of TControllerH can throw; a script error is reported as an IO error and any
  // other standard exception as a system exception, each returning null with nothing allocated.
  ENTER(nullptr);
  TControllerH* c;
  try {
    c = new TControllerH;
  } catch (const EScriptError& e) {
    Raise(ekIo, e.what());
    return nullptr;
  } catch (const std::exception& e) {
    Raise(ekSystemException, e.what());
    return nullptr;
  }
  // Start runs only after construction succeeded and receives the controller's own handle.
  c->State->Start(Out(c));
  return Out(c);
}
// The controller's state is owned through the handle and goes away with it.
SIM_EXPORT void CSharp_delete_Controller(void* Self) {
  Delete(Self, {TKind::Controller}, "Controller");
}

namespace {
// Shared accessor for all controller entries; null when H is not a controller handle.
TControllerState* ControllerOf(void* H) {
  auto* c = As<TControllerH>(H, {TKind::Controller}, "Controller");
  return c ? c->State.get() : nullptr;
}
}  // namespace

// Nonzero only when both handles are of the right kind and the state's AddListener accepts the
// listener's shared state.
SIM_EXPORT unsigned int CSharp_Controller_AddListener(void* Self, void* Listener) {
  ENTER(0);
  auto* c = ControllerOf(Self);
  auto* l = As<TListenerH>(Listener, {TKind::Listener}, "Listener", "listener");
  return c && l && c->AddListener(l->State);
}
// Same checks as AddListener; the result is RemoveListener's own answer.
SIM_EXPORT unsigned int CSharp_Controller_RemoveListener(void* Self, void* Listener) {
  ENTER(0);
  auto* c = ControllerOf(Self);
  auto* l = As<TListenerH>(Listener, {TKind::Listener}, "Listener", "listener");
  return c && l && c->RemoveListener(l->State);
}
// History counts back from the newest frame; a negative value raises ArgumentOutOfRange before any
// frame is looked up.
SIM_EXPORT void* CSharp_Controller_Frame(void* Self, int History) {
  ENTER(nullptr);
  auto* c = ControllerOf(Self);
  if (!c) return nullptr;
  if (History < 0) {
    Raise(ekArgumentOutOfRange, "History must not be negative", "history");
    return nullptr;
  }
  // Whatever reference the state returns is wrapped, so a null reference yields the invalid frame.
  return FrameItem(c->Frame(History));
}
SIM_EXPORT unsigned int CSharp_Controller_IsConnected(void* Self) {
  ENTER(0);
  auto* c = ControllerOf(Self);
  return c && c->IsConnected();
}
SIM_EXPORT unsigned int CSharp_Controller_HasFocus(void* Self) {
  ENTER(0);
  auto* c = ControllerOf(Self);
  return c && c->HasFocus();
}
// Returns void, so it checks the armed error directly instead of through ENTER; any nonzero Enable
// counts as true.
SIM_EXPORT void CSharp_Controller_EnableGesture(void* Self, int Type, unsigned int Enable) {
  if (TakeArmedError(__func__)) return;
  if (auto* c = ControllerOf(Self)) c->EnableGesture(Type, Enable != 0);
}
SIM_EXPORT unsigned int CSharp_Controller_IsGestureEnabled(void* Self, int Type) {
  ENTER(0);
  auto* c = ControllerOf(Self);
  return c && c->IsGestureEnabled(Type);
}
// The config handle wraps what the controller's Config returns, so it reads and writes that store
// rather than a new one.
SIM_EXPORT void* CSharp_Controller_Config(void* Self) {
  ENTER(nullptr);
  auto* c = ControllerOf(Self);
  return c ? Out(new TConfigH(c->Config())) : nullptr;
}
// The device list holds one device while connected and none otherwise; its At makes a valid device
// handle.
SIM_EXPORT void* CSharp_Controller_Devices(void* Self) {
  ENTER(nullptr);
  auto* c = ControllerOf(Self);
  return c ? Out(new TCountListH(TKind::DeviceList, c->IsConnected() ? 1 : 0)) : nullptr;
}
// Reports a single located screen for any valid controller, connected or not.
SIM_EXPORT void* CSharp_Controller_LocatedScreens(void* Self) {
  ENTER(nullptr);
  return ControllerOf(Self) ? Out(new TCountListH(TKind::ScreenList, 1)) : nullptr;
}

SIM_EXPORT void* CSharp_new_Listener() {
  ENTER(nullptr);
  return Out(new TListenerH);
}
// Deleting is not preceded by ENTER, so an armed error never blocks it.
SIM_EXPORT void CSharp_delete_Listener(void* Self) {
  if (!Self) return;
  auto* l = As<TListenerH>(Self, {TKind::Listener}, "Listener");
  if (!l) return;
  {
    // No call starts after this; wait for the calls running on other threads.
    std::unique_lock lock(l->State->Mutex);
    // Threads listed in Calling are inside a callback; the wait ends when every such thread is the
    // current one, so a listener deleted from within its own callback does not wait on itself.
    l->State->Alive = false;
    const auto me = std::this_thread::get_id();
    l->State->Idle.wait(lock, [&] {
      return std::all_of(l->State->Calling.begin(), l->State->Calling.end(),
                         [&](std::thread::id t) { return t == me; });
    });
  }
  // The lock is released before the delete so the mutex is not destroyed while held.
  delete l;
}
// Installs the seven callbacks in the fixed order init, connect, disconnect, exit, frame, focus
// gained and focus lost, which is the order of the Callbacks array.
SIM_EXPORT void CSharp_Listener_director_connect(
    void* Self, TLeapListenerCallback OnInit, TLeapListenerCallback OnConnect,
    TLeapListenerCallback OnDisconnect, TLeapListenerCallback OnExit, TLeapListenerCallback OnFrame,
    TLeapListenerCallback OnFocusGained, TLeapListenerCallback OnFocusLost) {
  if (TakeArmedError(__func__)) return;
  auto* l = As<TListenerH>(Self, {TKind::Listener}, "Listener");
  if (!l) return;
  // Held under the same mutex as the Alive flag and Calling set, so the callbacks are replaced as
  // one group.
  std::lock_guard lock(l->State->Mutex);
  const TLeapListenerCallback all[] = {OnInit,  OnConnect,     OnDisconnect, OnExit,
                                       OnFrame, OnFocusGained, OnFocusLost};
  std::copy(std::begin(all), std::end(all), l->State->Callbacks);
}

// ---------------------------------------------------------------------------------------
// Frame

SIM_EXPORT void* CSharp_new_Frame() {
  // A new frame is the invalid frame; valid frames come only from a controller.
  ENTER(nullptr);
  return FrameItem(nullptr);
}
SIM_EXPORT void CSharp_delete_Frame(void* Self) {
  Delete(Self, {TKind::Frame}, "Frame");
}
SIM_EXPORT void* CSharp_Frame_Invalid() {
  ENTER(nullptr);
  return FrameItem(nullptr);
}
// A valid frame gives its id, an invalid frame handle -1, and a handle that is not a frame 0.
SIM_EXPORT int64_t CSharp_Frame_Id(void* Self) {
  ENTER(0);
  auto* f = FrameOf(Self);
  return f && f->Frame ? f->Frame->Id : (f ? -1 : 0);
}
// Invalid frames and bad handles both read 0.
SIM_EXPORT int64_t CSharp_Frame_Timestamp(void* Self) {
  ENTER(0);
  auto* f = FrameOf(Self);
  return f && f->Frame ? f->Frame->Timestamp : 0;
}
// The hand list covers all hands of the frame in array order; an invalid frame gives an empty hand
// list.
SIM_EXPORT void* CSharp_Frame_Hands(void* Self) {
  ENTER(nullptr);
  auto* f = FrameOf(Self);
  if (!f) return nullptr;
  auto* list = new TListH(TKind::HandList, f->Frame);
  if (f->Frame)
    for (size_t i = 0; i < f->Frame->Hands.size(); ++i) list->Items.push_back(static_cast<int>(i));
  return Out(list);
}
// Looks the hand up by id, not by position; an unknown id gives the invalid hand.
SIM_EXPORT void* CSharp_Frame_Hand(void* Self, int Id) {
  ENTER(nullptr);
  auto* f = FrameOf(Self);
  return f ? HandItem(f->Frame, FindHand(f->Frame, Id)) : nullptr;
}
// Expands to a list getter and an id lookup per pointable sort. The lookup uses PointableIndex and
// then PointableItem's sort check, so asking Frame_Finger for a tool's id gives an invalid finger.
#define SIM_FRAME_POINTABLES(Member, ListKind, ItemKind)                 \
  SIM_EXPORT void* CSharp_Frame_##Member##s(void* Self) {                \
    ENTER(nullptr);                                                      \
    auto* f = FrameOf(Self);                                             \
    return f ? PointableList(TKind::ListKind, f->Frame, 0) : nullptr;    \
  }                                                                      \
  SIM_EXPORT void* CSharp_Frame_##Member(void* Self, int Id) {           \
    ENTER(nullptr);                                                      \
    auto* f = FrameOf(Self);                                             \
    if (!f) return nullptr;                                              \
    return PointableItem(TKind::ItemKind, f->Frame,                      \
                         f->Frame ? PointableIndex(*f->Frame, Id) : -1); \
  }
// Pointables unfiltered, then fingers only, then tools only, each over all hands since HandId is
// 0.
SIM_FRAME_POINTABLES(Pointable, PointableList, Pointable)
SIM_FRAME_POINTABLES(Finger, FingerList, Finger)
SIM_FRAME_POINTABLES(Tool, ToolList, Tool)
SIM_EXPORT void* CSharp_Frame_Gestures(void* Self) {
  ENTER(nullptr);
  auto* f = FrameOf(Self);
  if (!f) return nullptr;
  // Holds every gesture index of the frame, whatever its type, in array order.
  auto* list = new TListH(TKind::GestureList, f->Frame);
  if (f->Frame)
    for (size_t i = 0; i < f->Frame->Gestures.size(); ++i)
      list->Items.push_back(static_cast<int>(i));
  return Out(list);
}
SIM_EXPORT void* CSharp_Frame_Gesture(void* Self, int Id) {
  ENTER(nullptr);
  auto* f = FrameOf(Self);
  if (!f) return nullptr;
  // The scan does not stop at a match, so if two gestures shared an id the later one would be
  // chosen; no match leaves -1 and the invalid gesture.
  int index = -1;
  if (f->Frame)
    for (size_t i = 0; i < f->Frame->Gestures.size(); ++i)
      if (f->Frame->Gestures[i].Id == Id) index = static_cast<int>(i);
  return GestureItem(TKind::Gesture, f->Frame, index);
}
// Copies the frame's box into a new handle; an invalid frame gives a default box marked invalid.
SIM_EXPORT void* CSharp_Frame_InteractionBox(void* Self) {
  ENTER(nullptr);
  auto* f = FrameOf(Self);
  if (!f) return nullptr;
  return Out(new TBoxH(f->Frame ? f->Frame->Box : TSimBox{}, f->Frame != nullptr));
}
SIM_EXPORT float CSharp_Frame_CurrentFramesPerSecond(void* Self) {
  ENTER(0);
  auto* f = FrameOf(Self);
  return f && f->Frame ? f->Frame->Fps : 0;
}
// Only a frame handle carrying frame data counts as valid.
SIM_EXPORT unsigned int CSharp_Frame_IsValid(void* Self) {
  ENTER(0);
  auto* f = FrameOf(Self);
  return f && f->Frame;
}
// Frames are equal by id only; invalid frames are never equal, not even to themselves.
SIM_EXPORT unsigned int CSharp_Frame_Equals(void* Self, void* Other) {
  ENTER(0);
  auto* a = FrameOf(Self);
  auto* b = As<TFrameH>(Other, {TKind::Frame}, "Frame", "other");
  return a && b && a->Frame && b->Frame && a->Frame->Id == b->Frame->Id;
}
// A valid frame prints its id, timestamp and the counts of hands, pointables and gestures.
SIM_EXPORT void* CSharp_Frame_ToString(void* Self) {
  ENTER(nullptr);
  auto* f = FrameOf(Self);
  if (!f) return nullptr;
  if (!f->Frame) return MakeString("Invalid Frame");
  return MakeString("Frame Id:" + std::to_string(f->Frame->Id) +
                    " Timestamp:" + std::to_string(f->Frame->Timestamp) +
                    " Hands:" + std::to_string(f->Frame->Hands.size()) +
                    " Pointables:" + std::to_string(f->Frame->Pointables.size()) +
                    " Gestures:" + std::to_string(f->Frame->Gestures.size()));
}

// ---------------------------------------------------------------------------------------
// Hand

SIM_EXPORT void* CSharp_new_Hand() {
  // Both the constructor and Invalid make the hand with no frame.
  ENTER(nullptr);
  return HandItem(nullptr, -1);
}
SIM_EXPORT void CSharp_delete_Hand(void* Self) {
  Delete(Self, {TKind::Hand}, "Hand");
}
SIM_EXPORT void* CSharp_Hand_Invalid() {
  ENTER(nullptr);
  return HandItem(nullptr, -1);
}
// Returns the id copied at creation, which is -1 for the invalid hand and 0 for a handle of the
// wrong kind.
SIM_EXPORT int CSharp_Hand_Id(void* Self) {
  ENTER(0);
  auto* h = HandOf(Self);
  return h ? h->ItemId : 0;
}
// An invalid hand carries no frame, so this returns the invalid frame for it.
SIM_EXPORT void* CSharp_Hand_Frame(void* Self) {
  ENTER(nullptr);
  auto* h = HandOf(Self);
  return h ? FrameItem(h->Frame) : nullptr;
}
// Valid when the handle still names a frame and a non-negative index.
SIM_EXPORT unsigned int CSharp_Hand_IsValid(void* Self) {
  ENTER(0);
  auto* h = HandOf(Self);
  return h && Hand(h);
}
// Each generated getter copies one vector field of the hand; an invalid hand gives a default TVec
// rather than null, while a wrong handle gives null.
#define SIM_HAND_VECTOR(Member, Field)                \
  SIM_EXPORT void* CSharp_Hand_##Member(void* Self) { \
    ENTER(nullptr);                                   \
    auto* h = HandOf(Self);                           \
    if (!h) return nullptr;                           \
    const TSimHand* hand = Hand(h);                   \
    return Vec(hand ? hand->Field : TVec{});          \
  }
// The hand pointable accessors below filter the frame's pointables by this hand's id; their lookup
// by id also gives the invalid item when the pointable belongs to another hand, and an invalid
// hand yields an empty list with no frame.
SIM_HAND_VECTOR(PalmPosition, Palm)
SIM_HAND_VECTOR(StabilizedPalmPosition, Stabilized)
SIM_HAND_VECTOR(PalmNormal, Normal)
SIM_HAND_VECTOR(Direction, Direction)
#define SIM_HAND_POINTABLES(Member, ListKind, ItemKind)                            \
  SIM_EXPORT void* CSharp_Hand_##Member##s(void* Self) {                           \
    ENTER(nullptr);                                                                \
    auto* h = HandOf(Self);                                                        \
    if (!h) return nullptr;                                                        \
    return Hand(h) ? PointableList(TKind::ListKind, h->Frame, h->ItemId)           \
                   : Out(new TListH(TKind::ListKind, nullptr));                    \
  }                                                                                \
  SIM_EXPORT void* CSharp_Hand_##Member(void* Self, int Id) {                      \
    ENTER(nullptr);                                                                \
    auto* h = HandOf(Self);                                                        \
    if (!h) return nullptr;                                                        \
    int index = Hand(h) ? PointableIndex(*h->Frame, Id) : -1;                      \
    if (index >= 0 && h->Frame->Pointables[index].HandId != h->ItemId) index = -1; \
    return PointableItem(TKind::ItemKind, h->Frame, index);                        \
  }
SIM_HAND_POINTABLES(Pointable, PointableList, Pointable)
SIM_HAND_POINTABLES(Finger, FingerList, Finger)
SIM_HAND_POINTABLES(Tool, ToolList, Tool)
SIM_EXPORT unsigned int CSharp_Hand_Equals(void* Self, void* Other) {
  // Other is checked as a hand and named "other" when it fails.
  ENTER(0);
  auto* a = HandOf(Self);
  auto* b = As<TItemH>(Other, {TKind::Hand}, "Hand", "other");
  return SameItem(a, b);
}
// A valid hand prints only its id; the invalid hand prints "Invalid Hand".
SIM_EXPORT void* CSharp_Hand_ToString(void* Self) {
  ENTER(nullptr);
  auto* h = HandOf(Self);
  if (!h) return nullptr;
  return MakeString(Hand(h) ? "Hand Id:" + std::to_string(h->ItemId) : "Invalid Hand");
}

// ---------------------------------------------------------------------------------------
// HandList, PointableList, FingerList, ToolList

#define SIM_SPATIAL_LIST(Class)                                                   \
  SIM_EXPORT void* CSharp_new_##Class() {                                         \
    ENTER(nullptr);                                                               \
    return Out(new TListH(TKind::Class, nullptr));                                \
  }                                                                               \
  SIM_EXPORT void CSharp_delete_##Class(void* Self) {                             \
    Delete(Self, {TKind::Class}, #Class);                                         \
  }                                                                               \
  SIM_EXPORT int CSharp_##Class##_Count(void* Self) {                             \
    ENTER(0);                                                                     \
    auto* l = ListOf(Self, TKind::Class, #Class);                                 \
    return l ? static_cast<int>(l->Items.size()) : 0;                             \
  }                                                                               \
  SIM_EXPORT unsigned int CSharp_##Class##_IsEmpty(void* Self) {                  \
    ENTER(0);                                                                     \
    auto* l = ListOf(Self, TKind::Class, #Class);                                 \
    return l && l->Items.empty();                                                 \
  }                                                                               \
  SIM_EXPORT void* CSharp_##Class##_At(void* Self, int Index) {                   \
    ENTER(nullptr);                                                               \
    auto* l = ListOf(Self, TKind::Class, #Class);                                 \
    if (!l || !InRange(Index, static_cast<int>(l->Items.size()))) return nullptr; \
    return ListItem(l, l->Items[Index]);                                          \
  }                                                                               \
  SIM_EXPORT void* CSharp_##Class##_Leftmost(void* Self) {                        \
    ENTER(nullptr);                                                               \
    auto* l = ListOf(Self, TKind::Class, #Class);                                 \
    return l ? ListItem(l, Extreme(l, &TVec::x, 1)) : nullptr;                    \
  }                                                                               \
  SIM_EXPORT void* CSharp_##Class##_Rightmost(void* Self) {                       \
    ENTER(nullptr);                                                               \
    auto* l = ListOf(Self, TKind::Class, #Class);                                 \
    return l ? ListItem(l, Extreme(l, &TVec::x, -1)) : nullptr;                   \
  }                                                                               \
  SIM_EXPORT void* CSharp_##Class##_Frontmost(void* Self) {                       \
    ENTER(nullptr);                                                               \
    auto* l = ListOf(Self, TKind::Class, #Class);                                 \
    return l ? ListItem(l, Extreme(l, &TVec::z, 1)) : nullptr;                    \
  }
// For each list class: At maps a list position to a frame index before building the item, and
// Leftmost, Rightmost and Frontmost pick the smallest x, largest x and smallest z; an empty list
// gives an invalid item instead of raising.
SIM_SPATIAL_LIST(HandList)
SIM_SPATIAL_LIST(PointableList)
SIM_SPATIAL_LIST(FingerList)
SIM_SPATIAL_LIST(ToolList)

// ---------------------------------------------------------------------------------------
// Pointable, Finger, Tool

SIM_EXPORT void* CSharp_new_Pointable() {
  // The base pointable kind, with no frame, index -1 and id -1.
  ENTER(nullptr);
  return PointableItem(TKind::Pointable, nullptr, -1);
}
SIM_EXPORT void CSharp_delete_Pointable(void* Self) {
  Delete(Self, {TKind::Pointable}, "Pointable");
}
SIM_EXPORT void* CSharp_Pointable_Invalid() {
  ENTER(nullptr);
  return PointableItem(TKind::Pointable, nullptr, -1);
}
// Returns the stored id even for an invalid pointable, where it is -1.
SIM_EXPORT int CSharp_Pointable_Id(void* Self) {
  ENTER(0);
  auto* p = PointableOf(Self);
  return p ? p->ItemId : 0;
}
// Finds the owning hand by the pointable's HandId in the same frame; a hand id absent from the
// frame gives the invalid hand.
SIM_EXPORT void* CSharp_Pointable_Hand(void* Self) {
  ENTER(nullptr);
  auto* p = PointableOf(Self);
  if (!p) return nullptr;
  const TSimPointable* pointable = Pointable(p);
  return HandItem(p->Frame, pointable ? FindHand(p->Frame, pointable->HandId) : -1);
}
SIM_EXPORT void* CSharp_Pointable_Frame(void* Self) {
  ENTER(nullptr);
  auto* p = PointableOf(Self);
  return p ? FrameItem(p->Frame) : nullptr;
}
// Copies one vector field of the pointable; the invalid pointable yields a default TVec, a wrong
// handle null.
#define SIM_POINTABLE_VECTOR(Member, Field)                \
  SIM_EXPORT void* CSharp_Pointable_##Member(void* Self) { \
    ENTER(nullptr);                                        \
    auto* p = PointableOf(Self);                           \
    if (!p) return nullptr;                                \
    const TSimPointable* pointable = Pointable(p);         \
    return Vec(pointable ? pointable->Field : TVec{});     \
  }
SIM_POINTABLE_VECTOR(TipPosition, Tip)
SIM_POINTABLE_VECTOR(Direction, Direction)
SIM_EXPORT float CSharp_Pointable_Length(void* Self) {
  // Length comes straight from the script data; 0 for invalid or wrong handles.
  ENTER(0);
  auto* p = PointableOf(Self);
  const TSimPointable* pointable = p ? Pointable(p) : nullptr;
  return pointable ? pointable->Length : 0;
}
// Decided by the Tool flag of the frame data, not by the handle's kind, so a plain Pointable
// handle on a finger reads as a finger.
SIM_EXPORT unsigned int CSharp_Pointable_IsFinger(void* Self) {
  ENTER(0);
  auto* p = PointableOf(Self);
  const TSimPointable* pointable = p ? Pointable(p) : nullptr;
  return pointable && !pointable->Tool;
}
SIM_EXPORT unsigned int CSharp_Pointable_IsTool(void* Self) {
  ENTER(0);
  auto* p = PointableOf(Self);
  const TSimPointable* pointable = p ? Pointable(p) : nullptr;
  return pointable && pointable->Tool;
}
SIM_EXPORT unsigned int CSharp_Pointable_IsValid(void* Self) {
  ENTER(0);
  auto* p = PointableOf(Self);
  return p && Pointable(p);
}
// Accepts a finger or tool as Other, so a Finger handle and a Pointable handle on the same frame
// item compare equal.
SIM_EXPORT unsigned int CSharp_Pointable_Equals(void* Self, void* Other) {
  ENTER(0);
  auto* a = PointableOf(Self);
  auto* b = As<TItemH>(Other, {TKind::Pointable, TKind::Finger, TKind::Tool}, "Pointable", "other");
  return SameItem(a, b);
}
// Prints "Tool Id:n" or "Finger Id:n" from the frame data.
SIM_EXPORT void* CSharp_Pointable_ToString(void* Self) {
  ENTER(nullptr);
  auto* p = PointableOf(Self);
  if (!p) return nullptr;
  const TSimPointable* pointable = Pointable(p);
  if (!pointable) return MakeString("Invalid Pointable");
  return MakeString(std::string(pointable->Tool ? "Tool" : "Finger") +
                    " Id:" + std::to_string(pointable->Id));
}
// Converting builds a new item of the target sort from the source's frame and index, so converting
// a tool to Finger gives an invalid finger. Upcast returns the same handle because pointable
// getters accept Finger and Tool kinds.
#define SIM_POINTABLE_KIND(Class)                                                              \
  SIM_EXPORT void* CSharp_new_##Class(void* From) {                                            \
    ENTER(nullptr);                                                                            \
    auto* p =                                                                                  \
        As<TItemH>(From, {TKind::Pointable, TKind::Finger, TKind::Tool}, "Pointable", "arg0"); \
    return p ? PointableItem(TKind::Class, p->Frame, p->Index) : nullptr;                      \
  }                                                                                            \
  SIM_EXPORT void CSharp_delete_##Class(void* Self) {                                          \
    Delete(Self, {TKind::Class}, #Class);                                                      \
  }                                                                                            \
  SIM_EXPORT void* CSharp_##Class##_Invalid() {                                                \
    ENTER(nullptr);                                                                            \
    return PointableItem(TKind::Class, nullptr, -1);                                           \
  }                                                                                            \
  SIM_EXPORT void* CSharp_##Class##_SWIGUpcast(void* Self) {                                   \
    return Self;                                                                               \
  }
// Generates the conversion, deletion, Invalid and upcast entries for Finger and Tool.
SIM_POINTABLE_KIND(Finger)
SIM_POINTABLE_KIND(Tool)

// ---------------------------------------------------------------------------------------
// Gestures

SIM_EXPORT void* CSharp_new_Gesture() {
  // Construction and Invalid both give the generic gesture with no frame.
  ENTER(nullptr);
  return GestureItem(TKind::Gesture, nullptr, -1);
}
SIM_EXPORT void CSharp_delete_Gesture(void* Self) {
  Delete(Self, {TKind::Gesture}, "Gesture");
}
SIM_EXPORT void* CSharp_Gesture_Invalid() {
  ENTER(nullptr);
  return GestureItem(TKind::Gesture, nullptr, -1);
}
// Invalid gestures and wrong handles report kGestureTypeInvalid instead of 0.
SIM_EXPORT int CSharp_Gesture_Type(void* Self) {
  ENTER(0);
  auto* g = GestureOf(Self);
  const TSimGesture* gesture = g ? Gesture(g) : nullptr;
  return gesture ? gesture->Type : kGestureTypeInvalid;
}
// Same rule as Type: kGestureStateInvalid when no gesture data is reachable.
SIM_EXPORT int CSharp_Gesture_State(void* Self) {
  ENTER(0);
  auto* g = GestureOf(Self);
  const TSimGesture* gesture = g ? Gesture(g) : nullptr;
  return gesture ? gesture->State : kGestureStateInvalid;
}
SIM_EXPORT int CSharp_Gesture_Id(void* Self) {
  ENTER(0);
  auto* g = GestureOf(Self);
  return g ? g->ItemId : 0;
}
// Duration comes from the script data; 0 when the gesture is invalid.
SIM_EXPORT int64_t CSharp_Gesture_Duration(void* Self) {
  ENTER(0);
  auto* g = GestureOf(Self);
  const TSimGesture* gesture = g ? Gesture(g) : nullptr;
  return gesture ? gesture->Duration : 0;
}
SIM_EXPORT void* CSharp_Gesture_Frame(void* Self) {
  ENTER(nullptr);
  auto* g = GestureOf(Self);
  return g ? FrameItem(g->Frame) : nullptr;
}
// The list holds at most one entry, the index of the gesture's pointable, and is empty when that
// pointable id is not in the frame.
SIM_EXPORT void* CSharp_Gesture_Pointables(void* Self) {
  ENTER(nullptr);
  auto* g = GestureOf(Self);
  if (!g) return nullptr;
  auto* list = new TListH(TKind::PointableList, g->Frame);
  if (const TSimGesture* gesture = Gesture(g)) {
    const int index = PointableIndex(*g->Frame, gesture->PointableId);
    if (index >= 0) list->Items.push_back(index);
  }
  return Out(list);
}
SIM_EXPORT unsigned int CSharp_Gesture_IsValid(void* Self) {
  ENTER(0);
  auto* g = GestureOf(Self);
  return g && Gesture(g);
}
// Both handles may be of any gesture kind; equality needs the same frame id and gesture id.
SIM_EXPORT unsigned int CSharp_Gesture_Equals(void* Self, void* Other) {
  ENTER(0);
  auto* a = GestureOf(Self);
  auto* b = As<TItemH>(Other,
                       {TKind::Gesture, TKind::CircleGesture, TKind::KeyTapGesture,
                        TKind::ScreenTapGesture, TKind::SwipeGesture},
                       "Gesture", "other");
  return SameItem(a, b);
}
// Type and State are printed as their numeric values.
SIM_EXPORT void* CSharp_Gesture_ToString(void* Self) {
  ENTER(nullptr);
  auto* g = GestureOf(Self);
  if (!g) return nullptr;
  const TSimGesture* gesture = Gesture(g);
  if (!gesture) return MakeString("Invalid Gesture");
  return MakeString("Gesture Id:" + std::to_string(gesture->Id) + " Type:" +
                    std::to_string(gesture->Type) + " State:" + std::to_string(gesture->State));
}

SIM_EXPORT void* CSharp_new_GestureList() {
  ENTER(nullptr);
  return Out(new TListH(TKind::GestureList, nullptr));
}
SIM_EXPORT void CSharp_delete_GestureList(void* Self) {
  Delete(Self, {TKind::GestureList}, "GestureList");
}
SIM_EXPORT int CSharp_GestureList_Count(void* Self) {
  ENTER(0);
  auto* l = ListOf(Self, TKind::GestureList, "GestureList");
  return l ? static_cast<int>(l->Items.size()) : 0;
}
SIM_EXPORT unsigned int CSharp_GestureList_IsEmpty(void* Self) {
  ENTER(0);
  auto* l = ListOf(Self, TKind::GestureList, "GestureList");
  return l && l->Items.empty();
}
// Items are gesture array indices; each item comes back as a generic Gesture, which the specific
// classes can then convert.
SIM_EXPORT void* CSharp_GestureList_At(void* Self, int Index) {
  ENTER(nullptr);
  auto* l = ListOf(Self, TKind::GestureList, "GestureList");
  if (!l || !InRange(Index, static_cast<int>(l->Items.size()))) return nullptr;
  return GestureItem(TKind::Gesture, l->Frame, l->Items[Index]);
}

namespace {
// Accepts only the exact specific kind; a generic Gesture handle here is rejected by As.
const TSimGesture* GestureOfKind(void* Self, TKind Kind, const char* Class) {
  auto* g = As<TItemH>(Self, {Kind}, Class);
  return g ? Gesture(g) : nullptr;
}
// The pointable comes back as a plain Pointable, which accepts a finger or a tool; a missing
// pointable id gives the invalid pointable.
void* GesturePointable(void* Self, TKind Kind, const char* Class) {
  auto* g = As<TItemH>(Self, {Kind}, Class);
  if (!g) return nullptr;
  const TSimGesture* gesture = Gesture(g);
  return PointableItem(TKind::Pointable, g->Frame,
                       gesture ? PointableIndex(*g->Frame, gesture->PointableId) : -1);
}
}  // namespace

// Conversion reuses the source's frame and index and relies on GestureItem's type check, so
// converting a key tap to CircleGesture gives an invalid circle. Upcast returns the same handle
// since generic getters accept every gesture kind.
#define SIM_GESTURE_KIND(Class)                                                       \
  SIM_EXPORT void* CSharp_new_##Class(void* From) {                                   \
    ENTER(nullptr);                                                                   \
    auto* g = As<TItemH>(From,                                                        \
                         {TKind::Gesture, TKind::CircleGesture, TKind::KeyTapGesture, \
                          TKind::ScreenTapGesture, TKind::SwipeGesture},              \
                         "Gesture", "arg0");                                          \
    return g ? GestureItem(TKind::Class, g->Frame, g->Index) : nullptr;               \
  }                                                                                   \
  SIM_EXPORT void CSharp_delete_##Class(void* Self) {                                 \
    Delete(Self, {TKind::Class}, #Class);                                             \
  }                                                                                   \
  SIM_EXPORT void* CSharp_##Class##_SWIGUpcast(void* Self) {                          \
    return Self;                                                                      \
  }                                                                                   \
  SIM_EXPORT void* CSharp_##Class##_Pointable(void* Self) {                           \
    ENTER(nullptr);                                                                   \
    return GesturePointable(Self, TKind::Class, #Class);                              \
  }
// The first As check sends a wrong handle to null; past it, an invalid gesture of the right kind
// yields a default vector.
#define SIM_GESTURE_VECTOR(Class, Member, Field)                      \
  SIM_EXPORT void* CSharp_##Class##_##Member(void* Self) {            \
    ENTER(nullptr);                                                   \
    if (!As<TItemH>(Self, {TKind::Class}, #Class)) return nullptr;    \
    const TSimGesture* g = GestureOfKind(Self, TKind::Class, #Class); \
    return Vec(g ? g->Field : TVec{});                                \
  }
// Float fields read 0 both for a wrong handle and for an invalid gesture.
#define SIM_GESTURE_FLOAT(Class, Member, Field)                       \
  SIM_EXPORT float CSharp_##Class##_##Member(void* Self) {            \
    ENTER(0);                                                         \
    const TSimGesture* g = GestureOfKind(Self, TKind::Class, #Class); \
    return g ? g->Field : 0;                                          \
  }
// Circle, key tap, screen tap and swipe each get the conversion entries plus their own fields from
// TSimGesture.
SIM_GESTURE_KIND(CircleGesture)
SIM_GESTURE_VECTOR(CircleGesture, Center, Center)
SIM_GESTURE_VECTOR(CircleGesture, Normal, Normal)
SIM_GESTURE_FLOAT(CircleGesture, Progress, Progress)
SIM_GESTURE_FLOAT(CircleGesture, Radius, Radius)
SIM_GESTURE_KIND(KeyTapGesture)
SIM_GESTURE_VECTOR(KeyTapGesture, Position, Position)
SIM_GESTURE_VECTOR(KeyTapGesture, Direction, Direction)
SIM_GESTURE_FLOAT(KeyTapGesture, Progress, Progress)
SIM_GESTURE_KIND(ScreenTapGesture)
SIM_GESTURE_VECTOR(ScreenTapGesture, Position, Position)
SIM_GESTURE_VECTOR(ScreenTapGesture, Direction, Direction)
SIM_GESTURE_FLOAT(ScreenTapGesture, Progress, Progress)
SIM_GESTURE_KIND(SwipeGesture)
SIM_GESTURE_VECTOR(SwipeGesture, StartPosition, StartPosition)
SIM_GESTURE_VECTOR(SwipeGesture, Position, Position)
SIM_GESTURE_VECTOR(SwipeGesture, Direction, Direction)
SIM_GESTURE_FLOAT(SwipeGesture, Speed, Speed)

// ---------------------------------------------------------------------------------------
// InteractionBox

namespace {
// Accepts only InteractionBox handles.
TBoxH* BoxOf(void* H) {
  return As<TBoxH>(H, {TKind::InteractionBox}, "InteractionBox");
}
}  // namespace

// A default box flagged invalid, matching what an invalid frame's box gives.
SIM_EXPORT void* CSharp_new_InteractionBox() {
  ENTER(nullptr);
  return Out(new TBoxH(TSimBox{}, false));
}
SIM_EXPORT void CSharp_delete_InteractionBox(void* Self) {
  Delete(Self, {TKind::InteractionBox}, "InteractionBox");
}
SIM_EXPORT void* CSharp_InteractionBox_Invalid() {
  ENTER(nullptr);
  return Out(new TBoxH(TSimBox{}, false));
}
// Maps each axis from the box to 0..1: n = (v - centre) / size + 0.5. Example: centre x 0, width
// 200, x 50 gives 0.75; x 150 gives 1.25, which Clamp turns into 1.
SIM_EXPORT void* CSharp_InteractionBox_NormalizePoint(void* Self, void* Position,
                                                      unsigned int Clamp) {
  ENTER(nullptr);
  auto* b = BoxOf(Self);
  TVec p;
  if (!b || !GetVec(Position, "position", p)) return nullptr;
  const TSimBox& box = b->Box;
  auto axis = [&](float v, float c, float size) {
    const float n = (v - c) / size + 0.5f;
    return Clamp ? std::clamp(n, 0.0f, 1.0f) : n;
  };
  return Vec({axis(p.x, box.Center.x, box.Width), axis(p.y, box.Center.y, box.Height),
              axis(p.z, box.Center.z, box.Depth)});
}
// Inverse of NormalizePoint without clamping: (n - 0.5) · size + centre, so 0.75 on a width of 200
// centred at 0 gives 50.
SIM_EXPORT void* CSharp_InteractionBox_DenormalizePoint(void* Self, void* Normalized) {
  ENTER(nullptr);
  auto* b = BoxOf(Self);
  TVec n;
  if (!b || !GetVec(Normalized, "normalizedPosition", n)) return nullptr;
  const TSimBox& box = b->Box;
  return Vec({(n.x - 0.5f) * box.Width + box.Center.x, (n.y - 0.5f) * box.Height + box.Center.y,
              (n.z - 0.5f) * box.Depth + box.Center.z});
}
SIM_EXPORT void* CSharp_InteractionBox_Center(void* Self) {
  ENTER(nullptr);
  auto* b = BoxOf(Self);
  return b ? Vec(b->Box.Center) : nullptr;
}
SIM_EXPORT float CSharp_InteractionBox_Width(void* Self) {
  ENTER(0);
  auto* b = BoxOf(Self);
  return b ? b->Box.Width : 0;
}
SIM_EXPORT float CSharp_InteractionBox_Height(void* Self) {
  ENTER(0);
  auto* b = BoxOf(Self);
  return b ? b->Box.Height : 0;
}
SIM_EXPORT float CSharp_InteractionBox_Depth(void* Self) {
  ENTER(0);
  auto* b = BoxOf(Self);
  return b ? b->Box.Depth : 0;
}
// Reads the flag set at creation, true only for a box taken from a valid frame.
SIM_EXPORT unsigned int CSharp_InteractionBox_IsValid(void* Self) {
  ENTER(0);
  auto* b = BoxOf(Self);
  return b && b->Valid;
}

// ---------------------------------------------------------------------------------------
// Config

namespace {
TConfigH* ConfigOf(void* H) {
  return As<TConfigH>(H, {TKind::Config}, "Config");
}
// A null key raises ArgumentNull; callers then return their default.
bool KeyOk(const char* Key) {
  if (Key) return true;
  Raise(ekArgumentNull, "The key is null", "key");
  return false;
}
// Returns Default when the handle is wrong, the key is null or absent, or the stored value has
// another type, since get_if only matches the exact alternative.
template <class T>
T Get(void* Self, const char* Key, T Default) {
  auto* c = ConfigOf(Self);
  if (!c || !KeyOk(Key)) return Default;
  std::lock_guard lock(c->Data->Mutex);
  auto it = c->Data->Values.find(Key);
  if (it == c->Data->Values.end()) return Default;
  const T* v = std::get_if<T>(&it->second);
  return v ? *v : Default;
}
// Overwrites any existing entry under Key, even one of another type, so a later Get of the old
// type returns its default.
template <class T>
unsigned int Set(void* Self, const char* Key, T Value) {
  auto* c = ConfigOf(Self);
  if (!c || !KeyOk(Key)) return 0;
  std::lock_guard lock(c->Data->Mutex);
  c->Data->Values[Key] = std::move(Value);
  return 1;
}
}  // namespace

// Creates a fresh store of its own, unlike Controller_Config which wraps the controller's store.
SIM_EXPORT void* CSharp_new_Config() {
  ENTER(nullptr);
  return Out(new TConfigH(std::make_shared<TConfigData>()));
}
SIM_EXPORT void CSharp_delete_Config(void* Self) {
  Delete(Self, {TKind::Config}, "Config");
}
// An absent key gives kConfigTypeUnknown; a bad handle or null key gives 0.
SIM_EXPORT int CSharp_Config_Type(void* Self, const char* Key) {
  ENTER(0);
  auto* c = ConfigOf(Self);
  if (!c || !KeyOk(Key)) return 0;
  std::lock_guard lock(c->Data->Mutex);
  auto it = c->Data->Values.find(Key);
  if (it == c->Data->Values.end()) return kConfigTypeUnknown;
  // Indexed by the variant's alternative position, so the order bool, int, float, string must
  // match the variant's alternatives.
  static constexpr int kTypes[] = {kConfigTypeBoolean, kConfigTypeInt32, kConfigTypeFloat,
                                   kConfigTypeString};
  return kTypes[it->second.index()];
}
SIM_EXPORT unsigned int CSharp_Config_GetBool(void* Self, const char* Key) {
  ENTER(0);
  return Get<bool>(Self, Key, false);
}
SIM_EXPORT unsigned int CSharp_Config_SetBool(void* Self, const char* Key, unsigned int Value) {
  ENTER(0);
  return Set<bool>(Self, Key, Value != 0);
}
SIM_EXPORT int CSharp_Config_GetInt32(void* Self, const char* Key) {
  ENTER(0);
  return Get<int>(Self, Key, 0);
}
SIM_EXPORT unsigned int CSharp_Config_SetInt32(void* Self, const char* Key, int Value) {
  ENTER(0);
  return Set<int>(Self, Key, Value);
}
SIM_EXPORT float CSharp_Config_GetFloat(void* Self, const char* Key) {
  ENTER(0);
  return Get<float>(Self, Key, 0.0f);
}
SIM_EXPORT unsigned int CSharp_Config_SetFloat(void* Self, const char* Key, float Value) {
  ENTER(0);
  return Set<float>(Self, Key, Value);
}
// Checks the handle first so a wrong handle answers null; a null key still returns an empty string
// handle after Get raises.
SIM_EXPORT void* CSharp_Config_GetString(void* Self, const char* Key) {
  ENTER(nullptr);
  auto* c = ConfigOf(Self);
  if (!c) return nullptr;
  return MakeString(Get<std::string>(Self, Key, std::string()));
}
SIM_EXPORT unsigned int CSharp_Config_SetString(void* Self, const char* Key, const char* Value) {
  ENTER(0);
  // The value is checked before the handle and the key, so a null value is reported even on a bad
  // config.
  if (!Value) {
    Raise(ekArgumentNull, "The value is null", "value");
    return 0;
  }
  return Set<std::string>(Self, Key, Value);
}
// Nothing is written anywhere; the answer only tells whether Self is a config handle.
SIM_EXPORT unsigned int CSharp_Config_Save(void* Self) {
  ENTER(0);
  return ConfigOf(Self) != nullptr;
}

// ---------------------------------------------------------------------------------------
// Device, Screen and their lists

namespace {
TDeviceH* DeviceOf(void* H) {
  return As<TDeviceH>(H, {TKind::Device}, "Device");
}
TScreenH* ScreenOf(void* H) {
  return As<TScreenH>(H, {TKind::Screen}, "Screen");
}
}  // namespace

// Constructed devices are invalid; valid ones come only from a device list's At.
SIM_EXPORT void* CSharp_new_Device() {
  ENTER(nullptr);
  return Out(new TDeviceH(false));
}
SIM_EXPORT void CSharp_delete_Device(void* Self) {
  Delete(Self, {TKind::Device}, "Device");
}
SIM_EXPORT void* CSharp_Device_Invalid() {
  ENTER(nullptr);
  return Out(new TDeviceH(false));
}
// A valid device reports the fixed view angles and range; invalid ones report 0.
SIM_EXPORT float CSharp_Device_HorizontalViewAngle(void* Self) {
  ENTER(0);
  auto* d = DeviceOf(Self);
  return d && d->Valid ? kDeviceHorizontalAngle : 0;
}
SIM_EXPORT float CSharp_Device_VerticalViewAngle(void* Self) {
  ENTER(0);
  auto* d = DeviceOf(Self);
  return d && d->Valid ? kDeviceVerticalAngle : 0;
}
SIM_EXPORT float CSharp_Device_Range(void* Self) {
  ENTER(0);
  auto* d = DeviceOf(Self);
  return d && d->Valid ? kDeviceRange : 0;
}
SIM_EXPORT unsigned int CSharp_Device_IsValid(void* Self) {
  ENTER(0);
  auto* d = DeviceOf(Self);
  return d && d->Valid;
}
SIM_EXPORT void* CSharp_Device_ToString(void* Self) {
  ENTER(nullptr);
  auto* d = DeviceOf(Self);
  if (!d) return nullptr;
  // The text depends only on the Valid flag.
  return MakeString(d->Valid ? "Simulated hand-tracking device" : "Invalid Device");
}

// The list holds only a count; At builds a new valid item for any index from 0 to Count-1, so
// every index yields an equal device or screen.
#define SIM_COUNT_LIST(Class, Item, Make)                        \
  SIM_EXPORT void* CSharp_new_##Class() {                        \
    ENTER(nullptr);                                              \
    return Out(new TCountListH(TKind::Class, 0));                \
  }                                                              \
  SIM_EXPORT void CSharp_delete_##Class(void* Self) {            \
    Delete(Self, {TKind::Class}, #Class);                        \
  }                                                              \
  SIM_EXPORT int CSharp_##Class##_Count(void* Self) {            \
    ENTER(0);                                                    \
    auto* l = As<TCountListH>(Self, {TKind::Class}, #Class);     \
    return l ? l->Count : 0;                                     \
  }                                                              \
  SIM_EXPORT unsigned int CSharp_##Class##_IsEmpty(void* Self) { \
    ENTER(0);                                                    \
    auto* l = As<TCountListH>(Self, {TKind::Class}, #Class);     \
    return l && l->Count == 0;                                   \
  }                                                              \
  SIM_EXPORT void* CSharp_##Class##_At(void* Self, int Index) {  \
    ENTER(nullptr);                                              \
    auto* l = As<TCountListH>(Self, {TKind::Class}, #Class);     \
    if (!l || !InRange(Index, l->Count)) return nullptr;         \
    return Out(new Make(true));                                  \
  }
// Device and screen lists share this count-only form.
SIM_COUNT_LIST(DeviceList, Device, TDeviceH)
SIM_COUNT_LIST(ScreenList, Screen, TScreenH)

SIM_EXPORT void* CSharp_ScreenList_ClosestScreen(void* Self, void* Position) {
  ENTER(nullptr);
  auto* l = As<TCountListH>(Self, {TKind::ScreenList}, "ScreenList");
  TVec p;
  if (!l || !GetVec(Position, "position", p)) return nullptr;
  // The position is checked but not used; the result is valid whenever the list holds at least one
  // screen.
  return Out(new TScreenH(l->Count > 0));
}

// Constructed and Invalid screens are both invalid.
SIM_EXPORT void* CSharp_new_Screen() {
  ENTER(nullptr);
  return Out(new TScreenH(false));
}
SIM_EXPORT void CSharp_delete_Screen(void* Self) {
  Delete(Self, {TKind::Screen}, "Screen");
}
SIM_EXPORT void* CSharp_Screen_Invalid() {
  ENTER(nullptr);
  return Out(new TScreenH(false));
}
// The one valid screen has id 0; invalid screens and wrong handles give -1.
SIM_EXPORT int CSharp_Screen_Id(void* Self) {
  ENTER(0);
  auto* s = ScreenOf(Self);
  return s && s->Valid ? 0 : -1;
}
SIM_EXPORT int CSharp_Screen_WidthPixels(void* Self) {
  ENTER(0);
  auto* s = ScreenOf(Self);
  return s && s->Valid ? kScreenWidth : 0;
}
SIM_EXPORT int CSharp_Screen_HeightPixels(void* Self) {
  ENTER(0);
  auto* s = ScreenOf(Self);
  return s && s->Valid ? kScreenHeight : 0;
}
// A valid screen returns the fixed geometry, an invalid one a default vector, and a wrong handle
// null.
#define SIM_SCREEN_VECTOR(Member, Value)                \
  SIM_EXPORT void* CSharp_Screen_##Member(void* Self) { \
    ENTER(nullptr);                                     \
    auto* s = ScreenOf(Self);                           \
    if (!s) return nullptr;                             \
    return Vec(s->Valid ? Value : TVec{});              \
  }
SIM_SCREEN_VECTOR(BottomLeftCorner, kScreenCorner)
SIM_SCREEN_VECTOR(HorizontalAxis, kScreenX)
SIM_SCREEN_VECTOR(VerticalAxis, kScreenY)
SIM_SCREEN_VECTOR(Normal, (TVec{0, 0, 1}))
SIM_EXPORT void* CSharp_Screen_Project(void* Self, void* Position, unsigned int Normalize) {
  ENTER(nullptr);
  auto* s = ScreenOf(Self);
  TVec p;
  if (!s || !GetVec(Position, "position", p)) return nullptr;
  // An invalid screen projects every point to a default vector.
  if (!s->Valid) return Vec({});
  const TVec d = Sub(p, kScreenCorner);
  // u and v are the point's offset from the corner projected onto each edge and divided by that
  // edge's squared length, so 0..1 spans the screen and z is ignored. Example: (0, 270, 0) gives d
  // (300, 170, 200), u 180000/360000 = 0.5 and v 57800/115600 = 0.5.
  const float u = Dot(d, kScreenX) / Dot(kScreenX, kScreenX);
  const float v = Dot(d, kScreenY) / Dot(kScreenY, kScreenY);
  if (Normalize) return Vec({u, v, 0});
  // Scales to pixels, so the example point maps to (960, 540, 0).
  return Vec({u * kScreenWidth, v * kScreenHeight, 0});
}
SIM_EXPORT unsigned int CSharp_Screen_IsValid(void* Self) {
  ENTER(0);
  auto* s = ScreenOf(Self);
  return s && s->Valid;
}
