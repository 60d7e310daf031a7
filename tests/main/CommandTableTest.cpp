// The command table: list order, default shortcuts and their key texts, the enable rules
// without a book, key dispatch, stored shortcuts and stored options read at start-up.

#include "WindowFixture.h"
#include "brivellutils/Resample.h"
#include "config/SQLiteDatabase.h"
#include "main/KeyDispatcher.h"
#include "main/ReaderEngine.h"
#include "main/ShortCut.h"

namespace brivell::test {
namespace {

// Modifier bits 0x2000 Shift, 0x4000 Ctrl and 0x8000 Alt are ORed onto a virtual key code; 16460 =
// 0x4000 + 'L' (76) gives "Ctrl+L". Each case is checked in both directions.
TEST(ShortCutText, CodesAndTextsRoundTrip) {
  struct Case {
    const char* Name;
    TShortCut Code;
    const char* Text;
  };
  const Case cases[] = {
      {"ctrl letter", 16460, "Ctrl+L"},
      {"page down", 34, "PgDn"},
      {"page up", 33, "PgUp"},
      {"escape", 0x1B, "Esc"},
      {"enter", 0x0D, "Enter"},
      {"backspace", 0x08, "BkSp"},
      {"space", 0x20, "Space"},
      {"function key", 0x7B, "F12"},
      {"numpad plus", 0x6B, "Num +"},
      {"all modifiers in order", 0x2000 | 0x4000 | 0x8000 | 'A', "Shift+Ctrl+Alt+A"},
      {"shift arrow", 0x2000 | 0x28, "Shift+Down"},
      {"ctrl digit", 0x4000 | '5', "Ctrl+5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ShortCutToText(c.Code), c.Text);
    EXPECT_EQ(TextToShortCut(c.Text), c.Code);
  }
  // Empty text, a modifier with no key and an unknown modifier all parse to 0, and 0 prints as
  // empty text; the last line shows parsing ignores letter case.
  EXPECT_EQ(TextToShortCut(""), 0);
  EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
  EXPECT_EQ(TextToShortCut("Hyper+Q"), 0);
  EXPECT_EQ(ShortCutToText(0), "");
  EXPECT_EQ(TextToShortCut("ctrl+l"), 16460);
}

// A keypad Plus or Minus maps to the numpad codes, while keypad Enter keeps the plain Enter code;
// a modifier key pressed alone yields 0.
TEST(ShortCutText, QtKeysBecomeVirtualKeyCodes) {
  EXPECT_EQ(ShortCutFromKey(Qt::Key_L, Qt::ControlModifier), 16460);
  EXPECT_EQ(ShortCutFromKey(Qt::Key_PageDown, Qt::NoModifier), 34);
  EXPECT_EQ(ShortCutFromKey(Qt::Key_Enter, Qt::KeypadModifier), 0x0D);
  EXPECT_EQ(ShortCutFromKey(Qt::Key_Plus, Qt::KeypadModifier), 0x6B);
  EXPECT_EQ(ShortCutFromKey(Qt::Key_Minus, Qt::KeypadModifier), 0x6D);
  EXPECT_EQ(ShortCutFromKey(Qt::Key_F11, Qt::NoModifier), 0x7A);
  EXPECT_EQ(ShortCutFromKey(Qt::Key_Shift, Qt::ShiftModifier), 0);
}

// Commands are reached by index in this order, so a new command must keep all 83 positions; the
// index is printed with each mismatch.
TEST(CommandList, EightyThreeCommandsInListOrder) {
  TCommandList list;
  ASSERT_EQ(list.Count(), 83);
  const char* order[] = {"acLoadFiles",
                         "acSaveToFile",
                         "acSaveToClipboard",
                         "acExit",
                         "acMinimize",
                         "acFullscreen",
                         "acFullDesktop",
                         "acFirstPage",
                         "acLastPage",
                         "acNextPage",
                         "acPreviousPage",
                         "acPrint",
                         "acPrinterSetup",
                         "acFitPUH",
                         "acFitPUW",
                         "acFitPOH",
                         "acFitPOW",
                         "acFitLUH",
                         "acFitLUW",
                         "acFitLOH",
                         "acFitLOW",
                         "acFitAll",
                         "acAutoColors",
                         "acResNearest",
                         "acResLinear",
                         "acResDraft",
                         "acResKernBox",
                         "acResKernLinear",
                         "acResKernCosine",
                         "acResKernSpline",
                         "acResKernCubic",
                         "acResKernMitchell",
                         "acResKernLanczos",
                         "acResKernGaussian",
                         "acResKernBlackman",
                         "acResKernTHann",
                         "acResKernHamming",
                         "acResKernSinsh",
                         "acResKernHermite",
                         "acDoublePage",
                         "acResumeLast",
                         "acWebSite",
                         "acRoThisLeft",
                         "acRoThisRight",
                         "acAutoSlide",
                         "acScrollBars",
                         "acConfig",
                         "acCheckUpdate",
                         "acAbout",
                         "acNextVolume",
                         "acPreviousVolume",
                         "acOpenFolder",
                         "acClearHistory",
                         "acJapaneseMode",
                         "acRotateReset",
                         "acFitA",
                         "acFitB",
                         "acFitC",
                         "acFitD",
                         "acThumbSlider",
                         "acShadow",
                         "acZoomIn",
                         "acZoomOut",
                         "acZoom100",
                         "acZoom125",
                         "acZoom150",
                         "acZoom200",
                         "acZoom400",
                         "acMagnifier",
                         "acLeapMotion",
                         "acSlider",
                         "actScrollDown",
                         "actScrollUp",
                         "acCover",
                         "actScrollLeft",
                         "actScrollRight",
                         "actRotateAllLeft",
                         "actRotateAllRight",
                         "actRotateAllReset",
                         "actAddBookmark",
                         "actForwardOnePage",
                         "acSplit",
                         "acShowToolbar"};
  for (int i = 0; i < 83; ++i) EXPECT_EQ(list.At(i).Name, order[i]) << i;
}

TEST(CommandList, DefaultShortcutsAndFlags) {
  TCommandList list;
  struct Case {
    const char* Name;
    const char* Primary;
    std::vector<std::string> Secondary;
    bool AutoCheck;
  };
  const Case cases[] = {
      {"acLoadFiles", "Ctrl+L", {"L"}, false},
      {"acExit", "Ctrl+Q", {"X", "Esc"}, false},
      {"acNextPage", "PgDn", {"Enter"}, false},
      {"acPreviousPage", "PgUp", {"BkSp"}, false},
      {"actScrollDown", "Down", {"Space"}, false},
      {"acFullscreen", "F11", {}, true},
      {"acZoomIn", "Num +", {}, false},
      {"acZoomOut", "Num -", {}, false},
      {"acDoublePage", "Ctrl+D", {"D"}, true},
      {"acJapaneseMode", "Ctrl+J", {}, true},
      {"acScrollBars", "Ctrl+B", {"B"}, false},
      {"acResKernLanczos", "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCommand* cmd = list.Find(c.Name);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(ShortCutToText(cmd->ShortCut), c.Primary);
    std::vector<std::string> texts;
    for (const auto& s : cmd->SecondaryShortCuts) {
      texts.push_back(s.Text);
      // Each secondary entry holds its code and its text, and the two must agree.
      EXPECT_EQ(ShortCutToText(s.Code), s.Text);
    }
    EXPECT_EQ(texts, c.Secondary);
    EXPECT_EQ(cmd->AutoCheck, c.AutoCheck);
  }
  // Besides shortcuts, the table carries a default Checked state and per-command Tag values, read
  // here straight from the list.
  EXPECT_TRUE(list[TCommandId::acShadow].Checked);
  EXPECT_EQ(list[TCommandId::acZoom400].Tag, 400);
  EXPECT_EQ(list[TCommandId::acFitLOW].Tag, 7);
  EXPECT_EQ(list[TCommandId::acResKernHermite].Tag, 15);
  EXPECT_EQ(list.Find("acNothing"), nullptr);
}

// Execute asks OnUpdate first; a command it leaves disabled returns false, keeps its check state
// and never reaches OnExecute.
TEST(CommandList, DisabledCommandIsNotRunAndNotFlipped) {
  TCommandList list;
  TCommand& c = list[TCommandId::acDoublePage];
  int runs = 0;
  bool enabled = false;
  c.OnUpdate = [&](TCommand& C) { C.Enabled = enabled; };
  c.OnExecute = [&](TCommand&) { ++runs; };
  EXPECT_FALSE(c.Execute());
  EXPECT_FALSE(c.Checked);
  EXPECT_EQ(runs, 0);
  enabled = true;
  EXPECT_TRUE(c.Execute());
  EXPECT_TRUE(c.Checked);  // auto-check flips before the handler runs
  EXPECT_EQ(runs, 1);
}

// With no book open, nothing is current (-1) and only commands that open, configure, quit or
// change layout stay enabled.
TEST_F(WindowTest, WithoutBookOnlyTheOpeningCommandsAreEnabled) {
  CreateWindow();
  using enum TCommandId;
  for (TCommandId id : {acNextPage,        acPreviousPage, acFirstPage,   acLastPage, acSaveToFile,
                        acSaveToClipboard, acZoomIn,       acZoomOut,     acZoom100,  acRoThisLeft,
                        actRotateAllRight, acMagnifier,    acThumbSlider, acSlider,   acNextVolume,
                        acResumeLast,      actScrollDown,  acPrint,       acCover,    acSplit}) {
    EXPECT_FALSE(Cmd(id).IsEnabled()) << Cmd(id).Name;
  }
  for (TCommandId id : {acLoadFiles, acOpenFolder, acConfig, acExit, acDoublePage, acFitAll})
    EXPECT_TRUE(Cmd(id).IsEnabled()) << Cmd(id).Name;
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(Current(), -1);
}

// Space reaches actScrollDown through its secondary key, Return and Backspace turn pages, and End
// jumps to the last index, 3. Both L and Ctrl+L open the file dialog, and D toggles double page
// and stores the option.
TEST_F(WindowTest, DefaultKeysRunTheirCommands) {
  CreateWindow({"tall:4"});
  ASSERT_EQ(Current(), 0);
  Key(Qt::Key_Space);
  EXPECT_EQ(Form->View().VRange().Position, 200);
  Key(Qt::Key_Return);
  EXPECT_EQ(Current(), 1);
  Key(Qt::Key_Backspace);
  EXPECT_EQ(Current(), 0);
  Key(Qt::Key_End);
  EXPECT_EQ(Current(), 3);
  Key(Qt::Key_L);
  EXPECT_EQ(OpenDialogs, 1);
  Key(Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(OpenDialogs, 2);
  Key(Qt::Key_D);
  EXPECT_TRUE(Cmd(TCommandId::acDoublePage).Checked);
  EXPECT_TRUE(Config->getOption(opt::dblpage));
}

TEST_F(WindowTest, EscapeAndXCloseTheWindow) {
  // A fresh window is built for each key, since the first one closes it.
  for (Qt::Key k : {Qt::Key_Escape, Qt::Key_X}) {
    CreateWindow({"book:2"});
    ASSERT_TRUE(Form->isVisible());
    Key(k);
    EXPECT_FALSE(Form->isVisible()) << k;
    EXPECT_TRUE(Form->Closing());
  }
}

// Row 1 holds the secondary keys; one stored row replaces the whole default list, so Enter stops
// working and N works instead, while PgDn in row 0 is untouched.
TEST_F(WindowTest, StoredSecondaryRowReplacesTheDefaultList) {
  Config->SetShortcut("acNextPage", 1, 'N');
  CreateWindow({"book:5"});
  Key(Qt::Key_Return);
  EXPECT_EQ(Current(), 0) << "Enter no longer turns the page";
  Key(Qt::Key_N);
  EXPECT_EQ(Current(), 1);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Current(), 2) << "the primary shortcut stays";
}

// Storing 0 in row 0 clears the primary key but leaves the default Enter in place.
TEST_F(WindowTest, StoredPrimaryZeroRemovesTheShortcut) {
  Config->SetShortcut("acNextPage", 0, 0);
  Config->SetShortcut("acUnknownCommand", 0, 'Q');
  CreateWindow({"book:5"});
  EXPECT_EQ(Cmd(TCommandId::acNextPage).ShortCut, 0);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Current(), 0);
  Key(Qt::Key_Return);
  EXPECT_EQ(Current(), 1);
}

// Dispatch stops at the first command in list order that owns the key, whether or not it is
// enabled, so a disabled command swallows the key.
TEST_F(WindowTest, FirstMatchInListOrderDecidesEvenWhenDisabled) {
  // acFirstPage comes before acNextPage in the list; give it PgDn too.
  Config->SetShortcut("acFirstPage", 0, 34);
  CreateWindow({"book:5"});
  ASSERT_EQ(Current(), 0);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Current(), 0) << "acFirstPage is disabled on page 1 and the key goes no further";
  Key(Qt::Key_Return);
  Key(Qt::Key_Return);
  // Two Returns move from page 0 to page 2, where acFirstPage becomes enabled.
  ASSERT_EQ(Current(), 2);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Current(), 0) << "now acFirstPage runs";
}

// The context menu repeats the menu bar's four top-level entries. An action's text puts its
// shortcut after a tab, and its enabled state follows its command only after IdlePass runs the
// update rules.
TEST_F(WindowTest, MenuBarAndContextMenuCarryTheCommands) {
  CreateWindow();
  EXPECT_EQ(Form->menuWidget()->height(), 27);
  QStringList tops;
  for (QAction* a : Form->Menus().MenuBar()->actions()) tops << a->text();
  EXPECT_EQ(tops, QStringList({"File", "Read", "Options", "Help"}));
  QStringList context;
  for (QAction* a : Form->Menus().ContextMenu()->actions()) context << a->text();
  EXPECT_EQ(context, tops);
  const QAction* next = Cmd(TCommandId::acNextPage).Action;
  EXPECT_EQ(next->text(), "Next page\tPgDn");
  EXPECT_EQ(next->toolTip(), "Go to next page");
  EXPECT_FALSE(next->isEnabled());
  Open({"book:3"});
  Form->IdlePass();
  EXPECT_TRUE(next->isEnabled());
}

// A stored option that does not convert, or a database error while the window is built,
// shows the error box with its message; the window starts with the defaults for what could
// not be read and the stored values for the rest.
TEST_F(WindowTest, UnreadableSettingsShowTheErrorAndStartWithDefaults) {
  // ShortcutsRead says whether the damage leaves the shortcuts table readable, which decides
  // whether the stored N or the default PgDn (34) should be in force.
  struct TCase {
    const char* Name;
    std::function<void(TConfig&)> Damage;
    std::string Error;
    bool ShortcutsRead;
  };
  const TCase cases[] = {
      {"fit 300 is not a byte",
       [](TConfig& C) {
         // The same key written as an integer: a row the byte option cannot take.
         constexpr TOption<int32_t> kFitAsInteger{"fit", TOptionType::otInteger,
                                                  TOptionConsumer::ocPipeline, 0, ""};
         // 300 fits no byte, so reading the byte-sized fit option from this row raises the
         // marshalling error.
         C.setOption(kFitAsInteger, 300);
       },
       "Marshalling error", true},
      {"no shortcuts table",
       [](TConfig& C) {
         // Opens the settings file directly, apart from Config, to remove a table the window reads
         // at start-up.
         const IDBConnection db =
             TDBSQLiteConnection::Create(JsonObjectOf({"databasename", C.DatabasePath()}));
         db->RunScript("DROP TABLE shortcuts");
         db->Close();
       },
       "no such table: shortcuts", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case restarts the fixture so that the previous case's damage and window do not carry
    // over.
    TearDown();
    SetUp();
    Errors.clear();
    Config->setOption(opt::dblpage, true);
    if (c.ShortcutsRead) Config->SetShortcut("acNextPage", 0, 'N');
    c.Damage(*Config);
    CreateWindow();
    ASSERT_TRUE(Form->isVisible());
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find(c.Error), std::string::npos) << Errors[0];
    // The fit that failed to read falls back to its default, while dblpage, stored before the
    // damage, still reaches the window.
    EXPECT_EQ(Form->Options().Pipeline.FFit, 0x48) << "the default fit";
    EXPECT_TRUE(Cmd(TCommandId::acDoublePage).Checked) << "what could be read is applied";
    EXPECT_EQ(Cmd(TCommandId::acNextPage).ShortCut, c.ShortcutsRead ? 'N' : 34);
  }
}

TEST_F(WindowTest, StoredLanczosQualityReachesTheScaler) {
  // Puts the process-wide Lanczos quality back to 1 when the test body is left, so later tests
  // start from that value whatever happens here.
  struct TRestore {
    ~TRestore() { SetLanczosQuality(1); }
  } restore;
  struct TCase {
    const char* Name;
    int32_t Stored;
    double Lobes;
  };
  // The cases show 0 raised to one lobe and 1000 cut down to six, with 3 and 6 passed through
  // unchanged.
  const TCase cases[] = {{"three lobes", 3, 3},
                         {"six lobes", 6, 6},
                         {"none is one", 0, 1},
                         {"a damaged store is cut to six", 1000, 6}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Resetting before each window means the value checked can only have come from that window's
    // start-up.
    SetLanczosQuality(1);
    Config->setOption(opt::lanczosquality, c.Stored);
    // The engine applies the pipeline options: the real one.
    CreateWindow({}, 1000, 700, std::make_unique<TReaderEngine>(*Config, 1));
    EXPECT_EQ(LanczosQuality(), c.Lobes);
    // The window is destroyed before the next case builds its own.
    Form.reset();
  }
}

}  // namespace
}  // namespace brivell::test
