/*
 * Builds an open-files dialog whose right-hand pane previews the current file. The constructor
 * adds the pane to the dialog's grid and connects the dialog's currentChanged signal to
 * SelectionChange. SelectionChange loads the file through the LoadPreview service, may apply
 * automatic levels, and hands a copied QImage to a TPictureBox, which paints it fitted and
 * centred. The preview button and a double click on the box both open ShowPreview, a modal window
 * showing the same picture at up to three quarters of the screen. FSavedFilename remembers the
 * last file handled, so repeated signals for it do nothing.
 */
#include "main/PictureDialog.h"

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "base/Format.h"
#include "brivellutils/PixelOps.h"

namespace brivell {

namespace {

// The rectangle of a Width x Height picture fitted into Box, centred.
QRect FitRect(int Width, int Height, const QRect& Box) {
  // A zero-sized picture or box gives a null rectangle, which draws nothing. Example: a 200x100
  // picture in a 100x100 box at the origin scales by 0.5 to 100x50 and is placed at (0, 25).
  if (Width <= 0 || Height <= 0 || Box.isEmpty()) return {};
  const double s = std::min(double(Box.width()) / Width, double(Box.height()) / Height);
  // Each side is at least one pixel, so a very thin picture still shows.
  const int w = std::max(1, int(Width * s)), h = std::max(1, int(Height * s));
  return {Box.left() + (Box.width() - w) / 2, Box.top() + (Box.height() - h) / 2, w, h};
}

}  // namespace

TPictureBox::TPictureBox(QWidget* Parent) : QWidget(Parent) {}

void TPictureBox::SetPicture(const QImage& Picture) {
  FPicture = Picture;
  update();
}

void TPictureBox::SetText(const QString& Text) {
  FText = Text;
  update();
}

void TPictureBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!FPicture.isNull()) {
    // Draft quality: the pane is small and follows the selection.
    p.drawImage(FitRect(FPicture.width(), FPicture.height(), rect()), FPicture);
    return;
  }
  if (!FText.isEmpty()) p.drawText(rect(), Qt::AlignCenter, FText);
}

void TPictureBox::mouseDoubleClickEvent(QMouseEvent*) {
  if (OnDoubleClick) OnDoubleClick();
}

TGR32PictureDialog::TGR32PictureDialog(QWidget* Parent, TServices Services)
    : QFileDialog(Parent), FServices(std::move(Services)) {
  // Only the non-native dialog has a Qt layout that the pane can be added to below.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::ExistingFiles);

  FPicturePanel = new QFrame(this);
  FPicturePanel->setObjectName("PicturePanel");
  FPicturePanel->setMinimumSize(169, 200);
  auto* pane = new QVBoxLayout(FPicturePanel);
  pane->setContentsMargins(6, 4, 6, 6);
  auto* top = new QHBoxLayout;
  FPictureLabel = new QLabel(FPicturePanel);
  FPictureLabel->setObjectName("PictureLabel");
  FPictureLabel->setFixedHeight(23);
  FPreviewButton = new QToolButton(FPicturePanel);
  FPreviewButton->setObjectName("PreviewButton");
  FPreviewButton->setFixedSize(23, 22);
  FPreviewButton->setIcon(QIcon::fromTheme(QStringLiteral("zoom-in")));
  FPreviewButton->setToolTip(QString::fromStdString(FServices.Tr("Preview")));
  FPreviewButton->setEnabled(false);
  top->addWidget(FPictureLabel, 1);
  top->addWidget(FPreviewButton, 0, Qt::AlignRight);
  pane->addLayout(top);
  FPaintPanel = new QFrame(FPicturePanel);
  FPaintPanel->setObjectName("PaintPanel");
  FPaintPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* paint = new QVBoxLayout(FPaintPanel);
  paint->setContentsMargins(2, 2, 2, 2);
  FImageCtrl = new TPictureBox(FPaintPanel);
  FImageCtrl->setObjectName("PaintBox");
  paint->addWidget(FImageCtrl);
  pane->addWidget(FPaintPanel, 1);

  // The non-native dialog lays its controls out on a grid: the pane takes a column of its
  // own at the right, over every row.
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(FPicturePanel, 0, grid->columnCount(), grid->rowCount(), 1);

  connect(FPreviewButton, &QToolButton::clicked, this, [this]() { ShowPreview(); });
  // The double click opens the preview only when a picture was loaded, which is the same condition
  // that enables the button.
  FImageCtrl->OnDoubleClick = [this]() {
    if (FPreviewButton->isEnabled()) ShowPreview();
  };
  connect(this, &QFileDialog::currentChanged, this,
          [this](const QString& Name) { SelectionChange(Name); });
  FSavedFilename.clear();
  // The dialog starts with the empty pane: the label reads "Picture:" and the box reads "(None)".
  ClearPreview();
}

