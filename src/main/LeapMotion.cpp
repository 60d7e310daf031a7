#include "main/LeapMotion.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <exception>
#include <string>

#include "leap/LeapLibrary.h"
#include "leap/LeapWrappers.h"
#include "main/ImageViewer.h"
#include "main/Pointer.h"

namespace brivell {

TLeapMotion::TLeapMotion(ILeapMotionHost& Host) : F(Host) {
  BindLibrary = []() { return leap::BindLeapLibrary(); };
}

TLeapMotion::~TLeapMotion() {
  StopTracking(false);
}

void TLeapMotion::StartTracking() {
  if (FController) return;
  if (!BindLibrary || !BindLibrary()) return;
  QSize screen;
  if (const QScreen* s = QGuiApplication::primaryScreen()) screen = s->size();
  try {
    leap::TLeapRef<leap::TLeapEvents> events(
        new leap::TLeapEvents(*this, screen.width(), screen.height()));
    leap::ILeapControllerRef controller = leap::TLeapController::New();
    // The library calls the listener on its own thread from here on.
    controller->AddListener(*events);
    FEvents = std::move(events);
    FController = std::move(controller);
  } catch (const std::exception& e) {
    // The controller (made after the listener) has gone before the listener. The error box
    // waits for the event loop: tracking also starts while the window is being shown.
    QMetaObject::invokeMethod(
        this, [this, text = std::string(e.what())]() { F.ShowError(text); }, Qt::QueuedConnection);
  }
}

void TLeapMotion::StopTracking(bool EndDrag) {
  if (!FController) return;
  // Releasing the controller ends the library's thread: no callback runs after this.
  FController.reset();
  const bool dragging = FEvents->State() == leap::TLeapEvents::lsDragging;
  FEvents.reset();
  {
    std::lock_guard lock(FQueueLock);
    ++FSession;
  }
  if (EndDrag && dragging) Deliver(pmLeftUp, QPoint(0, 0));
  F.Pointer().FLeaping = false;
}

void TLeapMotion::PostPointer(TPointerMessage Message, int X, int Y) {
  Enqueue({0, false, Message, QPoint(X, Y), TCommandId::acNextPage});
}

void TLeapMotion::QueueCommand(TPageCommand Command) {
  Enqueue({0, true, pmMove, QPoint(),
           Command == pcNextPage ? TCommandId::acNextPage : TCommandId::acPreviousPage});
}

void TLeapMotion::Enqueue(const TMessage& Message) {
  {
    std::lock_guard lock(FQueueLock);
    FQueue.push_back(Message);
    FQueue.back().Session = FSession;
    if (FWakePosted) return;
    FWakePosted = true;
  }
  QMetaObject::invokeMethod(this, "DrainQueue", Qt::QueuedConnection);
}

void TLeapMotion::DrainQueue() {
  std::vector<TMessage> messages;
  uint64_t session;
  {
    std::lock_guard lock(FQueueLock);
    messages.swap(FQueue);
    FWakePosted = false;
    session = FSession;
  }
  for (const TMessage& m : messages) {
    // A message of a stopped session: the user has turned tracking off since.
    if (m.Session != session || !FController) continue;
    if (!m.IsCommand) {
      Deliver(m.Pointer, m.Pos);
    } else {
      TCommand& c = F.Command(m.Command);
      if (c.IsEnabled()) c.Execute();
    }
  }
}

void TLeapMotion::Deliver(TPointerMessage Message, QPoint P) {
  QWidget* vp = F.View().viewport();
  QEvent::Type type = QEvent::MouseMove;
  Qt::MouseButton button = Qt::NoButton;
  Qt::MouseButtons held = Qt::LeftButton;
  switch (Message) {
    case pmLeftDown:
      type = QEvent::MouseButtonPress;
      button = Qt::LeftButton;
      // The press and what follows until the release count as touch.
      F.Pointer().FLeaping = true;
      break;
    case pmMove:
      break;
    case pmLeftUp:
      type = QEvent::MouseButtonRelease;
      button = Qt::LeftButton;
      held = Qt::NoButton;
      break;
  }
  QMouseEvent e(type, QPointF(P), QPointF(P), QPointF(vp->mapToGlobal(P)), button, held,
                Qt::NoModifier);
  QCoreApplication::sendEvent(vp, &e);
}

}  // namespace brivell
