/*
 * Declares every flat function of the hand-tracking library in one X-macro, each entry as (return
 * type, name, parameters). A file that includes it defines X to expand each entry into what it
 * needs, such as a declaration, a function-pointer field or a lookup under the name CSharp_ plus
 * the entry's name. Callback typedefs fix the C signatures the library calls back through. Three
 * string macros, each with a matching register typedef, name the functions that install those
 * callbacks. Because every handle is a plain void*, the list checks parameter counts and scalar
 * types but cannot tell one class's handle from another's. The constants at the end are the
 * library's numbers for gesture types, gesture states and config value types, to be compared with
 * the ints that Gesture_Type, Gesture_State and Config_Type return.
 */
#pragma once
// The flat C layer of the hand-tracking library: one exported function per class member,
// named CSharp_<Class>_<Member>, constructors CSharp_new_<Class>, destructors
// CSharp_delete_<Class>, and three registration functions for the error and string callbacks.
//
// This header is the one list of those functions. The binding resolves each of them with
// dlsym; a library that stands in for the vendor's (src/leapsim) declares and defines the same
// list, so both sides are checked against one signature.
//
// Object model: every vendor object is an opaque handle (void*). A function returning a handle
// returns a new object that the caller owns and frees with the class's delete function.
// CSharp_<Class>_SWIGUpcast returns the base-class view of the same object (not a new one).
// Booleans travel as unsigned int (0 or 1). A failing call reports its error through one of
// the registered callbacks before it returns, then returns a zero value.
// Strings going out are made by the registered string callback, and the caller owns them.

#include <cstdint>

extern "C" {

// Error callbacks: (message) and, for the argument kinds, (message, parameter name).
typedef void (*TLeapExceptionCallback)(const char* Message);
// This is a separate type from TLeapExceptionCallback because these handlers take a second string.
// TLeapRegisterArgumentExceptions accepts only this signature, so passing a one-argument handler
// there fails to compile instead of having the library call it through the wrong function type.
typedef void (*TLeapExceptionArgumentCallback)(const char* Message, const char* ParamName);
// Turns a C string into a string object of the caller's; the library returns that object
// unchanged from functions that answer a text.
typedef void* (*TLeapStringCallback)(const char* Text);
// A listener callback: the library passes only the controller handle.
typedef void (*TLeapListenerCallback)(void* Controller);
}

