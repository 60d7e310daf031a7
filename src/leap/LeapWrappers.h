/*
 * Implements every interface of LeapInterfaces.h by calling the matching entry point of the bound
 * library and then checking for a pending library error. Four helpers in detail finish each call:
 * Checked and CheckedBool for plain values, CheckedString for strings, and Own, which wraps a
 * returned handle in a new owned wrapper, or frees it and raises. Macros stamp out each class's
 * delete function, constructor, New and Invalid. The pointable and gesture families share template
 * bases that route calls through a base-class view of the handle, and gesture kinds are made on
 * demand from a plain gesture through QueryInterface.
 */
#pragma once
// The wrapper classes: one per vendor class, each implementing its interface by forwarding to
// the library (LeapInterfaces.h). A wrapper made from a getter's result owns its handle; the
// controller handed to listener operations does not. Class functions New and Invalid make a
// vendor object and the vendor's invalid instance.

#include <string>

#include "leap/LeapErrors.h"
#include "leap/LeapInterfaces.h"
#include "leap/LeapLibrary.h"

namespace brivell::leap {

namespace detail {

// The library call in the argument runs before CheckLeapError, so any error it raised is seen
// right after it; Value is returned only when no error is pending.
template <class R>
R Checked(R Value) {
  CheckLeapError();
  return Value;
}
// The library's booleans arrive as unsigned int, and any nonzero value is read as true.
inline bool CheckedBool(unsigned int Value) {
  CheckLeapError();
  return Value != 0;
}
// Text becomes a std::string before the error check, so the string is taken even when the check
// then raises.
inline std::string CheckedString(void* Text) {
  std::string s = TakeLeapString(Text);
  CheckLeapError();
  return s;
}
// Raises ELeapNullReference: the library answered no object and no error.
[[noreturn]] void NoObject();

// A new owned wrapper W (implementing I) around a handle a library call just returned.
template <class W, class I>
TLeapRef<I> Own(void* Handle) {
  // When an error is pending, any handle the call did return is freed with the class's delete
  // function before the error is raised.
  if (LeapErrorPending()) {
    if (Handle) W::DeleteFunction()(Handle);
    CheckLeapError();
  }
  // A null handle with no error still counts as a failure, so getters never return a null
  // reference.
  if (!Handle) NoObject();
  W* w;
  try {
    // If allocating the wrapper throws, the handle is freed here, because no wrapper exists yet to
    // own it.
    w = new W(Handle, true);
  } catch (...) {
    W::DeleteFunction()(Handle);
    throw;
  }
  // The pointer constructor adds the first reference, taking the count from 0 to 1.
  return TLeapRef<I>(static_cast<I*>(w));
}

}  // namespace detail

// Own needs both the static DeleteFunction and the (Handle, Owned) constructor. The public label
// opened here also covers the members written after the macro.
#define LEAP_WRAPPER_BASICS(Class)          \
 public:                                    \
  static TDeleteFunction DeleteFunction() { \
    return LeapApi().delete_##Class;        \
  }                                         \
  TLeap##Class(void* Handle, bool Owned) : TLeapObject(Handle, Owned, DeleteFunction()) {}

// Both functions go through Own, so each returns a new owned wrapper or raises.
#define LEAP_NEW_AND_INVALID(Class)                                              \
  static TLeapRef<ILeap##Class> New() {                                          \
    return detail::Own<TLeap##Class, ILeap##Class>(LeapApi().new_##Class());     \
  }                                                                              \
  static TLeapRef<ILeap##Class> Invalid() {                                      \
    return detail::Own<TLeap##Class, ILeap##Class>(LeapApi().Class##_Invalid()); \
  }

// Fn names a TLeapApi field, and the arguments are forwarded unchanged.
#define LEAP_CALL(Fn, ...) detail::Checked(LeapApi().Fn(__VA_ARGS__))
#define LEAP_BOOL(Fn, ...) detail::CheckedBool(LeapApi().Fn(__VA_ARGS__))
#define LEAP_STRING(Fn, ...) detail::CheckedString(LeapApi().Fn(__VA_ARGS__))
// Wrapper picks both the class and the interface: LEAP_OWN(Vector, Matrix_XBasis, FHandle) wraps
// the result in a TLeapVector and returns it as an ILeapVectorRef.
#define LEAP_OWN(Wrapper, Fn, ...) \
  detail::Own<TLeap##Wrapper, ILeap##Wrapper>(LeapApi().Fn(__VA_ARGS__))

