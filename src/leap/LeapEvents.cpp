#include "leap/LeapEvents.h"

#include <cmath>
#include <exception>

#include "base/Rounding.h"
#include "leap/LeapFlatApi.h"
#include "leap/LeapWrappers.h"

namespace brivell::leap {

TLeapEvents::TLeapEvents(ILeapEventsTarget& Target, int ScreenWidth, int ScreenHeight)
    : FTarget(Target), FScreenWidth(ScreenWidth), FScreenHeight(ScreenHeight) {}

void TLeapEvents::OnConnect(const ILeapControllerRef& Controller) {
  try {
    Controller->EnableGesture(kGestureTypeSwipe);
  } catch (const std::exception&) {
    // Without swipes the flat-hand drag still works.
  }
}

void TLeapEvents::OnFrame(const ILeapControllerRef& Controller) {
  try {
    Step(Controller->Frame());
  } catch (const std::exception&) {
    // A frame the library fails to answer about is skipped; the state waits for the next.
  }
  FFrames.fetch_add(1, std::memory_order_acq_rel);
}

void TLeapEvents::Step(const ILeapFrameRef& Frame) {
  switch (FState) {
    case lsIdle:
      Idle(Frame);
      break;
    case lsDragging:
      Dragging(Frame);
      break;
    default:
      Swiping(Frame);
      break;
  }
}

TLeapEvents::TScreenPoint TLeapEvents::ScreenPoint(const ILeapFrameRef& Frame,
                                                   const ILeapHandRef& Hand) const {
  const ILeapVectorRef n =
      Frame->InteractionBox()->NormalizePoint(Hand->StabilizedPalmPosition(), true);
  const double nx = n->X(), ny = n->Y();
  return {RoundHalfEven(nx * FScreenWidth), RoundHalfEven(FScreenHeight - ny * FScreenHeight)};
}

void TLeapEvents::Idle(const ILeapFrameRef& Frame) {
  // Once a hand is found, later frames keep to it until it leaves the field.
  const ILeapHandRef hand = FId != 0 ? Frame->Hand(FId) : Frame->Hands()->Frontmost();
  if (!hand->IsValid()) {
    FId = 0;
    return;
  }
  FId = hand->Id();
  if (std::fabs(hand->PalmNormal()->Y()) > kFlatHand) {
    // The palm faces straight down (or up): the hand grabs the page where it is.
    const TScreenPoint p = ScreenPoint(Frame, hand);
    FState = lsDragging;
    FTarget.PostPointer(ILeapEventsTarget::pmLeftDown, p.X, p.Y);
    return;
  }
  const ILeapGestureListRef gestures = Frame->Gestures();
  const int count = gestures->Count();
  if (count == 0) return;
  // Only a real finger counts as the frontmost one: an invalid finger and the invalid
  // pointable of a swipe share the same id.
  const ILeapFingerRef front = Frame->Fingers()->Frontmost();
  if (!front->IsValid()) return;
  const int frontId = front->Id();
  for (int i = 0; i < count; ++i) {
    const ILeapGestureRef g = gestures->Items(i);
    if (g->State() != kGestureStateStart || g->Type() != kGestureTypeSwipe) continue;
    if (AsSwipe(g)->Pointable()->Id() == frontId) {
      FId = g->Id();
      FState = lsSwiping;
      break;
    }
  }
}

void TLeapEvents::Dragging(const ILeapFrameRef& Frame) {
  // Gestures are not looked at while the hand drags.
  const ILeapHandRef hand = Frame->Hand(FId);
  if (!hand->IsValid()) {
    // The hand left the field: the drag ends.
    FState = lsIdle;
    FId = 0;
    FTarget.PostPointer(ILeapEventsTarget::pmLeftUp, 0, 0);
    return;
  }
  const TScreenPoint p = ScreenPoint(Frame, hand);
  if (hand->Fingers()->Count() >= kOpenHandFingers) {
    FTarget.PostPointer(ILeapEventsTarget::pmMove, p.X, p.Y);
  } else {
    // The hand closed: the page is let go (and glides on).
    FState = lsIdle;
    FId = 0;
    FTarget.PostPointer(ILeapEventsTarget::pmLeftUp, p.X, p.Y);
  }
}

void TLeapEvents::Swiping(const ILeapFrameRef& Frame) {
  const ILeapGestureRef g = Frame->Gesture(FId);
  if (!g->IsValid()) {
    FState = lsIdle;
    FId = 0;
    return;
  }
  if (g->State() != kGestureStateStop) return;  // wait for its end
  const ILeapVectorRef d = AsSwipe(g)->Direction();
  const float x = d->X(), y = d->Y(), z = d->Z();
  FState = lsIdle;
  FId = 0;
  // Only a sideways swipe turns the page; the commands keep their on-screen direction, so a
  // swipe to the left shows the page on the right.
  if (std::fabs(x) > std::fabs(y) && std::fabs(x) > std::fabs(z))
    FTarget.QueueCommand(x > 0 ? ILeapEventsTarget::pcPreviousPage : ILeapEventsTarget::pcNextPage);
}

}  // namespace brivell::leap
