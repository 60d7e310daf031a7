#pragma once
// TPasswordDlg: the one password prompt of the process. The edit box masks its text and
// keeps it between prompts, so the next prompt shows the previous password.

#include <QDialog>

#include "main/ReaderCore.h"

class QLineEdit;
class QLabel;
class QPushButton;

namespace brivell {

class TPasswordDlg : public QDialog {
  Q_OBJECT
 public:
  // Texts pass through Translate (may be empty) when the dialog is created.
  explicit TPasswordDlg(const TTranslate& Translate, QWidget* Parent = nullptr);

  QLineEdit* Password() const { return FPassword; }
  QPushButton* OkButton() const { return FOk; }
  QPushButton* CancelButton() const { return FCancel; }

 private:
  QLineEdit* FPassword;
  QLabel* FLabel;
  QPushButton* FOk;
  QPushButton* FCancel;
};

// Replaces the caption or text of Control and of every control inside it by its
// translation, depth first, in child order.
void TranslateControls(QWidget* Control, const TTranslate& Translate);

}  // namespace brivell
