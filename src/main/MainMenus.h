#pragma once
// TMainMenus: the menu bar, the icon toolbar with its two drop-downs and the context menu of
// the reader window, all bound to the command table. The top band is 27 pixels high: the
// menu bar on the left and the toolbar anchored to the right edge. User-interface thread.

#include <QPoint>
#include <string>
#include <vector>

#include "main/FeatureHosts.h"

class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;
class QAction;

namespace brivell {

class TMainMenus {
 public:
  explicit TMainMenus(IMenusHost& Host);

  // Builds the band (menu bar and toolbar) and returns it; the window shows it on top.
  QWidget* BuildBand();
  // Removes "&" from every heading without a command, translates it, depth first.
  void TranslateHeadings();
  // Empties the context menu and rebuilds it from the menu bar.
  void UpdateContextMenu();
  void PopupAt(QPoint GlobalPos);

  QMenuBar* MenuBar() const { return FMenuBar; }
  QToolBar* ToolBar() const { return FToolBar; }
  QMenu* ContextMenu() const { return FContext; }
  QMenu* OpenRecent() const { return FOpenRecent; }
  QMenu* ResumeRecent() const { return FResumeRecent; }
  QMenu* BookmarkGoto() const { return FGoto; }
  QMenu* BookmarkDelete() const { return FDelete; }
  QWidget* Band() const { return FBand; }

 private:
  void CopyMenu(QMenu* Source, QMenu* Target);

  IMenusHost& F;
  QWidget* FBand = nullptr;
  QMenuBar* FMenuBar = nullptr;
  QToolBar* FToolBar = nullptr;
  QMenu* FContext = nullptr;
  QMenu* FOpenRecent = nullptr;
  QMenu* FResumeRecent = nullptr;
  QMenu* FGoto = nullptr;
  QMenu* FDelete = nullptr;
};

}  // namespace brivell
