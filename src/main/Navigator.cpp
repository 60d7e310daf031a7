/*
 * Turns pages, scrolls and zooms the page view, and drives the animations that move it. Commands
 * and input only set a target in FState (a pending scroll amount, a zoom width, a mouse mode) and
 * call the host's idle pass. IdlePump then moves the view one step per pass and clears Done while
 * work remains, so the host queues another pass. Page turns go through DisplayPage, which rounds
 * the index to its spread's img1, prepares that spread and places the scroll at the reading start.
 * Right-to-left reading (acJapaneseMode) mirrors the horizontal directions throughout.
 */
#include "main/Navigator.h"

#include <QCoreApplication>
#include <QCursor>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/Rounding.h"
#include "base/ScopeGuard.h"
#include "config/Config.h"
#include "main/Commands.h"
#include "main/ImageViewer.h"
#include "main/SpreadDisplay.h"

namespace brivell {

namespace {

bool JP(INavigatorHost& F) {
  return F.Command(TCommandId::acJapaneseMode).Checked;
}

}  // namespace

TNavigator::TNavigator(INavigatorHost& Host) : F(Host) {}

// Steady-clock nanoseconds. Only differences against FPerfCounter are used, so the epoch does not
// matter.
int64_t TNavigator::Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool TNavigator::HasCurrentPage() const {
  const int n = F.Book().SpreadCount();
  const int cur = F.Book().CurrentImage();
  // While a book loads, pages arrive that are not laid out yet.
  return n > 0 && cur >= 0 && cur < F.Book().ImageCount() && F.Book().SpreadOfImage(cur) >= 0;
}

int TNavigator::CurrentSpread() const {
  if (!HasCurrentPage()) return -1;
  return F.Book().SpreadOfImage(F.Book().CurrentImage());
}

// CurrentSpread is -1 without a current page. OnFirstSpread then holds, while OnLastSpread holds
// only for a book with no spreads.
bool TNavigator::OnLastSpread() const {
  return CurrentSpread() >= F.Book().SpreadCount() - 1;
}

bool TNavigator::OnFirstSpread() const {
  return CurrentSpread() <= 0;
}

// Compares the drawn size with the view in pixels, where the drawn size is the bitmap scaled and
// rounded down. For example, 1000 px high at scale 0.57 draws 570 and fits a 570 px view.
bool TNavigator::PageFitsView() const {
  const TImageViewer& v = F.View();
  const double s = v.Scale();
  return int(std::floor(v.Bitmap().Height() * s)) <= v.PixelHeight() &&
         int(std::floor(v.Bitmap().Width() * s)) <= v.PixelWidth();
}

// Indexes out of range and images without a valid spread come back unchanged; any other image maps
// to img1 of its spread.
int TNavigator::RoundPageNum(int Index) const {
  IBookPipeline& book = F.Book();
  if (Index < 0 || Index >= book.ImageCount()) return Index;
  const int sp = book.SpreadOfImage(Index);
  if (sp < 0 || sp >= book.SpreadCount()) return Index;
  return book.Spread(sp).img1;
}

bool TNavigator::CanStart() const {
  return HasCurrentPage() && F.Book().CurrentImage() > 0;
}
bool TNavigator::CanEnd() const {
  return HasCurrentPage() && !OnLastSpread();
}
// With automatic loading of the next file, forward stays possible on the last spread because
// NextSpread then opens the next volume.
bool TNavigator::CanForward() const {
  return HasCurrentPage() && (F.Options().Loading.FAutoLoadNextFile || !OnLastSpread());
}
bool TNavigator::CanBackward() const {
  return HasCurrentPage() && (F.Options().Loading.FAutoLoadNextFile || !OnFirstSpread());
}

void TNavigator::DisplayPage(int Index, bool SyncThumbnails) {
  auto& s = FState;
  // A DisplayPage reached while one is running is ignored. TFlagScope holds the flag for the rest
  // of the call.
  if (s.FDisplayingPage) return;
  TFlagScope busy{s.FDisplayingPage};
  // A new page resets the count of attempts to scroll past the edge that TryTurn keeps.
  s.FScrollStopCount = 0;
  IBookPipeline& book = F.Book();
  if (Index < 0 || Index >= book.ImageCount()) return;
  StopAutoScroll();
  book.SetCurrentImage(RoundPageNum(Index));
  if (F.Settings().getOption(opt::zoomreset) && book.Zoom() != 1) book.SetZoom(1);
  TImageViewer& view = F.View();
  view.BeginUpdate();
  try {
    const int spread = CurrentSpread();
    book.PrepareSpread(spread, false, view.PixelWidth(), view.PixelHeight());
    F.Display().UpdateDisplay(true);
    // Right-to-left books start at the right edge, at x = Range - Extent. For example, content
    // 1800 wide in a 1000 wide view starts at 800.
    if (JP(F)) {
      const TScrollRange h = view.HRange();
      view.ScrollPos(float(h.Range - h.Extent), 0);
    } else {
      view.ScrollPos(0, 0);
    }
  } catch (const std::exception&) {
    // A page that cannot be prepared leaves the view empty; reading goes on.
    view.ClearBitmap();
  }
  view.EndUpdate();
  F.PageShown(Index, SyncThumbnails);
  // Page info is shown from a queued call, after this display and the host's PageShown have
  // returned.
  QMetaObject::invokeMethod(
      &F.Window(), [&form = F]() { form.Display().ShowPageInfo(); }, Qt::QueuedConnection);
}

void TNavigator::Redisplay() {
  TImageViewer& view = F.View();
  // FDontScroll keeps the scroll position while the spread is redrawn.
  view.FDontScroll = true;
  try {
    F.Display().UpdateDisplay(false);
  } catch (const std::exception&) {
    view.ClearBitmap();
  }
  view.FDontScroll = false;
}

void TNavigator::NextSpread() {
  auto& s = FState;
  // FProcessMess stays set during the turn, and the slow-scroll key handlers check it.
  TFlagScope busy{s.FProcessMess};
  if (!OnLastSpread()) {
    const int next = CurrentSpread() + 1;
    DisplayPage(F.Book().Spread(next).img1, true);
  } else if (F.Options().Loading.FAutoLoadNextFile &&
             F.Command(TCommandId::acNextVolume).IsEnabled()) {
    F.Command(TCommandId::acNextVolume).Execute();
  }
}

void TNavigator::PreviousSpread() {
  auto& s = FState;
  TFlagScope busy{s.FProcessMess};
  if (!OnFirstSpread()) {
    const int prev = CurrentSpread() - 1;
    DisplayPage(F.Book().Spread(prev).img1, true);
    // Going back lands where the previous spread's reading ends: the bottom edge, plus the left
    // edge for right-to-left or the right edge otherwise.
    TImageViewer& view = F.View();
    const TScrollRange h = view.HRange(), v = view.VRange();
    if (JP(F))
      view.ScrollPos(0, float(v.Range - v.Extent));
    else
      view.ScrollPos(float(h.Range - h.Extent), float(v.Range - v.Extent));
  } else if (F.Options().Loading.FAutoLoadNextFile &&
             F.Command(TCommandId::acPreviousVolume).IsEnabled()) {
    F.Command(TCommandId::acPreviousVolume).Execute();
  }
}

// A turn needs repeated attempts at the edge. With FScrollAttempts 2, the third attempt in a row
// turns the page, and ApplyStep resets the count whenever the view actually moves.
void TNavigator::TryTurn(TCommand& C) {
  auto& s = FState;
  s.FScrollStopCount += 1;
  if (F.Options().View.FScrollAttempts < s.FScrollStopCount) C.Execute();
}

void TNavigator::ScrollDownStep() {
  const int S = F.Options().View.FScrollSize;
  const TScrollRange H = F.View().HRange(), V = F.View().VRange();
  const bool jp = JP(F);
  TCommand& next = F.Command(TCommandId::acNextPage);
  TCommand& prev = F.Command(TCommandId::acPreviousPage);
  // An attempt counts towards the next page when the whole page is visible or the view sits at its
  // last corner (bottom-right, or bottom-left right-to-left). Otherwise it scrolls down, and
  // sideways only once at the bottom.
  if (!jp && (PageFitsView() || (V.AtEnd() && H.AtEnd())) && next.IsEnabled()) return TryTurn(next);
  if (jp && (PageFitsView() || (V.AtEnd() && H.AtStart())) && prev.IsEnabled())
    return TryTurn(prev);
  if (!V.AtEnd())
    QueueScroll(0, S);
  else
    QueueScroll(jp ? -S : S, 0);
}

void TNavigator::ScrollUpStep() {
  const int S = F.Options().View.FScrollSize;
  const TScrollRange H = F.View().HRange(), V = F.View().VRange();
  const bool jp = JP(F);
  TCommand& next = F.Command(TCommandId::acNextPage);
  TCommand& prev = F.Command(TCommandId::acPreviousPage);
  // The mirror of ScrollDownStep: the first corner is top-left, or top-right right-to-left. From
  // there the attempt counts towards the previous page.
  if (!jp && (PageFitsView() || (V.AtStart() && H.AtStart())) && prev.IsEnabled())
    return TryTurn(prev);
  if (jp && (PageFitsView() || (V.AtStart() && H.AtEnd())) && next.IsEnabled())
    return TryTurn(next);
  if (!V.AtStart())
    QueueScroll(0, -S);
  else
    QueueScroll(jp ? S : -S, 0);
}

void TNavigator::ScrollLeftStep() {
  const int S = F.Options().View.FScrollSize;
  const TScrollRange H = F.View().HRange(), V = F.View().VRange();
  const bool jp = JP(F);
  TCommand& prev = F.Command(TCommandId::acPreviousPage);
  // Left always leads back a page, whatever the reading direction. At the left edge, an unfinished
  // page scrolls vertically instead.
  if ((PageFitsView() || (!jp && V.AtStart() && H.AtStart()) || (jp && V.AtEnd() && H.AtStart())) &&
      prev.IsEnabled())
    return TryTurn(prev);
  if (!H.AtStart())
    QueueScroll(-S, 0);
  else
    QueueScroll(0, jp ? S : -S);
}

void TNavigator::ScrollRightStep() {
  const int S = F.Options().View.FScrollSize;
  const TScrollRange H = F.View().HRange(), V = F.View().VRange();
  const bool jp = JP(F);
  TCommand& next = F.Command(TCommandId::acNextPage);
  if ((PageFitsView() || (!jp && V.AtEnd() && H.AtEnd()) || (jp && V.AtStart() && H.AtEnd())) &&
      next.IsEnabled())
    return TryTurn(next);
  if (!H.AtEnd())
    QueueScroll(S, 0);
  else
    QueueScroll(0, jp ? -S : S);
}

void TNavigator::QueueScroll(int DX, int DY) {
  auto& s = FState;
  // A new scroll starts from a zero amount and a fresh clock. While one runs, further steps add to
  // the remaining amount, so quick presses accumulate.
  if (s.FMouseState != TMouseState::msScrolling) {
    s.FScrollByX = s.FScrollByY = 0;
    s.FMouseState = TMouseState::msScrolling;
    s.FPerfFrequency = kFrequency;
    s.FPerfCounter = Now();
  }
  s.FScrollByX += DX;
  s.FScrollByY += DY;
  // The idle pass applies the first step at once rather than waiting for the next tick.
  F.IdlePass();
}

bool TNavigator::ApplyStep(int DX, int DY) {
  TImageViewer& view = F.View();
  view.BeginUpdate();
  const bool moved = view.ScrollBy(float(DX), float(DY));
  view.EndUpdate();
  // Only real movement resets the attempt count, so pressing at an edge keeps counting towards a
  // turn.
  if (moved) FState.FScrollStopCount = 0;
  return moved;
}

void TNavigator::StopAutoScroll() {
  F.View().Layer(lyAutoScroll).Visible = false;
  FState.FMouseState = TMouseState::msNormal;
}

void TNavigator::IdlePump(bool& Done) {
  auto& s = FState;
  switch (s.FMouseState) {
    case TMouseState::msDraging:
      // Dragging applies the whole collected amount in one step on each pass.
      s.FPerfCounter = Now();
      ApplyStep(s.FScrollByX, s.FScrollByY);
      s.FScrollByX = s.FScrollByY = 0;
      F.Display().AdvanceAnimation();
      break;
    case TMouseState::msWheeling: {
      // Auto-scroll: the page moves by the square of the pointer's distance from the origin
      // per elapsed time, so it speeds up the further the pointer goes.
      const QPoint p = QCursor::pos();
      const int64_t now = Now();
      // t is the elapsed time in units of FPerfFrequency, divided by 3. The step is D*D*t rounded
      // with its sign restored, e.g. a pointer 30 px off with t = 0.01 moves 9 px.
      const double t = double(now - s.FPerfCounter) / double(s.FPerfFrequency) / 3;
      s.FPerfCounter = now;
      auto step = [t](int D) {
        const int v = RoundHalfEven(double(D) * D * t);
        return D < 0 ? -v : v;
      };
      const int dx = step(p.x() - s.FMouseOrigine.x());
      const int dy = step(p.y() - s.FMouseOrigine.y());
      if (dx != 0 || dy != 0) ApplyStep(dx, dy);
      F.Display().AdvanceAnimation();
      break;
    }
    case TMouseState::msScrolling: {
      const int64_t now = Now();
      int sx, sy;
      // Without smooth scrolling, the whole remaining amount is applied in one pass.
      if (!F.Options().View.FSmoothScrolling) {
        sx = std::abs(s.FScrollByX);
        sy = std::abs(s.FScrollByY);
      } else {
        // The step is sqrt(|remaining * t|) with t = elapsed * 40 / FPerfFrequency. For example,
        // 100 px left at t = 0.25 steps 5 px, so the motion slows as the remainder shrinks.
        const double t = double(now - s.FPerfCounter) / double(s.FPerfFrequency) * 40;
        sx = s.FScrollByX == 0 ? 0 : RoundHalfEven(std::sqrt(std::abs(s.FScrollByX * t)));
        sy = s.FScrollByY == 0 ? 0 : RoundHalfEven(std::sqrt(std::abs(s.FScrollByY * t)));
      }
      if (sx != 0 || sy != 0) {
        s.FPerfCounter = now;
        // Each step is clamped to what remains, so the total never overshoots the queued amount.
        const int dx = s.FScrollByX < 0 ? std::max(s.FScrollByX, -sx) : std::min(s.FScrollByX, sx);
        const int dy = s.FScrollByY < 0 ? std::max(s.FScrollByY, -sy) : std::min(s.FScrollByY, sy);
        ApplyStep(dx, dy);
        s.FScrollByX -= dx;
        s.FScrollByY -= dy;
        if (s.FScrollByX != 0 || s.FScrollByY != 0)
          Done = false;
        else
          s.FMouseState = TMouseState::msNormal;
      } else {
        // Too little time has passed for a whole pixel. The amount stays and another pass is
        // requested.
        Done = false;
      }
      F.Display().AdvanceAnimation();
      break;
    }
    case TMouseState::msZooming: {
      TImageViewer& view = F.View();
      const int bw = std::as_const(view).Bitmap().Width();
      const int w = RoundHalfEven(bw * view.Scale());
      const int target = s.FZoomWidth;
      // Zooming ends when smooth scrolling is off, the target is reached, the bitmap is empty, or
      // the width has passed the target in its direction of travel. Redisplay then draws at the
      // final zoom.
      if (!F.Options().View.FSmoothScrolling || w == target || bw == 0 ||
          (target < bw && w < target) || (bw < target && target < w)) {
        s.FMouseState = TMouseState::msNormal;
        Redisplay();
      } else {
        const int64_t now = Now();
        const double t = double(now - s.FPerfCounter) / double(s.FPerfFrequency) * 80;
        // e = sqrt(|target - w| * t) with t = elapsed * 80 / FPerfFrequency. For example, 400 px
        // to go at t = 0.25 steps 10 px.
        const int e = RoundHalfEven(std::sqrt(std::abs(target - w) * t));
        if (e > 0) {
          view.FDontScroll = true;
          view.SetScale(double(w < target ? w + e : w - e) / bw);
          view.FDontScroll = false;
          s.FPerfCounter = now;
        }
        Done = false;
      }
      ShowZoomReadOut();
      break;
    }
    case TMouseState::msNormal:
      F.Display().AdvanceAnimation();
      break;
  }
}

void TNavigator::ShowZoomReadOut() {
  // For example, zoom 1.15 reads 115%.
  const int percent = RoundHalfEven(F.Book().Zoom() * 100);
  F.Display().ShowNumberOverlay(std::to_string(percent) + "%");
}

void TNavigator::FinishAnimations() {
  // Alternates the pump and the event queue until nothing is pending. It is capped at 100000
  // rounds, so an animation that never reports done cannot hold the caller forever.
  for (int guard = 0; guard < 100000; ++guard) {
    bool done = true;
    IdlePump(done);
    QCoreApplication::processEvents();
    if (done) break;
    QThread::yieldCurrentThread();
  }
}

void TNavigator::ZoomTo(double Zoom) {
  auto& s = FState;
  IBookPipeline& book = F.Book();
  // Bitmaps prepared at the old zoom are dropped before the new zoom is set.
  book.DropPreparedBitmaps(true);
  book.SetZoom(Zoom);
  if (HasCurrentPage()) {
    // The spread stays locked while its processed bitmap is read. With no processed bitmap, the
    // null image gives the target width.
    std::lock_guard lock(book.SpreadLock(CurrentSpread()));
    const TBitmap32* b = book.CurrentProcessed(CurrentSpread());
    const TBitmap32& B = b ? *b : F.Display().NullImage();
    const TImageViewer& v = F.View();
    s.FZoomWidth = RoundHalfEven(book.BitmapScale(B, v.PixelWidth(), v.PixelHeight()) * B.Width());
  }
  StartZooming();
}

void TNavigator::StartZooming() {
  auto& s = FState;
  // Repeated zoom steps keep the running clock, so the animation heads for the new target without
  // restarting.
  if (s.FMouseState != TMouseState::msZooming) {
    s.FPerfFrequency = kFrequency;
    s.FPerfCounter = Now();
  }
  s.FMouseState = TMouseState::msZooming;
  F.IdlePass();
}

void TNavigator::ZoomIn() {
  const double z = F.Book().Zoom();
  // At zoom 10 or above nothing happens. Each step multiplies by 1.15 through float, e.g. 1 to
  // 1.15 to about 1.3225.
  if (z >= 10) return;
  ZoomTo(double(float(z * 1.15)));
}

void TNavigator::ZoomOut() {
  // The floor is tested on the new target width, not on the width the animation has reached
  // so far: quick steps must not take the page below it.
  IBookPipeline& book = F.Book();
  if (HasCurrentPage()) {
    std::lock_guard lock(book.SpreadLock(CurrentSpread()));
    const TBitmap32* b = book.CurrentProcessed(CurrentSpread());
    const TImageViewer& v = F.View();
    FState.FZoomWidth =
        book.ZoomOut(b ? *b : F.Display().NullImage(), v.PixelWidth(), v.PixelHeight());
  }
  StartZooming();
}

void TNavigator::Wheel(int Delta, Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons) {
  const bool up = Delta > 0;
  const bool jp = JP(F);
  // Only Shift, Ctrl and Alt are compared, so other modifiers do not change the wheel's meaning.
  const Qt::KeyboardModifiers mods =
      Mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  // Ctrl+wheel zooms. When the zoom command is disabled, it falls through to plain scrolling.
  if (mods == Qt::ControlModifier && Buttons == Qt::NoButton) {
    TCommand& c = F.Command(up ? TCommandId::acZoomIn : TCommandId::acZoomOut);
    if (c.IsEnabled()) {
      c.Execute();
      return;
    }
  }
  if (mods == Qt::NoModifier && Buttons == Qt::LeftButton) {
    // With the left button held, the wheel turns pages: up goes back and down goes forward.
    // Right-to-left swaps this through up == jp.
    const bool next = up == jp;
    TCommand& c = F.Command(next ? TCommandId::acNextPage : TCommandId::acPreviousPage);
    if (c.IsEnabled()) {
      c.Execute();
      return;
    }
  }
  if (mods == Qt::ShiftModifier && Buttons == Qt::NoButton) {
    if (up)
      ScrollLeftStep();
    else
      ScrollRightStep();
    return;
  }
  if (up)
    ScrollUpStep();
  else
    ScrollDownStep();
}

bool TNavigator::SlowScrollKeyDown(uint16_t Key) {
  auto& s = FState;
  // While a spread is turning, the key is swallowed.
  if (s.FProcessMess) return true;
  struct TKeyStep {
    TCommandId Id;
    int DX, DY;
  };
  static constexpr TKeyStep kSteps[] = {{TCommandId::actScrollDown, 0, 5},
                                        {TCommandId::actScrollUp, 0, -5},
                                        {TCommandId::actScrollLeft, -5, 0},
                                        {TCommandId::actScrollRight, 5, 0}};
  for (const auto& k : kSteps) {
    if (F.Command(k.Id).ShortCut != Key) continue;
    // The first key-down only arms the state (1). Auto-repeated key-downs then scroll 5 px each
    // and mark the key as held (2).
    if (s.FScrollState <= 0) {
      s.FScrollState = 1;
    } else {
      QueueScroll(k.DX, k.DY);
      s.FScrollState = 2;
    }
    return true;
  }
  return false;
}

bool TNavigator::SlowScrollKeyUp(uint16_t Key) {
  auto& s = FState;
  if (s.FProcessMess) return false;
  const TImageViewer& v = F.View();
  const TBitmap32& b = v.Bitmap();
  const double sc = v.Scale();
  // The page fits along its longer side: portrait pages are tested by height, landscape by width,
  // and square pages by either.
  const bool fits = (b.Height() >= b.Width() && v.PixelHeight() >= b.Height() * sc) ||
                    (b.Width() >= b.Height() && v.PixelWidth() >= b.Width() * sc);
  struct TKeyRule {
    TCommandId Key;
    TCommandId Turn;
    void (TNavigator::*Step)();
  };
  static constexpr TKeyRule kRules[] = {
      {TCommandId::actScrollUp, TCommandId::acPreviousPage, &TNavigator::ScrollUpStep},
      {TCommandId::actScrollDown, TCommandId::acNextPage, &TNavigator::ScrollDownStep},
      {TCommandId::actScrollLeft, TCommandId::acPreviousPage, &TNavigator::ScrollLeftStep},
      {TCommandId::actScrollRight, TCommandId::acNextPage, &TNavigator::ScrollRightStep}};
  for (const auto& r : kRules) {
    if (F.Command(r.Key).ShortCut != Key) continue;
    // On release, a fitting page turns. A held key (state 2) stops the scroll and drops what
    // remains, and a short tap does one full step.
    if (fits) {
      TCommand& c = F.Command(r.Turn);
      if (c.IsEnabled()) c.Execute();
    } else if (s.FScrollState > 1) {
      s.FMouseState = TMouseState::msNormal;
    } else {
      (this->*r.Step)();
    }
    s.FScrollState = 0;
    return true;
  }
  return false;
}

}  // namespace brivell
