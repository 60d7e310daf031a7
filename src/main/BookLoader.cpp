/*
 * Carries out the window side of opening books for the host F: file and folder dialogs and their
 * filter, the password prompt, the progress overlay and the error box. Each entry point ends in
 * AutoLoadArchives. It forwards the paths to the host's load driver, turns an exception from it
 * into an error box, then reports any pending page-memory error as a warning. The dialog commands
 * read their start folder from settings each time, and use the test hooks instead of modal dialogs
 * when those are set. Progress changes layer lyProgress of the host's view, each change followed
 * by LayerChanged.
 */
#include "main/BookLoader.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <cstdio>
#include "main/PictureDialog.h"

#include "base/Format.h"
#include "base/ScopeGuard.h"
#include "config/Config.h"
#include "main/ImageViewer.h"
#include "main/PasswordDlg.h"
#include "sources/PageMemory.h"

namespace brivell {

namespace {

// Turns "Desc|*.a;*.b|Desc2|..." into the Qt form "Desc (*.a *.b);;Desc2 (...)".
QString QtFilter(const std::string& Filter) {
  // Fields pair up as description then patterns. The loop stops when no pattern field follows, so
  // a trailing lone description is dropped.
  QStringList parts = QString::fromStdString(Filter).split('|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (QString p : parts[i + 1].split(';')) {
      // Trimming and dropping empties turns "*.rar; *.zip;" into "*.rar" and "*.zip".
      p = p.trimmed();
      if (!p.isEmpty()) patterns << p;
    }
    QString desc = parts[i];
    // A description carrying its own " (...)" list is cut before it and the list rebuilt from the
    // pattern field: "Comics (*.cbr;*.cbz)|*.cbr;*.cbz" becomes "Comics (*.cbr *.cbz)".
    const auto paren = desc.indexOf(" (");
    if (paren >= 0) desc = desc.left(paren);
    out << desc + " (" + patterns.join(' ') + ")";
  }
  return out.join(";;");
}

}  // namespace

std::string TBookLoader::LoadErrorText(const std::string& Path) const {
  return FormatText(F.Tr("Error when loading file %s"), Path);
}

TBookLoader::TBookLoader(ILoaderHost& Host) : F(Host) {
  // Start folder with a trailing slash, used when no lastopenfolder setting exists.
  FInitialFolder = QDir::homePath().toStdString() + "/";
}

void TBookLoader::BuildOpenDialogFilter() {
  // PDF books are offered when the renderer program lies beside the reader.
  const bool pdf = QFile::exists(QCoreApplication::applicationDirPath() + "/tavrin");
  // This pattern list ends in ';' so the optional "*.pdf;" can be appended directly.
  std::string f = F.Tr("All supported files") +
                  "|*.cbr;*.cbz;*.cbt;*.cb7;*.rar;*.zip;*.tar;*.lzh;*.arj;*.cab;*.gz;*.bz2;*.7z;"
                  "*.jpeg;*.jpg;*.png;*.gif;*.bmp;*.webp;*.tiff;*.tif;*.avif;*.jxl;*.heic;*.heif;";
  if (pdf) f += "*.pdf;";
  const std::string comics = F.Tr("Comics"), archives = F.Tr("Archives"), images = F.Tr("Images");
  f += "|" + comics + " (*.cbr;*.cbz;*.cbt;*.cb7)|*.cbr;*.cbz;*.cbt;*.cb7|" + archives +
       " (*.rar; *.zip; *.tar; *.lzh; *.arj; *.cab; *.gz; *.bz2; *.7z)|*.rar; *.zip; *.tar; "
       "*.lzh; *.arj; *.cab; *.gz; *.bz2; *.7z;|" +
       images +
       " (*.jpeg; *.jpg; *.png; *.gif; *.bmp; *.webp; *.tiff; *.tif; *.avif; *.jxl; *.heic; "
       "*.heif)|*.jpeg; *.jpg; *.png; *.gif; *.bmp; *.webp; *.tiff; *.tif; *.avif; *.jxl; "
       "*.heic; *.heif;";
  if (pdf) f += "|" + F.Tr("PDF") + " (*.pdf)|*.pdf";
  FFilter = f;
}

void TBookLoader::AutoLoadArchives(const std::vector<std::string>& Archives,
                                   const TOnLoadingError& OnError) {
  try {
    F.Driver().AutoLoadArchives(Archives, OnError);
  } catch (const std::exception& e) {
    // The driver reports failed paths itself; what is left is a failure of the whole load.
    ShowError(e.what());
  }
  // Pages past the memory budget that could not go to the page file stayed in memory.
  if (const std::string e = TakePageMemoryError(); !e.empty()) ShowError(e, true);
}

std::string TBookLoader::DialogFolder() {
  return F.Settings().getOption(opt::lastopenfolder, FInitialFolder);
}

