/*
 * Builds the About box: a sunken panel with the product name in a larger font, a grid of version,
 * contact and author rows, and a one-line description, above a right-aligned default OK button
 * that accepts the dialog. The constructor lays out every widget and translates the captions. It
 * then fills in the version and contact address. The contact row is a TLinkLabel whose OnClick
 * calls ContactClick, which hands a mailto URL to the desktop. showEvent recentres the box each
 * time it is shown, and Execute runs it modally.
 */
#include "main/AboutDlg.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include "main/PasswordDlg.h"
#include "main/ProductInfo.h"

namespace brivell {

namespace {

// Fixed client size: setFixedSize pins both the minimum and the maximum, so the user cannot resize
// the box.
constexpr int kClientWidth = 427;
constexpr int kClientHeight = 173;
constexpr int kProductFontPixels = 21;

// Makes a child label of Parent with UTF-8 text and an object name; Parent owns it, so it is never
// deleted here.
QLabel* Label(const char* Name, const char* Text, QWidget* Parent) {
  auto* l = new QLabel(QString::fromUtf8(Text), Parent);
  l->setObjectName(QString::fromUtf8(Name));
  return l;
}

}  // namespace

// The base handler runs first. OnClick fires only for the left button released inside the label's
// own rectangle, so pressing and dragging out cancels the click; an empty OnClick is skipped.
void TLinkLabel::mouseReleaseEvent(QMouseEvent* Event) {
  QLabel::mouseReleaseEvent(Event);
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick)
    OnClick();
}

TAboutDlg::TAboutDlg(const TTranslate& Translate, std::string ContactAddress, QWidget* Parent)
    : QDialog(Parent), FAddress(std::move(ContactAddress)) {
  setObjectName("AboutDlg");
  setWindowTitle("About");
  setFixedSize(kClientWidth, kClientHeight);

  auto* panel = new QFrame(this);
  panel->setObjectName("Panel");
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  QLabel* product = Label("ProductName", "Brivell", panel);
  QFont big = product->font();
  big.setPixelSize(kProductFontPixels);
  product->setFont(big);

  FVersion = Label("VersionValue", "", panel);
  QFont bold = FVersion->font();
  bold.setBold(true);
  FVersion->setFont(bold);

  FContact = new TLinkLabel(panel);
  FContact->setObjectName("ContactLink");
  QPalette blue = FContact->palette();
  blue.setColor(QPalette::WindowText, Qt::blue);
  FContact->setPalette(blue);
  FContact->setCursor(Qt::PointingHandCursor);
  // The lambda captures this; the label is a child of the dialog and is destroyed with it.
  FContact->OnClick = [this]() { ContactClick(); };

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->addWidget(Label("VersionLabel", "Version", panel), 0, 0);
  grid->addWidget(FVersion, 0, 1);
  grid->addWidget(Label("ContactLabel", "Contact", panel), 1, 0);
  grid->addWidget(FContact, 1, 1);
  grid->addWidget(Label("AuthorLabel", "Author", panel), 2, 0);
  grid->addWidget(Label("AuthorName", "The Brivell team", panel), 2, 1);
  grid->setColumnStretch(1, 1);

  auto* inside = new QVBoxLayout(panel);
  inside->addWidget(product);
  inside->addLayout(grid);
  inside->addWidget(Label("Maker", "A comic book reader made by the Brivell team.", panel));
  inside->addStretch(1);

  FOk = new QPushButton("OK", this);
  FOk->setObjectName("OkButton");
  FOk->setDefault(true);
  connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FOk);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(8);
  layout->addWidget(panel, 1);
  layout->addLayout(buttons);

  TranslateControls(this, Translate);
  // Data, not captions: set after the translation.
  FVersion->setText(QString::fromUtf8(kProgramVersion));
  FContact->setText(QString::fromStdString(FAddress));
}

void TAboutDlg::ContactClick() {
  QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + QString::fromStdString(FAddress)));
}

void TAboutDlg::showEvent(QShowEvent* Event) {
  // The base handler runs first so the frame geometry is known. With no screen, the position Qt
  // chose is kept.
  QDialog::showEvent(Event);
  // Centred on the screen (not on the main window), frame included.
  if (QScreen* s = screen()) {
    QRect place = frameGeometry();
    place.moveCenter(s->availableGeometry().center());
    move(place.topLeft());
  }
}

void TAboutDlg::Execute(QWidget* Parent, const TTranslate& Translate,
                        const std::string& ContactAddress) {
  // box lives on the stack: exec blocks until OK or close, and the dialog and its children are
  // destroyed when Execute returns.
  TAboutDlg box(Translate, ContactAddress, Parent);
  box.exec();
}

}  // namespace brivell
