#include "main/WindowModes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

#include "base/ScopeGuard.h"
#include "config/Config.h"
#include "main/ImageViewer.h"
#include "main/Navigator.h"
#include "main/SpreadDisplay.h"

namespace brivell {

using enum TCommandId;

namespace {

// The part of a window that must lie on a monitor for the user to reach it.
constexpr int kMinVisibleWidth = 100;
constexpr int kMinVisibleHeight = 50;
// Resizes this soon after a mode switch or a placement of our own are its consequences
// (the window manager answers asynchronously), not a border drag.
constexpr qint64 kSwitchEchoMs = 500;

int64_t SquaredDistance(const QRect& R, QPoint P) {
  const int64_t dx = P.x() < R.left()    ? R.left() - P.x()
                     : P.x() > R.right() ? P.x() - R.right()
                                         : 0;
  const int64_t dy = P.y() < R.top()      ? R.top() - P.y()
                     : P.y() > R.bottom() ? P.y() - R.bottom()
                                          : 0;
  return dx * dx + dy * dy;
}

std::vector<QRect> ScreenAreas() {
  std::vector<QRect> areas;
  for (QScreen* s : QGuiApplication::screens()) areas.push_back(s->availableGeometry());
  return areas;
}

}  // namespace

TWindowModes::TWindowModes(IWindowModesHost& Host) : F(Host) {
  FRedraw.setSingleShot(true);
  QObject::connect(&FRedraw, &QTimer::timeout, &F.Window(), [this]() { RedrawTimerFired(); });
}

bool TWindowModes::Bordered() const {
  return !F.Command(acFullscreen).Checked && !F.Command(acFullDesktop).Checked;
}

QRect TWindowModes::PlaceOnScreens(const QRect& Stored, const std::vector<QRect>& Areas) {
  if (Areas.empty()) return Stored;
  const int needW = std::min(kMinVisibleWidth, std::max(1, Stored.width()));
  const int needH = std::min(kMinVisibleHeight, std::max(1, Stored.height()));
  for (const QRect& a : Areas) {
    const QRect common = a.intersected(Stored);
    if (common.width() >= needW && common.height() >= needH) return Stored;
  }
  // The area nearest to the window's centre takes it, inside its edges.
  const QPoint centre = Stored.center();
  const QRect* nearest = &Areas.front();
  int64_t best = std::numeric_limits<int64_t>::max();
  for (const QRect& a : Areas) {
    const int64_t d = SquaredDistance(a, centre);
    if (d < best) {
      best = d;
      nearest = &a;
    }
  }
  const QRect& a = *nearest;
  const int w = std::clamp(Stored.width(), 1, std::max(1, a.width()));
  const int h = std::clamp(Stored.height(), 1, std::max(1, a.height()));
  const int x = std::clamp(Stored.x(), a.left(), a.left() + a.width() - w);
  const int y = std::clamp(Stored.y(), a.top(), a.top() + a.height() - h);
  return {x, y, w, h};
}

QRect TWindowModes::DesktopRect() {
  QRect r;
  for (QScreen* s : QGuiApplication::screens()) r = r.united(s->geometry());
  return r;
}

void TWindowModes::ApplyOptions(const TViewOptions& O) {
  FShowToolbar = O.FShowToolbar;
  FKeepToolbarVisible = O.FKeepToolbarVisible;
  F.View().SetScrollBarsVisible(O.FScrollBars);
  if (FStarted) {
    // A reset of the options: the flags and the band follow, the window stays where it is.
    SetBandVisible(Bordered() ? FShowToolbar : FKeepToolbarVisible);
    return;
  }
  FStarted = true;
  QWidget& w = F.Window();
  const QRect stored(O.FBounds.Left, O.FBounds.Top, O.FBounds.Width, O.FBounds.Height);
  // A monitor that held the window may be gone: a window nobody can see is no use.
  const QRect placed = PlaceOnScreens(stored, ScreenAreas());
  {
    BeginSwitch();
    TScopeExit end{[this] { EndSwitch(); }};
    w.setGeometry(placed);
    FNormalGeometry = placed;
  }
  if (O.FFullScreen && !F.Command(acFullscreen).Checked)
    F.Command(acFullscreen).Execute();
  else if (O.FFullDesktop && !F.Command(acFullDesktop).Checked)
    F.Command(acFullDesktop).Execute();
  if (Bordered()) {
    SetBandVisible(FShowToolbar);
    switch (O.FWindowState) {
      case 1:
        w.setWindowState(Qt::WindowMinimized);
        break;
      case 2:
        w.setWindowState(Qt::WindowMaximized);
        break;
      default:
        w.setWindowState(Qt::WindowNoState);
        break;
    }
  }
}

void TWindowModes::BeginSwitch() {
  ++FSwitching;
}

void TWindowModes::EndSwitch() {
  // The window manager answers a shown window's change with resizes of its own.
  if (--FSwitching == 0 && F.Window().isVisible()) FSwitchClock.start();
}

QRect TWindowModes::StoredPlacement() {
  const QRect g = F.Window().geometry();
  TConfig& c = F.Settings();
  return {c.getOption(opt::posx, g.x()), c.getOption(opt::posy, g.y()),
          c.getOption(opt::width, g.width()), c.getOption(opt::height, g.height())};
}

void TWindowModes::StorePlacementAndMode(const TOption<bool>& Mode) {
  // The placement before entering and the mode, as one transaction.
  TConfigUpdate group(F.Settings());
  TConfig& c = F.Settings();
  const QRect g = FNormalGeometry.isValid() ? FNormalGeometry : F.Window().geometry();
  c.setOption(opt::posx, int32_t(g.x()));
  c.setOption(opt::posy, int32_t(g.y()));
  c.setOption(opt::width, int32_t(g.width()));
  c.setOption(opt::height, int32_t(g.height()));
  c.setOption(Mode, true);
}

void TWindowModes::SetBandVisible(bool Visible) {
  F.TopBand().setVisible(Visible);
}

void TWindowModes::PostEndDisplayUpdate() {
  // As message 1026: the page is drawn once, after the resizes the switch causes have been
  // delivered, not first at the old size.
  QMetaObject::invokeMethod(
      &F.Window(),
      [this]() {
        F.Display().EndDisplayUpdate();
        F.View().viewport()->update();
        F.View().FDontScroll = false;
      },
      Qt::QueuedConnection);
}

void TWindowModes::FullScreenExecute(TCommand& C) {
  if (C.Checked && F.Command(acFullDesktop).Checked) F.Command(acFullDesktop).Execute();
  QWidget& w = F.Window();
  TImageViewer& view = F.View();
  view.FDontScroll = true;
  F.Display().BeginDisplayUpdate();
  BeginSwitch();
  TScopeExit always{[&] {
    EndSwitch();
    PostEndDisplayUpdate();
    // A new native window forgets its drop registration.
    w.setAcceptDrops(true);
  }};
  if (!C.Checked) {
    F.Settings().setOption(opt::fullscreen, false);
    const QRect r = StoredPlacement();
    w.setWindowState(w.windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized));
    w.setGeometry(r);
    FNormalGeometry = r;
    SetBandVisible(FShowToolbar);
    if (w.isVisible()) w.show();
  } else {
    // The placement of the normal state, also when the window was maximised.
    StorePlacementAndMode(opt::fullscreen);
    SetBandVisible(FKeepToolbarVisible);
    if (w.isVisible())
      w.showFullScreen();
    else
      w.setWindowState(Qt::WindowFullScreen);
  }
}

