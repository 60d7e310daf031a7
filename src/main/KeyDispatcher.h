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
};

}  // namespace brivell
