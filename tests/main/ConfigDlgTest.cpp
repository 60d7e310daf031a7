// The settings dialog on the real window and the real SQLite file: each kind of control
// (check box, slider, number edit, colour, language, shortcut) writes its row at once, shows
// its effect in the window while the dialog is still open, and is read back after a restart
// with the same database; refused values store nothing; "Reset" brings the defaults back.

#include <sqlite3.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cstring>
#include <functional>
#include <optional>

#include "WindowFixture.h"
#include "gettext/Translate.h"
#include "main/ConfigDlg.h"
#include "main/MainMenus.h"
#include "main/Pointer.h"
#include "main/ReaderEngine.h"
#include "main/ShortcutEditor.h"
#include "main/ThumbStrip.h"
#include "support/MoWriter.h"

namespace brivell::test {
namespace {

using enum TCommandId;

class ConfigDlgTest : public WindowTest {
 public:
  using WindowTest::Book;
  using WindowTest::Cmd;
  using WindowTest::Config;
  using WindowTest::Form;

  void SetUp() override {
    WindowTest::SetUp();
    std::filesystem::create_directories(Dir / "mo");
    Reopen();
  }
  void TearDown() override {
    TConfigDlg::OnShown = nullptr;
    WindowTest::TearDown();
  }

  // A new store on the same file, with the test's catalogue folder.
  void Reopen() {
    Config.reset();
    TConfigSetup setup;
    setup.DatabaseFolder = Dir.string();
    setup.LoadLanguage = false;
    setup.CatalogueFolders = {(Dir / "mo").string()};
    Config = std::make_unique<TConfig>(setup);
  }
  // The program closed and started again on the same database, with a book open.
  void Restart() {
    Form.reset();
    Reopen();
    CreateWindow({"book:3"});
  }

  // Opens the dialog through acConfig, runs Body on it while it is on screen, then closes it
  // with "Close" (or the close box) unless Body closed it.
  void RunDialog(const std::function<void(TConfigDlg&)>& Body, bool CloseBox = false) {
    bool shown = false;
    TConfigDlg::OnShown = [&](TConfigDlg& D) {
      shown = true;
      D.ChooseColor = [this](const QColor&) { return NextColor; };
      Body(D);
      if (!D.isVisible()) return;
      if (CloseBox)
        D.reject();
      else
        D.CloseButton()->click();
    };
    EXPECT_TRUE(Cmd(acConfig).Execute());
    TConfigDlg::OnShown = nullptr;
    EXPECT_TRUE(shown);
    Settle();
  }

  // The row of an option in the database file, read with SQLite itself.
  std::optional<int64_t> Row(const char* Key) {
    std::optional<int64_t> out;
    Query("select value from options where id = ?", Key,
          [&](sqlite3_stmt* S) { out = sqlite3_column_int64(S, 0); });
    return out;
  }
  // The shortcut rows of a command as (num, value), in number order.
  std::vector<std::pair<int, int>> Shortcuts(const char* Id) {
    std::vector<std::pair<int, int>> out;
    Query("select num, value from shortcuts where id = ? order by num", Id, [&](sqlite3_stmt* S) {
      out.emplace_back(sqlite3_column_int(S, 0), sqlite3_column_int(S, 1));
    });
    return out;
  }
  int Count(const char* Table) {
    int n = -1;
    Query((std::string("select count(*) from ") + Table + " where ? is not null").c_str(), "x",
          [&](sqlite3_stmt* S) { n = sqlite3_column_int(S, 0); });
    return n;
  }

  std::optional<QColor> NextColor;

