#pragma once
// TKeyDispatcher: the application-wide hook of the reader window. Every key and mouse-button
// event of the user-interface thread passes here first: slow-scrolling keys over the page
// view, then shortcut matching against the command table (first match in list order
// decides), then the mouse side buttons. Keys for other windows (dialogs, open menus) pass.

#include <QObject>
#include <Qt>

#include "main/FeatureHosts.h"
#include "main/ShortCut.h"

class QKeyEvent;

namespace brivell {

// The shortcut code of a Qt key event (0 for keys without a virtual-key code).
TShortCut ShortCutFromKey(int Key, Qt::KeyboardModifiers Mods);

class TKeyDispatcher : public QObject {
  Q_OBJECT
 public:
  explicit TKeyDispatcher(IKeyHost& Host);
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  bool ForReader(QObject* Watched) const;
  bool KeyDown(QObject* Watched, QKeyEvent* Event);
  bool KeyUp(QObject* Watched, QKeyEvent* Event);

  IKeyHost& F;
  // The key last pressed (not repeated) while the window had the keyboard. A repeat of any
  // other key comes from a key held down before: it runs nothing.
  int FPressedKey = 0;
  // Modifiers already held when the window got the keyboard (read from the window system at
  // activation). A shortcut with one of them runs only after it has been pressed again here:
  // a Ctrl+Q held down from the previous run must not close this one.
  Qt::KeyboardModifiers FStaleModifiers;
};

}  // namespace brivell
