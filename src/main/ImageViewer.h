#pragma once
// TImageViewer: the page view. A scrollable view of one display bitmap (the current spread at
// display scale) over a background colour, drawn at a view scale, with six bitmap layers over
// it in view coordinates. The view never copies a bitmap to paint it: QImage wraps the
// TBitmap32 words. The display bitmap is either the view's own or a prepared frame it shares
// with the book (ShowShared), which a page turn shows without copying. User-interface thread
// only.

#include <QAbstractScrollArea>
#include <QColor>
#include <QRect>
#include <array>
#include <functional>
#include <memory>

#include "brivellutils/Bitmap32.h"

namespace brivell {

// Layer indices over the page.
enum TLayerIndex : int {
  lyAutoScroll = 0,
  lyNumber = 1,
  lyProgress = 2,
  lyMagnifier = 3,
  lyLeftTab = 4,
  lyRightTab = 5,
  lyCount = 6
};

struct TViewLayer {
  TBitmap32 Bitmap;
  bool Visible = false;
  bool Blended = true;  // alpha-blended over the page; false draws opaque
  QPoint Location;      // top-left corner in view (viewport) coordinates
};

// One scroll axis: position in content pixels, content range, visible extent.
struct TScrollRange {
  float Position = 0;
  int Range = 0;
  int Extent = 0;
  bool AtStart() const { return Position == 0; }
  bool AtEnd() const { return Position + float(Extent) >= float(Range); }
};

class TImageViewer : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TImageViewer(QWidget* Parent = nullptr);

  // The display bitmap; after changing it call BitmapChanged. A new size resets the scroll
  // positions to the top-left corner unless FDontScroll is set. Writing access to a shared
  // bitmap first takes a private copy of it.
  TBitmap32& Bitmap();
  const TBitmap32& Bitmap() const { return FShared ? *FShared : FBitmap; }
  // Shows Shared as the display bitmap without copying it (the view keeps it alive); then
  // call BitmapChanged.
  void ShowShared(std::shared_ptr<const TBitmap32> Shared);
  bool ShowsShared() const { return FShared != nullptr; }
  void BitmapChanged();
  void ClearBitmap();
  // Hands the own display bitmap out (empty while a shared one shows), so a new frame can be
  // made in its memory; the view shows nothing until a bitmap is given back.
  TBitmap32 TakeBitmap();

  // Background in the platform's 0x00BBGGRR form.
  void SetBackColor(TColor Color);
  TColor BackColor() const { return FBackColor; }

  double Scale() const { return FScale; }
  void SetScale(double Scale);

  TViewLayer& Layer(int Index) { return FLayers[size_t(Index)]; }
  void LayerChanged() { viewport()->update(); }

  TScrollRange HRange() const;
  TScrollRange VRange() const;
  // Moves both positions (clamped) and repaints once. Returns whether either moved.
  bool ScrollPos(float X, float Y);
  bool ScrollBy(float DX, float DY);
  // The visible area in the view's (logical) pixels: layouts, overlays, scrolling.
  int DisplayWidth() const { return viewport()->width(); }
  int DisplayHeight() const { return viewport()->height(); }
  // The visible area in device pixels: the size pages are prepared and scaled for, so a
  // screen with a device pixel ratio of 2 gets pages twice as sharp.
  int PixelWidth() const;
  int PixelHeight() const;
  // Device pixels per view pixel.
  double PixelRatio() const;
  // The visible area in view coordinates.
  QRect VisibleRect() const { return viewport()->rect(); }

  // Scroll bars always shown (true) or hidden.
  void SetScrollBarsVisible(bool Visible);
  bool ScrollBarsVisible() const { return horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn; }

  // Suspends repainting (nested); EndUpdate repaints once at the outermost end.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  bool FDontScroll = false;

  // Wheel notches: Delta > 0 is up. Set by the window.
  std::function<void(int Delta, Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons)> OnWheel;
  std::function<void()> OnResized;
  std::function<void(QPoint Pos)> OnContextMenu;
  // The page moved under the view: a new bitmap, scale or scroll position.
  std::function<void()> OnViewChanged;
  // A paint of the view has drawn a page (not only the background).
  std::function<void()> OnPagePainted;

  // A point of the view (viewport coordinates) in the display bitmap's pixels.
  QPointF ViewToBitmap(QPointF P) const { return (P - ContentOrigin()) * PixelRatio() / FScale; }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void SyncScrollBars();
  void Clamp();
  QPointF ContentOrigin() const;

  TBitmap32 FBitmap;
  std::shared_ptr<const TBitmap32> FShared;  // shown instead of FBitmap when set
  int FLastWidth = 0, FLastHeight = 0;
  TColor FBackColor{0x464646};
  double FScale = 1;
  float FHPos = 0, FVPos = 0;
  int FUpdateCount = 0;
  bool FSyncing = false;
  int FWheelRest = 0;
  std::array<TViewLayer, lyCount> FLayers;
};

// 0x00BBGGRR to a Qt colour.
QColor ColorFromBGR(TColor Color);

}  // namespace brivell