void TWindowModes::FullDesktopExecute(TCommand& C) {
  if (C.Checked && F.Command(acFullscreen).Checked) F.Command(acFullscreen).Execute();
  QWidget& w = F.Window();
  TImageViewer& view = F.View();
  view.FDontScroll = true;
  F.Display().BeginDisplayUpdate();
  BeginSwitch();
  std::optional<TConfigLock> lock;
  TScopeExit always{[&] {
    lock.reset();
    EndSwitch();
    PostEndDisplayUpdate();
    w.setAcceptDrops(true);
  }};
  lock.emplace(F.Settings());
  const bool visible = w.isVisible();
  if (!C.Checked) {
    F.Settings().setOption(opt::fulldesktop, false);
    const QRect r = StoredPlacement();
    w.setWindowFlag(Qt::FramelessWindowHint, false);
    w.setGeometry(r);
    FNormalGeometry = r;
    SetBandVisible(FShowToolbar);
  } else {
    StorePlacementAndMode(opt::fulldesktop);
    w.setWindowState(w.windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized));
    w.setWindowFlag(Qt::FramelessWindowHint, true);
    SetBandVisible(FKeepToolbarVisible);
    w.setGeometry(DesktopRect());
  }
  // A new frame hides the window until it is shown again.
  if (visible) w.show();
}

void TWindowModes::ShowToolbarExecute(TCommand& C) {
  if (Bordered()) {
    FShowToolbar = C.Checked;
    F.Settings().setOption(opt::showtoolbar, FShowToolbar);
  } else {
    FKeepToolbarVisible = C.Checked;
    F.Settings().setOption(opt::keeptoolbarvisible, FKeepToolbarVisible);
  }
  SetBandVisible(C.Checked);
}

void TWindowModes::SetToolbarFlags(bool ShowToolbar, bool KeepToolbarVisible) {
  FShowToolbar = ShowToolbar;
  FKeepToolbarVisible = KeepToolbarVisible;
  SetBandVisible(Bordered() ? FShowToolbar : FKeepToolbarVisible);
}

