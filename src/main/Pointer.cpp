/*
 * Turns mouse, touch and gesture events on the page view into scrolling, page turns, zoom,
 * rotation and updates to the view's overlay layers. eventFilter watches the viewport, the view
 * and the window. It sends viewport mouse events to MouseEvent, which routes each press, move and
 * release to the side tabs, to touch panning, or to ImageMouseDown, ImageMouseMove and
 * ImageMouseUp. These write the mouse state, the origin and the scroll amounts into the
 * navigator's shared state. The same object also sets the pointer shape, hides the pointer after
 * three idle seconds, draws the magnifier layer and slides the side tabs in and out.
 */
#include "main/Pointer.h"

#include <QApplication>
#include <QCursor>
#include <QGestureEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QPointingDevice>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "base/Rounding.h"
#include "config/Config.h"
#include "main/ImageViewer.h"
#include "main/Navigator.h"

namespace brivell {

using enum TCommandId;

namespace {

// The pointer hides after this many milliseconds without movement outside a drag.
constexpr int kHideInterval = 3000;
// The edge strip of a side tab that shows while the pointer is elsewhere.
constexpr int kTabPeek = 3;
// The magnifier's sides are kept within these bounds whatever the store holds.
constexpr int kMagnifierMin = 16;
constexpr int kMagnifierMax = 1024;
// A two-finger turn counts as a rotation once it has turned this far (degrees).
constexpr double kRotateThreshold = 30;
// A swipe shortly after a rotation is the fingers leaving the screen, not a page turn.
constexpr int64_t kSwipeAfterRotateMs = 150;

// A drag starts only with the left button alone, which may be marked as touch or pen; any modifier
// key or second button excludes it.
bool IsDragSet(TShiftState S) {
  return S == ssLeft || S == (ssLeft | ssTouch) || S == (ssLeft | ssPen);
}

// Converts TNavigator::Now, by dividing by one million, into the unit that PanEnd compares with
// kSwipeAfterRotateMs.
int64_t TickMs() {
  return TNavigator::Now() / 1000000;
}

// On a release, Qt has already removed the released button from buttons(), so only buttons still
// held appear in the result.
TShiftState ShiftOf(const QMouseEvent& E, bool Double) {
  TShiftState s = 0;
  const Qt::KeyboardModifiers m = E.modifiers();
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::AltModifier) s |= ssAlt;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  const Qt::MouseButtons b = E.buttons();
  if (b & Qt::LeftButton) s |= ssLeft;
  if (b & Qt::RightButton) s |= ssRight;
  if (b & Qt::MiddleButton) s |= ssMiddle;
  if (Double) s |= ssDouble;
  if (E.device() && E.device()->type() == QInputDevice::DeviceType::TouchScreen) s |= ssTouch;
  if (E.pointerType() == QPointingDevice::PointerType::Pen ||
      E.pointerType() == QPointingDevice::PointerType::Eraser)
    s |= ssPen;
  return s;
}

// The auto-scroll direction (keypad digit) of the pointer at P around Origin.
int WheelDigit(QPoint Origin, QPoint P) {
  // A pointer straight above or below the origin is nudged right, so the divisor is never zero and
  // the point falls in the right-half branch.
  if (P.x() == Origin.x()) P.rx() += 1;
  const double dy = Origin.y() - P.y();
  const double dx = P.x() - Origin.x();
  // s is 100 times the sine of the angle above the horizontal. This makes g run from 0 to 400
  // around the circle, 100 per quarter: right is 0, up 100, left 200, down 300.
  const int s = RoundHalfEven(100 * dy / std::sqrt(dy * dy + dx * dx));
  int g;
  if (P.x() > Origin.x())
    g = s < 0 ? s + 400 : s;
  else
    g = 200 - s;
  // Each 50-wide sector picks a digit. Traced: straight right gives g 0 and digit 6; straight up
  // gives g 100 and digit 2; straight left gives g 200 and digit 4; straight down gives s -100, g
  // 300 and digit 8.
  if (g < 25) return 6;
  if (g < 75) return 3;
  if (g < 125) return 2;
  if (g < 175) return 1;
  if (g < 225) return 4;
  if (g < 275) return 7;
  if (g < 325) return 8;
  if (g < 375) return 9;
  return 6;
}

}  // namespace

