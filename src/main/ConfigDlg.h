#pragma once
// TConfigDlg: the modal "Configure" dialog of acConfig. Three pages, "Keyboard" (the shortcut
// editor), "Magnifier" and "Other", and two buttons, "Close" (default) and "Reset". There is
// no OK/Cancel: every control writes its option of the option table the moment it changes and
// the window applies it at once. User-interface thread only.

#include <QColor>
#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/FeatureHosts.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;

namespace brivell {

class TShortcutEditor;

class TConfigDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TConfigDlg(IConfigHost& Host, QWidget* Parent = nullptr);
  ~TConfigDlg() override;

  // acConfig: creates the dialog, shows it modally and destroys it. True when it was closed
  // with "Close" or "Reset" (the window then shows the current spread again); false for the
  // window's close box.
  static bool Execute(IConfigHost& Host);
  // Called with each dialog once it is on screen (tests drive the real dialog through it).
  static std::function<void(TConfigDlg&)> OnShown;

  // The system colour dialog preset to Initial; nothing when the user cancels. Tests replace
  // it.
  std::function<std::optional<QColor>(const QColor& Initial)> ChooseColor;

  QTabWidget* Pages() const { return FPages; }
  TShortcutEditor& Keyboard() const { return *FKeyboard; }
  QComboBox* Languages() const { return FLanguageList; }
  // Codes parallel to the entries of the language list.
  const std::vector<std::string>& LanguageCodes() const { return FLanguages; }
  QPushButton* CloseButton() const { return FClose; }
  QPushButton* ResetButton() const { return FReset; }
  // The controls by the names of the option table's rows ("chkAutoResume", ...).
  template <typename T>
  T* Control(const char* Name) const {
    return findChild<T*>(QString::fromLatin1(Name));
  }

  // "Reset": empties the store, puts every option and shortcut back to its default in the
  // window and closes the dialog with the OK result.
  void ResetClick();
  // A colour swatch was clicked: the system colour dialog, then the option and the field.
  using TColorField = TColor& (*)(TReaderOptions&);
  void ColorClick(QPushButton* Swatch, const TOption<TColor>& Option, TColorField Field);

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  QWidget* BuildOtherPage();
  QWidget* BuildMagnifierPage();
  void FillLanguages();
  void LanguageChosen(int Index);
  void ReadConf();
  // Runs Body unless the controls are being filled; a store error goes to the error box.
  void Changed(const std::function<void()>& Body);

  IConfigHost& F;
  QTabWidget* FPages = nullptr;
  TShortcutEditor* FKeyboard = nullptr;
  QComboBox* FLanguageList = nullptr;
  QPushButton* FClose = nullptr;
  QPushButton* FReset = nullptr;
  std::vector<std::string> FLanguages;
  int FLanguageIndex = -1;  // the entry shown before the last choice
  bool FReadingConf = false;
  // Puts each control's shown value in (run by ReadConf with FReadingConf set).
  std::vector<std::function<void()>> FReaders;
};

}  // namespace brivell
