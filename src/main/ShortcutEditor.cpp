/*
 * Builds the keyboard settings page and keeps the command tree, the live TCommand objects and the
 * settings store in step. The tree mirrors the menu bar, and each node carries its command id, or
 * -1 for a heading, under kCommandRole. Selecting a node fills both fields with their signals
 * blocked. Each later edit is parsed, applied to the command, written to the store and followed by
 * a fresh conflict list. TKeyCapture only produces text, and the "<<" buttons move that text into
 * the fields, where the normal change handlers take it.
 */
#include "main/ShortcutEditor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <vector>

#include "base/Format.h"
#include "base/ScopeGuard.h"
#include "config/Config.h"
#include "main/KeyDispatcher.h"
#include "main/MainMenus.h"

namespace brivell {

namespace {

// Item data role holding a node's command id, or -1 for a heading.
constexpr int kCommandRole = Qt::UserRole;

// The command bound to a menu entry, or nullptr (headings, run-time entries).
TCommand* CommandOf(TCommandList& Commands, const QAction* Action) {
  for (int i = 0; i < Commands.Count(); ++i)
    if (Commands.At(i).Action == Action) return &Commands.At(i);
  return nullptr;
}

// True when any action in the menu or its submenus, at any depth, is bound to a command; this
// decides whether a submenu gets a tree node.
bool HasNamedCommand(TCommandList& Commands, const QMenu* Menu) {
  for (const QAction* a : Menu->actions()) {
    if (a->isSeparator()) continue;
    if (const QMenu* sub = a->menu()) {
      if (HasNamedCommand(Commands, sub)) return true;
    } else if (CommandOf(Commands, a)) {
      return true;
    }
  }
  return false;
}

QString NoAmpersands(QString Text) {
  return Text.remove('&');
}

QIcon BlankIcon() {
  QPixmap blank(16, 16);
  blank.fill(Qt::transparent);
  return QIcon(blank);
}

bool IsModifierKey(int Key) {
  return Key == Qt::Key_Shift || Key == Qt::Key_Control || Key == Qt::Key_Alt ||
         Key == Qt::Key_Meta || Key == Qt::Key_AltGr;
}

// Strips only space characters at both ends; a text of spaces alone gives an empty string.
std::string Trimmed(const std::string& Text) {
  const auto first = Text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return Text.substr(first, Text.find_last_not_of(' ') - first + 1);
}

}  // namespace

void TKeyCapture::keyPressEvent(QKeyEvent* Event) {
  // Tab keeps moving the focus; every other key is only captured, never typed.
  if (Event->key() == Qt::Key_Tab || Event->key() == Qt::Key_Backtab) {
    QLineEdit::keyPressEvent(Event);
    return;
  }
  Event->accept();
  if (!IsModifierKey(Event->key())) {
    FPressedKey = Event->key();
    FPressedMods = Event->modifiers();
  }
}

void TKeyCapture::keyReleaseEvent(QKeyEvent* Event) {
  Event->accept();
  // Auto-repeat releases are ignored, so holding a key down does not rewrite the text again and
  // again.
  if (Event->isAutoRepeat() || IsModifierKey(Event->key())) return;
  Qt::KeyboardModifiers mods = Event->modifiers();
  // The modifiers held at press time are added only when the released key is the one last pressed.
  // FPressedKey is reset, so a second release of that key sees no stored modifiers.
  if (Event->key() == FPressedKey) mods |= FPressedMods;
  FPressedKey = 0;
  const std::string text = ShortCutToText(ShortCutFromKey(Event->key(), mods));
  // A key with no name leaves the field's old text in place.
  if (!text.empty()) setText(QString::fromStdString(text));
}

TShortcutEditor::TShortcutEditor(IConfigHost& Host, QWidget* Parent) : QWidget(Parent), F(Host) {
  setObjectName("KeyboardPage");
  FTree = new QTreeWidget(this);
  FTree->setObjectName("tvShortcuts");
  FTree->setHeaderHidden(true);
  FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTitle = new QLabel(this);
  FTitle->setObjectName("Label4");
  QFont bold = FTitle->font();
  bold.setBold(true);
  FTitle->setFont(bold);
  FPrimary = new QLineEdit(this);
  FPrimary->setObjectName("edtShortcut");
  FSecondary = new QPlainTextEdit(this);
  FSecondary->setObjectName("mmoSecondary");
  FSecondary->setTabChangesFocus(true);
  FHelper = new TKeyCapture(this);
  FHelper->setObjectName("Helper");
  FHelper->setText("<Helper>");
  FHelper->setMinimumWidth(110);
  FHelper->setAlignment(Qt::AlignCenter);
  FCopyPrimary = new QToolButton(this);
  FCopyPrimary->setObjectName("SpeedButton1");
  FCopyPrimary->setText("<<");
  FCopySecondary = new QToolButton(this);
  FCopySecondary->setObjectName("SpeedButton2");
  FCopySecondary->setText("<<");
  FConflicts = new QLabel(this);
  FConflicts->setObjectName("lblConflicts");
  FConflicts->setWordWrap(true);

  auto* right = new QGridLayout;
  right->addWidget(FTitle, 0, 0, 1, 3);
  auto* primaryLabel = new QLabel("Shortcut", this);
  primaryLabel->setBuddy(FPrimary);
  right->addWidget(primaryLabel, 1, 0, 1, 3);
  right->addWidget(FPrimary, 2, 0);
  right->addWidget(FCopyPrimary, 2, 1);
  // The capture field spans rows 2 and 3 of column 2, beside the primary field and the secondary
  // label. Row 4, the secondary list, takes the extra height.
  right->addWidget(FHelper, 2, 2, 2, 1, Qt::AlignTop);
  auto* secondaryLabel = new QLabel("Secondary shortcuts", this);
  secondaryLabel->setBuddy(FSecondary);
  right->addWidget(secondaryLabel, 3, 0, 1, 2);
  right->addWidget(FSecondary, 4, 0);
  right->addWidget(FCopySecondary, 4, 1, Qt::AlignTop);
  right->addWidget(FConflicts, 5, 0, 1, 3);
  right->setRowStretch(4, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(FTree, 1);
  layout->addLayout(right, 1);

  connect(FTree, &QTreeWidget::currentItemChanged, this, [this]() { NodeSelected(); });
  connect(FPrimary, &QLineEdit::textChanged, this, [this]() { PrimaryChanged(); });
  connect(FSecondary, &QPlainTextEdit::textChanged, this, [this]() { SecondaryChanged(); });
  connect(FCopyPrimary, &QToolButton::clicked, this, [this]() { CopyPrimaryClick(); });
  connect(FCopySecondary, &QToolButton::clicked, this, [this]() { CopySecondaryClick(); });
  // Runs once while the tree is still empty, so the edit controls start disabled and the fields
  // start empty.
  NodeSelected();
}

void TShortcutEditor::BuildTree() {
  FTree->clear();
  AddItems(nullptr, nullptr);
}

void TShortcutEditor::AddItems(QMenu* Menu, QTreeWidgetItem* Parent) {
  TCommandList& commands = F.Commands();
  const QList<QAction*> actions = Menu ? Menu->actions() : F.Menus().MenuBar()->actions();
  for (QAction* a : actions) {
    if (a->isSeparator()) continue;
    QMenu* sub = a->menu();
    TCommand* c = sub ? nullptr : CommandOf(commands, a);
    // A submenu is kept only if some command lies below it, and a plain action only if it is bound
    // to a command.
    if (sub ? !HasNamedCommand(commands, sub) : !c) continue;
    auto* node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(FTree);
    node->setText(0, NoAmpersands(c ? QString::fromStdString(c->Caption) : a->text()));
    // Entries without an icon keep the column of those with one.
    node->setIcon(0, a->icon().isNull() && c ? BlankIcon() : a->icon());
    // Headings store -1, which Selected turns into nullptr.
    node->setData(0, kCommandRole, c ? int(c->Id) : -1);
    if (sub) AddItems(sub, node);
    if (!Parent) node->setExpanded(true);
  }
}

bool TShortcutEditor::SelectCommand(TCommandId Id) {
  // Walks the whole tree depth first and selects the first node with the id. Selecting fires
  // currentItemChanged and so NodeSelected.
  for (QTreeWidgetItemIterator it(FTree); *it; ++it)
    if ((*it)->data(0, kCommandRole).toInt() == int(Id)) {
      FTree->setCurrentItem(*it);
      return true;
    }
  return false;
}

TCommand* TShortcutEditor::Selected() const {
  const QTreeWidgetItem* item = FTree->currentItem();
  if (!item) return nullptr;
  const int id = item->data(0, kCommandRole).toInt();
  return id < 0 ? nullptr : &F.Commands()[TCommandId(id)];
}

std::string TShortcutEditor::SecondaryText(const TCommand& C) const {
  std::string text;
  for (size_t i = 0; i < C.SecondaryShortCuts.size(); ++i) {
    if (i) text += '\n';
    // Each secondary keeps its line exactly as it was typed. This rebuilds the memo text last
    // entered, so SecondaryChanged can tell an unchanged memo from an edit.
    text += C.SecondaryShortCuts[i].Text;
  }
  return text;
}

void TShortcutEditor::NodeSelected() {
  const TCommand* c = Selected();
  for (QWidget* w :
       std::initializer_list<QWidget*>{FPrimary, FSecondary, FHelper, FCopyPrimary, FCopySecondary})
    w->setEnabled(c != nullptr);
  const QTreeWidgetItem* item = FTree->currentItem();
  FTitle->setText(item ? item->text(0) : QString());
  // Filling the fields is no edit: a code without a key name must not be taken for a
  // cleared field and stored as "no shortcut".
  const QSignalBlocker primary(FPrimary);
  const QSignalBlocker secondary(FSecondary);
  FPrimary->setText(c ? QString::fromStdString(ShortCutToText(c->ShortCut)) : QString());
  FSecondary->setPlainText(c ? QString::fromStdString(SecondaryText(*c)) : QString());
  ShowConflicts();
}

void TShortcutEditor::PrimaryChanged() {
  TCommand* c = Selected();
  if (!c) return;
  const std::string text = FPrimary->text().toStdString();
  const TShortCut value = TextToShortCut(Trimmed(text));
  // Parsed values are compared, so retyping "ctrl+l" over "Ctrl+L" stores nothing.
  if (value == c->ShortCut) return;
  // A text that does not parse (or is still being typed) changes nothing.
  if (value == 0 && !Trimmed(text).empty()) return;
  // An empty field arrives here as 0 and clears the primary shortcut. The live command changes
  // before the store write, so a failing write keeps the change and only shows the error.
  c->SetPrimaryShortcut(value);
  try {
    F.Settings().SetShortcut(c->Name, 0, value);
  } catch (const std::exception& e) {
    F.ShowError(e.what());
  }
  ShowConflicts();
}

void TShortcutEditor::SecondaryChanged() {
  TCommand* c = Selected();
  if (!c) return;
  const std::string memo = FSecondary->toPlainText().toStdString();
  // Refilling the memo with the same text as the stored lines is not an edit.
  if (memo == SecondaryText(*c)) return;
  c->SecondaryShortCuts.clear();
  try {
    TConfigUpdate group(F.Settings());
    int32_t n = 0;
    size_t start = 0;
    // The <= keeps the text after the last newline as a line, even when it is empty; an empty memo
    // is one empty line.
    while (start <= memo.size()) {
      const size_t end = std::min(memo.find('\n', start), memo.size());
      const std::string line = memo.substr(start, end - start);
      start = end + 1;
      const TShortCut value = TextToShortCut(Trimmed(line));
      if (value == 0) continue;  // lines that do not parse keep no number
      // Only parsed lines are counted: "Ctrl+A\nfoo\nF2" stores Ctrl+A as 1 and F2 as 2, and the
      // command keeps two secondaries.
      ++n;
      c->SecondaryShortCuts.push_back({line, value});
      F.Settings().SetShortcut(c->Name, n, value);
    }
    // Without any row the next start would give the command its built-in list back: a 0 at
    // number 1 keeps the list empty.
    if (n == 0) F.Settings().SetShortcut(c->Name, ++n, 0);
    F.Settings().CleanShortcuts(c->Name, n);
  } catch (const std::exception& e) {
    F.ShowError(e.what());
  }
  ShowConflicts();
}

void TShortcutEditor::CopyPrimaryClick() {
  if (!Selected()) return;
  // Setting the text fires textChanged and so PrimaryChanged. The initial "<Helper>" text does not
  // parse and is ignored there.
  FPrimary->setText(FHelper->text());
}

void TShortcutEditor::CopySecondaryClick() {
  if (!Selected()) return;
  // Appending fires SecondaryChanged, which adds the key as a new numbered line; a line that does
  // not parse is skipped there.
  FSecondary->appendPlainText(FHelper->text());
}

void TShortcutEditor::ShowConflicts() {
  const TCommand* c = Selected();
  std::vector<TShortCut> codes;
  if (c) {
    codes.push_back(c->ShortCut);
    for (const auto& s : c->SecondaryShortCuts) codes.push_back(s.Code);
  }
  // Key dispatch takes the first command in list order that has the key.
  QStringList lines;
  TCommandList& commands = F.Commands();
  for (TShortCut code : codes) {
    if (code == 0) continue;
    for (int i = 0; i < commands.Count(); ++i) {
      const TCommand& other = commands.At(i);
      if (&other == c || !other.MatchesShortCut(code)) continue;
      const std::string caption = NoAmpersands(QString::fromStdString(other.Caption)).toStdString();
      // The wording depends on which of the two commands has the lower Id: an other command with
      // the lower Id is described as taking the key first.
      const char* text =
          other.Id < c->Id ? "%s is also the shortcut of \"%s\", which takes the key first."
                           : "%s is also the shortcut of \"%s\"; this command takes the key first.";
      const QString line =
          QString::fromStdString(FormatText(F.Tr(text), {ShortCutToText(code), caption}));
      // The same line can come up twice, for example when the primary and a secondary share a key,
      // so duplicates are dropped.
      if (!lines.contains(line)) lines << line;
    }
  }
  // With no selection the codes list is empty, so the label is cleared.
  FConflicts->setText(lines.join('\n'));
}

}  // namespace brivell