TPointer::TPointer(IPointerHost& Host) : F(Host) {
  Clock = &TNavigator::Now;
  TImageViewer& view = F.View();
  // Mouse tracking delivers moves without a button held, which the hide timer, the tabs and the
  // magnifier rely on.
  view.viewport()->setMouseTracking(true);
  view.viewport()->installEventFilter(this);
  view.installEventFilter(this);
  // The filters on the view and the window catch focus loss and deactivation, which end a drag.
  F.Window().installEventFilter(this);
  view.viewport()->grabGesture(Qt::PinchGesture);
  view.Layer(lyLeftTab).Bitmap = LayerImage(liLeftTab);
  view.Layer(lyRightTab).Bitmap = LayerImage(liRightTab);
  FSmallCursor = F.Settings().getOption(opt::smallcursor);
  // The single-shot hide timer is restarted by moves outside a drag; when it fires, HidePointer
  // runs.
  FHideTimer.setSingleShot(true);
  FHideTimer.setInterval(kHideInterval);
  connect(&FHideTimer, &QTimer::timeout, this, [this]() { HidePointer(); });
  FHideTimer.start();
  // The magnifier is redrawn at once. Many view changes within one event-loop pass queue only one
  // side-tab update.
  view.OnViewChanged = [this]() {
    UpdateMagnifier();
    if (FSideTabsQueued) return;
    FSideTabsQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
          FSideTabsQueued = false;
          UpdateSideTabs();
          // A page change ends auto-scroll: the direction pointer goes with it.
          if (F.Navigator().State().FMouseState == TMouseState::msNormal &&
              int(FShape) <= int(TPointerShape::crWheel1) &&
              int(FShape) >= int(TPointerShape::crWheel9))
            UpdateCursor();
        },
        Qt::QueuedConnection);
  };
}

TPointer::~TPointer() {
  // The callback is cleared so the view cannot call into a destroyed object. A hidden pointer is
  // restored so the application override cursor is not left behind.
  F.View().OnViewChanged = nullptr;
  ShowPointerAgain();
}

bool TPointer::JP() {
  return F.Command(acJapaneseMode).Checked;
}

TPointerShape TPointer::HandShape(bool Closed) const {
  if (FSmallCursor) return TPointerShape::crSpot;
  return Closed ? TPointerShape::crHand2 : TPointerShape::crHand1;
}

void TPointer::SetShape(TPointerShape Shape) {
  FShape = Shape;
  F.View().viewport()->setCursor(PointerCursor(Shape));
}

// Keeps the last three positions with their times, oldest first.
void TPointer::RecordPointerSample(QPoint P) {
  FPosInfos[0] = FPosInfos[1];
  FPosInfos[1] = FPosInfos[2];
  FPosInfos[2] = {P, Clock()};
}

// Averages the one or two steps between the three samples; a sample with a zero counter is empty
// and stops the loop. Example: x at 0, 10 and 30 gives dx (20 + 10) / 2 = 15. With fewer than two
// samples the velocity is zero.
TPointerVelocity TPointer::PointerVelocity() const {
  TPointerVelocity v;
  int count = 0;
  for (int newer = 2; newer >= 1; --newer) {
    const TPosInfo& a = FPosInfos[size_t(newer - 1)];
    const TPosInfo& b = FPosInfos[size_t(newer)];
    if (a.Counter == 0) break;
    v.dx += b.Pos.x() - a.Pos.x();
    v.dy += b.Pos.y() - a.Pos.y();
    v.dt += b.Counter - a.Counter;
    ++count;
  }
  if (count == 0) return {};
  v.dx /= count;
  v.dy /= count;
  v.dt /= count;
  return v;
}

int TPointer::LayerAt(QPoint P) const {
  TImageViewer& view = F.View();
  // Only visible tabs that have a bitmap count. The right tab is tested first, so it wins where
  // the two overlap; -1 means neither tab.
  for (int i : {lyRightTab, lyLeftTab}) {
    const TViewLayer& l = view.Layer(i);
    if (!l.Visible || l.Bitmap.Empty()) continue;
    if (QRect(l.Location, QSize(l.Bitmap.Width(), l.Bitmap.Height())).contains(P)) return i;
  }
  return -1;
}