// ILeapObject is a virtual base of both TLeapObject and the interface, so the wrapper holds one
// ILeapObject and one count, and TLeapObject's overrides serve both.
class TLeapVector final : public TLeapObject, public ILeapVector {
  LEAP_WRAPPER_BASICS(Vector)
  static ILeapVectorRef New(float X, float Y, float Z) {
    // The library makes the vector from the three floats; the wrapper owns the result.
    return LEAP_OWN(Vector, new_Vector, X, Y, Z);
  }
  float X() override { return LEAP_CALL(Vector_X, FHandle); }
  float Y() override { return LEAP_CALL(Vector_Y, FHandle); }
  float Z() override { return LEAP_CALL(Vector_Z, FHandle); }
  float Magnitude() override { return LEAP_CALL(Vector_Magnitude, FHandle); }
  float DistanceTo(const ILeapVectorRef& Other) override {
    // Other is borrowed by handle for the call; its wrapper gains no reference.
    return LEAP_CALL(Vector_DistanceTo, FHandle, LeapHandleOf(Other));
  }
  bool Equals(const ILeapVectorRef& Other) override {
    return LEAP_BOOL(Vector_Equals, FHandle, LeapHandleOf(Other));
  }
  std::string ToString() override { return LEAP_STRING(Vector_ToString, FHandle); }
};

// Wraps a library matrix; a new owned vector wrapper is made for each basis, the origin and each
// transformed point.
class TLeapMatrix final : public TLeapObject, public ILeapMatrix {
  LEAP_WRAPPER_BASICS(Matrix)
  static ILeapMatrixRef New(const ILeapVectorRef& XBasis, const ILeapVectorRef& YBasis,
                            const ILeapVectorRef& ZBasis, const ILeapVectorRef& Origin) {
    // The four vectors are borrowed by handle for the call only, and the matrix wrapper keeps no
    // reference to them.
    return LEAP_OWN(Matrix, new_Matrix, LeapHandleOf(XBasis), LeapHandleOf(YBasis),
                    LeapHandleOf(ZBasis), LeapHandleOf(Origin));
  }
  // Identity is a class function, like New: it asks the library for its identity matrix.
  static ILeapMatrixRef Identity() { return LEAP_OWN(Matrix, Matrix_Identity); }
  ILeapVectorRef XBasis() override { return LEAP_OWN(Vector, Matrix_XBasis, FHandle); }
  ILeapVectorRef YBasis() override { return LEAP_OWN(Vector, Matrix_YBasis, FHandle); }
  ILeapVectorRef ZBasis() override { return LEAP_OWN(Vector, Matrix_ZBasis, FHandle); }
  ILeapVectorRef Origin() override { return LEAP_OWN(Vector, Matrix_Origin, FHandle); }
  ILeapVectorRef TransformPoint(const ILeapVectorRef& Point) override {
    return LEAP_OWN(Vector, Matrix_TransformPoint, FHandle, LeapHandleOf(Point));
  }
  std::string ToString() override { return LEAP_STRING(Matrix_ToString, FHandle); }
};

// Besides New and Invalid, the box's real instance comes from TLeapFrame::InteractionBox.
class TLeapInteractionBox final : public TLeapObject, public ILeapInteractionBox {
  LEAP_WRAPPER_BASICS(InteractionBox)
  LEAP_NEW_AND_INVALID(InteractionBox)
  ILeapVectorRef NormalizePoint(const ILeapVectorRef& Position, bool Clamp) override {
    // Clamp travels as 1u or 0u, the library's form of a boolean.
    return LEAP_OWN(Vector, InteractionBox_NormalizePoint, FHandle, LeapHandleOf(Position),
                    Clamp ? 1u : 0u);
  }
  ILeapVectorRef DenormalizePoint(const ILeapVectorRef& Normalized) override {
    return LEAP_OWN(Vector, InteractionBox_DenormalizePoint, FHandle, LeapHandleOf(Normalized));
  }
  ILeapVectorRef Center() override { return LEAP_OWN(Vector, InteractionBox_Center, FHandle); }
  float Width() override { return LEAP_CALL(InteractionBox_Width, FHandle); }
  float Height() override { return LEAP_CALL(InteractionBox_Height, FHandle); }
  float Depth() override { return LEAP_CALL(InteractionBox_Depth, FHandle); }
  bool IsValid() override { return LEAP_BOOL(InteractionBox_IsValid, FHandle); }
};