// X(return type, name without the CSharp_ prefix, parameter list)
#define LEAP_FLAT_FUNCTIONS(X)                                                              \
  /* Vector */                                                                              \
  X(void*, new_Vector, (float X, float Y, float Z))                                         \
  X(void, delete_Vector, (void* Self))                                                      \
  X(float, Vector_X, (void* Self))                                                          \
  X(float, Vector_Y, (void* Self))                                                          \
  X(float, Vector_Z, (void* Self))                                                          \
  X(float, Vector_Magnitude, (void* Self))                                                  \
  X(float, Vector_DistanceTo, (void* Self, void* Other))                                    \
  X(unsigned int, Vector_Equals, (void* Self, void* Other))                                 \
  X(void*, Vector_ToString, (void* Self))                                                   \
  /* Matrix */                                                                              \
  X(void*, new_Matrix, (void* XBasis, void* YBasis, void* ZBasis, void* Origin))            \
  X(void, delete_Matrix, (void* Self))                                                      \
  X(void*, Matrix_Identity, ())                                                             \
  X(void*, Matrix_XBasis, (void* Self))                                                     \
  X(void*, Matrix_YBasis, (void* Self))                                                     \
  X(void*, Matrix_ZBasis, (void* Self))                                                     \
  X(void*, Matrix_Origin, (void* Self))                                                     \
  X(void*, Matrix_TransformPoint, (void* Self, void* Point))                                \
  X(void*, Matrix_ToString, (void* Self))                                                   \
  /* Controller */                                                                          \
  X(void*, new_Controller, ())                                                              \
  X(void, delete_Controller, (void* Self))                                                  \
  X(unsigned int, Controller_AddListener, (void* Self, void* Listener))                     \
  X(unsigned int, Controller_RemoveListener, (void* Self, void* Listener))                  \
  X(void*, Controller_Frame, (void* Self, int History))                                     \
  X(unsigned int, Controller_IsConnected, (void* Self))                                     \
  X(unsigned int, Controller_HasFocus, (void* Self))                                        \
  X(void, Controller_EnableGesture, (void* Self, int Type, unsigned int Enable))            \
  X(unsigned int, Controller_IsGestureEnabled, (void* Self, int Type))                      \
  X(void*, Controller_Config, (void* Self))                                                 \
  X(void*, Controller_Devices, (void* Self))                                                \
  X(void*, Controller_LocatedScreens, (void* Self))                                         \
  /* Listener */                                                                            \
  X(void*, new_Listener, ())                                                                \
  X(void, delete_Listener, (void* Self))                                                    \
  X(void, Listener_director_connect,                                                        \
    (void* Self, TLeapListenerCallback OnInit, TLeapListenerCallback OnConnect,             \
     TLeapListenerCallback OnDisconnect, TLeapListenerCallback OnExit,                      \
     TLeapListenerCallback OnFrame, TLeapListenerCallback OnFocusGained,                    \
     TLeapListenerCallback OnFocusLost))                                                    \
  /* Frame */                                                                               \
  X(void*, new_Frame, ())                                                                   \
  X(void, delete_Frame, (void* Self))                                                       \
  X(void*, Frame_Invalid, ())                                                               \
  X(int64_t, Frame_Id, (void* Self))                                                        \
  X(int64_t, Frame_Timestamp, (void* Self))                                                 \
  X(void*, Frame_Hands, (void* Self))                                                       \
  X(void*, Frame_Hand, (void* Self, int Id))                                                \
  X(void*, Frame_Pointables, (void* Self))                                                  \
  X(void*, Frame_Pointable, (void* Self, int Id))                                           \
  X(void*, Frame_Fingers, (void* Self))                                                     \
  X(void*, Frame_Finger, (void* Self, int Id))                                              \
  X(void*, Frame_Tools, (void* Self))                                                       \
  X(void*, Frame_Tool, (void* Self, int Id))                                                \
  X(void*, Frame_Gestures, (void* Self))                                                    \
  X(void*, Frame_Gesture, (void* Self, int Id))                                             \
  X(void*, Frame_InteractionBox, (void* Self))                                              \
  X(float, Frame_CurrentFramesPerSecond, (void* Self))                                      \
  X(unsigned int, Frame_IsValid, (void* Self))                                              \
  X(unsigned int, Frame_Equals, (void* Self, void* Other))                                  \
  X(void*, Frame_ToString, (void* Self))                                                    \
  /* Hand */                                                                                \
  X(void*, new_Hand, ())                                                                    \
  X(void, delete_Hand, (void* Self))                                                        \
  X(void*, Hand_Invalid, ())                                                                \
  X(int, Hand_Id, (void* Self))                                                             \
  X(void*, Hand_Frame, (void* Self))                                                        \
  X(unsigned int, Hand_IsValid, (void* Self))                                               \
  X(void*, Hand_PalmPosition, (void* Self))                                                 \
  X(void*, Hand_StabilizedPalmPosition, (void* Self))                                       \
  X(void*, Hand_PalmNormal, (void* Self))                                                   \
  X(void*, Hand_Direction, (void* Self))                                                    \
  X(void*, Hand_Pointables, (void* Self))                                                   \
  X(void*, Hand_Fingers, (void* Self))                                                      \
  X(void*, Hand_Tools, (void* Self))                                                        \
  X(void*, Hand_Pointable, (void* Self, int Id))                                            \
  X(void*, Hand_Finger, (void* Self, int Id))                                               \
  X(void*, Hand_Tool, (void* Self, int Id))                                                 \
  X(unsigned int, Hand_Equals, (void* Self, void* Other))                                   \
  X(void*, Hand_ToString, (void* Self))                                                     \
  /* HandList */                                                                            \
  X(void*, new_HandList, ())                                                                \
  X(void, delete_HandList, (void* Self))                                                    \
  X(int, HandList_Count, (void* Self))                                                      \
  X(unsigned int, HandList_IsEmpty, (void* Self))                                           \
  X(void*, HandList_At, (void* Self, int Index))                                            \
  X(void*, HandList_Leftmost, (void* Self))                                                 \
  X(void*, HandList_Rightmost, (void* Self))                                                \
  X(void*, HandList_Frontmost, (void* Self))                                                \
  /* Pointable, and its derived classes Finger and Tool */                                  \
  X(void*, new_Pointable, ())                                                               \
  X(void, delete_Pointable, (void* Self))                                                   \
  X(void*, Pointable_Invalid, ())                                                           \
  X(int, Pointable_Id, (void* Self))                                                        \
  X(void*, Pointable_Hand, (void* Self))                                                    \
  X(void*, Pointable_Frame, (void* Self))                                                   \
  X(void*, Pointable_TipPosition, (void* Self))                                             \
  X(void*, Pointable_Direction, (void* Self))                                               \
  X(float, Pointable_Length, (void* Self))                                                  \
  X(unsigned int, Pointable_IsFinger, (void* Self))                                         \
  X(unsigned int, Pointable_IsTool, (void* Self))                                           \
  X(unsigned int, Pointable_IsValid, (void* Self))                                          \
  X(unsigned int, Pointable_Equals, (void* Self, void* Other))                              \
  X(void*, Pointable_ToString, (void* Self))                                                \
  X(void*, new_Finger, (void* Pointable))                                                   \
  X(void, delete_Finger, (void* Self))                                                      \
  X(void*, Finger_Invalid, ())                                                              \
  X(void*, Finger_SWIGUpcast, (void* Self))                                                 \
  X(void*, new_Tool, (void* Pointable))                                                     \
  X(void, delete_Tool, (void* Self))                                                        \
  X(void*, Tool_Invalid, ())                                                                \
  X(void*, Tool_SWIGUpcast, (void* Self))                                                   \
  /* PointableList, FingerList, ToolList */                                                 \
  X(void*, new_PointableList, ())                                                           \
  X(void, delete_PointableList, (void* Self))                                               \
  X(int, PointableList_Count, (void* Self))                                                 \
  X(unsigned int, PointableList_IsEmpty, (void* Self))                                      \
  X(void*, PointableList_At, (void* Self, int Index))                                       \
  X(void*, PointableList_Leftmost, (void* Self))                                            \
  X(void*, PointableList_Rightmost, (void* Self))                                           \
  X(void*, PointableList_Frontmost, (void* Self))                                           \
  X(void*, new_FingerList, ())                                                              \
  X(void, delete_FingerList, (void* Self))                                                  \
  X(int, FingerList_Count, (void* Self))                                                    \
  X(unsigned int, FingerList_IsEmpty, (void* Self))                                         \
  X(void*, FingerList_At, (void* Self, int Index))                                          \
  X(void*, FingerList_Leftmost, (void* Self))                                               \
  X(void*, FingerList_Rightmost, (void* Self))                                              \
  X(void*, FingerList_Frontmost, (void* Self))                                              \
  X(void*, new_ToolList, ())                                                                \
  X(void, delete_ToolList, (void* Self))                                                    \
  X(int, ToolList_Count, (void* Self))                                                      \
  X(unsigned int, ToolList_IsEmpty, (void* Self))                                           \
  X(void*, ToolList_At, (void* Self, int Index))                                            \
  X(void*, ToolList_Leftmost, (void* Self))                                                 \
  X(void*, ToolList_Rightmost, (void* Self))                                                \
  X(void*, ToolList_Frontmost, (void* Self))                                                \
  /* Gesture and its derived classes */                                                     \
  X(void*, new_Gesture, ())                                                                 \
  X(void, delete_Gesture, (void* Self))                                                     \
  X(void*, Gesture_Invalid, ())                                                             \
  X(int, Gesture_Type, (void* Self))                                                        \
  X(int, Gesture_State, (void* Self))                                                       \
  X(int, Gesture_Id, (void* Self))                                                          \
  X(int64_t, Gesture_Duration, (void* Self))                                                \
  X(void*, Gesture_Frame, (void* Self))                                                     \
  X(void*, Gesture_Pointables, (void* Self))                                                \
  X(unsigned int, Gesture_IsValid, (void* Self))                                            \
  X(unsigned int, Gesture_Equals, (void* Self, void* Other))                                \
  X(void*, Gesture_ToString, (void* Self))                                                  \
  X(void*, new_GestureList, ())                                                             \
  X(void, delete_GestureList, (void* Self))                                                 \
  X(int, GestureList_Count, (void* Self))                                                   \
  X(unsigned int, GestureList_IsEmpty, (void* Self))                                        \
  X(void*, GestureList_At, (void* Self, int Index))                                         \
  X(void*, new_CircleGesture, (void* Gesture))                                              \
  X(void, delete_CircleGesture, (void* Self))                                               \
  X(void*, CircleGesture_SWIGUpcast, (void* Self))                                          \
  X(void*, CircleGesture_Center, (void* Self))                                              \
  X(void*, CircleGesture_Normal, (void* Self))                                              \
  X(float, CircleGesture_Progress, (void* Self))                                            \
  X(float, CircleGesture_Radius, (void* Self))                                              \
  X(void*, CircleGesture_Pointable, (void* Self))                                           \
  X(void*, new_KeyTapGesture, (void* Gesture))                                              \
  X(void, delete_KeyTapGesture, (void* Self))                                               \
  X(void*, KeyTapGesture_SWIGUpcast, (void* Self))                                          \
  X(void*, KeyTapGesture_Position, (void* Self))                                            \
  X(void*, KeyTapGesture_Direction, (void* Self))                                           \
  X(float, KeyTapGesture_Progress, (void* Self))                                            \
  X(void*, KeyTapGesture_Pointable, (void* Self))                                           \
  X(void*, new_ScreenTapGesture, (void* Gesture))                                           \
  X(void, delete_ScreenTapGesture, (void* Self))                                            \
  X(void*, ScreenTapGesture_SWIGUpcast, (void* Self))                                       \
  X(void*, ScreenTapGesture_Position, (void* Self))                                         \
  X(void*, ScreenTapGesture_Direction, (void* Self))                                        \
  X(float, ScreenTapGesture_Progress, (void* Self))                                         \
  X(void*, ScreenTapGesture_Pointable, (void* Self))                                        \
  X(void*, new_SwipeGesture, (void* Gesture))                                               \
  X(void, delete_SwipeGesture, (void* Self))                                                \
  X(void*, SwipeGesture_SWIGUpcast, (void* Self))                                           \
  X(void*, SwipeGesture_StartPosition, (void* Self))                                        \
  X(void*, SwipeGesture_Position, (void* Self))                                             \
  X(void*, SwipeGesture_Direction, (void* Self))                                            \
  X(float, SwipeGesture_Speed, (void* Self))                                                \
  X(void*, SwipeGesture_Pointable, (void* Self))                                            \
  /* InteractionBox */                                                                      \
  X(void*, new_InteractionBox, ())                                                          \
  X(void, delete_InteractionBox, (void* Self))                                              \
  X(void*, InteractionBox_Invalid, ())                                                      \
  X(void*, InteractionBox_NormalizePoint, (void* Self, void* Position, unsigned int Clamp)) \
  X(void*, InteractionBox_DenormalizePoint, (void* Self, void* Normalized))                 \
  X(void*, InteractionBox_Center, (void* Self))                                             \
  X(float, InteractionBox_Width, (void* Self))                                              \
  X(float, InteractionBox_Height, (void* Self))                                             \
  X(float, InteractionBox_Depth, (void* Self))                                              \
  X(unsigned int, InteractionBox_IsValid, (void* Self))                                     \
  /* Config */                                                                              \
  X(void*, new_Config, ())                                                                  \
  X(void, delete_Config, (void* Self))                                                      \
  X(int, Config_Type, (void* Self, const char* Key))                                        \
  X(unsigned int, Config_GetBool, (void* Self, const char* Key))                            \
  X(unsigned int, Config_SetBool, (void* Self, const char* Key, unsigned int Value))        \
  X(int, Config_GetInt32, (void* Self, const char* Key))                                    \
  X(unsigned int, Config_SetInt32, (void* Self, const char* Key, int Value))                \
  X(float, Config_GetFloat, (void* Self, const char* Key))                                  \
  X(unsigned int, Config_SetFloat, (void* Self, const char* Key, float Value))              \
  X(void*, Config_GetString, (void* Self, const char* Key))                                 \
  X(unsigned int, Config_SetString, (void* Self, const char* Key, const char* Value))       \
  X(unsigned int, Config_Save, (void* Self))                                                \
  /* Device, DeviceList */                                                                  \
  X(void*, new_Device, ())                                                                  \
  X(void, delete_Device, (void* Self))                                                      \
  X(void*, Device_Invalid, ())                                                              \
  X(float, Device_HorizontalViewAngle, (void* Self))                                        \
  X(float, Device_VerticalViewAngle, (void* Self))                                          \
  X(float, Device_Range, (void* Self))                                                      \
  X(unsigned int, Device_IsValid, (void* Self))                                             \
  X(void*, Device_ToString, (void* Self))                                                   \
  X(void*, new_DeviceList, ())                                                              \
  X(void, delete_DeviceList, (void* Self))                                                  \
  X(int, DeviceList_Count, (void* Self))                                                    \
  X(unsigned int, DeviceList_IsEmpty, (void* Self))                                         \
  X(void*, DeviceList_At, (void* Self, int Index))                                          \
  /* Screen, ScreenList */                                                                  \
  X(void*, new_Screen, ())                                                                  \
  X(void, delete_Screen, (void* Self))                                                      \
  X(void*, Screen_Invalid, ())                                                              \
  X(int, Screen_Id, (void* Self))                                                           \
  X(int, Screen_WidthPixels, (void* Self))                                                  \
  X(int, Screen_HeightPixels, (void* Self))                                                 \
  X(void*, Screen_BottomLeftCorner, (void* Self))                                           \
  X(void*, Screen_HorizontalAxis, (void* Self))                                             \
  X(void*, Screen_VerticalAxis, (void* Self))                                               \
  X(void*, Screen_Normal, (void* Self))                                                     \
  X(void*, Screen_Project, (void* Self, void* Position, unsigned int Normalize))            \
  X(unsigned int, Screen_IsValid, (void* Self))                                             \
  X(void*, new_ScreenList, ())                                                              \
  X(void, delete_ScreenList, (void* Self))                                                  \
  X(int, ScreenList_Count, (void* Self))                                                    \
  X(unsigned int, ScreenList_IsEmpty, (void* Self))                                         \
  X(void*, ScreenList_At, (void* Self, int Index))                                          \
  X(void*, ScreenList_ClosestScreen, (void* Self, void* Position))