void TPointer::ImageMouseDown(Qt::MouseButton Button, TShiftState S, QPoint P) {
  (void)Button;
  // While FLeaping is set, every event counts as touch.
  if (FLeaping) S |= ssTouch;
  TNavigator& nav = F.Navigator();
  auto& st = nav.State();
  FEndedAutoScroll = false;
  // A press during auto-scroll ends it. FEndedAutoScroll then stops the matching middle-button
  // release from starting auto-scroll again.
  if (st.FMouseState == TMouseState::msWheeling) {
    nav.StopAutoScroll();
    F.View().LayerChanged();
    FEndedAutoScroll = true;
    UpdateCursor();
  }
  // A press during the zoom animation ends it at its target, so a drag starts from the page
  // as it will be shown.
  if (st.FMouseState == TMouseState::msZooming) {
    st.FMouseState = TMouseState::msNormal;
    nav.Redisplay();
  }
  // A drag starts only when the page is larger than the view. The samples restart so the fling
  // speed comes from this drag alone, and touch drags show no pointer.
  if (!nav.PageFitsView() && IsDragSet(S)) {
    st.FMouseState = TMouseState::msDraging;
    st.FMouseOrigine = P;
    FPosInfos = {};
    RecordPointerSample(P);
    st.FScrollByX = st.FScrollByY = 0;
    SetShape((S & ssTouch) ? TPointerShape::crNone : HandShape(true));
    FHideTimer.stop();
  }
  // A double left press made by touch or pen runs fullscreen. A mouse double press away from the
  // tabs turns the page.
  if ((S & ssDouble) && (S & ssLeft)) {
    if (S & (ssTouch | ssPen)) {
      TCommand& c = F.Command(acFullscreen);
      if (c.IsEnabled()) c.Execute();
    } else if (FactiveLayer < 0) {
      // Forwards in the book in both reading orders.
      TCommand& c = F.Command(JP() ? acPreviousPage : acNextPage);
      if (c.IsEnabled()) c.Execute();
    }
  }
}

void TPointer::ImageMouseMove(TShiftState S, QPoint P) {
  if (FLeaping) S |= ssTouch;
  // Repeated events at the same position are ignored, so the timer and the tabs are left alone.
  if (P == FPreviousMousePos) return;
  FPreviousMousePos = P;
  const int layer = LayerAt(P);
  FactiveLayer = layer;
  FHideTimer.stop();
  ShowPointerAgain();
  TNavigator& nav = F.Navigator();
  auto& st = nav.State();
  // A drag whose release went astray (the button came up while another window held the
  // pointer) ends at the first move without the button.
  if (st.FMouseState == TMouseState::msDraging && !(S & ssLeft)) CancelDrag();
  // Each move adds the distance since the previous move, reversed, to the pending scroll. Example:
  // dragging 5 pixels right adds -5 to FScrollByX.
  if (layer < 0 && st.FMouseState == TMouseState::msDraging && IsDragSet(S)) {
    SetShape((S & ssTouch) ? TPointerShape::crNone : HandShape(true));
    RecordPointerSample(P);
    st.FScrollByX += st.FMouseOrigine.x() - P.x();
    st.FScrollByY += st.FMouseOrigine.y() - P.y();
    st.FMouseOrigine = P;
    F.IdlePass();
  } else if (st.FMouseState == TMouseState::msWheeling) {
    // The origin and QCursor::pos() are both in global coordinates; the shape shows the direction
    // of the pointer from the origin.
    SetShape(WheelShape(WheelDigit(st.FMouseOrigine, QCursor::pos())));
  } else {
    FHideTimer.start();
    // Over a tab the pointer shows a hand. A touch move leaves the shape as it is.
    if (layer >= 0)
      SetShape(TPointerShape::crHand3);
    else if (!(S & ssTouch))
      UpdateCursor();
  }
  UpdateMagnifier();
  // The side tab under the pointer slides out; the other slides back.
  bool place = false;
  // A tag of 1 means that tab is slid out. The tabs are placed again only when a tag changes.
  for (int l : {lyLeftTab, lyRightTab}) {
    int& tag = FTabTag[l == lyLeftTab ? 0 : 1];
    if (layer == l && tag == 0) {
      tag = 1;
      F.View().Layer(l).Bitmap = LayerImage(l == lyLeftTab ? liLeftTab : liRightTab);
      place = true;
    } else if (layer != l && tag == 1) {
      tag = 0;
      place = true;
    }
  }
  if (place) PlaceSideTabs();
}