 private:
  void Query(const char* Sql, const char* Arg, const std::function<void(sqlite3_stmt*)>& Row) {
    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2((Dir / kDatabaseFileName).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, Sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // Texts are stored with one trailing U+0000.
    sqlite3_bind_text(st, 1, Arg, int(std::strlen(Arg) + 1), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) Row(st);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
};

// Types Text into an edit as the user would (the edit's validator sees every key).
void Type(QLineEdit* Edit, const QString& Text) {
  ASSERT_NE(Edit, nullptr);
  Edit->setFocus();
  Edit->selectAll();
  QTest::keyClick(Edit, Qt::Key_Delete);
  QTest::keyClicks(Edit, Text);
}

void Toggle(TConfigDlg& D, const char* Name) {
  auto* box = D.Control<QCheckBox>(Name);
  ASSERT_NE(box, nullptr) << Name;
  box->click();
}

void Slide(TConfigDlg& D, const char* Name, int Value) {
  auto* slider = D.Control<QSlider>(Name);
  ASSERT_NE(slider, nullptr) << Name;
  slider->setValue(Value);
}

struct TOtherCase {
  const char* Control;
  std::function<void(TConfigDlg&)> Change;
  const char* Key;
  int64_t Stored;
  // The effect in the window (while the dialog is open, and after a restart).
  std::function<bool(ConfigDlgTest&)> Effect;
};

#define EFFECT(...) [](ConfigDlgTest& T) -> bool { return __VA_ARGS__; }

std::vector<TOtherCase> OtherCases() {
  auto check = [](const char* Name) { return [Name](TConfigDlg& D) { Toggle(D, Name); }; };
  auto type = [](const char* Name, const char* Text) {
    return [Name, Text](TConfigDlg& D) { Type(D.Control<QLineEdit>(Name), Text); };
  };
  auto slide = [](const char* Name, int V) {
    return [Name, V](TConfigDlg& D) { Slide(D, Name, V); };
  };
  return {
      {"cbAutoBackground", check("cbAutoBackground"), "autobackground", 1,
       EFFECT(T.Form->Options().View.FAutoBackground)},
      {"chkShowToolbar", check("chkShowToolbar"), "showtoolbar", 0,
       EFFECT(T.Form->Menus().Band()->isHidden() && !T.Cmd(acShowToolbar).Checked)},
      {"cbKeepToolbarVisible", check("cbKeepToolbarVisible"), "keeptoolbarvisible", 1,
       EFFECT(T.Config->getOption(opt::keeptoolbarvisible))},
      {"cbSmoothScrolling", check("cbSmoothScrolling"), "smoothscrolling", 1,
       EFFECT(T.Form->Options().View.FSmoothScrolling)},
      {"chkResetZoom", check("chkResetZoom"), "zoomreset", 1,
       EFFECT(T.Config->getOption(opt::zoomreset))},
      {"chkAutoLoadNextFile", check("chkAutoLoadNextFile"), "autoloadnextfile", 1,
       EFFECT(T.Book->Applied.Loading.FAutoLoadNextFile)},
      {"chkSearchForArchives", check("chkSearchForArchives"), "searchforarchives", 1,
       EFFECT(T.Book->Applied.Loading.FSearchForArchives)},
      {"chkAutoClearHistory", check("chkAutoClearHistory"), "autoclearhistory", 1,
       EFFECT(T.Form->Options().Loading.FAutoClearHistory)},
      {"chkOnScreenInfos", check("chkOnScreenInfos"), "onscreeninfos", 0,
       EFFECT(!T.Form->Options().View.FOnScreenInfos)},
      {"chkSlowScroll", check("chkSlowScroll"), "slowscrolling", 1,
       EFFECT(T.Form->Options().View.FSlowScrolling)},
      {"chkSmallCursor", check("chkSmallCursor"), "smallcursor", 1,
       EFFECT(T.Form->Pointer().SmallCursor())},
      {"chkAlphabeticSort", check("chkAlphabeticSort"), "alphabeticsort", 1,
       EFFECT(T.Book->Applied.Loading.FAlphabeticSort)},
      {"chkAutoResume", check("chkAutoResume"), "autoresume", 0,
       EFFECT(!T.Book->Applied.Loading.FAutoResume)},
      {"tbLanczosQuality", slide("tbLanczosQuality", 4), "lanczosquality", 4,
       EFFECT(T.Book->Applied.Pipeline.FLanczosQuality == 4)},
      {"tbFolderRecursion", slide("tbFolderRecursion", 0), "folderrecursion", 0,
       EFFECT(T.Book->Applied.Loading.FFolderRecursion == 0)},
      {"tbCachePages", slide("tbCachePages", 10), "cachesize", 10,
       EFFECT(T.Book->Applied.Pipeline.FCacheSize == 10)},
      {"edtTimerInterval", type("edtTimerInterval", "501"), "slideshowinterval", 501,
       EFFECT(T.Form->SlideshowTimer().interval() == 501)},
      {"edtScrollAttempts", type("edtScrollAttempts", "0"), "scrollattempts", 0,
       EFFECT(T.Form->Options().View.FScrollAttempts == 0)},
      {"edtScrollSize", type("edtScrollSize", "75"), "scrollsize", 75,
       EFFECT(T.Form->Options().View.FScrollSize == 75)},
      {"edtMemoryBudget", type("edtMemoryBudget", "512"), "memorybudget", 512,
       EFFECT(T.Book->Applied.Loading.FMemoryBudget == 512)},
      {"PanBackColor", [](TConfigDlg& D) { D.Control<QPushButton>("PanBackColor")->click(); },
       "backcolor", 0x302010,
       EFFECT(T.Form->View().BackColor() == TColor{0x302010} &&
              T.Form->ThumbStrip().Strip().BackColor() == TColor{0x302010})},
      {"panShadowColor", [](TConfigDlg& D) { D.Control<QPushButton>("panShadowColor")->click(); },
       "shadowcolor", 0x302010,
       EFFECT(T.Form->Options().Pipeline.FShadowColor == TColor{0x302010})},
      {"lbledtMagnifierWidth", type("lbledtMagnifierWidth", "250"), "magnifierwidth", 250,
       EFFECT(T.Config->getOption(opt::magnifierwidth) == 250)},
      {"lbledtMagnifierHeight", type("lbledtMagnifierHeight", "90"), "magnifierheight", 90,
       EFFECT(T.Config->getOption(opt::magnifierheight) == 90)},
  };
}

// Each control of the "Magnifier" and "Other" pages: row, effect at once, value after restart.
TEST_F(ConfigDlgTest, EachControlStoresItsOptionAppliesItAtOnceAndKeepsItAfterRestart) {
  for (const TOtherCase& c : OtherCases()) {
    SCOPED_TRACE(c.Control);
    Reopen();
    Config->setOption(opt::smoothscrolling, false);
    CreateWindow({"book:3"});
    NextColor = QColor(0x10, 0x20, 0x30);
    ASSERT_FALSE(c.Effect(*this)) << "the case must change something";
    RunDialog([&](TConfigDlg& D) {
      c.Change(D);
      EXPECT_EQ(Row(c.Key), c.Stored) << "stored the moment the control changed";
      EXPECT_TRUE(c.Effect(*this)) << "applied while the dialog is open";
    });
    Restart();
    EXPECT_TRUE(c.Effect(*this)) << "after a restart";
    RunDialog([&](TConfigDlg& D) {
      // The dialog shows the kept value.
      if (auto* box = D.Control<QCheckBox>(c.Control)) {
        EXPECT_EQ(box->isChecked(), c.Stored != 0);
      } else if (auto* slider = D.Control<QSlider>(c.Control)) {
        EXPECT_EQ(slider->value(), c.Stored);
      } else if (auto* edit = D.Control<QLineEdit>(c.Control)) {
        EXPECT_EQ(edit->text().toLongLong(), c.Stored);
      }
    });
    EXPECT_TRUE(Errors.empty());
    Form.reset();
    std::filesystem::remove(Dir / kDatabaseFileName);
  }
}

// Values outside the accepted ones, or no whole number at all, store nothing and apply
// nothing; the text stays as typed.
TEST_F(ConfigDlgTest, RefusedNumbersStoreNothing) {
  struct TCase {
    const char* Control;
    const char* Text;
    const char* Key;
  };
  const TCase cases[] = {
      {"edtTimerInterval", "500", "slideshowinterval"},
      {"edtTimerInterval", "12ab", "slideshowinterval"},  // letters never reach the edit
      {"edtScrollSize", "0", "scrollsize"},
      {"edtScrollAttempts", "-1", "scrollattempts"},
      {"edtScrollAttempts", "2.5", "scrollattempts"},
      {"edtScrollAttempts", "99999999999", "scrollattempts"},
      {"lbledtMagnifierWidth", "0", "magnifierwidth"},
      {"lbledtMagnifierWidth", "-5", "magnifierwidth"},
      {"lbledtMagnifierHeight", "big", "magnifierheight"},
      {"edtMemoryBudget", "99999999999", "memorybudget"},
  };
  CreateWindow({"book:3"});
  const TReaderOptions before = Form->Options();
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Control) + " <- " + c.Text);
    RunDialog([&](TConfigDlg& D) {
      auto* edit = D.Control<QLineEdit>(c.Control);
      // Pasted whole: typed key by key, "2.5" would pass through the valid "2".
      if (std::string(c.Text) == "12ab")
        Type(edit, c.Text);
      else
        edit->setText(c.Text);
      EXPECT_FALSE(Row(c.Key).has_value());
      if (std::string(c.Text) != "12ab") {
        EXPECT_EQ(edit->text().toStdString(), c.Text);
      }
    });
  }
  EXPECT_EQ(Form->SlideshowTimer().interval(), before.View.FSlideshowInterval);
  EXPECT_EQ(Form->Options().View.FScrollSize, before.View.FScrollSize);
  EXPECT_EQ(Form->Options().View.FScrollAttempts, before.View.FScrollAttempts);
  EXPECT_TRUE(Errors.empty());
}

// The language list names the catalogues found; a damaged one is refused before it is
// stored (the next start would stop on it), a missing one shows English.
TEST_F(ConfigDlgTest, LanguageListStoresTheChosenCatalogue) {
  const auto good = MakeMo({{"Close", "Fermer"}});
  WriteFile(Dir / "mo" / "fr_fr.mo", good);
  WriteFile(Dir / "mo" / "de_de.mo", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o'});
  WriteFile(Dir / "mo" / "zz_zz.mo", good);  // a code the language table does not know
  Config->setOption(opt::language, std::string("it_it"));  // no catalogue for it
  CreateWindow({"book:3"});
  RunDialog([&](TConfigDlg& D) {
    QComboBox* list = D.Languages();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), "English");
    EXPECT_EQ(list->itemText(1), "German");
    EXPECT_EQ(list->itemText(2), "French");
    EXPECT_EQ(list->currentIndex(), 0) << "a stored code without catalogue shows English";
    EXPECT_EQ(Config->getOption(opt::language, std::string()), "it_it") << "opening writes nothing";

    list->setCurrentIndex(2);
    EXPECT_EQ(Config->getOption(opt::language, std::string()), "fr_fr");
    list->setCurrentIndex(1);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("This file is not a valid GNU gettext mo file: "), std::string::npos)
        << Errors[0];
    EXPECT_EQ(list->currentIndex(), 2) << "the previous choice stays";
    EXPECT_EQ(Config->getOption(opt::language, std::string()), "fr_fr");
  });
  // The stored choice selects its entry, compared without regard to case.
  Config->setOption(opt::language, std::string("FR_fr"));
  RunDialog([&](TConfigDlg& D) { EXPECT_EQ(D.Languages()->currentIndex(), 2); });

  std::filesystem::remove_all(Dir / "mo");
  RunDialog([&](TConfigDlg& D) {
    EXPECT_EQ(D.Languages()->count(), 1) << "no catalogue: English only";
    EXPECT_EQ(D.LanguageCodes(), std::vector<std::string>{"en_gb"});
  });
}