// The registration functions, named as the vendor's layer names them.
#define LEAP_REGISTER_EXCEPTIONS "SWIGRegisterExceptionCallbacks_LeapCSharp"
// These are symbol names as plain string literals, not declarations. They lack the CSharp_ prefix,
// so LEAP_FLAT_FUNCTIONS cannot produce them, and each has to be looked up by its own string. The
// address found under this name is to be called as TLeapRegisterArgumentExceptions, with the three
// handlers in the order that typedef gives. Handlers in the wrong positions would report one
// argument error kind under another kind's handler.
#define LEAP_REGISTER_ARGUMENT_EXCEPTIONS "SWIGRegisterExceptionArgumentCallbacks_LeapCSharp"
// This names the function that installs the TLeapStringCallback. Functions that answer text, such
// as Vector_ToString, Config_GetString and the other ToString entries, return the object this
// callback built. That means the caller's own string type is decided here, and those void* results
// are released the way the callback allocated them.
#define LEAP_REGISTER_STRING "SWIGRegisterStringCallback_LeapCSharp"

extern "C" {
// Order of the eleven plain kinds: Application, Arithmetic, DivideByZero, IndexOutOfRange,
// InvalidCast, InvalidOperation, Io, NullReference, OutOfMemory, Overflow, SystemException.
typedef void (*TLeapRegisterExceptions)(
    TLeapExceptionCallback Application, TLeapExceptionCallback Arithmetic,
    TLeapExceptionCallback DivideByZero, TLeapExceptionCallback IndexOutOfRange,
    TLeapExceptionCallback InvalidCast, TLeapExceptionCallback InvalidOperation,
    TLeapExceptionCallback Io, TLeapExceptionCallback NullReference,
    TLeapExceptionCallback OutOfMemory, TLeapExceptionCallback Overflow,
    TLeapExceptionCallback SystemException);
// Order: Argument, ArgumentNull, ArgumentOutOfRange.
typedef void (*TLeapRegisterArgumentExceptions)(TLeapExceptionArgumentCallback Argument,
                                                TLeapExceptionArgumentCallback ArgumentNull,
                                                TLeapExceptionArgumentCallback ArgumentOutOfRange);
// This is the type through which the function named by LEAP_REGISTER_STRING is to be called.
// Calling a C function through a pointer of a different function type is undefined behaviour, so
// this signature, like the other two register typedefs, has to match the library's exactly.
typedef void (*TLeapRegisterString)(TLeapStringCallback Callback);
}

