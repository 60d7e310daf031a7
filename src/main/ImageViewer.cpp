/*
 * Shows one display bitmap, scaled and scrolled, with overlay layers on top. The shown bitmap is
 * either the view's own FBitmap or a shared frame; the non-const Bitmap access copies a shared
 * frame before any write. Scroll positions are floats in view pixels. Each change of bitmap, scale
 * or position is clamped, mirrored into the Qt scroll bars, repainted unless BeginUpdate has
 * suspended painting, and reported through OnViewChanged. Painting wraps bitmap memory in QImage
 * instead of copying it. Wheel notches and right-button releases go to callbacks, and key presses
 * are left to other handlers.
 */
#include "main/ImageViewer.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace brivell {

namespace {

// Wraps a bitmap's words without copying; valid while the bitmap is unchanged.
// Opaque pictures use Format_RGB32, which reads the same words and ignores alpha.
QImage Wrap(const TBitmap32& B, QImage::Format Format) {
  // The row stride tells QImage that rows are Width*4 bytes apart, one 32-bit word per pixel with
  // no padding. The const-data constructor makes the image read-only over the bitmap's memory.
  return QImage(reinterpret_cast<const uchar*>(B.Bits()), B.Width(), B.Height(), B.Width() * 4,
                Format);
}

}  // namespace

QColor ColorFromBGR(TColor Color) {
  const TColor32 c = Color32Of(Color);
  // Red comes from bits 16-23 of the converted value, green from 8-15 and blue from 0-7.
  return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
}

TImageViewer::TImageViewer(QWidget* Parent) : QAbstractScrollArea(Parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent fills the whole viewport itself, so Qt need not clear it first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // The progress overlay has a fixed size; the others are sized by their owners.
  FLayers[lyProgress].Bitmap.SetSize(200, 30);
  // The magnifier is drawn with Format_RGB32, so its alpha is ignored.
  FLayers[lyMagnifier].Blended = false;
}

TBitmap32& TImageViewer::Bitmap() {
  // Copy on write: any writable access first copies the shared frame into FBitmap and drops the
  // reference, so writes never reach the shared frame.
  if (FShared) {
    FBitmap = *FShared;
    FShared.reset();
  }
  return FBitmap;
}

void TImageViewer::ShowShared(std::shared_ptr<const TBitmap32> Shared) {
  FShared = std::move(Shared);
  // The own bitmap is not shown meanwhile: free its pixels.
  FBitmap = TBitmap32();
}

void TImageViewer::BitmapChanged() {
  // std::as_const picks the const overload, so reading the size does not copy a shared frame.
  const TBitmap32& b = std::as_const(*this).Bitmap();
  // Only a new size moves to the top-left corner. A following page of the same size, say 800 x
  // 1200 again, keeps the current scroll position.
  if (b.Width() != FLastWidth || b.Height() != FLastHeight) {
    FLastWidth = b.Width();
    FLastHeight = b.Height();
    if (!FDontScroll) FHPos = FVPos = 0;
  }
  // Clamping is needed even without a reset, because a smaller bitmap shrinks the range.
  Clamp();
  SyncScrollBars();
  if (FUpdateCount == 0) viewport()->update();
  if (OnViewChanged) OnViewChanged();
}

TBitmap32 TImageViewer::TakeBitmap() {
  // A shared frame is never handed out: the caller gets an empty bitmap and the shared frame stays
  // shown.
  if (FShared) return TBitmap32();
  return std::exchange(FBitmap, TBitmap32());
}

void TImageViewer::ClearBitmap() {
  FShared.reset();
  FBitmap.SetSize(0, 0);
  BitmapChanged();
}

void TImageViewer::SetBackColor(TColor Color) {
  if (Color == FBackColor) return;
  FBackColor = Color;
  if (FUpdateCount == 0) viewport()->update();
}

void TImageViewer::SetScale(double Scale) {
  // Equal scale: nothing is clamped, repainted or reported.
  if (Scale == FScale) return;
  FScale = Scale;
  Clamp();
  SyncScrollBars();
  if (FUpdateCount == 0) viewport()->update();
  if (OnViewChanged) OnViewChanged();
}

// The bitmap is in device pixels; scrolling and the view's own coordinates are in view
// pixels.
TScrollRange TImageViewer::HRange() const {
  // Range converts device pixels to view pixels. For example, width 2000 at scale 0.5 with ratio 2
  // gives floor(500) = 500.
  return {FHPos, int(std::floor(Bitmap().Width() * FScale / PixelRatio())), viewport()->width()};
}

TScrollRange TImageViewer::VRange() const {
  return {FVPos, int(std::floor(Bitmap().Height() * FScale / PixelRatio())), viewport()->height()};
}

void TImageViewer::Clamp() {
  const TScrollRange h = HRange(), v = VRange();
  // The upper limit is Range minus Extent, and 0 when the content is smaller than the view: Range
  // 500 and Extent 800 pin the position at 0.
  FHPos = std::clamp(FHPos, 0.0f, float(std::max(0, h.Range - h.Extent)));
  FVPos = std::clamp(FVPos, 0.0f, float(std::max(0, v.Range - v.Extent)));
}

bool TImageViewer::ScrollPos(float X, float Y) {
  const float oldH = FHPos, oldV = FVPos;
  FHPos = X;
  FVPos = Y;
  Clamp();
  // Moving into an edge that clamping undoes returns false, with no repaint and no notification.
  const bool moved = oldH != FHPos || oldV != FVPos;
  if (moved) {
    SyncScrollBars();
    if (FUpdateCount == 0) viewport()->update();
    if (OnViewChanged) OnViewChanged();
  }
  return moved;
}