// The command tree: headings disable the fields, a command shows its shortcuts.
TEST_F(ConfigDlgTest, KeyboardPageShowsTheMenuCommandsAndTheirShortcuts) {
  CreateWindow();
  RunDialog([&](TConfigDlg& D) {
    TShortcutEditor& k = D.Keyboard();
    QTreeWidget* tree = k.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "File");
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    // "&Open recent" and its run-time entries have no named command: not shown.
    QStringList file;
    for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
      file << tree->topLevelItem(0)->child(i)->text(0);
    EXPECT_FALSE(file.contains("Open recent"));
    EXPECT_TRUE(file.contains("Load Files ..."));
    EXPECT_FALSE(k.SelectCommand(acResKernBox)) << "not in the menu";

    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_FALSE(k.Primary()->isEnabled());
    EXPECT_FALSE(k.Secondary()->isEnabled());
    EXPECT_FALSE(k.Helper()->isEnabled());
    EXPECT_FALSE(k.CopyToPrimary()->isEnabled());
    EXPECT_EQ(k.Title()->text(), "File");

    ASSERT_TRUE(k.SelectCommand(acResumeLast));
    EXPECT_TRUE(k.Primary()->isEnabled());
    EXPECT_EQ(k.Primary()->text(), "Ctrl+R");
    EXPECT_EQ(k.Secondary()->toPlainText(), "R");
    EXPECT_EQ(k.Title()->text(), "Resume last file");
  });
  EXPECT_EQ(Count("shortcuts"), 0) << "selecting writes nothing";
}