// Vendor numbers the program relies on.
namespace brivell::leap {
// The type numbers are compared with what Gesture_Type returns, one by one and by equality, since
// they leave gaps (1, then 4 to 6). None of them is 0, so a type of 0, the zero value a failing
// flat call returns, matches neither a real type nor kGestureTypeInvalid.
inline constexpr int kGestureTypeInvalid = -1;
// Passed to EnableGesture when a controller connects, and checked in the idle step against each
// gesture's Type. For example, a gesture of type 1 in state kGestureStateStart whose pointable has
// the frontmost finger's id moves TLeapEvents to lsSwiping. If this number differed from the
// library's swipe type, swipes would be neither enabled nor recognised, and page turning would
// stop while the flat-hand drag kept working.
inline constexpr int kGestureTypeSwipe = 1;
// Keeping these numbers beside the swipe type lets code compare a gesture's Type by name instead
// of by literal. Each must equal the library's own value, since a wrong one would make a gesture
// of another kind match it.
inline constexpr int kGestureTypeCircle = 4;
inline constexpr int kGestureTypeScreenTap = 5;
inline constexpr int kGestureTypeKeyTap = 6;
// State numbers are what Gesture_State returns. As with the types, the flat layer's failure value
// 0 equals none of them. If such a 0 reaches TLeapEvents, that gesture is neither started nor
// stopped: the idle step skips it and the swiping step keeps waiting.
inline constexpr int kGestureStateInvalid = -1;
// Only this state begins following a swipe, because the idle step ignores gestures in every other
// state. A swipe already under way when a drag ends is therefore never picked up, since its later
// frames carry Update or Stop.
inline constexpr int kGestureStateStart = 1;
// TLeapEvents does not compare against Update. In the swiping step, any state other than
// kGestureStateStop, this one included, returns at once and leaves FId on the swipe being
// followed.
inline constexpr int kGestureStateUpdate = 2;
// At this state the swiping step reads the swipe's direction once and always returns to idle. For
// example, direction (-0.7, 0.3, 0.2) has the largest magnitude on x, and x is below 0, so
// pcNextPage is queued. Direction (0.4, 0.6, 0.1) has the largest magnitude on y, so it turns no
// page, though the state still goes back to idle.
inline constexpr int kGestureStateStop = 3;
// Config value types.
inline constexpr int kConfigTypeUnknown = 0;
// The config type numbers are sparse (1, 2, 6, 8), so they are matched one by one and cannot index
// a four-entry table. kConfigTypeUnknown is 0, the same value a failing flat call returns, so a
// Config_Type call that fails reads as an unknown type rather than as one of these four.
inline constexpr int kConfigTypeBoolean = 1;
// The Config setters all answer unsigned int, 0 or 1. Under this layer's zero-on-failure rule, the
// same 0 stands both for a write that did not succeed and for a call that failed outright.
inline constexpr int kConfigTypeInt32 = 2;
// Config_GetFloat answers 0 both for a stored zero and for a failing call, so a float of 0 does
// not by itself show that the key exists. The same holds for Config_GetInt32 and Config_GetBool.
inline constexpr int kConfigTypeFloat = 6;
// Config_GetString answers through the registered string callback, so its result is an object of
// the caller's string type, not a library handle, and a failing read yields a null pointer.
// Config_SetString, by contrast, takes a plain C string going in.
inline constexpr int kConfigTypeString = 8;
}  // namespace brivell::leap
