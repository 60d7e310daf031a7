/*
 * Draws the current spread and its overlays onto the image viewer, reaching everything through
 * IDisplayHost. UpdateDisplay takes a finished display frame from the book pipeline and hands it
 * to the view. BeginDisplayUpdate and EndDisplayUpdate hold that redraw back until the last open
 * call ends. AdvanceAnimation steps frames under the spread's lock, and the page-number overlay is
 * drawn, placed and later hidden by the page-number timer.
 */
#include "main/SpreadDisplay.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>

#include "base/Rounding.h"
#include "base/ScopeGuard.h"
#include "main/ImageViewer.h"
#include "main/Navigator.h"

namespace brivell {

namespace {

const std::shared_ptr<const IResampler>& Draft() {
  static const std::shared_ptr<const IResampler> r = std::make_shared<TDraftResampler>();
  return r;
}
const std::shared_ptr<const IResampler>& Nearest() {
  static const std::shared_ptr<const IResampler> r = std::make_shared<TNearestResampler>();
  return r;
}

// A text of the overlay layer: the bitmap is the text's extent plus 20 pixels wide.
void DrawOverlayText(TBitmap32& B, const std::string& Text) {
  QFont font;
  font.setPointSize(14);
  const QString text = QString::fromStdString(Text);
  const QFontMetrics fm(font);
  const int tw = fm.horizontalAdvance(text);
  B.SetSize(tw + 20, fm.height());
  B.Clear(0);
  B.Clear(0xAA000000u);
  QImage img(reinterpret_cast<uchar*>(B.Bits()), B.Width(), B.Height(), B.Width() * 4,
             QImage::Format_ARGB32);
  QPainter p(&img);
  p.setFont(font);
  p.setPen(QColor(255, 255, 255));
  // The text is centred across the 20 extra pixels, 10 on each side, with its baseline at the
  // font's ascent.
  p.drawText((B.Width() - tw) / 2, fm.ascent(), text);
}

}  // namespace

TSpreadDisplay::TSpreadDisplay(IDisplayHost& Host) : F(Host) {}

void TSpreadDisplay::UpdateDisplay(bool AfterPageChange) {
  TNavigator& nav = F.Navigator();
  // While any BeginDisplayUpdate is still open, or when there is no current page, nothing is
  // drawn.
  if (FDisplayBitmapCount >= 1 || !nav.HasCurrentPage()) return;
  TImageViewer& view = F.View();
  view.BeginUpdate();
  TScopeExit resume{[&view] { view.EndUpdate(); }};
  // The engine decides what is shown; the view only takes it over.
  const TViewOptions& o = F.Options().View;
  TDisplayFrame frame;
  frame.Own = view.TakeBitmap();  // a frame of the same size is made in its memory
  F.Book().DisplayFrame(frame, {o.FAutoBackground, o.FBackColor}, AfterPageChange,
                        view.PixelWidth(), view.PixelHeight());
  view.SetBackColor(frame.Background);
  if (frame.Shared)
    view.ShowShared(std::move(frame.Shared));  // the ready display-size frame, not a copy
  else
    view.Bitmap() = std::move(frame.Own);
  // The frame is already at display scale, so the view draws it one to one.
  view.SetScale(1);
  view.BitmapChanged();
  F.PostRefreshCache();
}

void TSpreadDisplay::BeginDisplayUpdate() {
  ++FDisplayBitmapCount;
}

void TSpreadDisplay::EndDisplayUpdate() {
  const int before = FDisplayBitmapCount;
  if (before > 0) --FDisplayBitmapCount;
  // Only the step from 1 to 0 redraws. Begin, Begin, End leaves 1 and draws nothing, and the
  // second End draws. An End with no open Begin changes nothing.
  if (before == 1) UpdateDisplay(false);
}

void TSpreadDisplay::AdvanceAnimation() {
  TNavigator& nav = F.Navigator();
  if (!nav.HasCurrentPage()) return;
  IBookPipeline& book = F.Book();
  const int spread = nav.CurrentSpread();
  {
    // The lock is held for the frame step and for every read of the spread's bitmaps. An early
    // return inside it also skips LayerChanged.
    std::lock_guard lock(book.SpreadLock(spread));
    if (book.FrameCount(spread) <= 1) return;
    if (!book.NextFrame(spread)) return;
    if (auto shared = book.SharedResized(spread)) {
      // A display-size frame is drawn opaque at (0, 0): the next one replaces the bitmap.
      F.View().ShowShared(std::move(shared));
      F.View().BitmapChanged();
    } else if (const TBitmap32* resized = book.CurrentResized(spread)) {
      resized->DrawTo(F.View().Bitmap(), 0, 0);
    } else if (const TBitmap32* frame = book.CurrentProcessed(spread)) {
      TBitmap32& D = F.View().Bitmap();
      TBitmap32 src(*frame);
      // Draft is used when the view is less than twice the frame's width. A frame 800 wide uses
      // Draft on a 1200-pixel view and Nearest on a 1600-pixel view.
      src.Resampler = D.Width() < 2 * src.Width() ? Draft() : Nearest();
      src.DrawMode = TDrawMode::dmTransparent;
      src.OuterColor = 0;
      src.DrawTo(D, D.BoundsRect());
    }
  }
  F.View().LayerChanged();
}

void TSpreadDisplay::ShowPageInfo() {
  if (!F.Navigator().HasCurrentPage()) return;
  const TPageInfoText info = F.Book().PageInfo();
  F.Window().setWindowTitle(QString::fromStdString(info.Caption));
  if (F.Options().View.FOnScreenInfos) ShowNumberOverlay(info.Text);
}

void TSpreadDisplay::ShowNumberOverlay(const std::string& Text) {
  TViewLayer& layer = F.View().Layer(lyNumber);
  DrawOverlayText(layer.Bitmap, Text);
  F.TimerPageNum().stop();
  // Stopping and then starting restarts the hide interval from now, so each new page number stays
  // up its full time.
  F.TimerPageNum().start();
  layer.Visible = true;
  PlaceNumberOverlay();
}

void TSpreadDisplay::PlaceNumberOverlay() {
  TViewLayer& layer = F.View().Layer(lyNumber);
  const QRect r = F.View().VisibleRect();
  // QRect's right() and bottom() lie one pixel inside the edge, hence the +1. A view 800 wide has
  // right() 799, so an overlay 120 wide goes at x 680.
  layer.Location =
      QPoint(r.right() + 1 - layer.Bitmap.Width(), r.bottom() + 1 - layer.Bitmap.Height());
  F.View().LayerChanged();
}

void TSpreadDisplay::TimerPageNumFired() {
  // While a book loads, the overlay stays and the timer keeps running, so a later tick tries
  // again.
  if (F.Driver().Loading()) return;
  F.View().Layer(lyNumber).Visible = false;
  F.TimerPageNum().stop();
  F.View().LayerChanged();
}

}  // namespace brivell
