#pragma once
// TShortcutEditor: the "Keyboard" page of the settings dialog. A read-only tree of the menu
// bar's commands; for the selected command its primary shortcut and its secondary shortcuts
// (one per line) in key-text form ("Ctrl+R"), a key-capture field and two "<<" buttons that
// copy the captured key over. Every edit changes the live command at once and is written to
// the store (primary as number 0, secondaries as 1, 2, ...). User-interface thread only.

#include <QLineEdit>
#include <QWidget>
#include <string>

#include "main/Commands.h"
#include "main/FeatureHosts.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace brivell {

// A field that turns the next key released in it (not Shift, Ctrl or Alt alone) into its
// shortcut text with the modifiers held at that moment. Typing changes nothing else.
class TKeyCapture : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;

 private:
  // The key last pressed and the modifiers held then: a modifier let go a moment before the
  // key still counts.
  int FPressedKey = 0;
  Qt::KeyboardModifiers FPressedMods;
};

class TShortcutEditor : public QWidget {
 public:
  explicit TShortcutEditor(IConfigHost& Host, QWidget* Parent = nullptr);

  // Fills the tree from the menu bar: headings and command entries, depth first, in menu
  // order; separators and branches without a named command are left out.
  void BuildTree();
  // Selects the tree node of the command; false when the tree does not show it.
  bool SelectCommand(TCommandId Id);
  // The command of the selected node, or nullptr (a heading, or nothing selected).
  TCommand* Selected() const;

  QTreeWidget* Tree() const { return FTree; }
  QLabel* Title() const { return FTitle; }
  QLineEdit* Primary() const { return FPrimary; }
  QPlainTextEdit* Secondary() const { return FSecondary; }
  TKeyCapture* Helper() const { return FHelper; }
  QToolButton* CopyToPrimary() const { return FCopyPrimary; }
  QToolButton* CopyToSecondary() const { return FCopySecondary; }
  // Other commands that share a key with the selected one, one line each; empty when none.
  QLabel* Conflicts() const { return FConflicts; }

  // The handlers, public so that the dialog's tests can run them as the controls do.
  void NodeSelected();
  void PrimaryChanged();
  void SecondaryChanged();
  void CopyPrimaryClick();
  void CopySecondaryClick();

 private:
  void AddItems(QMenu* Menu, QTreeWidgetItem* Parent);
  void ShowConflicts();
  std::string SecondaryText(const TCommand& C) const;

  IConfigHost& F;
  QTreeWidget* FTree;
  QLabel* FTitle;
  QLineEdit* FPrimary;
  QPlainTextEdit* FSecondary;
  TKeyCapture* FHelper;
  QToolButton* FCopyPrimary;
  QToolButton* FCopySecondary;
  QLabel* FConflicts;
};

}  // namespace brivell
