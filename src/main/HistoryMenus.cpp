/*
 * Fills the four history submenus from the object the History callback returns, one TEntryCommand
 * per entry carrying a history row id or bookmark index as its tag. Each Build reads the history
 * before emptying its menus, so when that read raises, the old entries stay. Handlers ask the
 * callback for the history again each time they run and pass store errors to ShowError through
 * Guarded. Every rebuild or clearing ends with ContextMenuChanged.
 */
#include "main/HistoryMenus.h"

#include <QMenu>
#include <utility>

#include "reader/History.h"

namespace brivell {

TEntryCommand::TEntryCommand(const std::string& Caption, int Tag,
                             std::function<void(int)> OnExecute, QObject* Parent)
    : QAction(Parent), FTag(Tag), FOnExecute(std::move(OnExecute)) {
  // File names are shown as they are: "&" is not a mnemonic marker here.
  QString text = QString::fromUtf8(Caption.data(), qsizetype(Caption.size()));
  // Doubling keeps a literal ampersand, so a caption "A&B.cbz" becomes "A&&B.cbz" and displays
  // unchanged.
  setText(text.replace('&', "&&"));
  setData(Tag);
  connect(this, &QAction::triggered, this, [this]() { Execute(); });
}

void TEntryCommand::Execute() {
  if (FOnExecute) FOnExecute(FTag);
}

THistoryMenus::THistoryMenus(TMenus Menus, std::function<THistory*()> History,
                             std::function<void()> ContextMenuChanged,
                             std::function<void(const std::string&)> ShowError)
    : FMenus(Menus),
      FHistory(std::move(History)),
      FContextMenuChanged(std::move(ContextMenuChanged)),
      FShowError(std::move(ShowError)) {}

// Only std::exception and its subclasses are caught and shown; anything else propagates to the
// caller.
template <typename F>
void THistoryMenus::Guarded(F&& Body) {
  try {
    Body();
  } catch (const std::exception& e) {
    FShowError(e.what());
  }
}

void THistoryMenus::Empty(QMenu* Menu) {
  if (!Menu) return;
  const QList<QAction*> entries = Menu->actions();
  if (entries.isEmpty()) return;
  // The entry running now may be one of them: they are freed together once control is back
  // in the event loop, through one holder, since a deferred deletion per entry costs a scan
  // of the posted events per entry.
  auto* holder = new QObject;
  for (QAction* a : entries) a->setParent(holder);
  Menu->clear();  // the menu owns none of them now: nothing is deleted here
  // Deleting the holder later deletes every detached entry with it, after any running entry has
  // returned.
  holder->deleteLater();
}

void THistoryMenus::Add(QMenu* Menu, const std::string& Caption, int Tag,
                        std::function<void(int)> OnExecute) {
  if (Menu) Menu->addAction(new TEntryCommand(Caption, Tag, std::move(OnExecute), Menu));
}

void THistoryMenus::BuildRecentMenus() {
  THistory* history = FHistory();
  if (!history) return;
  const std::vector<TRecentBook> books = history->RecentBooks();  // may raise: menus stay
  Empty(FMenus.OpenRecent);
  Empty(FMenus.ResumeRecent);
  // The handlers capture only this and fetch the history when chosen, so an entry chosen after the
  // engine dropped its history does nothing.
  auto open = [this](int Id) {
    Guarded([&] {
      if (THistory* h = FHistory()) h->OpenRecent(Id);
    });
  };
  auto resume = [this](int Id) {
    Guarded([&] {
      if (THistory* h = FHistory()) h->ResumeRecent(Id);
    });
  };
  for (const TRecentBook& b : books) {
    Add(FMenus.OpenRecent, b.Caption, b.Id, open);
    Add(FMenus.ResumeRecent, b.Caption, b.Id, resume);
  }
  FContextMenuChanged();
}

void THistoryMenus::BuildBookmarkMenus() {
  THistory* history = FHistory();
  if (!history) return;
  const std::vector<TBookmarkEntry> marks = history->ReloadBookmarks();  // may raise
  Empty(FMenus.Goto);
  Empty(FMenus.Delete);
  auto go = [this](int Index) {
    Guarded([&] {
      if (THistory* h = FHistory()) h->GotoBookmark(size_t(Index));
    });
  };
  auto remove = [this](int Index) {
    Guarded([&] {
      if (THistory* h = FHistory()) {
        h->DeleteBookmark(size_t(Index));
        // Indexes after the deleted bookmark shift down by one, so the menus are rebuilt to
        // renumber the tags; this runs inside the entry's own Execute, which Empty's deferred
        // deletion allows.
        BuildBookmarkMenus();
      }
    });
  };
  for (size_t k = 0; k < marks.size(); ++k) {
    Add(FMenus.Goto, marks[k].Label, int(k), go);
    Add(FMenus.Delete, marks[k].Label, int(k), remove);
  }
  FContextMenuChanged();
}

void THistoryMenus::AddBookmark() {
  Guarded([&] {
    THistory* history = FHistory();
    // AddBookmark returns false when there is no current page, and then the menus are left as they
    // are.
    if (history && history->AddBookmark()) BuildBookmarkMenus();
  });
}

void THistoryMenus::ClearHistory() {
  Guarded([&] {
    THistory* history = FHistory();
    if (!history) return;
    history->ClearHistory();
    for (QMenu* m : {FMenus.OpenRecent, FMenus.ResumeRecent, FMenus.Goto, FMenus.Delete}) Empty(m);
    FContextMenuChanged();
  });
}

bool THistoryMenus::HasRecent() const {
  return FMenus.ResumeRecent && !FMenus.ResumeRecent->actions().isEmpty();
}

void THistoryMenus::ResumeLast() {
  if (!HasRecent()) return;
  // The first entry is the first book RecentBooks returned; the cast yields null for any other
  // kind of action, and then nothing runs.
  if (auto* entry = qobject_cast<TEntryCommand*>(FMenus.ResumeRecent->actions().first()))
    entry->Execute();
}

}  // namespace brivell