// Shortcuts edited in the dialog: stored rows, the live command, a key in the window, a
// restart, and "Reset".
TEST_F(ConfigDlgTest, EditedShortcutsWorkAtOnceSurviveARestartAndResetBringsTheDefaults) {
  Config->SetShortcut("acNextPage", 3, TextToShortCut("Z"));  // a row left from before
  Config->SetShortcut("acNoSuchCommand", 0, TextToShortCut("Q"));
  CreateWindow({"book:5"});
  RunDialog([&](TConfigDlg& D) {
    TShortcutEditor& k = D.Keyboard();
    ASSERT_TRUE(k.SelectCommand(acNextPage));
    // The helper turns the next key into its text; "<<" copies it to the primary field.
    QTest::keyClick(k.Helper(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(k.Helper()->text(), "Ctrl+K");
    k.CopyToPrimary()->click();
    EXPECT_EQ(Cmd(acNextPage).ShortCut, TextToShortCut("Ctrl+K"));
    EXPECT_TRUE(Cmd(acNextPage).Action->text().endsWith("\tCtrl+K")) << "the menu shows it";
    EXPECT_EQ(Shortcuts("acNextPage"),
              (std::vector<std::pair<int, int>>{{0, TextToShortCut("Ctrl+K")},
                                                {3, TextToShortCut("Z")}}));
    // Text that does not parse changes nothing.
    k.Primary()->setText("Ctrl+Nothing");
    EXPECT_EQ(Cmd(acNextPage).ShortCut, TextToShortCut("Ctrl+K"));
    // Three lines, the middle one unparsable: numbers 1 and 2, row 3 removed.
    k.Secondary()->setPlainText("N\nnot a key\nShift+M");
    EXPECT_EQ(Shortcuts("acNextPage"),
              (std::vector<std::pair<int, int>>{{0, TextToShortCut("Ctrl+K")},
                                                {1, TextToShortCut("N")},
                                                {2, TextToShortCut("Shift+M")}}));
    ASSERT_EQ(Cmd(acNextPage).SecondaryShortCuts.size(), 2u);
    // Typing a key in the helper and "<<" appends it as a line.
    QTest::keyClick(k.Helper(), Qt::Key_J);
    k.CopyToSecondary()->click();
    EXPECT_EQ(Shortcuts("acNextPage").size(), 4u);
    EXPECT_TRUE(Cmd(acNextPage).MatchesShortCut(TextToShortCut("J")));
    // A key another command has: the first command in list order takes it, and the page says
    // so.
    Type(k.Primary(), "Ctrl+L");
    EXPECT_TRUE(k.Conflicts()->text().contains("Load Files ..."))
        << k.Conflicts()->text().toStdString();
    Type(k.Primary(), "Ctrl+K");
    EXPECT_TRUE(k.Conflicts()->text().isEmpty());
    // Emptying the primary field stores 0 at number 0: no primary shortcut.
    ASSERT_TRUE(k.SelectCommand(acPreviousPage));
    Type(k.Primary(), "");
    EXPECT_EQ(Cmd(acPreviousPage).ShortCut, 0);
    EXPECT_EQ(Shortcuts("acPreviousPage"), (std::vector<std::pair<int, int>>{{0, 0}}));
    // An emptied secondary list stays empty after a restart.
    k.Secondary()->setPlainText("");
    EXPECT_TRUE(Cmd(acPreviousPage).SecondaryShortCuts.empty());
  });
  ASSERT_EQ(Current(), 0);
  Key(Qt::Key_N);
  EXPECT_EQ(Current(), 1) << "the new secondary key turns the page";
  Key(Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(Current(), 2) << "the new primary key turns the page";
  Key(Qt::Key_PageDown);
  Key(Qt::Key_Return);
  EXPECT_EQ(Current(), 2) << "the replaced defaults do nothing";

  Restart();
  EXPECT_EQ(Cmd(acNextPage).ShortCut, TextToShortCut("Ctrl+K"));
  EXPECT_TRUE(Cmd(acNextPage).MatchesShortCut(TextToShortCut("Shift+M")));
  EXPECT_FALSE(Cmd(acNextPage).MatchesShortCut(TextToShortCut("Enter")));
  EXPECT_EQ(Cmd(acPreviousPage).ShortCut, 0);
  EXPECT_TRUE(Cmd(acPreviousPage).SecondaryShortCuts.empty()) << "BkSp does not come back";
  Key(Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(Current(), 1);
  Key(Qt::Key_Backspace);
  EXPECT_EQ(Current(), 1);

  // Reset: no rows left, the built-in shortcuts and option defaults at once.
  Config->setOption(opt::scrollsize, 90);
  Form->LoadSettings();
  RunDialog([&](TConfigDlg& D) { D.ResetButton()->click(); });
  EXPECT_EQ(Count("shortcuts"), 0);
  EXPECT_EQ(Count("options"), 0);
  EXPECT_EQ(Cmd(acNextPage).ShortCut, TextToShortCut("PgDn"));
  EXPECT_TRUE(Cmd(acNextPage).MatchesShortCut(TextToShortCut("Enter")));
  EXPECT_EQ(Cmd(acPreviousPage).ShortCut, TextToShortCut("PgUp"));
  EXPECT_EQ(Form->Options().View.FScrollSize, opt::scrollsize.Default);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Current(), 2);
  EXPECT_TRUE(Errors.empty());
}

// "Reset" returns every option to its default in the window at once and empties the store.
TEST_F(ConfigDlgTest, ResetReturnsEveryOptionToItsDefault) {
  Config->setOption(opt::backcolor, TColor{0x112233});
  Config->setOption(opt::showtoolbar, false);
  Config->setOption(opt::smallcursor, true);
  Config->setOption(opt::slideshowinterval, 9000);
  Config->openComic((Dir / "book.cbz").string());
  CreateWindow({"book:3"});
  ASSERT_EQ(Form->View().BackColor(), TColor{0x112233});
  RunDialog([&](TConfigDlg& D) { D.ResetButton()->click(); });
  EXPECT_EQ(Form->View().BackColor(), opt::backcolor.Default);
  EXPECT_FALSE(Form->Menus().Band()->isHidden());
  EXPECT_FALSE(Form->Pointer().SmallCursor());
  EXPECT_EQ(Form->SlideshowTimer().interval(), opt::slideshowinterval.Default);
  EXPECT_EQ(Count("options"), 0);
  EXPECT_EQ(Count("comics"), 0);
}

// On the real engine: "Reset" empties the recent-book and bookmark menus at once.
TEST_F(ConfigDlgTest, ResetEmptiesTheRecentBookAndBookmarkMenus) {
  const std::filesystem::path book = Dir / "book";
  std::filesystem::create_directories(book);
  for (const char* name : {"a.png", "b.png"}) WriteFile(book / name, Png(20, 30, 0xFF336699u));
  auto engine = std::make_unique<TReaderEngine>(*Config, 1);
  CreateWindow({book.string()}, 600, 400, std::move(engine));
  ASSERT_EQ(Current(), 0);
  Cmd(actAddBookmark).Execute();
  // Replacing the book puts the first one into the history.
  Open({(book / "b.png").string()});
  Settle();
  ASSERT_FALSE(Form->Menus().OpenRecent()->actions().isEmpty());
  ASSERT_FALSE(Form->Menus().BookmarkGoto()->actions().isEmpty());
  RunDialog([&](TConfigDlg& D) { D.ResetButton()->click(); });
  EXPECT_TRUE(Form->Menus().OpenRecent()->actions().isEmpty());
  EXPECT_TRUE(Form->Menus().ResumeRecent()->actions().isEmpty());
  EXPECT_TRUE(Form->Menus().BookmarkGoto()->actions().isEmpty());
  EXPECT_FALSE(Cmd(acResumeLast).IsEnabled());
}

// A change in the dialog hands the engine the options the commands show now, not those read
// at start-up.
TEST_F(ConfigDlgTest, AppliedOptionsKeepWhatTheCommandsShow) {
  CreateWindow({"book:4"});
  for (TCommandId id : {acDoublePage, acCover, acAutoColors, acJapaneseMode, acFitAll})
    ASSERT_TRUE(Cmd(id).Execute()) << Cmd(id).Name;
  Cmd(acShadow).Execute();
  RunDialog([&](TConfigDlg& D) { Slide(D, "tbCachePages", 3); });
  const TPipelineOptions& p = Book->Applied.Pipeline;
  EXPECT_EQ(p.FCacheSize, 3);
  EXPECT_TRUE(p.FDblPage);
  EXPECT_TRUE(p.FCover);
  EXPECT_TRUE(p.FAutoColor);
  EXPECT_TRUE(p.FJapaneseMode);
  EXPECT_TRUE(p.FFitAll);
  EXPECT_FALSE(p.FShadow2Pages);
}

// Closed with "Close" the window shows the current spread again; with the close box it does
// not.
TEST_F(ConfigDlgTest, CloseRefreshesTheCurrentSpreadAndTheCloseBoxDoesNot) {
  CreateWindow({"book:3"});
  const int before = Book->Displays;
  RunDialog([](TConfigDlg&) {}, /*CloseBox=*/true);
  EXPECT_EQ(Book->Displays, before);
  RunDialog([](TConfigDlg&) {});
  EXPECT_GT(Book->Displays, before);
}

// The dialog's texts go through the catalogue when it opens.
TEST_F(ConfigDlgTest, DialogTextsAreTranslated) {
  WriteFile(Dir / "mo" / "fr_fr.mo",
            MakeMo({{"Close", "Fermer"}, {"Other", "Autre"}, {"Small cursor", "Petit curseur"}}));
  TCountryInfo fr;
  fr.parse("fr_fr");
  LoadCatalogue(fr, {(Dir / "mo").string()});
  CreateWindow();
  RunDialog([&](TConfigDlg& D) {
    EXPECT_EQ(D.CloseButton()->text(), "Fermer");
    EXPECT_EQ(D.Pages()->tabText(2), "Autre");
    EXPECT_EQ(D.Control<QCheckBox>("chkSmallCursor")->text(), "Petit curseur");
    EXPECT_EQ(D.Pages()->tabText(0), "Keyboard");
  });
  UnloadCatalogue();
}

}  // namespace
}  // namespace brivell::test