void TPointer::ImageMouseUp(Qt::MouseButton Button, TShiftState S, QPoint P) {
  if (FLeaping) S |= ssTouch;
  FLeaping = false;
  // After a touch release, UpdateCursor leaves the shape alone until a mouse release clears
  // FGestured.
  FGestured = (S & ssTouch) != 0;
  TImageViewer& view = F.View();
  // A right-button release only opens the context menu, at the global position of the release.
  if (Button == Qt::RightButton) {
    if (view.OnContextMenu) view.OnContextMenu(view.viewport()->mapToGlobal(P));
    return;
  }
  TNavigator& nav = F.Navigator();
  auto& st = nav.State();
  if (st.FMouseState == TMouseState::msDraging) {
    st.FMouseState = TMouseState::msNormal;
    SetShape((S & ssTouch) ? TPointerShape::crNone : HandShape(false));
    FHideTimer.start();
    const TPointerVelocity v = PointerVelocity();
    // The fling grows with the square of the pointer speed, with k = kFrequency / (40 dt).
    // Example: a 10-pixel step over dt = kFrequency / 100 gives k 2.5 and 250 pixels, signed
    // against the movement like the drag itself.
    if (F.Options().View.FSmoothScrolling && v.dt > 0) {
      const double k = double(TNavigator::kFrequency) / (double(v.dt) * 40);
      const int sx = RoundHalfEven(double(v.dx) * v.dx * k);
      const int sy = RoundHalfEven(double(v.dy) * v.dy * k);
      st.FScrollByX = v.dx > 0 ? -sx : sx;
      st.FScrollByY = v.dy > 0 ? -sy : sy;
      // If both results round to zero, the state stays normal.
      if (st.FScrollByX != 0 || st.FScrollByY != 0) {
        st.FMouseState = TMouseState::msScrolling;
        st.FPerfFrequency = TNavigator::kFrequency;
        st.FPerfCounter = TNavigator::Now();
        F.IdlePass();
      }
    } else {
      st.FScrollByX = st.FScrollByY = 0;
    }
  } else if (Button == Qt::MiddleButton) {
    if (FEndedAutoScroll) {
      // The click that ended auto-scroll does not start it again.
      FEndedAutoScroll = false;
      return;
    }
    // Auto-scroll starts only when there is something to scroll.
    if (nav.PageFitsView()) return;
    st.FMouseState = TMouseState::msWheeling;
    st.FPerfFrequency = TNavigator::kFrequency;
    st.FPerfCounter = TNavigator::Now();
    // The origin is stored in global coordinates to match the QCursor::pos() that ImageMouseMove
    // compares with it.
    st.FMouseOrigine = QCursor::pos();
    TViewLayer& marker = view.Layer(lyAutoScroll);
    marker.Bitmap = LayerImage(liAutoScroll);
    // The marker is centred on the click, in viewport coordinates.
    marker.Location =
        QPoint(P.x() - marker.Bitmap.Width() / 2 + 1, P.y() - marker.Bitmap.Height() / 2 + 1);
    marker.Visible = true;
    view.LayerChanged();
    // WheelDigit never returns 5, so this shape marks auto-scroll before the pointer has moved.
    SetShape(WheelShape(5));
    FHideTimer.stop();
  }
}

// Ends a drag with no fling and brings back the normal pointer and the hide timer.
void TPointer::CancelDrag() {
  auto& st = F.Navigator().State();
  if (st.FMouseState != TMouseState::msDraging) return;
  st.FMouseState = TMouseState::msNormal;
  st.FScrollByX = st.FScrollByY = 0;
  FPosInfos = {};
  UpdateCursor();
  FHideTimer.start();
}

void TPointer::ImageMouseEnter() {
  // A number being typed into an edit box (the page slider's) keeps the focus.
  if (!qobject_cast<QLineEdit*>(QApplication::focusWidget())) F.View().setFocus();
  UpdateCursor();
}

