/*
 * Declares the abstract interfaces that client code uses for hand-tracking data; every one of them
 * reaches ILeapObject as a virtual base, so a wrapper that implements one has a single reference
 * count. Control runs from a controller to its frames through Frame, from a frame to its hands,
 * pointables, gestures and interaction box, and from those back to their frame. Every getter that
 * yields an object returns a TLeapRef that holds one reference. Listeners are added to a
 * controller and then receive that controller on the library's thread. A gesture's kind is reached
 * from a plain gesture through LeapQuery with the identifiers declared here.
 */
#pragma once
// One interface per vendor class. Each method forwards to the library's function of the same
// name; a method returning a vendor object returns a new owned wrapper. Every method may
// raise the library's error (an ELeapException kind) on the calling thread.

#include <cstdint>
#include <string>

#include "leap/LeapObject.h"

namespace brivell::leap {

// These forward declarations let the Ref aliases below, and the methods of earlier interfaces,
// name interfaces that are defined further down, such as ILeapFrame returning ILeapHandListRef.
class ILeapVector;
class ILeapMatrix;
class ILeapFrame;
class ILeapHand;
class ILeapHandList;
class ILeapPointable;
class ILeapPointableList;
class ILeapFinger;
class ILeapFingerList;
class ILeapTool;
class ILeapToolList;
class ILeapGesture;
class ILeapGestureList;
class ILeapInteractionBox;
class ILeapConfig;
class ILeapDevice;
class ILeapDeviceList;
class ILeapScreen;
class ILeapScreenList;
// TLeapListener is defined in LeapListener.h, which includes this header; the controller needs
// only a reference to it.
class TLeapListener;

using ILeapVectorRef = TLeapRef<ILeapVector>;
using ILeapMatrixRef = TLeapRef<ILeapMatrix>;
using ILeapFrameRef = TLeapRef<ILeapFrame>;
using ILeapHandRef = TLeapRef<ILeapHand>;
using ILeapHandListRef = TLeapRef<ILeapHandList>;
using ILeapPointableRef = TLeapRef<ILeapPointable>;
using ILeapPointableListRef = TLeapRef<ILeapPointableList>;
using ILeapFingerRef = TLeapRef<ILeapFinger>;
using ILeapFingerListRef = TLeapRef<ILeapFingerList>;
using ILeapToolRef = TLeapRef<ILeapTool>;
using ILeapToolListRef = TLeapRef<ILeapToolList>;
using ILeapGestureRef = TLeapRef<ILeapGesture>;
using ILeapGestureListRef = TLeapRef<ILeapGestureList>;
using ILeapInteractionBoxRef = TLeapRef<ILeapInteractionBox>;
using ILeapConfigRef = TLeapRef<ILeapConfig>;
using ILeapDeviceRef = TLeapRef<ILeapDevice>;
using ILeapDeviceListRef = TLeapRef<ILeapDeviceList>;
using ILeapScreenRef = TLeapRef<ILeapScreen>;
using ILeapScreenListRef = TLeapRef<ILeapScreenList>;

// Implemented by TLeapVector, which caches no coordinate: each accessor costs one library call and
// one error check.
class ILeapVector : public virtual ILeapObject {
 public:
  virtual float X() = 0;
  virtual float Y() = 0;
  virtual float Z() = 0;
  virtual float Magnitude() = 0;
  // Other reaches the library as its raw handle through LeapHandleOf; a null Other passes a null
  // handle.
  virtual float DistanceTo(const ILeapVectorRef& Other) = 0;
  // Compares through the library by handle, not by the identity of the two wrappers.
  virtual bool Equals(const ILeapVectorRef& Other) = 0;
  virtual std::string ToString() = 0;
};

// Implemented by TLeapMatrix; each getter makes a new owned vector wrapper, so two calls give two
// distinct wrappers.
class ILeapMatrix : public virtual ILeapObject {
 public:
  virtual ILeapVectorRef XBasis() = 0;
  virtual ILeapVectorRef YBasis() = 0;
  virtual ILeapVectorRef ZBasis() = 0;
  virtual ILeapVectorRef Origin() = 0;
  // Point is borrowed by handle for the call only; the result is a new owned vector.
  virtual ILeapVectorRef TransformPoint(const ILeapVectorRef& Point) = 0;
  virtual std::string ToString() = 0;
};

// Implemented by TLeapController. Listener operations receive a non-owned wrapper of the same
// vendor controller, so releasing that wrapper leaves the controller alive.
class ILeapController : public virtual ILeapObject {
 public:
  // The library calls Listener's operations on its own thread from now on (OnInit first).
  virtual bool AddListener(TLeapListener& Listener) = 0;
  // After it returns, the library makes no further call to Listener (OnExit comes first).
  virtual bool RemoveListener(TLeapListener& Listener) = 0;
  // The most recent frame (History 0) or an earlier one.
  virtual ILeapFrameRef Frame(int History = 0) = 0;
  virtual bool IsConnected() = 0;
  virtual bool HasFocus() = 0;
  // The wrapper passes Enable to the library as 1 or 0, then checks for a pending error; nothing
  // is returned.
  virtual void EnableGesture(int Type, bool Enable = true) = 0;
  virtual bool IsGestureEnabled(int Type) = 0;
  // Each call returns a new owned configuration wrapper.
  virtual ILeapConfigRef Config() = 0;
  virtual ILeapDeviceListRef Devices() = 0;
  virtual ILeapScreenListRef LocatedScreens() = 0;
};
using ILeapControllerRef = TLeapRef<ILeapController>;

// Each list getter and each lookup by Id builds a new owned wrapper; the hands, pointables and
// gestures it returns lead back to a frame through their own Frame getters.
class ILeapFrame : public virtual ILeapObject {
 public:
  virtual int64_t Id() = 0;
  virtual int64_t Timestamp() = 0;  // microseconds
  virtual ILeapHandListRef Hands() = 0;
  virtual ILeapHandRef Hand(int Id) = 0;  // an invalid hand when there is none with Id
  virtual ILeapPointableListRef Pointables() = 0;
  // Like Hand, this looks the item up by its tracking Id; a list's Items takes a position instead.
  virtual ILeapPointableRef Pointable(int Id) = 0;
  virtual ILeapFingerListRef Fingers() = 0;
  virtual ILeapFingerRef Finger(int Id) = 0;
  virtual ILeapToolListRef Tools() = 0;
  virtual ILeapToolRef Tool(int Id) = 0;
  // Gestures come back as plain ILeapGesture; LeapQuery or AsSwipe turns one into its kind.
  virtual ILeapGestureListRef Gestures() = 0;
  virtual ILeapGestureRef Gesture(int Id) = 0;
  virtual ILeapInteractionBoxRef InteractionBox() = 0;
  virtual float CurrentFramesPerSecond() = 0;
  // Getters never hand back a null reference: a null handle with no pending error raises
  // ELeapNullReference. Absence therefore shows up as an invalid object, which this method
  // detects.
  virtual bool IsValid() = 0;
  virtual bool Equals(const ILeapFrameRef& Other) = 0;
  virtual std::string ToString() = 0;
};

// Implemented by TLeapHand; its lists and its lookups by Id use the hand's own handle.
class ILeapHand : public virtual ILeapObject {
 public:
  virtual int Id() = 0;
  virtual ILeapFrameRef Frame() = 0;
  virtual bool IsValid() = 0;
  virtual ILeapVectorRef PalmPosition() = 0;  // millimetres
  virtual ILeapVectorRef StabilizedPalmPosition() = 0;
  virtual ILeapVectorRef PalmNormal() = 0;  // unit vector
  virtual ILeapVectorRef Direction() = 0;
  // IsFinger and IsTool on each item tell the two kinds of pointable apart.
  virtual ILeapPointableListRef Pointables() = 0;
  virtual ILeapFingerListRef Fingers() = 0;
  virtual ILeapToolListRef Tools() = 0;
  virtual ILeapPointableRef Pointable(int Id) = 0;
  virtual ILeapFingerRef Finger(int Id) = 0;
  virtual ILeapToolRef Tool(int Id) = 0;
  virtual bool Equals(const ILeapHandRef& Other) = 0;
  virtual std::string ToString() = 0;
};

// The lists of hands, pointables, fingers and tools share their members.
template <class TItemRef>
class ILeapSpatialList : public virtual ILeapObject {
 public:
  // Items takes a position from 0 to Count() - 1; the wrapper hands Index to the library's At
  // function and leaves range handling to the library.
  virtual int Count() = 0;
  virtual bool IsEmpty() = 0;
  virtual TItemRef Items(int Index) = 0;
  // Each of these returns a new owned wrapper of the item kind and, like every getter, never a
  // null reference.
  virtual TItemRef Leftmost() = 0;
  virtual TItemRef Rightmost() = 0;
  virtual TItemRef Frontmost() = 0;  // nearest the user (smallest z)
};

// Each concrete list is its own class rather than an alias of the template, so it can have its own
// wrapper, made by LEAP_SPATIAL_LIST.
class ILeapHandList : public ILeapSpatialList<ILeapHandRef> {};

// Implemented through TLeapPointableBase, which sends every call through the pointable view of the
// handle, so fingers and tools answer these members as pointables.
class ILeapPointable : public virtual ILeapObject {
 public:
  virtual int Id() = 0;
  virtual ILeapHandRef Hand() = 0;
  virtual ILeapFrameRef Frame() = 0;
  virtual ILeapVectorRef TipPosition() = 0;
  virtual ILeapVectorRef Direction() = 0;
  virtual float Length() = 0;
  virtual bool IsFinger() = 0;
  virtual bool IsTool() = 0;
  virtual bool IsValid() = 0;
  virtual bool Equals(const ILeapPointableRef& Other) = 0;
  virtual std::string ToString() = 0;
};
// Finger and tool add no members; their wrappers exist to own the library's finger and tool
// objects and to free them with the matching delete function.
class ILeapFinger : public virtual ILeapPointable {};
class ILeapTool : public virtual ILeapPointable {};

class ILeapPointableList : public ILeapSpatialList<ILeapPointableRef> {};
class ILeapFingerList : public ILeapSpatialList<ILeapFingerRef> {};
class ILeapToolList : public ILeapSpatialList<ILeapToolRef> {};

// The wrappers route every member through the handle's gesture view, so the four gesture kinds
// answer these members too.
class ILeapGesture : public virtual ILeapObject {
 public:
  virtual int Type() = 0;   // kGestureType...
  virtual int State() = 0;  // kGestureState...
  virtual int Id() = 0;
  virtual int64_t Duration() = 0;  // microseconds
  virtual ILeapFrameRef Frame() = 0;
  // Returns a new owned pointable list on each call.
  virtual ILeapPointableListRef Pointables() = 0;
  virtual bool IsValid() = 0;
  virtual bool Equals(const ILeapGestureRef& Other) = 0;
  virtual std::string ToString() = 0;
};

// This is not a spatial list: it has no Leftmost, Rightmost or Frontmost.
class ILeapGestureList : public virtual ILeapObject {
 public:
  virtual int Count() = 0;
  virtual bool IsEmpty() = 0;
  virtual ILeapGestureRef Items(int Index) = 0;
};

// Ask a gesture for one of these identifiers to get a new wrapper of that kind (LeapQuery).
inline constexpr TGuid kLeapCircleGestureIid{
    0xF3829585, 0xD369, 0x4137, {0x8F, 0xD2, 0x32, 0xDD, 0x9A, 0x7E, 0xA9, 0x4E}};
inline constexpr TGuid kLeapKeyTapGestureIid{
    0x4F7F8F87, 0xBA00, 0x45FA, {0x80, 0xD8, 0x9C, 0x30, 0xAF, 0xCA, 0xA5, 0x1A}};
inline constexpr TGuid kLeapScreenTapGestureIid{
    0x4BA9FCE1, 0x8DC1, 0x4DD5, {0xB9, 0xE2, 0x0D, 0x0A, 0xFE, 0xEE, 0x82, 0x80}};
inline constexpr TGuid kLeapSwipeGestureIid{
    0xC6D8FE01, 0x761D, 0x4A3D, {0xA6, 0x8F, 0x05, 0xD5, 0xA7, 0xBD, 0xF4, 0x53}};

// Reached through LeapQuery with kLeapCircleGestureIid. The result is a new wrapper with its own
// reference count, separate from the gesture it came from.
class ILeapCircleGesture : public virtual ILeapGesture {
 public:
  virtual ILeapVectorRef Center() = 0;
  virtual ILeapVectorRef Normal() = 0;
  virtual float Progress() = 0;
  virtual float Radius() = 0;
  // Each gesture kind reads Pointable from its own handle, not from the gesture view.
  virtual ILeapPointableRef Pointable() = 0;
};

// Reached through LeapQuery with kLeapKeyTapGestureIid, as a new wrapper.
class ILeapKeyTapGesture : public virtual ILeapGesture {
 public:
  virtual ILeapVectorRef Position() = 0;
  virtual ILeapVectorRef Direction() = 0;
  virtual float Progress() = 0;
  virtual ILeapPointableRef Pointable() = 0;
};

// Reached through LeapQuery with kLeapScreenTapGestureIid, as a new wrapper.
class ILeapScreenTapGesture : public virtual ILeapGesture {
 public:
  virtual ILeapVectorRef Position() = 0;
  virtual ILeapVectorRef Direction() = 0;
  virtual float Progress() = 0;
  virtual ILeapPointableRef Pointable() = 0;
};

// Reached through LeapQuery with kLeapSwipeGestureIid, or through AsSwipe in LeapWrappers.h.
class ILeapSwipeGesture : public virtual ILeapGesture {
 public:
  // Like every vector getter, this returns a new owned vector wrapper on each call.
  virtual ILeapVectorRef StartPosition() = 0;
  virtual ILeapVectorRef Position() = 0;
  virtual ILeapVectorRef Direction() = 0;  // unit vector
  virtual float Speed() = 0;               // millimetres per second
  virtual ILeapPointableRef Pointable() = 0;
};
using ILeapCircleGestureRef = TLeapRef<ILeapCircleGesture>;
using ILeapKeyTapGestureRef = TLeapRef<ILeapKeyTapGesture>;
using ILeapScreenTapGestureRef = TLeapRef<ILeapScreenTapGesture>;
using ILeapSwipeGestureRef = TLeapRef<ILeapSwipeGesture>;

// Implemented by TLeapInteractionBox; a frame's box comes from ILeapFrame::InteractionBox.
class ILeapInteractionBox : public virtual ILeapObject {
 public:
  // Position inside the box as 0..1 on each axis (clamped to 0..1 when Clamp).
  virtual ILeapVectorRef NormalizePoint(const ILeapVectorRef& Position, bool Clamp = true) = 0;
  // Normalized is borrowed by handle for the call; the result is a new owned vector.
  virtual ILeapVectorRef DenormalizePoint(const ILeapVectorRef& Normalized) = 0;
  virtual ILeapVectorRef Center() = 0;
  virtual float Width() = 0;
  virtual float Height() = 0;
  virtual float Depth() = 0;
  virtual bool IsValid() = 0;
};

// Each Key reaches the library through c_str(), so a key with an embedded zero byte is cut short
// at that byte.
class ILeapConfig : public virtual ILeapObject {
 public:
  virtual int Type(const std::string& Key) = 0;  // kConfigType...
  virtual bool GetBool(const std::string& Key) = 0;
  // Setters return the library's unsigned answer as a bool, with any nonzero value read as true.
  virtual bool SetBool(const std::string& Key, bool Value) = 0;
  virtual int GetInt32(const std::string& Key) = 0;
  virtual bool SetInt32(const std::string& Key, int Value) = 0;
  virtual float GetFloat(const std::string& Key) = 0;
  virtual bool SetFloat(const std::string& Key, float Value) = 0;
  virtual std::string GetString(const std::string& Key) = 0;
  virtual bool SetString(const std::string& Key, const std::string& Value) = 0;
  // The library's answer, read as a bool.
  virtual bool Save() = 0;
};

// Implemented by TLeapDevice; the devices come from ILeapController::Devices.
class ILeapDevice : public virtual ILeapObject {
 public:
  virtual float HorizontalViewAngle() = 0;  // radians
  virtual float VerticalViewAngle() = 0;
  virtual float Range() = 0;  // millimetres
  virtual bool IsValid() = 0;
  virtual std::string ToString() = 0;
};

// Items takes a position from 0 to Count() - 1.
class ILeapDeviceList : public virtual ILeapObject {
 public:
  virtual int Count() = 0;
  virtual bool IsEmpty() = 0;
  virtual ILeapDeviceRef Items(int Index) = 0;
};

// Implemented by TLeapScreen; the screens come from ILeapController::LocatedScreens.
class ILeapScreen : public virtual ILeapObject {
 public:
  virtual int Id() = 0;
  virtual int WidthPixels() = 0;
  virtual int HeightPixels() = 0;
  virtual ILeapVectorRef BottomLeftCorner() = 0;
  virtual ILeapVectorRef HorizontalAxis() = 0;
  virtual ILeapVectorRef VerticalAxis() = 0;
  virtual ILeapVectorRef Normal() = 0;
  // Position projected onto the screen plane: 0..1 coordinates when Normalize, else pixels.
  virtual ILeapVectorRef Project(const ILeapVectorRef& Position, bool Normalize) = 0;
  virtual bool IsValid() = 0;
};

class ILeapScreenList : public virtual ILeapObject {
 public:
  virtual int Count() = 0;
  virtual bool IsEmpty() = 0;
  virtual ILeapScreenRef Items(int Index) = 0;
  // Position is borrowed by handle; the result is a new owned screen wrapper.
  virtual ILeapScreenRef ClosestScreen(const ILeapVectorRef& Position) = 0;
};

}  // namespace brivell::leap