bool TImageViewer::ScrollBy(float DX, float DY) {
  return ScrollPos(FHPos + DX, FVPos + DY);
}

void TImageViewer::SetScrollBarsVisible(bool Visible) {
  const auto policy = Visible ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  setHorizontalScrollBarPolicy(policy);
  setVerticalScrollBarPolicy(policy);
}

double TImageViewer::PixelRatio() const {
  const double r = viewport()->devicePixelRatioF();
  // A ratio of zero or less counts as 1, so the divisions in HRange and VRange stay valid.
  return r > 0 ? r : 1;
}

int TImageViewer::PixelWidth() const {
  return int(std::lround(viewport()->width() * PixelRatio()));
}

int TImageViewer::PixelHeight() const {
  return int(std::lround(viewport()->height() * PixelRatio()));
}

void TImageViewer::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored. Only the outermost call repaints, and
  // that repaint covers every change skipped while the count was above zero.
  if (FUpdateCount > 0 && --FUpdateCount == 0) viewport()->update();
}

void TImageViewer::SyncScrollBars() {
  // setValue below makes QAbstractScrollArea call scrollContentsBy. The flag makes that call
  // return early, so fractional positions are not replaced by the bar's whole numbers.
  FSyncing = true;
  const TScrollRange h = HRange(), v = VRange();
  horizontalScrollBar()->setRange(0, std::max(0, h.Range - h.Extent));
  // At least 1, since a zero-sized viewport would otherwise give a page step of 0.
  horizontalScrollBar()->setPageStep(std::max(1, h.Extent));
  // The bar shows the position truncated; FHPos keeps the fraction.
  horizontalScrollBar()->setValue(int(FHPos));
  verticalScrollBar()->setRange(0, std::max(0, v.Range - v.Extent));
  verticalScrollBar()->setPageStep(std::max(1, v.Extent));
  verticalScrollBar()->setValue(int(FVPos));
  FSyncing = false;
}

void TImageViewer::scrollContentsBy(int, int) {
  if (FSyncing) return;
  // The user dragged a scroll bar.
  FHPos = float(horizontalScrollBar()->value());
  FVPos = float(verticalScrollBar()->value());
  viewport()->update();
  if (OnViewChanged) OnViewChanged();
}

QPointF TImageViewer::ContentOrigin() const {
  // A bitmap smaller than the view is centred on that axis.
  const TScrollRange h = HRange(), v = VRange();
  // A centred axis uses integer division: Extent 801 and Range 500 give 150, dropping the half
  // pixel.
  const double x = h.Range < h.Extent ? (h.Extent - h.Range) / 2 : -double(FHPos);
  const double y = v.Range < v.Extent ? (v.Extent - v.Range) / 2 : -double(FVPos);
  return {x, y};
}

void TImageViewer::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), ColorFromBGR(FBackColor));
  const TBitmap32& shown = std::as_const(*this).Bitmap();
  if (!shown.Empty()) {
    const QPointF o = ContentOrigin();
    const double ratio = PixelRatio();
    const QRectF target(o.x(), o.y(), shown.Width() * FScale / ratio,
                        shown.Height() * FScale / ratio);
    // Pixels are opaque: draw without blending; scaled views use nearest neighbour.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QImage img = Wrap(shown, QImage::Format_RGB32);
    // At scale 1 with ratio 1, the image is drawn unscaled at the origin instead of stretched into
    // the target.
    if (FScale == 1 && ratio == 1)
      p.drawImage(target.topLeft(), img);
    else
      p.drawImage(target, img, QRectF(img.rect()));
    // Restored so the layers that follow blend normally.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  for (const auto& layer : FLayers) {
    // Layers are drawn in index order, so a higher index lies on top. Hidden or empty layers are
    // skipped.
    if (!layer.Visible || layer.Bitmap.Empty()) continue;
    p.drawImage(layer.Location,
                Wrap(layer.Bitmap, layer.Blended ? QImage::Format_ARGB32 : QImage::Format_RGB32));
  }
  if (!shown.Empty() && OnPagePainted) OnPagePainted();
}

void TImageViewer::resizeEvent(QResizeEvent* Event) {
  // The base class runs first, so the viewport has its new size before clamping.
  QAbstractScrollArea::resizeEvent(Event);
  Clamp();
  SyncScrollBars();
  if (OnResized) OnResized();
}

void TImageViewer::wheelEvent(QWheelEvent* Event) {
  Event->accept();
  // One call per notch of 120; high-resolution wheels add up to whole notches.
  FWheelRest += Event->angleDelta().y();
  while (std::abs(FWheelRest) >= 120) {
    const int dir = FWheelRest > 0 ? 1 : -1;
    FWheelRest -= dir * 120;
    if (OnWheel) OnWheel(dir, Event->modifiers(), Event->buttons());
  }
}

void TImageViewer::keyPressEvent(QKeyEvent* Event) {
  // Keys reach the page through the command table; the view itself scrolls nothing.
  Event->ignore();
}

void TImageViewer::mouseReleaseEvent(QMouseEvent* Event) {
  // Only a right-button release opens the context menu; every other release goes to the base
  // class.
  if (Event->button() == Qt::RightButton && OnContextMenu) {
    OnContextMenu(Event->globalPosition().toPoint());
    Event->accept();
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(Event);
}

}  // namespace brivell