void TPointer::SetSmallCursor(bool Small) {
  FSmallCursor = Small;
  UpdateCursor();
}

void TPointer::UpdateCursor() {
  if (FGestured) return;
  // The magnifier takes the place of the pointer, so the pointer is hidden. Otherwise the pointer
  // is an arrow when the page fits and a hand when the page can be dragged.
  if (F.Command(acMagnifier).Checked) {
    SetShape(TPointerShape::crNone);
    return;
  }
  SetShape(F.Navigator().PageFitsView() ? TPointerShape::crArrow : HandShape(false));
}

void TPointer::HidePointer() {
  QWidget* vp = F.View().viewport();
  // The pointer is hidden only once and only while it is over the visible viewport. FHidden keeps
  // each setOverrideCursor paired with exactly one restore in ShowPointerAgain.
  if (FHidden || !vp->isVisible()) return;
  if (!vp->rect().contains(vp->mapFromGlobal(QCursor::pos()))) return;
  QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
  FHidden = true;
}

void TPointer::ShowPointerAgain() {
  if (!FHidden) return;
  FHidden = false;
  QGuiApplication::restoreOverrideCursor();
}

// --- magnifier ---

void TPointer::SetMagnifier(bool On) {
  TImageViewer& view = F.View();
  TViewLayer& layer = view.Layer(lyMagnifier);
  if (On) {
    // Stored sizes are clamped: 4000 becomes 1024 and 5 becomes 16.
    const int w =
        std::clamp(int(F.Settings().getOption(opt::magnifierwidth)), kMagnifierMin, kMagnifierMax);
    const int h =
        std::clamp(int(F.Settings().getOption(opt::magnifierheight)), kMagnifierMin, kMagnifierMax);
    layer.Bitmap.SetSize(w, h);
    layer.Visible = true;
    // If no pointer position has been recorded yet, the lens starts at the pointer when it is over
    // the view, otherwise at the view's centre.
    if (FPreviousMousePos.x() < 0) {
      const QPoint p = view.viewport()->mapFromGlobal(QCursor::pos());
      FPreviousMousePos =
          view.viewport()->rect().contains(p) ? p : view.viewport()->rect().center();
    }
    UpdateMagnifier();
  } else {
    layer.Location = QPoint(0, 0);
    // An empty bitmap makes UpdateMagnifier return early.
    layer.Bitmap.SetSize(0, 0);
    layer.Visible = false;
    view.LayerChanged();
  }
  UpdateCursor();
}

void TPointer::UpdateMagnifier() {
  if (!F.Command(acMagnifier).Checked) return;
  TImageViewer& view = F.View();
  TViewLayer& layer = view.Layer(lyMagnifier);
  TBitmap32& m = layer.Bitmap;
  if (m.Empty()) return;
  const QPoint P = FPreviousMousePos;
  const int w = m.Width(), h = m.Height();
  // The background colour fills the parts of the lens that fall outside the page.
  m.Clear(Color32Of(view.BackColor()));
  TNavigator& nav = F.Navigator();
  const int spread = nav.CurrentSpread();
  if (spread >= 0) {
    IBookPipeline& book = F.Book();
    // The spread's lock is held while its bitmap is prepared and read.
    std::lock_guard lock(book.SpreadLock(spread));
    // The magnifier shows the page's own pixels one to one.
    try {
      book.PrepareNaturalSize(spread);
    } catch (const std::exception&) {
      // The same bytes decoded divided a moment ago; the magnifier stays empty if not now.
    }
    const TBitmap32* B = book.CurrentProcessed(spread);
    if (B && !B->Empty()) {
      // ViewToBitmap gives a position on the displayed bitmap. Dividing it by the display scale
      // gives the page pixel under the pointer.
      const double s = book.BitmapScale(*B, view.PixelWidth(), view.PixelHeight());
      const QPointF Q = view.ViewToBitmap(QPointF(P));
      if (s > 0 && std::isfinite(Q.x()) && std::isfinite(Q.y())) {
        const int cx = RoundHalfEven(Q.x() / s), cy = RoundHalfEven(Q.y() / s);
        // Source rectangle, clipped to the page; the rest keeps the background.
        const int sx0 = cx - w / 2, sy0 = cy - h / 2;
        // Example: a 100-wide lens centred at page x 10 gives sx0 -40. Page columns 0 to 59 are
        // copied into lens columns 40 to 99, and the first 40 lens columns keep the background.
        const int x0 = std::max(0, sx0), x1 = std::min(B->Width(), sx0 + w);
        const int y0 = std::max(0, sy0), y1 = std::min(B->Height(), sy0 + h);
        for (int y = y0; y < y1; ++y)
          std::memcpy(m.ScanLine(y - sy0) + (x0 - sx0), B->ScanLine(y) + x0,
                      size_t(x1 - x0) * sizeof(TColor32));
      }
    }
  }
  // The dotted focus rectangle along the border: every other pixel inverted.
  auto dot = [&m](int x, int y) {
    // XOR with 0x00FFFFFF inverts the colour channels and leaves alpha untouched. The parity of x
    // + y makes the dots.
    if ((x + y) % 2 == 0) m.SetPixel(x, y, m.Pixel(x, y) ^ 0x00FFFFFFu);
  };
  for (int x = 0; x < w; ++x) {
    dot(x, 0);
    if (h > 1) dot(x, h - 1);
  }
  // The first loop already drew the corners, so this loop skips the top and bottom rows.
  for (int y = 1; y + 1 < h; ++y) {
    dot(0, y);
    if (w > 1) dot(w - 1, y);
  }
  m.Changed();
  // The lens is centred on the pointer.
  layer.Location = QPoint(P.x() - w / 2, P.y() - h / 2);
  layer.Visible = true;
  view.LayerChanged();
}

