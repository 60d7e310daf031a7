/*
 * Builds the reader's command list from a constant table with one row per command, kept in
 * enumeration order, and keeps each command's QAction in step with the command's state.
 * TCommandList's constructor copies each row into an owned TCommand, parses the row's key text
 * into a primary shortcut and a secondary list, and derives the Checkable flag. SyncAction and
 * Update return early while Action is null, so nothing shows on a menu until CreateActions has
 * run. Menu triggers and key dispatch both end in TCommand::Execute, which runs the update handler
 * before the execute handler, so a disabled command does nothing.
 */
#include "main/Commands.h"

#include <QAction>
#include <QObject>
#include <QSignalBlocker>
#include <QString>

namespace brivell {

namespace {

// One row of the built-in table; the constructor copies every field into a TCommand except Keys,
// which SetBuiltInShortCuts parses.
struct TCommandDef {
  TCommandId Id;
  const char* Name;
  const char* Category;
  const char* Caption;
  const char* Hint;
  const char* Keys;  // primary, then the secondary texts after ";" separated by ","
  bool AutoCheck;
  bool Checked;
  // Copied unchanged into TCommand::Tag; within a category the rows number their entries, e.g. 0
  // to 15 for the resize rows, and the zoom rows carry the percentage of their caption.
  int Tag;
  const char* Icon;
};

using enum TCommandId;

// The built-in commands, in list order.
constexpr TCommandDef kCommands[] = {
    {acLoadFiles, "acLoadFiles", "File", "Load Files ...", "Open one or more book", "Ctrl+L;L",
     false, false, 0, "open"},
    {acSaveToFile, "acSaveToFile", "File", "Save to File ...", "Save to file", "Ctrl+S", false,
     false, 0, "save"},
    {acSaveToClipboard, "acSaveToClipboard", "File", "Save to clipboard ...", "Save to clipboard",
     "Ctrl+C", false, false, 0, "clipboard"},
    {acExit, "acExit", "File", "Exit", "Exit Application", "Ctrl+Q;X,Esc", false, false, 0, "exit"},
    {acMinimize, "acMinimize", "File", "Minimize", "", "Ctrl+M;M", false, false, 0, ""},
    {acFullscreen, "acFullscreen", "File", "Full screen", "Display in full screen mode", "F11",
     true, false, 0, "fullscreen"},
    {acFullDesktop, "acFullDesktop", "File", "Full desktop", "", "F12", true, false, 0, ""},
    {acFirstPage, "acFirstPage", "Read", "First page", "Go to first page", "Home", false, false, 0,
     "first"},
    {acLastPage, "acLastPage", "Read", "Last page", "Go to last page", "End", false, false, 0,
     "last"},
    {acNextPage, "acNextPage", "Read", "Next page", "Go to next page", "PgDn;Enter", false, false,
     0, "next"},
    {acPreviousPage, "acPreviousPage", "Read", "Previous page", "Go to previous page", "PgUp;BkSp",
     false, false, 0, "previous"},
    {acPrint, "acPrint", "File", "Print ...", "", "", false, false, 0, "print"},
    {acPrinterSetup, "acPrinterSetup", "File", "Printer setup ...", "", "", false, false, 0, ""},
    {acFitPUH, "acFitPUH", "Fit portrait", "Under Height", "", "", false, false, 0, ""},
    {acFitPUW, "acFitPUW", "Fit portrait", "Under Width", "", "", false, false, 1, ""},
    {acFitPOH, "acFitPOH", "Fit portrait", "Over Height", "", "", false, false, 2, ""},
    {acFitPOW, "acFitPOW", "Fit portrait", "Over Width", "", "", false, false, 3, ""},
    {acFitLUH, "acFitLUH", "Fit landscape", "Under Height", "", "", false, false, 4, ""},
    {acFitLUW, "acFitLUW", "Fit landscape", "Under Width", "", "", false, false, 5, ""},
    {acFitLOH, "acFitLOH", "Fit landscape", "Over Height", "", "", false, false, 6, ""},
    {acFitLOW, "acFitLOW", "Fit landscape", "Over Width", "", "", false, false, 7, ""},
    {acFitAll, "acFitAll", "Options", "Fit to screen", "Fits each page to the screen", "Ctrl+F;F",
     true, false, 0, "fit"},
    {acAutoColors, "acAutoColors", "Options", "Auto colors", "Automatic Color Correction",
     "Ctrl+A;A", true, false, 0, "colors"},
    {acResNearest, "acResNearest", "Resize algorithme", "Nearest (faster)", "", "", false, false, 0,
     ""},
    {acResLinear, "acResLinear", "Resize algorithme", "Linear", "", "", false, false, 1, ""},
    {acResDraft, "acResDraft", "Resize algorithme", "Draft", "", "", false, false, 2, ""},
    {acResKernBox, "acResKernBox", "Resize algorithme", "Box", "", "", false, false, 3, ""},
    {acResKernLinear, "acResKernLinear", "Resize algorithme", "Linear 2", "", "", false, false, 4,
     ""},
    {acResKernCosine, "acResKernCosine", "Resize algorithme", "Cosine", "", "", false, false, 5,
     ""},
    {acResKernSpline, "acResKernSpline", "Resize algorithme", "Spline", "", "", false, false, 6,
     ""},
    {acResKernCubic, "acResKernCubic", "Resize algorithme", "Cubic", "", "", false, false, 7, ""},
    {acResKernMitchell, "acResKernMitchell", "Resize algorithme", "Mitchell", "", "", false, false,
     8, ""},
    {acResKernLanczos, "acResKernLanczos", "Resize algorithme", "Lanczos (better quality)", "", "",
     false, false, 9, ""},
    {acResKernGaussian, "acResKernGaussian", "Resize algorithme", "Gaussian", "", "", false, false,
     10, ""},
    {acResKernBlackman, "acResKernBlackman", "Resize algorithme", "Blackman", "", "", false, false,
     11, ""},
    {acResKernTHann, "acResKernTHann", "Resize algorithme", "Thann", "", "", false, false, 12, ""},
    {acResKernHamming, "acResKernHamming", "Resize algorithme", "Hamming", "", "", false, false, 13,
     ""},
    {acResKernSinsh, "acResKernSinsh", "Resize algorithme", "Sinsh", "", "", false, false, 14, ""},
    {acResKernHermite, "acResKernHermite", "Resize algorithme", "Hermite", "", "", false, false, 15,
     ""},
    {acDoublePage, "acDoublePage", "Double page", "Double page", "Display two pages", "Ctrl+D;D",
     true, false, 0, "double"},
    {acResumeLast, "acResumeLast", "File", "Resume last file",
     "Resumes the last book to the last page read", "Ctrl+R;R", false, false, 0, "resume"},
    {acWebSite, "acWebSite", "Help", "Web site", "", "", false, false, 0, ""},
    {acRoThisLeft, "acRoThisLeft", "Rotate", "Left", "", "", false, false, 1, ""},
    {acRoThisRight, "acRoThisRight", "Rotate", "Right", "", "", false, false, 2, ""},
    {acAutoSlide, "acAutoSlide", "Read", "Automatic slideshow", "Start automatic slideshow",
     "Ctrl+H;H", true, false, 0, ""},
    {acScrollBars, "acScrollBars", "Options", "Scroll bars", "", "Ctrl+B;B", false, false, 0, ""},
    {acConfig, "acConfig", "Options", "Configure ...", "", "", false, false, 0, ""},
    {acCheckUpdate, "acCheckUpdate", "Help", "Check for update", "", "", false, false, 0, ""},
    {acAbout, "acAbout", "Help", "About", "", "", false, false, 0, ""},
    {acNextVolume, "acNextVolume", "File", "Load next file", "", "", false, false, 0, ""},
    {acPreviousVolume, "acPreviousVolume", "File", "Load previous file", "", "", false, false, 0,
     ""},
    {acOpenFolder, "acOpenFolder", "File", "Open folder ...", "", "", false, false, 0, ""},
    {acClearHistory, "acClearHistory", "Options", "Clear history", "", "", false, false, 0, ""},
    {acJapaneseMode, "acJapaneseMode", "Options", "Japanese mode", "Japanese reading", "Ctrl+J",
     true, false, 0, "japanese"},
    {acRotateReset, "acRotateReset", "Rotate", "Reset", "", "", false, false, 3, ""},
    {acFitA, "acFitA", "Fit tool box", "Under Height", "Under Height", "", true, false, 0, ""},
    {acFitB, "acFitB", "Fit tool box", "Under Width", "Under Width", "", true, false, 1, ""},
    {acFitC, "acFitC", "Fit tool box", "Over Width", "Over Width", "", true, false, 2, ""},
    {acFitD, "acFitD", "Fit tool box", "Over Height", "Over Height", "", true, false, 3, ""},
    {acThumbSlider, "acThumbSlider", "Read", "Thumbnails", "Show thumbnails", "Ctrl+T", true, false,
     0, "thumbs"},
    {acShadow, "acShadow", "Double page", "Shadow", "", "", true, true, 0, ""},
    {acZoomIn, "acZoomIn", "Zoom", "Zoom in", "Zoom in", "Num +", false, false, 0, ""},
    {acZoomOut, "acZoomOut", "Zoom", "Zoom out", "Zoom out", "Num -", false, false, 0, ""},
    {acZoom100, "acZoom100", "Zoom", "Zoom 100%", "Zoom 100%", "", false, false, 100, ""},
    {acZoom125, "acZoom125", "Zoom", "Zoom 125%", "Zoom 125%", "", false, false, 125, ""},
    {acZoom150, "acZoom150", "Zoom", "Zoom 150%", "Zoom 150%", "", false, false, 150, ""},
    {acZoom200, "acZoom200", "Zoom", "Zoom 200%", "Zoom 200%", "", false, false, 200, ""},
    {acZoom400, "acZoom400", "Zoom", "Zoom 400%", "Zoom 400%", "", false, false, 400, ""},
    {acMagnifier, "acMagnifier", "Options", "Magnifier", "Magnifier", "Ctrl+W", true, false, 0, ""},
    {acLeapMotion, "acLeapMotion", "Options", "Leap Motion", "", "", true, false, 0, ""},
    {acSlider, "acSlider", "Read", "Slider", "", "Ctrl+I", true, false, 0, ""},
    {actScrollDown, "actScrollDown", "Read", "Scroll down", "", "Down;Space", false, false, 0, ""},
    {actScrollUp, "actScrollUp", "Read", "Scroll up", "", "Up", false, false, 0, ""},
    {acCover, "acCover", "Double page", "Cover", "", "", true, false, 0, ""},
    {actScrollLeft, "actScrollLeft", "Read", "Scroll left", "", "Left", false, false, 0, ""},
    {actScrollRight, "actScrollRight", "Read", "Scroll right", "", "Right", false, false, 0, ""},
    {actRotateAllLeft, "actRotateAllLeft", "Rotate all", "Left", "", "", false, false, 1, ""},
    {actRotateAllRight, "actRotateAllRight", "Rotate all", "Right", "", "", false, false, 2, ""},
    {actRotateAllReset, "actRotateAllReset", "Rotate all", "Reset", "", "", false, false, 3, ""},
    {actAddBookmark, "actAddBookmark", "Bookmarks", "Add", "", "", false, false, 0, ""},
    {actForwardOnePage, "actForwardOnePage", "Double page", "Forward one page", "", "", true, false,
     0, ""},
    {acSplit, "acSplit", "Double page", "Split", "", "", false, false, 0, ""},
    {acShowToolbar, "acShowToolbar", "Options", "Toolbar visible", "", "", true, false, 0, ""},
};
// Adding an enumerator without adding a row, or the reverse, stops the build here.
static_assert(std::size(kCommands) == kCommandCount, "one row per command");

// Checked at compile time because operator[] indexes FItems by the enumeration value, and the
// constructor pushes rows in table order: row 3 must be acExit for Commands[acExit] to return the
// exit command.
constexpr bool RowsInListOrder() {
  for (int i = 0; i < kCommandCount; ++i)
    if (static_cast<int>(kCommands[i].Id) != i) return false;
  return true;
}
static_assert(RowsInListOrder(), "rows follow the enumeration");

// The primary shortcut and the secondary list of the table row.
void SetBuiltInShortCuts(TCommand& c, const TCommandDef& d) {
  // Splits e.g. "Ctrl+Q;X,Esc" into the primary "Ctrl+Q" and the secondaries "X" and "Esc"; for
  // "F11" there is no ';', so substr(0, npos) takes the whole text and the secondary list stays
  // empty.
  const std::string_view keys = d.Keys;
  const auto semi = keys.find(';');
  c.ShortCut = TextToShortCut(keys.substr(0, semi));
  // Cleared so that a second call from RestoreBuiltInShortCuts replaces the list instead of
  // appending to it.
  c.SecondaryShortCuts.clear();
  if (semi == std::string_view::npos) return;
  std::string_view rest = keys.substr(semi + 1);
  // Each entry keeps the table's text as written next to its parsed code; a trailing comma leaves
  // rest empty and ends the loop.
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view text = rest.substr(0, comma);
    c.SecondaryShortCuts.push_back({std::string(text), TextToShortCut(text)});
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

// The menu text is the caption plus the primary shortcut only; secondary shortcuts never appear on
// the action.
QString ActionText(const TCommand& c) {
  QString text = QString::fromStdString(c.Caption);
  // Qt menus show what follows a tab in the shortcut column.
  const std::string keys = ShortCutToText(c.ShortCut);
  if (!keys.empty()) text += '\t' + QString::fromStdString(keys);
  return text;
}

}  // namespace

// Update comes first so that OnUpdate refreshes Enabled and Checked before the decision; for an
// auto-check command the flip happens before OnExecute, so the handler sees the new state. A
// command with no OnExecute still returns true when enabled.
bool TCommand::Execute() {
  Update();
  if (!Enabled) return false;
  if (AutoCheck) {
    Checked = !Checked;
    // The menu check mark follows the flip before the handler runs.
    SyncAction();
  }
  if (OnExecute) OnExecute(*this);
  return true;
}

// Unlike Update, this leaves the bound action untouched.
bool TCommand::IsEnabled() {
  if (OnUpdate) OnUpdate(*this);
  return Enabled;
}

void TCommand::Update() {
  if (OnUpdate) OnUpdate(*this);
  // Update runs on every idle pass: only the states, which are cheap to compare.
  if (!Action) return;
  // Blocks the action's signals while its states are set, so these setters do not re-enter
  // handlers connected to the action.
  const QSignalBlocker block(Action);
  if (Action->isEnabled() != Enabled) Action->setEnabled(Enabled);
  if (Action->isChecked() != Checked) Action->setChecked(Checked);
}

bool TCommand::MatchesShortCut(TShortCut Code) const {
  // Code 0 means no key; without this check every command with no shortcut would match it.
  if (Code == 0) return false;
  if (ShortCut == Code) return true;
  for (const auto& s : SecondaryShortCuts)
    if (s.Code == Code) return true;
  return false;
}

// Only the secondary list changes, and it does not show on the action, so no SyncAction is needed
// here.
void TCommand::SetSecondaryShortCuts(const std::vector<TShortCut>& Codes) {
  SecondaryShortCuts.clear();
  for (TShortCut c : Codes) SecondaryShortCuts.push_back({ShortCutToText(c), c});
}

void TCommand::SetPrimaryShortcut(TShortCut Value) {
  // The action text includes the primary key text, so it is refreshed.
  ShortCut = Value;
  SyncAction();
}

// Stored shortcuts are replayed as a clear followed by one AddSecondaryShortcut per stored code.
void TCommand::ClearSecondaryShortcuts() {
  SecondaryShortCuts.clear();
}

void TCommand::AddSecondaryShortcut(TShortCut Value) {
  // A stored 0 stands for a list the user emptied: it replaces the built-in list by nothing.
  if (Value == 0) return;
  SecondaryShortCuts.push_back({ShortCutToText(Value), Value});
}

// Every setter is guarded by a comparison, so repeated calls with unchanged state do not touch the
// action. When there is no hint the tooltip falls back to the caption: acMinimize shows
// "Minimize".
void TCommand::SyncAction() const {
  if (!Action) return;
  const QSignalBlocker block(Action);
  const QString text = ActionText(*this);
  if (Action->text() != text) Action->setText(text);
  const QString hint = QString::fromStdString(Hint.empty() ? Caption : Hint);
  if (Action->toolTip() != hint) Action->setToolTip(hint);
  if (Action->isEnabled() != Enabled) Action->setEnabled(Enabled);
  if (Action->isChecked() != Checked) Action->setChecked(Checked);
}

TCommandList::TCommandList() {
  // Commands are held by unique_ptr, so their addresses stay fixed; CreateActions' lambdas rely on
  // this.
  FItems.reserve(kCommandCount);
  for (const auto& d : kCommands) {
    auto c = std::make_unique<TCommand>();
    c->Id = d.Id;
    c->Name = d.Name;
    c->Category = d.Category;
    c->Caption = d.Caption;
    c->Hint = d.Hint;
    c->Icon = d.Icon;
    c->AutoCheck = d.AutoCheck;
    c->Checked = d.Checked;
    c->Tag = d.Tag;
    const std::string_view cat = d.Category;
    // Some commands are checkable without being auto-check, e.g. acScrollBars, acSplit and the fit
    // and resize groups, so their Checked state comes only from OnUpdate; acShadow starts out
    // checked.
    c->Checkable = d.AutoCheck || d.Checked || cat == "Fit portrait" || cat == "Fit landscape" ||
                   cat == "Resize algorithme" || d.Id == acScrollBars || d.Id == acSplit;
    SetBuiltInShortCuts(*c, d);
    FItems.push_back(std::move(c));
  }
}

void TCommandList::RestoreBuiltInShortCuts() {
  for (const auto& d : kCommands) {
    // Looks each command up by Id, so this works whatever the stored shortcuts did to the list;
    // SyncAction then shows the restored primary key in the menu.
    TCommand& c = (*this)[d.Id];
    SetBuiltInShortCuts(c, d);
    c.SyncAction();
  }
}

// Linear scan comparing exact names; the table names equal the enumerator names, so at most one
// command matches.
TCommand* TCommandList::Find(std::string_view Name) {
  for (auto& c : FItems)
    if (c->Name == Name) return c.get();
  return nullptr;
}

TCommand* TCommandList::MatchShortCut(TShortCut Code) {
  // A zero code returns nullptr at once instead of scanning.
  if (Code == 0) return nullptr;
  for (auto& c : FItems)
    if (c->MatchesShortCut(Code)) return c.get();
  return nullptr;
}

bool TCommandList::DispatchShortCut(TShortCut Code) {
  TCommand* c = MatchShortCut(Code);
  // Only the first match is executed; if it is disabled, Execute returns false and no later
  // command with the same key is tried.
  return c != nullptr && c->Execute();
}

void TCommandList::UpdateAll() {
  // Called on each idle pass; each call runs OnUpdate and pushes the enabled and checked states to
  // the action.
  for (auto& c : FItems) c->Update();
}

void TCommandList::CreateActions(QObject* Parent) {
  for (auto& item : FItems) {
    TCommand* c = item.get();
    // The Qt parent owns the action; the command keeps only a raw pointer to it.
    auto* a = new QAction(Parent);
    a->setObjectName(QString::fromStdString(c->Name));
    // Set before the first SyncAction so the initial setChecked takes effect on a checkable
    // action.
    a->setCheckable(c->Checkable);
    c->Action = a;
    // The action is the connection's context, so the connection ends when the action is destroyed;
    // c stays valid because the list owns each command through a unique_ptr.
    QObject::connect(a, &QAction::triggered, a, [c]() {
      // Qt has already toggled a checkable action; the command owns its checked state.
      c->SyncAction();
      // For a checkable command that is not auto-check, the SyncAction above has already put Qt's
      // toggle back to Checked, so only OnUpdate decides the mark.
      c->Execute();
    });
    // Gives the new action its caption with key text, tooltip and states.
    c->SyncAction();
  }
}

}  // namespace brivell
