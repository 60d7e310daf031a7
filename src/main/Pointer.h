#pragma once
// TPointer: mouse, pen and touch on the page view. Dragging the page (with the glide at
// release), middle-click auto-scroll, double-click, the context menu, the two page-turn side
// tabs, the magnifier, the pointer shapes and hiding an idle pointer, and the touch gestures.
// It sets the navigator's state (FMouseState, FScrollBy, the auto-scroll origin); the idle pump
// moves the page. It sees the window through IPointerHost. User-interface thread only.

#include <QObject>
#include <QPoint>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>

#include "main/FeatureHosts.h"
#include "main/ImageViewer.h"
#include "main/PointerShapes.h"

class QGestureEvent;
class QMouseEvent;
class QNativeGestureEvent;

namespace brivell {

// Buttons and modifiers of one pointer event, compared as exact sets.
enum TShiftFlag : unsigned {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
  ssDouble = 64,
  ssTouch = 128,
  ssPen = 256
};
using TShiftState = unsigned;

// One recorded pointer position while dragging, with the counter value it was seen at.
struct TPosInfo {
  QPoint Pos;
  int64_t Counter = 0;
};

// What PointerVelocity returns: mean movement and counter difference per recorded pair.
struct TPointerVelocity {
  int dx = 0, dy = 0;
  int64_t dt = 0;
};

class TPointer : public QObject {
  Q_OBJECT
 public:
  explicit TPointer(IPointerHost& Host);
  ~TPointer() override;

  // The handlers of the page view (positions in view coordinates).
  void ImageMouseDown(Qt::MouseButton Button, TShiftState S, QPoint P);
  void ImageMouseMove(TShiftState S, QPoint P);
  void ImageMouseUp(Qt::MouseButton Button, TShiftState S, QPoint P);
  void ImageMouseEnter();

  void UpdateCursor();
  void UpdateMagnifier();
  // acMagnifier switched on or off.
  void SetMagnifier(bool On);
  // "smallcursor" changed: the small pointer instead of the hands, from now on.
  void SetSmallCursor(bool Small);
  bool SmallCursor() const { return FSmallCursor; }
  void PlaceSideTabs();
  void UpdateSideTabs();

  // Counter values for the glide (nanoseconds); tests give their own clock.
  std::function<int64_t()> Clock;
  // Set by hand tracking before it sends a pointer event: the event counts as touch.
  bool FLeaping = false;

  // State the tests look at.
  bool Gestured() const { return FGestured; }
  int ActiveLayer() const { return FactiveLayer; }
  TPointerShape Shape() const { return FShape; }
  QTimer& HideTimer() { return FHideTimer; }
  bool PointerHidden() const { return FHidden; }
  const std::array<TPosInfo, 3>& PosInfos() const { return FPosInfos; }
  int TabTag(int Layer) const { return FTabTag[Layer == lyLeftTab ? 0 : 1]; }
  TPointerVelocity PointerVelocity() const;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void RecordPointerSample(QPoint P);
  void SetShape(TPointerShape Shape);
  TPointerShape HandShape(bool Closed) const;
  // The topmost overlay layer the pointer can act on at P (the side tabs), -1 for none.
  int LayerAt(QPoint P) const;
  void MouseEvent(QMouseEvent* Event);
  void TabDown(int Layer);
  void TabUp(int Layer, QPoint P);
  void ShowPointerAgain();
  void HidePointer();
  // The drag ends without a glide (focus lost, grab lost).
  void CancelDrag();
  bool GestureEvent(QGestureEvent* Event);
  bool NativeGesture(QNativeGestureEvent* Event);
  void PinchBegin(double Distance);
  void PinchUpdate(double Distance);
  void PanBegin(QPoint P);
  void PanMove(QPoint P);
  void PanEnd(QPoint P);
  void RotateEnd(double Angle);
  bool JP();

  IPointerHost& F;
  QPoint FPreviousMousePos{-1, -1};
  int FactiveLayer = -1;
  std::array<TPosInfo, 3> FPosInfos{};
  bool FGestured = false;
  bool FSmallCursor = false;
  TPointerShape FShape = TPointerShape::crArrow;
  QTimer FHideTimer;
  bool FHidden = false;
  // A press that ended auto-scroll: its own release does not start it again.
  bool FEndedAutoScroll = false;
  // The side tab a button went down on, -1 for none.
  int FTabPressed = -1;
  std::array<int, 2> FTabTag{0, 0};
  // Touch gestures.
  double FDistStart = 0;
  double FZoomStart = 1;
  float FHScroll = 0, FVScroll = 0;
  QPoint FStart;
  int64_t F2FingerEnd = -1000000;
  bool FPanning = false;
  double FRotation = 0;
  double FNativeScale = 1;
  bool FSideTabsQueued = false;
};

}  // namespace brivell
