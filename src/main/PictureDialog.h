#pragma once
// TGR32PictureDialog: the open-files dialog with a preview pane. A non-native QFileDialog
// with a pane at its right: a label ("Picture:" or the previewed size " (WxH)"), the
// "Preview" button, and a panel showing the selected file's first page scaled to fit and
// centred, "(None)" when there is nothing to show, "Invalid image" when the file could not be
// read as a picture. The preview window shows the picture larger. The picture comes from the
// loader's preview (the first page of a book, the image itself). User-interface thread only.

#include <QDialog>
#include <QFileDialog>
#include <QWidget>
#include <functional>
#include <string>

#include "brivellutils/Bitmap32.h"

class QFrame;
class QLabel;
class QToolButton;

namespace brivell {

// Draws a picture scaled to fit and centred, or a text when there is none.
class TPictureBox : public QWidget {
  Q_OBJECT
 public:
  explicit TPictureBox(QWidget* Parent);
  void SetPicture(const QImage& Picture);
  void SetText(const QString& Text);
  const QImage& Picture() const { return FPicture; }
  const QString& Text() const { return FText; }
  std::function<void()> OnDoubleClick;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;

 private:
  QImage FPicture;
  QString FText;
};

class TGR32PictureDialog : public QFileDialog {
  Q_OBJECT
 public:
  struct TServices {
    // Puts the first page of a file into the bitmap; leaves it empty when the file is
    // nothing to preview; raises when the file cannot be read.
    std::function<void(TBitmap32&, const std::string&)> LoadPreview;
    // acAutoColors is checked: the preview gets automatic levels too.
    std::function<bool()> AutoColors;
    // Lets the window's pending animations finish before a preview is loaded.
    std::function<void()> FinishAnimations;
    std::function<std::string(const std::string&)> Tr;
  };
  TGR32PictureDialog(QWidget* Parent, TServices Services);

  // The selection changed to FileName (the dialog's own signal calls it).
  void SelectionChange(const QString& FileName);
  // The large preview window (the button or a double click).
  void ShowPreview();

  QLabel& PictureLabel() { return *FPictureLabel; }
  QToolButton& PreviewButton() { return *FPreviewButton; }
  TPictureBox& ImageCtrl() { return *FImageCtrl; }

 private:
  void ClearPreview();

  TServices FServices;
  QFrame* FPicturePanel = nullptr;
  QLabel* FPictureLabel = nullptr;
  QToolButton* FPreviewButton = nullptr;
  QFrame* FPaintPanel = nullptr;
  TPictureBox* FImageCtrl = nullptr;
  QString FSavedFilename;
};

}  // namespace brivell
