#pragma once
// TNavigator: moves the reader through the book. DisplayPage shows the spread of an image;
// NextSpread/PreviousSpread turn; the four scroll steps scroll a spread larger than the view
// and turn after the configured attempts at its end; QueueScroll and the idle pump animate
// scrolling and zooming by elapsed time; the wheel table and slow-scrolling keys map input
// onto these. User-interface thread only.

#include <QPoint>
#include <Qt>
#include <cstdint>

#include "main/FeatureHosts.h"

namespace brivell {

enum class TMouseState { msNormal, msDraging, msWheeling, msScrolling, msZooming };

// Scrolling, page turning and zooming as they run.
struct TNavigationState {
  TMouseState FMouseState = TMouseState::msNormal;
  int FScrollByX = 0, FScrollByY = 0;
  // Dragging: the last pointer position in view coordinates; auto-scroll: the origin on the
  // screen.
  QPoint FMouseOrigine;
  int64_t FPerfFrequency = 0, FPerfCounter = 0;
  int FScrollStopCount = 0;
  int FScrollState = 0;
  bool FProcessMess = false;
  bool FDisplayingPage = false;
  // The on-screen width the zoom animation moves to.
  int FZoomWidth = 0;
};

class TNavigator {
 public:
  explicit TNavigator(INavigatorHost& Host);

  TNavigationState& State() { return FState; }
  const TNavigationState& State() const { return FState; }

  // Predicates of the window.
  bool HasCurrentPage() const;
  bool PageFitsView() const;
  // The spread of the current image, -1 without one.
  int CurrentSpread() const;
  bool OnLastSpread() const;
  bool OnFirstSpread() const;
  // The first image of the spread that shows Index (Index itself when outside the book).
  int RoundPageNum(int Index) const;

  void DisplayPage(int Index, bool SyncThumbnails);
  // Draws the current spread again at the present display scale, keeping the scroll.
  void Redisplay();
  void NextSpread();
  void PreviousSpread();

  void ScrollDownStep();
  void ScrollUpStep();
  void ScrollLeftStep();
  void ScrollRightStep();
  void QueueScroll(int DX, int DY);
  // One animation step; clears Done to ask for another pass at once.
  void IdlePump(bool& Done);
  // Runs idle passes and pending events until the animations are over.
  void FinishAnimations();
  void StopAutoScroll();

  // Zoom commands: a new factor animated by the idle pump.
  void ZoomTo(double Zoom);
  void ZoomIn();
  void ZoomOut();

  // The wheel table of the page view (one call per notch; Delta > 0 is up).
  void Wheel(int Delta, Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons);
  // Slow-scrolling keys: return whether the key was handled.
  bool SlowScrollKeyDown(uint16_t Key);
  bool SlowScrollKeyUp(uint16_t Key);

  // Enable rules of the four page commands.
  bool CanStart() const;
  bool CanEnd() const;
  bool CanForward() const;
  bool CanBackward() const;

  // The high-resolution counter (nanoseconds) and its frequency.
  static int64_t Now();
  static constexpr int64_t kFrequency = 1000000000;

 private:
  // Turning with C: counts an attempt and executes C once the attempts are used up.
  void TryTurn(TCommand& C);
  bool ApplyStep(int DX, int DY);
  // Starts the zoom animation towards FZoomWidth (the clock restarts unless it runs).
  void StartZooming();
  void ShowZoomReadOut();

  INavigatorHost& F;
  TNavigationState FState;
};

}  // namespace brivell
