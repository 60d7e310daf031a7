// The history and bookmark menus of the real window, on the real engine with a real settings
// database and folder books.
#include <QMenu>
#include <algorithm>
#include <fstream>

#include "WindowFixture.h"
#include "brivellutils/ImageDecode.h"
#include "config/SQLiteDatabase.h"
#include "main/HistoryMenus.h"
#include "main/MainMenus.h"
#include "main/ReaderEngine.h"

namespace brivell::test {
namespace {

using enum TCommandId;

// Each test gets a books folder holding Saga, with 40 pages, and Other, with 2. Engine is a
// borrowed pointer into the engine owned by the window.
class HistoryWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Books = Dir / "books";
    Saga = Folder("Saga", 40);
    Other = Folder("Batman: Year One", 2);
  }
  // A folder book of Pages small PNGs p00.png, p01.png, ...; its path without a final "/".
  std::string Folder(const std::string& Name, int Pages) {
    const std::filesystem::path f = Books / Name;
    std::filesystem::create_directories(f);
    TBitmap32 b(20, 30);
    b.Clear(0xFF336699u);
    std::vector<uint8_t> png;
    EncodeImage(b, TImageType::itPng, png);
    for (int i = 0; i < Pages; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "p%02d.png", i);
      std::ofstream(f / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    return f.string();
  }
  // The raw pointer is taken before ownership moves to the window, and it is valid only while Form
  // lives.
  void CreateReal(std::vector<std::string> CommandLine = {}) {
    auto engine = std::make_unique<TReaderEngine>(*Config, 1);
    Engine = engine.get();
    CreateWindow(std::move(CommandLine), 600, 400, std::move(engine));
  }
  void Show(int Page) {
    Form->Navigator().DisplayPage(Page, true);
    Settle();
  }
  // The entry texts of a submenu, in menu order.
  static std::vector<std::string> Texts(QMenu* Menu) {
    std::vector<std::string> out;
    // Menus double "&" to escape it, so the texts are turned back into folder names before
    // comparing.
    for (QAction* a : Menu->actions()) out.push_back(a->text().replace("&&", "&").toStdString());
    return out;
  }
  // The context menu's copy of a submenu, found by its heading path.
  QMenu* ContextSub(const std::vector<QString>& Path) {
    // Each heading is matched with the '&' mnemonic marks removed. The result is null as soon as
    // one level is missing; if two actions match, the later one wins.
    QMenu* menu = Form->Menus().ContextMenu();
    for (const QString& heading : Path) {
      QMenu* next = nullptr;
      for (QAction* a : menu->actions())
        if (a->menu() && a->text().remove('&') == heading) next = a->menu();
      if (!next) return nullptr;
      menu = next;
    }
    return menu;
  }
  THistoryMenus::TMenus Menus() { return Form->HistoryMenus().Menus(); }
  void Trigger(QMenu* Menu, size_t Index) {
    ASSERT_LT(Index, size_t(Menu->actions().size()));
    Menu->actions()[qsizetype(Index)]->trigger();
    Settle();
  }
  // Counts rows through its own connection to the settings database, apart from the window's.
  int64_t Rows(const char* Table) {
    const IDBConnection db =
        TDBSQLiteConnection::Create(JsonObjectOf({"databasename", Config->DatabasePath()}));
    const IJsonValue row =
        db->Prepare(std::string("select count(*) as n from ") + Table)->Run(nullptr)->At(0);
    db->Close();
    return row->GetInteger("n");
  }
  void Raw(const std::string& Sql) {
    const IDBConnection db =
        TDBSQLiteConnection::Create(JsonObjectOf({"databasename", Config->DatabasePath()}));
    db->RunScript(Sql);
    db->Close();
  }
  // Runs an idle pass first, so the command's enabled state is updated before it is read.
  bool Enabled(TCommandId Id) {
    Form->IdlePass();
    return Cmd(Id).IsEnabled();
  }

  std::filesystem::path Books;
  std::string Saga, Other;
  TReaderEngine* Engine = nullptr;
};

TEST_F(HistoryWindowTest, ReadingResumesAfterAnotherBookAndAfterARestart) {
  CreateReal({Saga});
  EXPECT_TRUE(Texts(Menus().OpenRecent).empty()) << "a first start has no history";
  Show(37);
  Open({Other});
  std::vector<std::string> recent = Texts(Menus().OpenRecent);
  // Sorted because only the set of books is checked here; the order is checked after the restart.
  std::sort(recent.begin(), recent.end());
  EXPECT_EQ(recent, (std::vector<std::string>{"Batman: Year One", "Saga"}));
  EXPECT_EQ(Texts(Menus().ResumeRecent).size(), 2u);
  QMenu* copy = ContextSub({"File", "Open recent"});
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->actions().size(), 2) << "the context menu follows the rebuild";

