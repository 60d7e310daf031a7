#pragma once
// TAboutDlg: the About box of the Help menu: product name, version, contact link, author.

#include <QDialog>
#include <QLabel>
#include <functional>
#include <string>

#include "main/ReaderCore.h"

class QPushButton;

namespace brivell {

// A label that runs OnClick when the left button is released over it.
class TLinkLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* Event) override;
};

class TAboutDlg : public QDialog {
  Q_OBJECT
 public:
  // Client area 427 x 173. Its texts pass through Translate (may be empty) when it is
  // created; then the version value is set and the contact link shows ContactAddress.
  TAboutDlg(const TTranslate& Translate, std::string ContactAddress, QWidget* Parent = nullptr);

  QLabel* VersionValue() const { return FVersion; }
  TLinkLabel* ContactLink() const { return FContact; }
  QPushButton* OkButton() const { return FOk; }

  // The contact link's click: the desktop opens "mailto:" and the address.
  void ContactClick();

  // acAbout: creates the box, centres it on the screen, shows it modally and destroys it.
  static void Execute(QWidget* Parent, const TTranslate& Translate,
                      const std::string& ContactAddress);

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  std::string FAddress;
  QLabel* FVersion;
  TLinkLabel* FContact;
  QPushButton* FOk;
};

}  // namespace brivell