void TWindowModes::ShowToolbarUpdate(TCommand& C) {
  F.Command(acFullscreen).Update();
  F.Command(acFullDesktop).Update();
  C.Enabled = true;
  C.Checked = Bordered() ? FShowToolbar : FKeepToolbarVisible;
}

void TWindowModes::ScrollBarsExecute(TCommand& C) {
  const bool show = !C.Checked;
  F.View().SetScrollBarsVisible(show);
  C.Checked = show;
  F.Navigator().Redisplay();
  F.Settings().setOption(opt::scrollbars, show);
}

void TWindowModes::ScrollBarsUpdate(TCommand& C) {
  C.Enabled = true;
  C.Checked = F.View().ScrollBarsVisible();
}

void TWindowModes::StoreClosingPlacement() {
  if (!Bordered()) return;
  QWidget& w = F.Window();
  const int32_t state = w.isMinimized() ? 1 : w.isMaximized() ? 2 : 0;
  const QRect g = state == 0                  ? w.geometry()
                  : FNormalGeometry.isValid() ? FNormalGeometry
                                              : w.normalGeometry();
  TConfig& c = F.Settings();
  c.setOption(opt::windowstate, state);
  c.setOption(opt::posx, int32_t(g.x()));
  c.setOption(opt::posy, int32_t(g.y()));
  c.setOption(opt::width, int32_t(g.width()));
  c.setOption(opt::height, int32_t(g.height()));
}

void TWindowModes::WindowGeometryChanged() {
  QWidget& w = F.Window();
  // The normal-state placement, remembered while the window shows it.
  if (Bordered() && FSwitching == 0 &&
      !(w.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
    FNormalGeometry = w.geometry();
}

void TWindowModes::WindowStateChanged() {
  QWidget& w = F.Window();
  const Qt::WindowStates s = w.windowState();
  if (s & (Qt::WindowMinimized | Qt::WindowFullScreen)) return;
  if (!w.isVisible() || F.Driver().Loading() || !F.Navigator().HasCurrentPage()) return;
  // Maximised or restored: the page is drawn for the new size once the view has it.
  FRedraw.start(0);
}

void TWindowModes::ApplyViewScale() {
  TImageViewer& view = F.View();
  const TBitmap32& b = std::as_const(view).Bitmap();
  if (b.Empty()) return;
  view.SetScale(F.Book().BitmapScale(b, view.PixelWidth(), view.PixelHeight()));
}

void TWindowModes::BeginLiveSizing() {
  TNavigator& nav = F.Navigator();
  const int spread = nav.CurrentSpread();
  if (spread < 0) return;
  IBookPipeline& book = F.Book();
  TImageViewer& view = F.View();
  std::lock_guard lock(book.SpreadLock(spread));
  const TBitmap32* full = book.CurrentProcessed(spread);
  if (!full || full->Empty()) return;
  FNCLButtonDown = true;
  view.FDontScroll = true;
  // The full-resolution spread, drawn nearest-neighbour at each size until the drag ends.
  if (view.ShowsShared()) view.ShowShared(nullptr);  // no copy of the display frame first
  view.Bitmap() = *full;
  view.BitmapChanged();
}

void TWindowModes::ViewResized() {
  QWidget& w = F.Window();
  TImageViewer& view = F.View();
  const QSize size = w.size();
  const bool windowResized = size != FLastWindowSize;
  FLastWindowSize = size;
  const bool ours =
      FSwitching > 0 || (FSwitchClock.isValid() && FSwitchClock.elapsed() < kSwitchEchoMs);
  F.Book().DropPreparedBitmaps(true);
  if (!FNCLButtonDown && windowResized && !ours && w.isVisible() && Bordered() &&
      !(w.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) && !F.Driver().Loading() &&
      F.Navigator().HasCurrentPage() && F.Navigator().State().FMouseState == TMouseState::msNormal)
    BeginLiveSizing();
  ApplyViewScale();
  F.PlaceOverlays();
  view.FDontScroll = false;
  if (!F.Navigator().HasCurrentPage()) return;
  FRedraw.start(FNCLButtonDown ? kSizingRestMs : 0);
}

void TWindowModes::RedrawTimerFired() {
  TNavigator& nav = F.Navigator();
  if (!nav.HasCurrentPage()) {
    FNCLButtonDown = false;
    return;
  }
  // A scroll, drag or auto-scroll still running would be cut short: try again once it is
  // over.
  if (nav.State().FMouseState != TMouseState::msNormal) {
    FRedraw.start(kSizingRestMs);
    return;
  }
  const bool wasSizing = std::exchange(FNCLButtonDown, false);
  if (wasSizing) {
    // The full-resolution preview at scale 1 is already the page as it will be drawn.
    const int image = F.Book().Spread(nav.CurrentSpread()).img1;
    if (F.View().Scale() == 1 && !F.Book().RendersOnDemand(image)) return;
  }
  nav.Redisplay();
}

}  // namespace brivell