// --- side tabs ---

void TPointer::PlaceSideTabs() {
  TImageViewer& view = F.View();
  const int V = view.DisplayHeight(), R = view.DisplayWidth();
  for (int l : {lyLeftTab, lyRightTab}) {
    TViewLayer& layer = view.Layer(l);
    // A hidden tab is parked at the origin.
    if (!layer.Visible) {
      layer.Location = QPoint(0, 0);
      continue;
    }
    const int W = layer.Bitmap.Width(), H = layer.Bitmap.Height();
    // A shown tab is centred vertically. Slid in, it leaves kTabPeek pixels on screen; slid out,
    // it shows whole. Example: a 40-wide left tab sits at x -37, or at x 0 when slid out.
    const int top = (V - H) / 2;
    const int tag = FTabTag[l == lyLeftTab ? 0 : 1];
    const int x =
        l == lyLeftTab ? (tag == 0 ? kTabPeek - W : 0) : (tag == 0 ? R - kTabPeek : R - W);
    layer.Location = QPoint(x, top);
  }
  view.LayerChanged();
}

void TPointer::UpdateSideTabs() {
  TImageViewer& view = F.View();
  // A tab shows only when on-screen infos are on and the page command it runs is enabled. The tabs
  // are placed again only when a visibility changes.
  const bool on = F.Options().View.FOnScreenInfos;
  const bool left = on && F.Command(acPreviousPage).IsEnabled();
  const bool right = on && F.Command(acNextPage).IsEnabled();
  bool changed = false;
  for (auto [l, visible] : {std::pair{int(lyLeftTab), left}, std::pair{int(lyRightTab), right}}) {
    TViewLayer& layer = view.Layer(l);
    if (layer.Visible == visible) continue;
    layer.Visible = visible;
    changed = true;
  }
  if (changed) PlaceSideTabs();
}

void TPointer::TabDown(int Layer) {
  FTabPressed = Layer;
  // The pressed image stays until TabUp.
  F.View().Layer(Layer).Bitmap = LayerImage(Layer == lyLeftTab ? liLeftPressed : liRightPressed);
  F.View().LayerChanged();
}

void TPointer::TabUp(int Layer, QPoint P) {
  FTabPressed = -1;
  TImageViewer& view = F.View();
  view.Layer(Layer).Bitmap = LayerImage(Layer == lyLeftTab ? liLeftTab : liRightTab);
  view.LayerChanged();
  // A release away from the tab only restores its image; the page turns only when the release
  // lands on the same tab.
  if (LayerAt(P) != Layer) return;
  TCommand& c = F.Command(Layer == lyLeftTab ? acPreviousPage : acNextPage);
  if (c.IsEnabled()) c.Execute();
}