TGR32PictureDialog::TServices TBookLoader::PictureServices() {
  TGR32PictureDialog::TServices s;
  s.LoadPreview = [this](TBitmap32& Bitmap, const std::string& FileName) {
    F.Driver().LoadPreviewImage(Bitmap, FileName);
  };
  s.AutoColors = [this]() { return F.Command(TCommandId::acAutoColors).Checked; };
  s.FinishAnimations = [this]() { F.FinishAnimations(); };
  s.Tr = [this](const std::string& Text) { return F.Tr(Text); };
  return s;
}

void TBookLoader::LoadFilesExecute() {
  ILoadDriver& driver = F.Driver();
  driver.SetSelectingFile(true);
  // The guard clears the selecting-file flag on every return, including a cancelled dialog or an
  // empty selection.
  TScopeExit clear{[&] { driver.SetSelectingFile(false); }};
  const std::string initial = DialogFolder();
  std::vector<std::string> files;
  if (OnOpenFilesDialog) {
    files = OnOpenFilesDialog();
  } else {
    TGR32PictureDialog dlg(&F.Window(), PictureServices());
    dlg.setDirectory(QString::fromStdString(initial));
    dlg.setNameFilter(QtFilter(FFilter));
    if (dlg.exec() != QDialog::Accepted) return;
    for (const QString& f : dlg.selectedFiles()) files.push_back(f.toStdString());
  }
  if (files.empty()) return;
  // Pending events run once the dialog is gone. The flag is cleared before the load starts rather
  // than only when the guard fires after it.
  QCoreApplication::processEvents();
  driver.SetSelectingFile(false);
  AutoLoadArchives(files, nullptr);
}

void TBookLoader::OpenFolderExecute() {
  const std::string initial = DialogFolder();
  std::string folder;
  if (OnOpenFolderDialog) {
    folder = OnOpenFolderDialog();
  } else {
    folder = QFileDialog::getExistingDirectory(QApplication::activeWindow(),
                                               QString::fromStdString(F.Tr("Select a folder")),
                                               QString::fromStdString(initial))
                 .toStdString();
  }
  if (folder.empty()) return;
  AutoLoadArchives({folder}, nullptr);
}

void TBookLoader::AcceptFiles(const std::vector<std::string>& Paths) {
  if (Paths.empty()) return;
  AutoLoadArchives(Paths, nullptr);
}

void TBookLoader::ShowError(const std::string& Text, bool Warning) {
  // A set hook replaces both kinds of box and ignores Warning.
  if (OnErrorBox) return OnErrorBox(Text);
  if (Warning)
    QMessageBox::warning(&F.Window(), QStringLiteral("Brivell"), QString::fromStdString(Text));
  else
    QMessageBox::critical(&F.Window(), QStringLiteral("Brivell"), QString::fromStdString(Text));
}

bool TBookLoader::RunPasswordDialog(std::string& Password) {
  // The dialog belongs to the host and is reused, which is why its text survives between prompts.
  TPasswordDlg& dlg = F.PasswordDlg();
  dlg.Password()->setText(QString::fromStdString(Password));
  dlg.Password()->selectAll();
  const bool confirmed = dlg.exec() == QDialog::Accepted;
  // The edit box keeps what was typed for the next prompt, also after Cancel.
  Password = dlg.Password()->text().toStdString();
  return confirmed;
}

void TBookLoader::DrawProgressText(TBitmap32& Bitmap, const std::string& Text) {
  // The QImage wraps the bitmap's own pixels with a stride of four bytes per pixel, so the painter
  // draws straight into Bitmap.
  QImage img(reinterpret_cast<uchar*>(Bitmap.Bits()), Bitmap.Width(), Bitmap.Height(),
             Bitmap.Width() * 4, QImage::Format_ARGB32);
  QPainter p(&img);
  QFont font = p.font();
  font.setPixelSize(11);
  p.setFont(font);
  p.setPen(QColor(255, 255, 255));
  // The text box starts at (3, 2) and is 13 pixels tall; text past the right edge is clipped.
  p.drawText(QRect(3, 2, Bitmap.Width() - 3, 13), Qt::AlignLeft | Qt::AlignTop,
             QString::fromStdString(F.Tr(Text)));
}

void TBookLoader::ShowProgress(const TBitmap32& Bitmap) {
  TViewLayer& layer = F.View().Layer(lyProgress);
  layer.Bitmap = Bitmap;
  layer.Visible = true;
  const QRect r = F.View().VisibleRect();
  // QRect::bottom is the last row. With a visible rect from y 0 to 599 and a 20-pixel bitmap, the
  // layer goes to y 580 and ends on row 599.
  layer.Location = QPoint(r.left(), r.bottom() + 1 - Bitmap.Height());
  F.View().LayerChanged();
}

void TBookLoader::UpdateProgress(const TBitmap32& Bitmap) {
  F.View().Layer(lyProgress).Bitmap = Bitmap;
  F.View().LayerChanged();
}

void TBookLoader::HideProgress() {
  // Only visibility changes; the bitmap and location stay for the next ShowProgress.
  F.View().Layer(lyProgress).Visible = false;
  F.View().LayerChanged();
}

}  // namespace brivell
