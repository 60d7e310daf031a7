/*
 * Filters the application's key and mouse-button events for the reader window. Key presses are
 * turned into shortcut codes of virtual-key values plus Shift, Ctrl and Alt bits. Before matching,
 * it drops presses carrying modifiers, or auto-repeats of keys, that were already held before the
 * window got the keyboard. It then gives slow scrolling over the page view the first chance, then
 * the thumb strip, then runs the matched command. The mouse back and forward buttons run the
 * volume commands. FPressedKey and FStaleModifiers carry this state from one event to the next.
 */
#include "main/KeyDispatcher.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "main/Commands.h"
#include "main/ImageViewer.h"
#include "main/MainMenus.h"
#include "main/Navigator.h"
#include "main/ThumbStrip.h"

namespace brivell {

namespace {

// Keypad keys are tried first, so keypad digits get Numpad codes. Keypad keys with no keypad code,
// such as Enter, fall through to the main mapping. Unmapped keys give 0.
uint8_t VirtualKey(int Key, bool Keypad) {
  if (Keypad) {
    // Keypad 7, for example, gives Numpad0 + 7.
    if (Key >= Qt::Key_0 && Key <= Qt::Key_9) return uint8_t(vk::Numpad0 + (Key - Qt::Key_0));
    switch (Key) {
      case Qt::Key_Plus:
        return vk::Add;
      case Qt::Key_Minus:
        return vk::Subtract;
      case Qt::Key_Asterisk:
        return vk::Multiply;
      case Qt::Key_Slash:
        return vk::Divide;
      case Qt::Key_Period:
        return vk::Decimal;
      default:
        break;
    }
  }
  // Letters and digits keep their Qt code values, which are the ASCII codes (0x41 for A).
  if (Key >= Qt::Key_A && Key <= Qt::Key_Z) return uint8_t(Key);
  if (Key >= Qt::Key_0 && Key <= Qt::Key_9) return uint8_t(Key);
  // F1 to F24 map by offset, e.g. F5 gives vk::F1 + 4.
  if (Key >= Qt::Key_F1 && Key <= Qt::Key_F24) return uint8_t(vk::F1 + (Key - Qt::Key_F1));
  switch (Key) {
    case Qt::Key_Backspace:
      return vk::Back;
    case Qt::Key_Tab:
      return vk::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return vk::Return;
    case Qt::Key_Escape:
      return vk::Escape;
    case Qt::Key_Space:
      return vk::Space;
    case Qt::Key_PageUp:
      return vk::Prior;
    case Qt::Key_PageDown:
      return vk::Next;
    case Qt::Key_End:
      return vk::End;
    case Qt::Key_Home:
      return vk::Home;
    case Qt::Key_Left:
      return vk::Left;
    case Qt::Key_Up:
      return vk::Up;
    case Qt::Key_Right:
      return vk::Right;
    case Qt::Key_Down:
      return vk::Down;
    case Qt::Key_Insert:
      return vk::Insert;
    case Qt::Key_Delete:
      return vk::Delete;
    case Qt::Key_Menu:
      return vk::Apps;
    case Qt::Key_Plus:
    // Plus and Equal both give OemPlus, so either key matches the same shortcut.
    case Qt::Key_Equal:
      return vk::OemPlus;
    case Qt::Key_Minus:
      return vk::OemMinus;
    case Qt::Key_Comma:
      return vk::OemComma;
    case Qt::Key_Period:
      return vk::OemPeriod;
    default:
      return 0;
  }
}

// The keypad flag is left out, so it never counts as stale.
constexpr Qt::KeyboardModifiers kCommandModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The modifier a modifier key stands for; none for other keys.
Qt::KeyboardModifiers ModifierOfKey(int Key) {
  switch (Key) {
    case Qt::Key_Shift:
      return Qt::ShiftModifier;
    case Qt::Key_Control:
      return Qt::ControlModifier;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
      return Qt::AltModifier;
    case Qt::Key_Meta:
      return Qt::MetaModifier;
    default:
      return Qt::NoModifier;
  }
}

}  // namespace

TShortCut ShortCutFromKey(int Key, Qt::KeyboardModifiers Mods) {
  // The keypad flag only picks the mapping, and Meta is not encoded. For example, Ctrl+Shift+Left
  // gives vk::Left | scShift | scCtrl.
  const uint8_t k = VirtualKey(Key, Mods & Qt::KeypadModifier);
  // An unmapped key returns 0 before any modifier bits are added.
  if (k == 0) return 0;
  TShortCut code = k;
  if (Mods & Qt::ShiftModifier) code |= scShift;
  if (Mods & Qt::ControlModifier) code |= scCtrl;
  if (Mods & Qt::AltModifier) code |= scAlt;
  return code;
}

TKeyDispatcher::TKeyDispatcher(IKeyHost& Host)
    : F(Host), FStaleModifiers(QGuiApplication::queryKeyboardModifiers() & kCommandModifiers) {}

bool TKeyDispatcher::ForReader(QObject* Watched) const {
  auto* w = qobject_cast<QWidget*>(Watched);
  // A popup or modal widget anywhere in the application lets every event pass, as do events for
  // other top-level windows.
  if (!w || QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
  return w->window() == &F.Window();
}

bool TKeyDispatcher::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::WindowActivate:
      // Only activation of the reader window refreshes the stale set.
      if (Watched == &F.Window())
        FStaleModifiers = QGuiApplication::queryKeyboardModifiers() & kCommandModifiers;
      return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      // A key the reader does not take goes on to the parents of its receiver and passes
      // here again; matching it again changes nothing, so no event needs remembering.
      if (!ForReader(Watched)) return false;
      auto* k = static_cast<QKeyEvent*>(Event);
      return Event->type() == QEvent::KeyPress ? KeyDown(Watched, k) : KeyUp(Watched, k);
    }
    case QEvent::MouseButtonRelease: {
      if (!ForReader(Watched)) return false;
      auto* m = static_cast<QMouseEvent*>(Event);
      // Back goes to the previous volume and forward to the next. Other buttons give Count and
      // pass.
      const TCommandId id = m->button() == Qt::BackButton      ? TCommandId::acPreviousVolume
                            : m->button() == Qt::ForwardButton ? TCommandId::acNextVolume
                                                               : TCommandId::Count;
      if (id == TCommandId::Count) return false;
      // The event is taken even when the command is disabled.
      if (F.Command(id).IsEnabled()) F.Command(id).Execute();
      return true;
    }
    default:
      return false;
  }
}