// --- events of the page view ---

void TPointer::MouseEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  const bool touch =
      Event->device() && Event->device()->type() == QInputDevice::DeviceType::TouchScreen;
  switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const bool dbl = Event->type() == QEvent::MouseButtonDblClick;
      const int layer = LayerAt(p);
      // A left press on a tab belongs to the tab. A single touch press starts a pan, while a touch
      // double press goes to ImageMouseDown, which runs fullscreen.
      if (layer >= 0 && Event->button() == Qt::LeftButton) {
        TabDown(layer);
        break;
      }
      if (touch && Event->button() == Qt::LeftButton && !dbl) {
        PanBegin(p);
        break;
      }
      ImageMouseDown(Event->button(), ShiftOf(*Event, dbl), p);
      break;
    }
    case QEvent::MouseMove:
      if (FPanning && touch) {
        PanMove(p);
        break;
      }
      ImageMouseMove(ShiftOf(*Event, false), p);
      break;
    case QEvent::MouseButtonRelease:
      // Releases follow the press: a pressed tab comes first, then a pan.
      if (FTabPressed >= 0 && Event->button() == Qt::LeftButton) {
        TabUp(FTabPressed, p);
        break;
      }
      if (FPanning && Event->button() == Qt::LeftButton) {
        PanEnd(p);
        break;
      }
      ImageMouseUp(Event->button(), ShiftOf(*Event, false), p);
      break;
    default:
      break;
  }
  Event->accept();
}

bool TPointer::eventFilter(QObject* Watched, QEvent* Event) {
  TImageViewer& view = F.View();
  if (Watched == view.viewport()) {
    switch (Event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::MouseButtonRelease:
        try {
          // Viewport mouse events are always consumed, even when a command throws.
          MouseEvent(static_cast<QMouseEvent*>(Event));
        } catch (const std::exception&) {
          // A command that fails on a click leaves the page as it was.
        }
        return true;
      // Enter and Resize are passed on to the viewport after being handled here.
      case QEvent::Enter:
        ImageMouseEnter();
        return false;
      case QEvent::Resize:
        PlaceSideTabs();
        return false;
      case QEvent::Gesture:
        return GestureEvent(static_cast<QGestureEvent*>(Event));
      case QEvent::NativeGesture:
        return NativeGesture(static_cast<QNativeGestureEvent*>(Event));
      default:
        return false;
    }
  }
  // Focus lost mid-drag (another window came up, the window was left): the drag ends.
  if ((Watched == &view && Event->type() == QEvent::FocusOut) ||
      (Watched == &F.Window() && Event->type() == QEvent::WindowDeactivate)) {
    FPanning = false;
    CancelDrag();
  }
  return false;
}

// --- touch ---

void TPointer::PanBegin(QPoint P) {
  FPanning = true;
  ImageMouseDown(Qt::LeftButton, ssLeft | ssTouch, P);
  const TImageViewer& view = F.View();
  // PanEnd compares these start positions to tell a page that scrolled from one that could not.
  FHScroll = view.HRange().Position;
  FVScroll = view.VRange().Position;
  FStart = P;
}

void TPointer::PanMove(QPoint P) {
  ImageMouseMove(ssLeft | ssTouch, P);
}

void TPointer::PanEnd(QPoint P) {
  FPanning = false;
  ImageMouseUp(Qt::LeftButton, ssLeft | ssTouch, P);
  const TImageViewer& view = F.View();
  const int dx = P.x() - FStart.x(), dy = P.y() - FStart.y();
  // A tap is not a swipe.
  if (std::max(std::abs(dx), std::abs(dy)) < QApplication::startDragDistance()) return;
  // A swipe turns the page only along an axis where the view did not scroll and which dominates
  // the move; left or up goes to the next page. Example: dx -80 and dy 10 with no horizontal
  // scroll runs acNextPage. A swipe within kSwipeAfterRotateMs of a rotation is ignored.
  const bool hMoved = view.HRange().Position != FHScroll;
  const bool vMoved = view.VRange().Position != FVScroll;
  const bool recentRotation = TickMs() - F2FingerEnd <= kSwipeAfterRotateMs;
  TCommandId turn;
  if (hMoved || std::abs(dx) < std::abs(dy)) {
    if (vMoved || std::abs(dy) < std::abs(dx)) return;
    if (recentRotation) return;
    turn = dy <= 0 ? acNextPage : acPreviousPage;
  } else {
    if (recentRotation) return;
    turn = dx <= 0 ? acNextPage : acPreviousPage;
  }
  TCommand& c = F.Command(turn);
  if (c.IsEnabled()) c.Execute();
}

