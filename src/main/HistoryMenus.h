#pragma once
// THistoryMenus: the window side of the reading history and the bookmarks. It fills the four
// run-time submenus ("&Open recent", "Re&sume recent", "&Goto", "&Delete") from the engine's
// THistory, runs their entries, actAddBookmark, acResumeLast and acClearHistory, and the
// close sequence. Every rebuild of a submenu is followed by the context menu's.
//
// Each generated entry is a command object of its own (TEntryCommand: caption = entry text,
// tag = history row id or bookmark index) owned by its submenu; a rebuild detaches it from
// the menu and frees it once control is back in the event loop, so an entry may rebuild its
// own menu while it runs.
//
// User-interface thread only. An error of the settings store ends the command that hit it
// and is shown in the error box (SQLite's message); the menus are not rebuilt then. The two
// Build functions raise to their caller.

#include <QAction>
#include <functional>
#include <string>

class QMenu;

namespace brivell {

class THistory;

// A generated menu entry: executing it runs its handler with its tag.
class TEntryCommand : public QAction {
  Q_OBJECT
 public:
  TEntryCommand(const std::string& Caption, int Tag, std::function<void(int)> OnExecute,
                QObject* Parent);
  int Tag() const { return FTag; }
  // Runs the handler, as choosing the entry does.
  void Execute();

 private:
  int FTag;
  std::function<void(int)> FOnExecute;
};

class THistoryMenus {
 public:
  struct TMenus {
    QMenu* OpenRecent = nullptr;
    QMenu* ResumeRecent = nullptr;
    QMenu* Goto = nullptr;
    QMenu* Delete = nullptr;
  };
  // History: the engine's history with the current page in step with the view, or nullptr
  // when the engine keeps none. ContextMenuChanged: rebuilds the context menu. ShowError: the
  // error box.
  THistoryMenus(TMenus Menus, std::function<THistory*()> History,
                std::function<void()> ContextMenuChanged,
                std::function<void(const std::string&)> ShowError);

  // The 20 most recently left books in both recent submenus, newest first.
  void BuildRecentMenus();
  // Every bookmark in "&Goto" and "&Delete", by book, then page.
  void BuildBookmarkMenus();

  // actAddBookmark: bookmarks the current page (relabels an existing one), then rebuilds the
  // bookmark submenus. Nothing without a current page.
  void AddBookmark();
  // acClearHistory: empties the history and the bookmarks and the four submenus.
  void ClearHistory();
  // acResumeLast is enabled when "Re&sume recent" has an entry; executing it runs the first.
  bool HasRecent() const;
  void ResumeLast();
  const TMenus& Menus() const { return FMenus; }

 private:
  // Detaches every entry of Menu and frees it later.
  static void Empty(QMenu* Menu);
  static void Add(QMenu* Menu, const std::string& Caption, int Tag,
                  std::function<void(int)> OnExecute);
  // Runs one command; what it raises goes to the error box.
  template <typename F>
  void Guarded(F&& Body);

  TMenus FMenus;
  std::function<THistory*()> FHistory;
  std::function<void()> FContextMenuChanged;
  std::function<void(const std::string&)> FShowError;
};

}  // namespace brivell
