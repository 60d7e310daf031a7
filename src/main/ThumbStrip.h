#pragma once
// The thumbnail strip docked at the left edge of the window: the strip view (TImageSlider)
// showing every image of the book as a numbered 213 x 300 thumbnail in a grid of 218 x 305
// cells, its own vertical scroll bar, and the 5-pixel splitter between the strip and the
// page view. TThumbStrip generates the thumbnails (drawn on the preparation workers, placed
// one after the other in book order on the user-interface thread), lays them out, follows the
// current page and takes the strip's input. User-interface thread only.

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Color.h"
#include "main/FeatureHosts.h"
#include "reader/Thumbnails.h"

class QScrollBar;
class QSplitter;

namespace brivell {

// One placed thumbnail: the picture and its label as one image, where that image sits in its
// 213 x 300 cell, and the cell's place in strip-view coordinates.
struct TThumbLayer {
  int Tag = 0;  // index of the image in the book
  QImage Image;
  QPoint Offset;
  TThumbPlace Place;
  QRect Bounds() const;
};

// The strip view: draws its layers over the page view's background colour and reports the
// pointer, wheel and touch to its owner. Moving layers repaints them; nothing is drawn again.
class TImageSlider : public QWidget {
 public:
  explicit TImageSlider(QWidget* Parent);

  std::vector<TThumbLayer>& Layers() { return FLayers; }
  const std::vector<TThumbLayer>& Layers() const { return FLayers; }
  // The layer under Pos, or -1.
  int LayerAt(QPoint Pos) const;
  void SetBackColor(TColor Color);
  TColor BackColor() const;

  // Where a touch pan began: finger y and the scroll position at that moment.
  int FStart = 0;
  int FPos = 0;

  std::function<void(int Tag)> OnClick;
  std::function<void(int Notches)> OnWheel;
  std::function<void()> OnResized;
  // Touch pan: Begin at the first finger event, then every move, with the finger's y.
  std::function<void(bool Begin, int Y)> OnPan;

 protected:
  bool event(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void enterEvent(QEnterEvent* Event) override;

 private:
  std::vector<TThumbLayer> FLayers;
  TColor FBackColor{0x464646};
  QPoint FTouchStart;
  bool FTouchMoved = false;
};

class TThumbStrip : public QObject {
 public:
  static constexpr int kScrollBarWidth = 17;
  static constexpr int kSplitterWidth = 5;

  explicit TThumbStrip(IThumbHost& Host);
  ~TThumbStrip() override;

  // The splitter holding the strip with its scroll bar at the left and PageView at the right;
  // the window docks it where the page view was. Called once.
  QWidget* Dock(QWidget* PageView);

  // acThumbSlider: shows or hides the strip, its scroll bar and the splitter handle.
  void ShowStrip(bool Checked);
  bool StripVisible() const;

  // Builds a layer for every image of the book, one after the other with the progress
  // overlay; stops before the next image once the window is closing. A thumbnail that cannot
  // be drawn leaves its cell empty. Nothing while a generation runs or the book is empty.
  void GenerateThumbnails();
  // After a load: generates when the strip is shown.
  void GenerateIfVisible();
  // Removes every layer (a new book is being loaded).
  void Clear();
  // Places the k-th layer on grid cell k for the strip's width and scroll position.
  void LayoutThumbnails();
  // Scrolls so that the current image's row is centred (strip shown and its layer made).
  void CenterThumbnail();
  // The strip width changed (splitter or window): relayout and store "thumbviewsize".
  void StripResized();
  // Sets the strip's width in pixels (the scroll bar comes on top of it).
  void SetStripWidth(int Width);
  // The key of actScrollUp or actScrollDown while the strip has the focus: one row up or
  // down; true when the key was taken.
  bool ScrollKey(QObject* Watched, const TCommand* Matched);

  // The strip and the splitter take the page view's background colour.
  void SyncBackColor();

  bool Generating() const { return FThumbsLoading; }
  int LayerCount() const;
  TImageSlider& Strip() { return *FStrip; }
  QScrollBar& ScrollBar() { return *FScrollBar; }
  QSplitter& Splitter() { return *FSplitter; }
  // The width at the last layout.
  int RememberedWidth() const { return FThumSlideWidth; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // Scroll range for the layers' count, width and height; AtLeastZero keeps the maximum at
  // or above the minimum.
  void UpdateScrollRange();
  void AddLayer(int Image, TThumbnail Thumb, int GridIndex);
  QImage LayerImage(int Image, const TThumbnail& Thumb, QPoint& Offset) const;
  void Step(int Rows);

  IThumbHost& F;
  QSplitter* FSplitter = nullptr;
  QWidget* FPane = nullptr;
  TImageSlider* FStrip = nullptr;
  QScrollBar* FScrollBar = nullptr;
  bool FThumbsLoading = false;
  // The pane is being shown and sized: its widths are not stored.
  bool FPlacing = false;
  int FThumSlideWidth = 220;
  // Layers for this many images are being drawn ahead of the one placed next.
  static constexpr int kAhead = 4;
};

}  // namespace brivell
