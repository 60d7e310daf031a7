#pragma once
// TLeapMotion: hand tracking in the window (acLeapMotion). Starting tracking creates the
// gesture listener (TLeapEvents) and a controller of the hand-tracking library; the library
// then calls the listener on its own thread, and what the listener sends arrives here as
// queued calls on the user-interface thread: pointer messages delivered to the page view
// (the drag counts as touch) and page commands run if they are enabled then. Without the
// library, or with tracking off, there is no controller, no thread and no message.

#include <QObject>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "leap/LeapEvents.h"
#include "leap/LeapInterfaces.h"
#include "main/FeatureHosts.h"

namespace brivell {

class TLeapMotion : public QObject, private leap::ILeapEventsTarget {
  Q_OBJECT
 public:
  explicit TLeapMotion(ILeapMotionHost& Host);
  // Stops tracking without touching the page view (the window is going).
  ~TLeapMotion() override;

  // When there is no controller yet: binds the library (once per process), creates the
  // listener and a controller, and adds the listener. A library that cannot be loaded leaves
  // tracking off without a message; a controller the library refuses is reported in the
  // error box.
  void StartTracking();
  // When there is a controller: releases it (the library's thread ends and calls nothing
  // any more), frees the listener and clears FLeaping. With EndDrag, a drag the hand was
  // holding is let go as if the hand had left the field.
  void StopTracking(bool EndDrag = true);
  bool Tracking() const { return bool(FController); }
  // The listener while tracking (tests read how many frames it has handled).
  leap::TLeapEvents* Listener() const { return FEvents.get(); }

  // Binds the hand-tracking library; tests replace it to stand for a missing library.
  std::function<bool()> BindLibrary;

 private:
  // What the listener sent: a pointer message or a page command, from one session.
  struct TMessage {
    uint64_t Session;
    bool IsCommand;
    TPointerMessage Pointer;
    QPoint Pos;
    TCommandId Command;
  };

  // ILeapEventsTarget, called on the tracking thread: the message joins the queue, and the
  // first message of a batch wakes the user-interface thread.
  void PostPointer(TPointerMessage Message, int X, int Y) override;
  void QueueCommand(TPageCommand Command) override;
  void Enqueue(const TMessage& Message);
  // On the user-interface thread: runs the queued messages in order, dropping those of an
  // earlier session. Called through the event loop by name, so that nothing but the queue
  // (under its lock) passes between the threads.
  Q_INVOKABLE void DrainQueue();
  // The pointer message as a mouse event of the page view.
  void Deliver(TPointerMessage Message, QPoint P);

  ILeapMotionHost& F;
  leap::ILeapControllerRef FController;
  leap::TLeapRef<leap::TLeapEvents> FEvents;
  std::mutex FQueueLock;
  // Guarded by FQueueLock.
  std::vector<TMessage> FQueue;
  bool FWakePosted = false;
  // Counts tracking sessions, so that messages of a stopped session arriving late are
  // dropped. Guarded by FQueueLock.
  uint64_t FSession = 0;
};

}  // namespace brivell