void TPointer::PinchBegin(double Distance) {
  FDistStart = Distance;
  FZoomStart = F.Book().Zoom();
}

void TPointer::PinchUpdate(double Distance) {
  // Distance is relative to the start of the pinch.
  if (FDistStart <= 0 || !std::isfinite(Distance)) return;
  // The zoom is rounded to steps of 0.05. Example: a start of 1 and a distance of 1.23 give 24.6,
  // which rounds to 25, so the zoom is 1.25.
  const double z = RoundHalfEven(FZoomStart * Distance / FDistStart * 20) / 20.0;
  TNavigator& nav = F.Navigator();
  // Zooms of 10 or more, of 0 or less, or equal to the current zoom are skipped.
  if (z >= 10 || z <= 0 || z == F.Book().Zoom()) return;
  // Keep the previous zoom where the page would be 213 pixels wide or narrower.
  if (nav.HasCurrentPage()) {
    IBookPipeline& book = F.Book();
    const int spread = nav.CurrentSpread();
    std::lock_guard lock(book.SpreadLock(spread));
    const TBitmap32* b = book.CurrentProcessed(spread);
    if (b && !b->Empty()) {
      const double old = book.Zoom();
      // The zoom is set only to measure the page's width at it, then restored, all under the
      // spread's lock.
      book.SetZoom(z);
      const double w =
          book.BitmapScale(*b, F.View().PixelWidth(), F.View().PixelHeight()) * b->Width();
      book.SetZoom(old);
      if (w <= 213) return;
    }
  }
  nav.ZoomTo(z);
}

void TPointer::RotateEnd(double Angle) {
  // Positive is counter-clockwise on the screen.
  TCommand& c = F.Command(Angle > 0 ? acRoThisLeft : acRoThisRight);
  if (c.IsEnabled()) c.Execute();
  // PanEnd uses this time to ignore the swipe the lifting fingers may make.
  F2FingerEnd = TickMs();
}

bool TPointer::GestureEvent(QGestureEvent* Event) {
  // The pinch starts at scale 1 because totalScaleFactor is measured from the start of the
  // gesture.
  if (auto* pinch = static_cast<QPinchGesture*>(Event->gesture(Qt::PinchGesture))) {
    switch (pinch->state()) {
      case Qt::GestureStarted:
        FRotation = 0;
        PinchBegin(1);
        break;
      case Qt::GestureUpdated:
        PinchUpdate(pinch->totalScaleFactor());
        FRotation = pinch->totalRotationAngle();
        break;
      case Qt::GestureFinished:
        PinchUpdate(pinch->totalScaleFactor());
        // Qt's angles grow clockwise.
        if (std::abs(pinch->totalRotationAngle()) >= kRotateThreshold)
          RotateEnd(-pinch->totalRotationAngle());
        break;
      default:
        break;
    }
  }
  Event->accept();
  return true;
}

bool TPointer::NativeGesture(QNativeGestureEvent* Event) {
  switch (Event->gestureType()) {
    case Qt::BeginNativeGesture:
      FRotation = 0;
      FNativeScale = 1;
      PinchBegin(1);
      break;
    case Qt::ZoomNativeGesture:
      // Native zoom events carry increments, so they are compounded: two events of 0.1 give 1.21.
      FNativeScale *= 1 + Event->value();
      PinchUpdate(FNativeScale);
      break;
    case Qt::RotateNativeGesture:
      // Rotation increments are summed and acted on only when the gesture ends.
      FRotation += Event->value();
      break;
    case Qt::EndNativeGesture:
      if (std::abs(FRotation) >= kRotateThreshold) RotateEnd(-FRotation);
      FRotation = 0;
      break;
    default:
      break;
  }
  Event->accept();
  return true;
}

}  // namespace brivell