  Open({Saga});
  EXPECT_EQ(Current(), 37);
  EXPECT_EQ(Form->windowTitle().toStdString(), Saga + "/p37.png");
  Form->close();
  // The store keys a folder book by its path with a final "/", while Folder returns it without
  // one.
  EXPECT_EQ(Config->openComic(Saga + "/")->GetInteger("lastpage"), 37);

  // Start again with the same database: Saga left last.
  Form.reset();
  // Explicit dates fix the order of the history: Saga is newer, so it is listed first.
  Raw("update comics set lastdate = 100 where path like '%Batman%'");
  Raw("update comics set lastdate = 200 where path like '%Saga%'");
  CreateReal();
  EXPECT_EQ(Texts(Menus().OpenRecent), (std::vector<std::string>{"Saga", "Batman: Year One"}));
  ASSERT_TRUE(Enabled(acResumeLast));
  Cmd(acResumeLast).Execute();
  Settle();
  EXPECT_EQ(Form->Book().ImageCount(), 40);
  EXPECT_EQ(Current(), 37);
  // Resuming is over once the page is shown, so the flag is cleared again.
  EXPECT_FALSE(Engine->Driver().FResuming);
  // "Open recent" starts at the first page.
  Trigger(Menus().OpenRecent, 0);
  EXPECT_EQ(Current(), 0);
}

TEST_F(HistoryWindowTest, ResumeLastNeedsHistoryAndAnIdleWindow) {
  CreateReal();
  EXPECT_FALSE(Enabled(acResumeLast));
  Open({Saga});
  Open({Other});
  EXPECT_TRUE(Enabled(acResumeLast));
  // Set directly to imitate a load in progress.
  Engine->Driver().FArchivesLoading = true;
  EXPECT_FALSE(Enabled(acResumeLast));
  Engine->Driver().FArchivesLoading = false;
}

TEST_F(HistoryWindowTest, BookmarksAddGotoDeleteAndClear) {
  CreateReal({Saga});
  Show(5);
  Cmd(actAddBookmark).Execute();
  Show(9);
  Cmd(actAddBookmark).Execute();
  Show(5);
  Cmd(actAddBookmark).Execute();  // the same page: its label is replaced, no second entry
  EXPECT_EQ(Texts(Menus().Goto), (std::vector<std::string>{"/p05.png", "/p09.png"}));
  EXPECT_EQ(Texts(Menus().Delete), Texts(Menus().Goto));
  QMenu* copy = ContextSub({"Read", "Bookmarks", "Goto"});
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->actions().size(), 2) << "new bookmarks show in the context menu at once";

  // The book is on screen alone: no reload.
  Show(2);
  // The address of the first archive shows whether the book was reloaded.
  const TImageArchive* first = &Engine->Book()[0];
  Trigger(Menus().Goto, 1);
  EXPECT_EQ(Current(), 9);
  EXPECT_EQ(&Engine->Book()[0], first);

  // Another book on screen: the bookmark's book is loaded alone.
  Open({Other});
  Trigger(Menus().Goto, 0);
  EXPECT_EQ(Form->Book().ImageCount(), 40);
  EXPECT_EQ(Current(), 5);
  EXPECT_FALSE(Engine->Driver().FResuming);

  // Entry 0 is /p05.png, leaving the other bookmark in the menu and in the table.
  Trigger(Menus().Delete, 0);
  EXPECT_EQ(Texts(Menus().Goto), std::vector<std::string>{"/p09.png"});
  EXPECT_EQ(Rows("bookmarks"), 1);

  Open({Other});
  EXPECT_TRUE(Enabled(acClearHistory));
  Cmd(acClearHistory).Execute();
  for (QMenu* m : {Menus().OpenRecent, Menus().ResumeRecent, Menus().Goto, Menus().Delete})
    EXPECT_TRUE(m->actions().isEmpty());
  EXPECT_TRUE(ContextSub({"Read", "Bookmarks", "Goto"})->actions().isEmpty());
  EXPECT_EQ(Rows("comics"), 0);
  EXPECT_EQ(Rows("bookmarks"), 0);
  EXPECT_FALSE(Enabled(acResumeLast));
}

