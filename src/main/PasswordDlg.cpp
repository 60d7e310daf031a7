/*
 * Builds the password prompt for an encrypted archive and translates its captions through a
 * callback. TranslateControls walks the widget tree depth-first. It translates each button, label
 * or group box caption, or a window's title, and leaves other widgets' text as it is. The dialog
 * calls it once after its widgets exist, so its English texts are the keys handed to the callback.
 */
#include "main/PasswordDlg.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivell {

namespace {

QString Tr(const TTranslate& T, const QString& Text) {
  // An empty callback or empty text returns the text unchanged, so empty captions are never sent
  // to the callback.
  if (!T || Text.isEmpty()) return Text;
  return QString::fromStdString(T(Text.toStdString()));
}

}  // namespace

void TranslateControls(QWidget* Control, const TTranslate& Translate) {
  if (!Control || !Translate) return;
  if (auto* b = qobject_cast<QAbstractButton*>(Control)) {
    if (!b->text().isEmpty()) b->setText(Tr(Translate, b->text()));
  } else if (auto* l = qobject_cast<QLabel*>(Control)) {
    if (!l->text().isEmpty()) l->setText(Tr(Translate, l->text()));
  } else if (auto* g = qobject_cast<QGroupBox*>(Control)) {
    if (!g->title().isEmpty()) g->setTitle(Tr(Translate, g->title()));
  } else if (Control->isWindow() && !Control->windowTitle().isEmpty()) {
    Control->setWindowTitle(Tr(Translate, Control->windowTitle()));
  }
  // Edit boxes keep what the user typed: their text is data, not a caption.
  for (QObject* child : Control->children())
    if (auto* w = qobject_cast<QWidget*>(child)) TranslateControls(w, Translate);
}

TPasswordDlg::TPasswordDlg(const TTranslate& Translate, QWidget* Parent) : QDialog(Parent) {
  setObjectName("PasswordDlg");
  setWindowTitle("Password");
  FLabel = new QLabel("Enter password for encrypted archive", this);
  FPassword = new QLineEdit(this);
  FPassword->setObjectName("Password");
  FPassword->setEchoMode(QLineEdit::Password);
  FPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
  FOk = new QPushButton("OK", this);
  FOk->setDefault(true);
  FCancel = new QPushButton("Cancel", this);
  connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FOk);
  buttons->addWidget(FCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FLabel);
  layout->addWidget(FPassword);
  layout->addLayout(buttons);
  // Translated before the fixed size is set, so the dialog's size follows the translated captions.
  TranslateControls(this, Translate);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace brivell