void TGR32PictureDialog::ClearPreview() {
  FPictureLabel->setText(QString::fromStdString(FServices.Tr("Picture:")));
  FPreviewButton->setEnabled(false);
  FImageCtrl->SetPicture({});
  FImageCtrl->SetText(QString::fromStdString(FServices.Tr("(None)")));
}

void TGR32PictureDialog::SelectionChange(const QString& FileName) {
  // The dialog can signal the same file more than once; skipping it avoids loading it again.
  if (FileName == FSavedFilename) return;
  // Clearing first means every early return below leaves "(None)" showing, and a failure shows
  // "Invalid image" with no picture.
  ClearPreview();
  FSavedFilename = FileName;
  const QFileInfo info(FileName);
  if (FileName.isEmpty() || !info.exists() || !info.isFile()) return;
  try {
    if (FServices.FinishAnimations) FServices.FinishAnimations();
    TBitmap32 bitmap;
    // encodeName converts the name to the local file-system encoding, because the loader takes a
    // std::string.
    FServices.LoadPreview(bitmap, QFile::encodeName(FileName).toStdString());
    if (bitmap.Empty()) return;
    if (FServices.AutoColors && FServices.AutoColors()) ApplyAutoLevels(bitmap, true);
    // The QImage only wraps the bitmap's pixels; copy() gives it its own memory, so it outlives
    // the local bitmap.
    const QImage picture = QImage(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(),
                                  bitmap.Height(), QImage::Format_ARGB32)
                               .copy();
    // The size text replaces "Picture:" in the label.
    FPictureLabel->setText(QString::fromStdString(
        FormatText(" (%sx%s)", {std::to_string(bitmap.Width()), std::to_string(bitmap.Height())})));
    FPreviewButton->setEnabled(true);
    FImageCtrl->SetText({});
    FImageCtrl->SetPicture(picture);
  } catch (const std::exception&) {
    // A damaged file shows as such; the dialog goes on.
    FImageCtrl->SetText(QString::fromStdString(FServices.Tr("Invalid image")));
  }
}

void TGR32PictureDialog::ShowPreview() {
  const QImage picture = FImageCtrl->Picture();
  QDialog preview(this, Qt::Tool);
  preview.setObjectName("PreviewForm");
  preview.setWindowTitle(QString::fromStdString(FServices.Tr("Preview")));
  preview.setModal(true);
  auto* layout = new QVBoxLayout(&preview);
  layout->setContentsMargins(5, 5, 5, 5);
  auto* box = new TPictureBox(&preview);
  box->setAutoFillBackground(true);
  box->setBackgroundRole(QPalette::Window);
  box->SetPicture(picture);
  layout->addWidget(box);
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // If there is no screen at all, a 1024x768 area is assumed.
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // The window is the picture plus 10 pixels on each side, capped at three quarters of the area.
  // Example: a 3000x2000 page on a 1920x1080 area gives 1440x810. A null picture keeps the default
  // size.
  if (!picture.isNull())
    preview.resize(std::min(area.width() * 3 / 4, picture.width() + 10 + 10),
                   std::min(area.height() * 3 / 4, picture.height() + 10 + 10));
  // The window is centred on the screen's available area.
  preview.move(area.center() - QPoint(preview.width() / 2, preview.height() / 2));
  preview.exec();
}

}  // namespace brivell