// Pointable, Finger and Tool share the pointable members; FPointable is the handle's
// pointable view (the handle itself for a pointable, the base-class view for the others).
template <class I>
class TLeapPointableBase : public TLeapObject, public I {
 public:
  // Calls use FPointable rather than FHandle, so the Pointable_ functions see a finger's or tool's
  // handle as a pointable.
  int Id() override { return LEAP_CALL(Pointable_Id, FPointable); }
  // Hand and Frame are defined after TLeapHand and TLeapFrame, because Own must construct those
  // classes.
  ILeapHandRef Hand() override;
  ILeapFrameRef Frame() override;
  ILeapVectorRef TipPosition() override {
    return LEAP_OWN(Vector, Pointable_TipPosition, FPointable);
  }
  ILeapVectorRef Direction() override { return LEAP_OWN(Vector, Pointable_Direction, FPointable); }
  float Length() override { return LEAP_CALL(Pointable_Length, FPointable); }
  bool IsFinger() override { return LEAP_BOOL(Pointable_IsFinger, FPointable); }
  bool IsTool() override { return LEAP_BOOL(Pointable_IsTool, FPointable); }
  bool IsValid() override { return LEAP_BOOL(Pointable_IsValid, FPointable); }
  bool Equals(const ILeapPointableRef& Other) override {
    return LEAP_BOOL(Pointable_Equals, FPointable, LeapHandleOf(Other));
  }
  std::string ToString() override { return LEAP_STRING(Pointable_ToString, FPointable); }

 protected:
  // Protected: only the three derived wrappers build this base, each supplying its own delete
  // function and pointable view.
  TLeapPointableBase(void* Handle, bool Owned, TDeleteFunction Delete, void* Pointable)
      : TLeapObject(Handle, Owned, Delete), FPointable(Pointable) {}
  // This wrapper never frees FPointable; only FHandle goes to FDelete.
  void* const FPointable;
};

// The handle is already a pointable, so it serves as its own view.
class TLeapPointable final : public TLeapPointableBase<ILeapPointable> {
 public:
  static TDeleteFunction DeleteFunction() { return LeapApi().delete_Pointable; }
  TLeapPointable(void* Handle, bool Owned)
      : TLeapPointableBase(Handle, Owned, DeleteFunction(), Handle) {}
  LEAP_NEW_AND_INVALID(Pointable)
};

class TLeapFinger final : public TLeapPointableBase<ILeapFinger> {
 public:
  static TDeleteFunction DeleteFunction() { return LeapApi().delete_Finger; }
  // The pointable view is the library's upcast of the finger handle, taken once at construction.
  TLeapFinger(void* Handle, bool Owned)
      : TLeapPointableBase(Handle, Owned, DeleteFunction(), LeapApi().Finger_SWIGUpcast(Handle)) {}
  // A finger made from a pointable (invalid when the pointable is not a finger).
  static ILeapFingerRef New(const ILeapPointableRef& Pointable) {
    // Pointable is borrowed by handle; the library builds the finger from it.
    return LEAP_OWN(Finger, new_Finger, LeapHandleOf(Pointable));
  }
  static ILeapFingerRef Invalid() { return LEAP_OWN(Finger, Finger_Invalid); }
};

class TLeapTool final : public TLeapPointableBase<ILeapTool> {
 public:
  static TDeleteFunction DeleteFunction() { return LeapApi().delete_Tool; }
  TLeapTool(void* Handle, bool Owned)
      : TLeapPointableBase(Handle, Owned, DeleteFunction(), LeapApi().Tool_SWIGUpcast(Handle)) {}
  // Works like TLeapFinger::New, with the pointable read as a tool.
  static ILeapToolRef New(const ILeapPointableRef& Pointable) {
    return LEAP_OWN(Tool, new_Tool, LeapHandleOf(Pointable));
  }
  static ILeapToolRef Invalid() { return LEAP_OWN(Tool, Tool_Invalid); }
};