TEST_F(HistoryWindowTest, ClosingWithAutoClearHistoryEmptiesTheStore) {
  Config->setOption(opt::autoclearhistory, true);
  CreateReal({Saga});
  Show(3);
  Cmd(actAddBookmark).Execute();
  Form->close();
  EXPECT_EQ(Rows("comics"), 0);
  EXPECT_EQ(Rows("bookmarks"), 0);
}

TEST_F(HistoryWindowTest, EntryOfADeletedBookDoesNothing) {
  CreateReal({Saga});
  Open({Other});
  std::filesystem::remove_all(Saga);
  const std::vector<std::string> recent = Texts(Menus().ResumeRecent);
  const auto it = std::find(recent.begin(), recent.end(), "Saga");
  ASSERT_NE(it, recent.end());
  // The index found in ResumeRecent is reused for OpenRecent, so both menus must list books in the
  // same order.
  Trigger(Menus().OpenRecent, size_t(it - recent.begin()));
  Trigger(Menus().ResumeRecent, size_t(it - recent.begin()));
  EXPECT_TRUE(Errors.empty());
  // Neither entry opened anything, so Other is still shown at its first page.
  EXPECT_EQ(Form->Book().ImageCount(), 2);
  EXPECT_EQ(Form->windowTitle().toStdString(), Other + "/p00.png");
}

TEST_F(HistoryWindowTest, OddNamesShowReadablyAndOpen) {
  const std::string amp = Folder("Tom & Jerry: 1", 3), latin1 = Folder("caf\xE9", 2);
  CreateReal({amp});
  Open({latin1});
  Open({Saga});
  std::vector<QString> texts;
  for (QAction* a : Menus().OpenRecent->actions()) texts.push_back(a->text());
  ASSERT_EQ(texts.size(), 3u);  // rebuilt after the last load: its own row is there too
  // "&" is doubled so the menu shows it instead of taking it as a mnemonic; a byte that is
  // not UTF-8 shows as the replacement character.
  EXPECT_NE(std::find(texts.begin(), texts.end(), QString("Tom && Jerry: 1")), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), QString("caf\uFFFD")), texts.end());
  for (QAction* a : Menus().OpenRecent->actions()) {
    if (a->text() != QString("caf\uFFFD")) continue;
    a->trigger();
    Settle();
    break;
  }
  EXPECT_EQ(Form->Book().ImageCount(), 2) << "the stored bytes open the book";
  EXPECT_TRUE(Errors.empty());
}

// The store locked by another connection past the busy limit: the command fails with
// SQLite's message, the menus stay as they were, nothing is lost.
TEST_F(HistoryWindowTest, LockedStoreFailsTheCommandAndKeepsTheMenus) {
  CreateReal({Saga});
  Show(4);
  Cmd(actAddBookmark).Execute();
  Show(6);
  const IDBConnection other =
      TDBSQLiteConnection::Create(JsonObjectOf({"databasename", Config->DatabasePath()}));
  // The exclusive transaction holds the database until ROLLBACK, so every write from the window in
  // between fails.
  other->RunScript("BEGIN EXCLUSIVE");
  Cmd(actAddBookmark).Execute();
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], "database is locked");
  Trigger(Menus().Delete, 0);
  // Deleting fails too, with a second message, and the entry stays.
  EXPECT_EQ(Errors.size(), 2u);
  other->RunScript("ROLLBACK");
  other->Close();
  // Once the lock is released, neither failed command has left a trace in the menus or the table.
  EXPECT_EQ(Texts(Menus().Goto), std::vector<std::string>{"/p04.png"});
  EXPECT_EQ(Rows("bookmarks"), 1);
  // The same command now succeeds, adding page 6 after page 4.
  Cmd(actAddBookmark).Execute();
  EXPECT_EQ(Texts(Menus().Goto), (std::vector<std::string>{"/p04.png", "/p06.png"}));
}

}  // namespace
}  // namespace brivell::test