bool TKeyDispatcher::KeyDown(QObject* Watched, QKeyEvent* Event) {
  // A modifier key clears its own stale bit and is never consumed.
  if (const Qt::KeyboardModifiers m = ModifierOfKey(Event->key())) {
    FStaleModifiers &= ~m;  // pressed here: fresh from now on
    return false;
  }
  if (Event->modifiers() & FStaleModifiers) {
    // Drops the stale bits the window system reports as no longer held. If the key still carries a
    // stale modifier, it runs nothing.
    FStaleModifiers &= QGuiApplication::queryKeyboardModifiers();
    if (Event->modifiers() & FStaleModifiers) return false;
  }
  // A key still held from before the window had the keyboard (the Ctrl+Q that closed the
  // previous run, say) repeats into it: only the repeats of a key pressed here count.
  if (!Event->isAutoRepeat())
    FPressedKey = Event->key();
  else if (Event->key() != FPressedKey)
    return false;
  // Events may arrive for the view itself or for its viewport; both count as over the page.
  const bool overView = Watched == &F.View() || Watched == F.View().viewport();
  const TShortCut code = ShortCutFromKey(Event->key(), Event->modifiers());
  if (F.Options().View.FSlowScrolling && overView) {
    // While FProcessMess is set, every key over the view is taken and nothing runs.
    if (F.Navigator().State().FProcessMess) return true;
    // Slow scrolling gets only the virtual-key byte, without modifier bits.
    if (F.Navigator().SlowScrollKeyDown(code & 0xFF)) return true;
  }
  TCommand* c = F.Commands().MatchShortCut(code);
  // No matching command: the key goes on to its receiver.
  if (!c) return false;
  // The thumb strip may take the matched key first.
  if (F.ThumbStrip().ScrollKey(Watched, c)) return true;
  // A disabled match is not run; the key goes on to the focused control.
  const bool ran = c->Execute();
  // IdlePass runs after every execution attempt, whether or not the command ran.
  F.IdlePass();
  return ran;
}

bool TKeyDispatcher::KeyUp(QObject* Watched, QKeyEvent* Event) {
  if (Event->isAutoRepeat()) return false;
  // Clearing it means later repeats of this key are rejected in KeyDown.
  if (Event->key() == FPressedKey) FPressedKey = 0;
  FStaleModifiers &= ~ModifierOfKey(Event->key());
  const bool overView = Watched == &F.View() || Watched == F.View().viewport();
  // Releases are handled only with slow scrolling on, no FProcessMess, and the key over the view.
  if (!F.Options().View.FSlowScrolling || F.Navigator().State().FProcessMess || !overView)
    return false;
  const TShortCut code = ShortCutFromKey(Event->key(), Event->modifiers());
  // Releasing the menu key opens the popup menu at the view's top-left corner.
  if ((code & 0xFF) == vk::Apps) {
    F.Menus().PopupAt(F.View().mapToGlobal(QPoint(0, 0)));
    return true;
  }
  return F.Navigator().SlowScrollKeyUp(code & 0xFF);
}

}  // namespace brivell