// Defines a whole final list class: Items calls Class_At with the position, and Leftmost,
// Rightmost and Frontmost call the library's functions of those names, each result wrapped as an
// Item.
#define LEAP_SPATIAL_LIST(Class, Item)                                                           \
  class TLeap##Class final : public TLeapObject, public ILeap##Class {                           \
    LEAP_WRAPPER_BASICS(Class)                                                                   \
    static ILeap##Class##Ref New() { return LEAP_OWN(Class, new_##Class); }                      \
    int Count() override { return LEAP_CALL(Class##_Count, FHandle); }                           \
    bool IsEmpty() override { return LEAP_BOOL(Class##_IsEmpty, FHandle); }                      \
    ILeap##Item##Ref Items(int Index) override {                                                 \
      return LEAP_OWN(Item, Class##_At, FHandle, Index);                                         \
    }                                                                                            \
    ILeap##Item##Ref Leftmost() override { return LEAP_OWN(Item, Class##_Leftmost, FHandle); }   \
    ILeap##Item##Ref Rightmost() override { return LEAP_OWN(Item, Class##_Rightmost, FHandle); } \
    ILeap##Item##Ref Frontmost() override { return LEAP_OWN(Item, Class##_Frontmost, FHandle); } \
  };

class TLeapHand;
// These lists come before TLeapHand, whose Pointables, Fingers and Tools construct them through
// Own.
LEAP_SPATIAL_LIST(PointableList, Pointable)
LEAP_SPATIAL_LIST(FingerList, Finger)
LEAP_SPATIAL_LIST(ToolList, Tool)

class TLeapHand final : public TLeapObject, public ILeapHand {
  LEAP_WRAPPER_BASICS(Hand)
  LEAP_NEW_AND_INVALID(Hand)
  int Id() override { return LEAP_CALL(Hand_Id, FHandle); }
  // Defined after TLeapFrame, which Own must construct.
  ILeapFrameRef Frame() override;
  bool IsValid() override { return LEAP_BOOL(Hand_IsValid, FHandle); }
  ILeapVectorRef PalmPosition() override { return LEAP_OWN(Vector, Hand_PalmPosition, FHandle); }
  ILeapVectorRef StabilizedPalmPosition() override {
    return LEAP_OWN(Vector, Hand_StabilizedPalmPosition, FHandle);
  }
  ILeapVectorRef PalmNormal() override { return LEAP_OWN(Vector, Hand_PalmNormal, FHandle); }
  ILeapVectorRef Direction() override { return LEAP_OWN(Vector, Hand_Direction, FHandle); }
  ILeapPointableListRef Pointables() override {
    return LEAP_OWN(PointableList, Hand_Pointables, FHandle);
  }
  ILeapFingerListRef Fingers() override { return LEAP_OWN(FingerList, Hand_Fingers, FHandle); }
  ILeapToolListRef Tools() override { return LEAP_OWN(ToolList, Hand_Tools, FHandle); }
  ILeapPointableRef Pointable(int Id) override {
    return LEAP_OWN(Pointable, Hand_Pointable, FHandle, Id);
  }
  ILeapFingerRef Finger(int Id) override { return LEAP_OWN(Finger, Hand_Finger, FHandle, Id); }
  ILeapToolRef Tool(int Id) override { return LEAP_OWN(Tool, Hand_Tool, FHandle, Id); }
  bool Equals(const ILeapHandRef& Other) override {
    return LEAP_BOOL(Hand_Equals, FHandle, LeapHandleOf(Other));
  }
  std::string ToString() override { return LEAP_STRING(Hand_ToString, FHandle); }
};

// HandList comes after TLeapHand, because its members construct TLeapHand through Own.
LEAP_SPATIAL_LIST(HandList, Hand)

// Gesture and its four kinds share the gesture members; FGesture is the handle's gesture view.
// Asking any of them for a kind's identifier makes a new wrapper of that kind from the same
// gesture (an invalid one when the gesture is of another kind).
template <class I>
class TLeapGestureBase : public TLeapObject, public I {
 public:
  // This override adds the four gesture-kind identifiers to the base's handle identifier.
  bool QueryInterface(const TGuid& Iid, void** Out) override;
  // Calls use FGesture, so a gesture kind's handle is read through its gesture view.
  int Type() override { return LEAP_CALL(Gesture_Type, FGesture); }
  int State() override { return LEAP_CALL(Gesture_State, FGesture); }
  int Id() override { return LEAP_CALL(Gesture_Id, FGesture); }
  int64_t Duration() override { return LEAP_CALL(Gesture_Duration, FGesture); }
  ILeapFrameRef Frame() override;
  ILeapPointableListRef Pointables() override {
    return LEAP_OWN(PointableList, Gesture_Pointables, FGesture);
  }
  bool IsValid() override { return LEAP_BOOL(Gesture_IsValid, FGesture); }
  bool Equals(const ILeapGestureRef& Other) override {
    return LEAP_BOOL(Gesture_Equals, FGesture, LeapHandleOf(Other));
  }
  std::string ToString() override { return LEAP_STRING(Gesture_ToString, FGesture); }

 protected:
  // Protected: TLeapGesture and the four kinds supply their own delete function and gesture view.
  TLeapGestureBase(void* Handle, bool Owned, TDeleteFunction Delete, void* Gesture)
      : TLeapObject(Handle, Owned, Delete), FGesture(Gesture) {}
  void* const FGesture;
};

// The handle is already a gesture, so it serves as its own view.
class TLeapGesture final : public TLeapGestureBase<ILeapGesture> {
 public:
  static TDeleteFunction DeleteFunction() { return LeapApi().delete_Gesture; }
  TLeapGesture(void* Handle, bool Owned)
      : TLeapGestureBase(Handle, Owned, DeleteFunction(), Handle) {}
  LEAP_NEW_AND_INVALID(Gesture)
};

// New makes a kind from any gesture wrapper's handle. Pointable uses FHandle with the kind's own
// function, while the shared members use FGesture.
#define LEAP_GESTURE_KIND(Class)                                                                   \
 public:                                                                                           \
  static TDeleteFunction DeleteFunction() {                                                        \
    return LeapApi().delete_##Class;                                                               \
  }                                                                                                \
  TLeap##Class(void* Handle, bool Owned)                                                           \
      : TLeapGestureBase(Handle, Owned, DeleteFunction(), LeapApi().Class##_SWIGUpcast(Handle)) {} \
  static ILeap##Class##Ref New(const ILeapGestureRef& Gesture) {                                   \
    return LEAP_OWN(Class, new_##Class, LeapHandleOf(Gesture));                                    \
  }                                                                                                \
  ILeapPointableRef Pointable() override {                                                         \
    return LEAP_OWN(Pointable, Class##_Pointable, FHandle);                                        \
  }

// The kind's own members take FHandle, which is the kind's handle rather than its gesture view.
class TLeapCircleGesture final : public TLeapGestureBase<ILeapCircleGesture> {
  LEAP_GESTURE_KIND(CircleGesture)
  ILeapVectorRef Center() override { return LEAP_OWN(Vector, CircleGesture_Center, FHandle); }
  ILeapVectorRef Normal() override { return LEAP_OWN(Vector, CircleGesture_Normal, FHandle); }
  float Progress() override { return LEAP_CALL(CircleGesture_Progress, FHandle); }
  float Radius() override { return LEAP_CALL(CircleGesture_Radius, FHandle); }
};

class TLeapKeyTapGesture final : public TLeapGestureBase<ILeapKeyTapGesture> {
  LEAP_GESTURE_KIND(KeyTapGesture)
  ILeapVectorRef Position() override { return LEAP_OWN(Vector, KeyTapGesture_Position, FHandle); }
  ILeapVectorRef Direction() override { return LEAP_OWN(Vector, KeyTapGesture_Direction, FHandle); }
  float Progress() override { return LEAP_CALL(KeyTapGesture_Progress, FHandle); }
};

class TLeapScreenTapGesture final : public TLeapGestureBase<ILeapScreenTapGesture> {
  LEAP_GESTURE_KIND(ScreenTapGesture)
  ILeapVectorRef Position() override {
    return LEAP_OWN(Vector, ScreenTapGesture_Position, FHandle);
  }
  ILeapVectorRef Direction() override {
    return LEAP_OWN(Vector, ScreenTapGesture_Direction, FHandle);
  }
  float Progress() override { return LEAP_CALL(ScreenTapGesture_Progress, FHandle); }
};

class TLeapSwipeGesture final : public TLeapGestureBase<ILeapSwipeGesture> {
  LEAP_GESTURE_KIND(SwipeGesture)
  ILeapVectorRef StartPosition() override {
    return LEAP_OWN(Vector, SwipeGesture_StartPosition, FHandle);
  }
  ILeapVectorRef Position() override { return LEAP_OWN(Vector, SwipeGesture_Position, FHandle); }
  ILeapVectorRef Direction() override { return LEAP_OWN(Vector, SwipeGesture_Direction, FHandle); }
  float Speed() override { return LEAP_CALL(SwipeGesture_Speed, FHandle); }
};

// Its items are plain gestures; QueryInterface, LeapQuery or AsSwipe turns one into its kind.
class TLeapGestureList final : public TLeapObject, public ILeapGestureList {
  LEAP_WRAPPER_BASICS(GestureList)
  static ILeapGestureListRef New() { return LEAP_OWN(GestureList, new_GestureList); }
  int Count() override { return LEAP_CALL(GestureList_Count, FHandle); }
  bool IsEmpty() override { return LEAP_BOOL(GestureList_IsEmpty, FHandle); }
  // Index is a position from 0 to Count() - 1, and each call builds a new owned gesture.
  ILeapGestureRef Items(int Index) override {
    return LEAP_OWN(Gesture, GestureList_At, FHandle, Index);
  }
};

// Every list and lookup takes FHandle and returns a new owned wrapper.
class TLeapFrame final : public TLeapObject, public ILeapFrame {
  LEAP_WRAPPER_BASICS(Frame)
  LEAP_NEW_AND_INVALID(Frame)
  int64_t Id() override { return LEAP_CALL(Frame_Id, FHandle); }
  int64_t Timestamp() override { return LEAP_CALL(Frame_Timestamp, FHandle); }
  ILeapHandListRef Hands() override { return LEAP_OWN(HandList, Frame_Hands, FHandle); }
  // Looks up by tracking Id, not by position in Hands().
  ILeapHandRef Hand(int Id) override { return LEAP_OWN(Hand, Frame_Hand, FHandle, Id); }
  ILeapPointableListRef Pointables() override {
    return LEAP_OWN(PointableList, Frame_Pointables, FHandle);
  }
  ILeapPointableRef Pointable(int Id) override {
    return LEAP_OWN(Pointable, Frame_Pointable, FHandle, Id);
  }
  ILeapFingerListRef Fingers() override { return LEAP_OWN(FingerList, Frame_Fingers, FHandle); }
  ILeapFingerRef Finger(int Id) override { return LEAP_OWN(Finger, Frame_Finger, FHandle, Id); }
  ILeapToolListRef Tools() override { return LEAP_OWN(ToolList, Frame_Tools, FHandle); }
  ILeapToolRef Tool(int Id) override { return LEAP_OWN(Tool, Frame_Tool, FHandle, Id); }
  ILeapGestureListRef Gestures() override { return LEAP_OWN(GestureList, Frame_Gestures, FHandle); }
  ILeapGestureRef Gesture(int Id) override { return LEAP_OWN(Gesture, Frame_Gesture, FHandle, Id); }
  ILeapInteractionBoxRef InteractionBox() override {
    return LEAP_OWN(InteractionBox, Frame_InteractionBox, FHandle);
  }
  float CurrentFramesPerSecond() override {
    return LEAP_CALL(Frame_CurrentFramesPerSecond, FHandle);
  }
  bool IsValid() override { return LEAP_BOOL(Frame_IsValid, FHandle); }
  bool Equals(const ILeapFrameRef& Other) override {
    return LEAP_BOOL(Frame_Equals, FHandle, LeapHandleOf(Other));
  }
  std::string ToString() override { return LEAP_STRING(Frame_ToString, FHandle); }
};

// Keys and values go in through c_str(), borrowed for the call only; booleans go as 1u or 0u.
class TLeapConfig final : public TLeapObject, public ILeapConfig {
  LEAP_WRAPPER_BASICS(Config)
  static ILeapConfigRef New() { return LEAP_OWN(Config, new_Config); }
  int Type(const std::string& Key) override { return LEAP_CALL(Config_Type, FHandle, Key.c_str()); }
  bool GetBool(const std::string& Key) override {
    return LEAP_BOOL(Config_GetBool, FHandle, Key.c_str());
  }
  bool SetBool(const std::string& Key, bool Value) override {
    return LEAP_BOOL(Config_SetBool, FHandle, Key.c_str(), Value ? 1u : 0u);
  }
  int GetInt32(const std::string& Key) override {
    return LEAP_CALL(Config_GetInt32, FHandle, Key.c_str());
  }
  bool SetInt32(const std::string& Key, int Value) override {
    // Value is passed as given; the library's answer comes back as a bool.
    return LEAP_BOOL(Config_SetInt32, FHandle, Key.c_str(), Value);
  }
  float GetFloat(const std::string& Key) override {
    return LEAP_CALL(Config_GetFloat, FHandle, Key.c_str());
  }
  bool SetFloat(const std::string& Key, float Value) override {
    return LEAP_BOOL(Config_SetFloat, FHandle, Key.c_str(), Value);
  }
  std::string GetString(const std::string& Key) override {
    return LEAP_STRING(Config_GetString, FHandle, Key.c_str());
  }
  bool SetString(const std::string& Key, const std::string& Value) override {
    return LEAP_BOOL(Config_SetString, FHandle, Key.c_str(), Value.c_str());
  }
  bool Save() override { return LEAP_BOOL(Config_Save, FHandle); }
};

class TLeapDevice final : public TLeapObject, public ILeapDevice {
  LEAP_WRAPPER_BASICS(Device)
  LEAP_NEW_AND_INVALID(Device)
  float HorizontalViewAngle() override { return LEAP_CALL(Device_HorizontalViewAngle, FHandle); }
  float VerticalViewAngle() override { return LEAP_CALL(Device_VerticalViewAngle, FHandle); }
  float Range() override { return LEAP_CALL(Device_Range, FHandle); }
  bool IsValid() override { return LEAP_BOOL(Device_IsValid, FHandle); }
  std::string ToString() override { return LEAP_STRING(Device_ToString, FHandle); }
};

class TLeapDeviceList final : public TLeapObject, public ILeapDeviceList {
  LEAP_WRAPPER_BASICS(DeviceList)
  static ILeapDeviceListRef New() { return LEAP_OWN(DeviceList, new_DeviceList); }
  int Count() override { return LEAP_CALL(DeviceList_Count, FHandle); }
  bool IsEmpty() override { return LEAP_BOOL(DeviceList_IsEmpty, FHandle); }
  ILeapDeviceRef Items(int Index) override {
    return LEAP_OWN(Device, DeviceList_At, FHandle, Index);
  }
};

class TLeapScreen final : public TLeapObject, public ILeapScreen {
  LEAP_WRAPPER_BASICS(Screen)
  LEAP_NEW_AND_INVALID(Screen)
  int Id() override { return LEAP_CALL(Screen_Id, FHandle); }
  int WidthPixels() override { return LEAP_CALL(Screen_WidthPixels, FHandle); }
  int HeightPixels() override { return LEAP_CALL(Screen_HeightPixels, FHandle); }
  ILeapVectorRef BottomLeftCorner() override {
    return LEAP_OWN(Vector, Screen_BottomLeftCorner, FHandle);
  }
  ILeapVectorRef HorizontalAxis() override {
    return LEAP_OWN(Vector, Screen_HorizontalAxis, FHandle);
  }
  ILeapVectorRef VerticalAxis() override { return LEAP_OWN(Vector, Screen_VerticalAxis, FHandle); }
  ILeapVectorRef Normal() override { return LEAP_OWN(Vector, Screen_Normal, FHandle); }
  ILeapVectorRef Project(const ILeapVectorRef& Position, bool Normalize) override {
    return LEAP_OWN(Vector, Screen_Project, FHandle, LeapHandleOf(Position), Normalize ? 1u : 0u);
  }
  bool IsValid() override { return LEAP_BOOL(Screen_IsValid, FHandle); }
};

class TLeapScreenList final : public TLeapObject, public ILeapScreenList {
  LEAP_WRAPPER_BASICS(ScreenList)
  static ILeapScreenListRef New() { return LEAP_OWN(ScreenList, new_ScreenList); }
  int Count() override { return LEAP_CALL(ScreenList_Count, FHandle); }
  bool IsEmpty() override { return LEAP_BOOL(ScreenList_IsEmpty, FHandle); }
  ILeapScreenRef Items(int Index) override {
    return LEAP_OWN(Screen, ScreenList_At, FHandle, Index);
  }
  ILeapScreenRef ClosestScreen(const ILeapVectorRef& Position) override {
    return LEAP_OWN(Screen, ScreenList_ClosestScreen, FHandle, LeapHandleOf(Position));
  }
};

// A controller from New is owned and freed through delete_Controller at its last reference. The
// one passed to listener operations is built with Owned false, so its release never frees the
// controller.
class TLeapController final : public TLeapObject, public ILeapController {
  LEAP_WRAPPER_BASICS(Controller)
  // Starts talking to the tracking service (the library's thread starts here).
  static ILeapControllerRef New() { return LEAP_OWN(Controller, new_Controller); }
  // Both are defined in LeapListener.cpp, where TLeapListener is complete.
  bool AddListener(TLeapListener& Listener) override;
  bool RemoveListener(TLeapListener& Listener) override;
  ILeapFrameRef Frame(int History) override {
    return LEAP_OWN(Frame, Controller_Frame, FHandle, History);
  }
  bool IsConnected() override { return LEAP_BOOL(Controller_IsConnected, FHandle); }
  bool HasFocus() override { return LEAP_BOOL(Controller_HasFocus, FHandle); }
  // The library function returns nothing, so the error check is made directly instead of through a
  // LEAP_ macro.
  void EnableGesture(int Type, bool Enable) override {
    LeapApi().Controller_EnableGesture(FHandle, Type, Enable ? 1u : 0u);
    CheckLeapError();
  }
  bool IsGestureEnabled(int Type) override {
    return LEAP_BOOL(Controller_IsGestureEnabled, FHandle, Type);
  }
  ILeapConfigRef Config() override { return LEAP_OWN(Config, Controller_Config, FHandle); }
  ILeapDeviceListRef Devices() override {
    return LEAP_OWN(DeviceList, Controller_Devices, FHandle);
  }
  ILeapScreenListRef LocatedScreens() override {
    return LEAP_OWN(ScreenList, Controller_LocatedScreens, FHandle);
  }
};

// Members that return a class declared later.
template <class I>
ILeapHandRef TLeapPointableBase<I>::Hand() {
  // FPointable is passed, so fingers and tools reach the pointable function.
  return LEAP_OWN(Hand, Pointable_Hand, FPointable);
}
template <class I>
ILeapFrameRef TLeapPointableBase<I>::Frame() {
  return LEAP_OWN(Frame, Pointable_Frame, FPointable);
}
inline ILeapFrameRef TLeapHand::Frame() {
  return LEAP_OWN(Frame, Hand_Frame, FHandle);
}
template <class I>
ILeapFrameRef TLeapGestureBase<I>::Frame() {
  return LEAP_OWN(Frame, Gesture_Frame, FGesture);
}

// Each matching identifier makes a new owned kind wrapper, and Detach hands its single reference
// to *Out, which LeapQuery then adopts; asking twice yields two wrappers. Library errors leave as
// exceptions instead of a false return.
template <class I>
bool TLeapGestureBase<I>::QueryInterface(const TGuid& Iid, void** Out) {
  // The kind's constructor takes the gesture view of this wrapper's handle.
  if (Iid == kLeapCircleGestureIid) {
    *Out = LEAP_OWN(CircleGesture, new_CircleGesture, FGesture).Detach();
    return true;
  }
  if (Iid == kLeapKeyTapGestureIid) {
    *Out = LEAP_OWN(KeyTapGesture, new_KeyTapGesture, FGesture).Detach();
    return true;
  }
  if (Iid == kLeapScreenTapGestureIid) {
    *Out = LEAP_OWN(ScreenTapGesture, new_ScreenTapGesture, FGesture).Detach();
    return true;
  }
  if (Iid == kLeapSwipeGestureIid) {
    *Out = LEAP_OWN(SwipeGesture, new_SwipeGesture, FGesture).Detach();
    return true;
  }
  // Every other identifier, the handle identifier included, falls back to the base, which answers
  // only kLeapHandleIid.
  return TLeapObject::QueryInterface(Iid, Out);
}

// A swipe view of Gesture (LeapQuery with kLeapSwipeGestureIid).
inline ILeapSwipeGestureRef AsSwipe(const ILeapGestureRef& Gesture) {
  // A null Gesture gives a null result. For a gesture wrapper from this file the query matches the
  // swipe identifier, so the result is non-null or an error is raised.
  return LeapQuery<ILeapSwipeGesture>(Gesture.get(), kLeapSwipeGestureIid);
}

#undef LEAP_WRAPPER_BASICS
#undef LEAP_NEW_AND_INVALID
#undef LEAP_SPATIAL_LIST
#undef LEAP_GESTURE_KIND
#undef LEAP_CALL
#undef LEAP_BOOL
#undef LEAP_STRING
#undef LEAP_OWN

}  // namespace brivell::leap
