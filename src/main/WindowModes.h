#pragma once
// TWindowModes: the reader window's three display modes (a normal sizeable window, full screen
// on the window's own monitor, full desktop over the union of all monitors), the placement
// and mode kept across runs, the top band (menu bar and toolbar) per mode, the page view's
// scroll bars, and the page display while the window is resized.
//
// Full screen is the window system's own full-screen state (Qt's showFullScreen, which X11
// and Wayland window managers honour); full desktop is a frameless window given the bounding
// rectangle of every screen. Changing the frame recreates the native window, so the window
// registers again for dropped files after every switch.
//
// Resizing: every view resize drops the display-size frames and shows the present bitmap at
// the scale it would get in the new size (ApplyViewScale, a cheap preview). A resize of the
// window itself in the normal state is taken for a border drag: the view then shows the
// spread's full-resolution bitmap drawn nearest-neighbour, each further step only changes the
// view scale, and the real redraw happens once no resize has come for kSizingRestMs. Other
// resizes (a mode switch, maximising, the band or the strip) are redrawn at the next pass.
// User-interface thread only.

#include <QElapsedTimer>
#include <QRect>
#include <QTimer>
#include <vector>

#include "main/FeatureHosts.h"
#include "reader/ReaderOptions.h"

namespace brivell {

class TWindowModes {
 public:
  // A border drag is over when the window has not been resized for this long.
  static constexpr int kSizingRestMs = 100;

  explicit TWindowModes(IWindowModesHost& Host);

  // Start-up placement and mode from the options read by LoadSettings: the stored placement
  // (moved onto the nearest monitor when it lies outside all of them), then full screen or
  // full desktop, else the stored window state. A mode already on is left as it is.
  void ApplyOptions(const TViewOptions& Options);

  // The commands. Their check state has already flipped when Execute runs.
  void FullScreenExecute(TCommand& C);
  void FullDesktopExecute(TCommand& C);
  void ShowToolbarExecute(TCommand& C);
  void ShowToolbarUpdate(TCommand& C);
  void ScrollBarsExecute(TCommand& C);
  void ScrollBarsUpdate(TCommand& C);
  // Both band flags as the settings dialog sets them; the band follows the current mode's.
  void SetToolbarFlags(bool ShowToolbar, bool KeepToolbarVisible);

  // Part of the close sequence, inside the store group of closing: in the normal mode the
  // window state and the normal-state placement are saved; in full screen or full desktop
  // nothing is, so the next start returns to that mode. May raise the store's errors.
  void StoreClosingPlacement();

  // Hooks of the window and the page view.
  void ViewResized();
  void WindowGeometryChanged();
  void WindowStateChanged();

  // The view scale becomes the display scale the view's present bitmap would get in the
  // view's present size.
  void ApplyViewScale();

  // The normal sizeable window (neither full screen nor full desktop).
  bool Bordered() const;
  // A border drag is under way (the view shows the nearest-neighbour preview).
  bool LiveSizing() const { return FNCLButtonDown; }
  // Runs from a resize until the page is drawn at the new size.
  const QTimer& RedrawTimer() const { return FRedraw; }
  bool ShowToolbar() const { return FShowToolbar; }
  bool KeepToolbarVisible() const { return FKeepToolbarVisible; }
  // The normal-state placement (client area) as closing or entering a mode stores it.
  QRect NormalGeometry() const { return FNormalGeometry; }

  // Where a window of the stored client rectangle Stored opens with the given screen areas:
  // unchanged while a useful part of it (100 x 50 pixels, or all of a smaller window) lies on
  // one of them, otherwise moved (and shrunk when larger) into the area nearest to it.
  static QRect PlaceOnScreens(const QRect& Stored, const std::vector<QRect>& Areas);
  // The union of all monitors.
  static QRect DesktopRect();

 private:
  void BeginSwitch();
  void EndSwitch();
  // Ends the switch's display suspension from the event loop (always queued, also after an
  // error), then repaints and clears FDontScroll.
  void PostEndDisplayUpdate();
  QRect StoredPlacement();
  void StorePlacementAndMode(const TOption<bool>& Mode);
  void SetBandVisible(bool Visible);
  void BeginLiveSizing();
  void RedrawTimerFired();

  IWindowModesHost& F;
  QTimer FRedraw;
  QRect FNormalGeometry;
  QSize FLastWindowSize;
  bool FShowToolbar = true;
  bool FKeepToolbarVisible = false;
  // The user is dragging a sizing border (the preview shows).
  bool FNCLButtonDown = false;
  // A mode switch or a placement of our own is changing the window's geometry.
  int FSwitching = 0;
  // Since the end of the last switch or placement of our own.
  QElapsedTimer FSwitchClock;
  bool FStarted = false;
};

}  // namespace brivell
