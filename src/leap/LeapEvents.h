#pragma once
// TLeapEvents: the hand-tracking listener behind the reader's "Leap Motion" command. Its frame
// callback runs a small state machine on the tracking library's thread and turns two hand
// gestures into reading actions: a flat hand grabs the page and drags it like a touch drag
// (closing the hand or pulling it out of the field lets go), and a sideways swipe of the
// frontmost finger turns the page. It reaches its user (the window, brivell-cli gestures) only
// through ILeapEventsTarget.

#include <atomic>
#include <cstdint>

#include "leap/LeapListener.h"

namespace brivell::leap {

// What the gestures send to the window. Both calls come from the tracking thread: an
// implementation posts a message or queues work for the user-interface thread and returns
// at once, touching no window object on the calling thread.
class ILeapEventsTarget {
 public:
  enum TPointerMessage { pmLeftDown, pmMove, pmLeftUp };
  // The page commands, named by their on-screen direction: next is the page on the right.
  enum TPageCommand { pcNextPage, pcPreviousPage };

  virtual ~ILeapEventsTarget() = default;
  // A pointer message with the left button at (X, Y) of the page view's client area: the
  // button goes down (the drag that starts counts as touch), the pointer moves with the
  // button held, or the button comes up.
  virtual void PostPointer(TPointerMessage Message, int X, int Y) = 0;
  // The page command runs on the user-interface thread if it is enabled at that moment.
  virtual void QueueCommand(TPageCommand Command) = 0;
};

class TLeapEvents : public TLeapListener {
 public:
  enum TLeapState { lsIdle = 0, lsDragging = 1, lsSwiping = 2 };

  // ScreenWidth x ScreenHeight: the primary screen in pixels, onto which the tracking
  // field is mapped.
  TLeapEvents(ILeapEventsTarget& Target, int ScreenWidth, int ScreenHeight);

  // Turns swipe recognition on.
  void OnConnect(const ILeapControllerRef& Controller) override;
  // One step of the state machine on the controller's most recent frame.
  void OnFrame(const ILeapControllerRef& Controller) override;

  // Frames handled so far; any thread.
  int64_t FramesSeen() const { return FFrames.load(std::memory_order_acquire); }
  // The state; read it only where no frame callback can run (before the listener is added
  // or after its controller is gone).
  int State() const { return FState; }

  // A palm normal whose vertical component is larger than this (in magnitude) is a flat hand.
  static constexpr float kFlatHand = 0.8f;
  // A dragging hand showing fewer fingers than this has closed.
  static constexpr int kOpenHandFingers = 3;

 private:
  struct TScreenPoint {
    int X, Y;
  };
  void Step(const ILeapFrameRef& Frame);
  void Idle(const ILeapFrameRef& Frame);
  void Dragging(const ILeapFrameRef& Frame);
  void Swiping(const ILeapFrameRef& Frame);
  // The hand's stabilised palm position mapped onto the screen (the tracking y axis points up).
  TScreenPoint ScreenPoint(const ILeapFrameRef& Frame, const ILeapHandRef& Hand) const;

  ILeapEventsTarget& FTarget;
  // Only the frame callback touches these two.
  int FState = lsIdle;
  int FId = 0;  // the hand (idle, dragging) or swipe (swiping) being followed; 0 = none
  const int FScreenWidth;
  const int FScreenHeight;
  std::atomic<int64_t> FFrames{0};
};

}  // namespace brivell::leap
