#include "main/BookLoader.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <cstdio>

#include "config/Config.h"
#include "main/ImageViewer.h"
#include "main/MainForm.h"
#include "main/MainMenus.h"
#include "main/Navigator.h"
#include "main/PasswordDlg.h"
#include "main/SpreadDisplay.h"

namespace brivell {

namespace {

// Runs on every way out of a scope.
template <typename Fn>
struct TFinally {
  Fn F;
  ~TFinally() { F(); }
};
template <typename Fn>
TFinally(Fn) -> TFinally<Fn>;

// Formats a text with one "%s".
std::string FormatS(const std::string& Format, const std::string& Arg) {
  const auto pos = Format.find("%s");
  if (pos == std::string::npos) return Format;
  return Format.substr(0, pos) + Arg + Format.substr(pos + 2);
}

// Turns "Desc|*.a;*.b|Desc2|..." into the Qt form "Desc (*.a *.b);;Desc2 (...)".
QString QtFilter(const std::string& Filter) {
  QStringList parts = QString::fromStdString(Filter).split('|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (QString p : parts[i + 1].split(';')) {
      p = p.trimmed();
      if (!p.isEmpty()) patterns << p;
    }
    QString desc = parts[i];
    const auto paren = desc.indexOf(" (");
    if (paren >= 0) desc = desc.left(paren);
    out << desc + " (" + patterns.join(' ') + ")";
  }
  return out.join(";;");
}

}  // namespace

std::string TBookLoader::LoadErrorText(const std::string& Path) const {
  return FormatS(F.Tr("Error when loading file %s"), Path);
}

std::string FolderPart(const std::string& Path) {
  const auto pos = Path.find_last_of('/');
  return pos == std::string::npos ? std::string() : Path.substr(0, pos + 1);
}

TBookLoader::TBookLoader(TMainForm& Form) : F(Form) {
  FInitialFolder = QDir::homePath().toStdString() + "/";
}

void TBookLoader::BuildOpenDialogFilter() {
  // PDF books are offered when the renderer program lies beside the reader.
  const bool pdf = QFile::exists(QCoreApplication::applicationDirPath() + "/tavrin");
  std::string f = F.Tr("All supported files") +
                  "|*.cbr;*.cbz;*.cbt;*.cb7;*.rar;*.zip;*.tar;*.lzh;*.arj;*.cab;*.gz;*.bz2;*.7z;"
                  "*.jpeg;*.jpg;*.png;*.gif;*.bmp;*.webp;*.tiff;*.tif;";
  if (pdf) f += "*.pdf;";
  char buf[1024];
  std::snprintf(buf, sizeof buf,
                "|%s (*.cbr;*.cbz;*.cbt;*.cb7)|*.cbr;*.cbz;*.cbt;*.cb7|%s (*.rar; *.zip; *.tar; "
                "*.lzh; *.arj; *.cab; *.gz; *.bz2; *.7z)|*.rar; *.zip; *.tar; *.lzh; *.arj; *.cab; "
                "*.gz; *.bz2; *.7z;|%s (*.jpeg; *.jpg; *.png; *.gif; *.bmp; *.webp; *.tiff; "
                "*.tif)|*.jpeg; *.jpg; *.png; *.gif; *.bmp; *.webp; *.tiff; *.tif;",
                F.Tr("Comics").c_str(), F.Tr("Archives").c_str(), F.Tr("Images").c_str());
  f += buf;
  if (pdf) f += "|" + F.Tr("PDF") + " (*.pdf)|*.pdf";
  FFilter = f;
}

void TBookLoader::AutoLoadArchives(const std::vector<std::string>& Archives,
                                   const TOnLoadingError& OnError) {
  auto& s = F.State();
  int lastpage = -1;
  if (s.FAutoResume && Archives.size() == 1 && F.IsIdle())
    lastpage = F.Driver().LastPageRead(Archives[0]);
  if (lastpage > 0) s.FResuming = true;
  TFinally after{[&] {
    if (lastpage > 0) {
      s.FResuming = false;
      F.Navigator().DisplayPage(lastpage, true);
    }
  }};
  LoadArchives(Archives, OnError);
}

void TBookLoader::LoadArchives(const std::vector<std::string>& Archives,
                               const TOnLoadingError& OnError) {
  auto& s = F.State();
  F.activateWindow();
  F.raise();
  const bool hadBook = s.FCurrentImage != -1;
  if (hadBook) F.Driver().StoreReadingPosition(s.FCurrentImage);
  if (!F.IsIdle()) return;

  s.FArchivesLoading = true;
  bool started = false;
  try {
    F.Driver().ClearBook();
    ProcessMessages();
    s.FCurrentImage = -1;
    F.View().ClearBitmap();
    started = true;
    for (size_t i = 0; i < Archives.size(); ++i) {
      if (s.FClosing) break;
      F.Driver().LoadArchive(Archives[i], int(i) + 1, OnError);
      if (s.FCurrentImage == -1 && F.Book().ImageCount() > 0) {
        // The first page of the book is readable while the rest loads.
      }
      F.setWindowTitle(QStringLiteral("Brivell"));
    }
    F.Driver().SortBook();
    const auto& cmd = F.Commands();
    F.Book().RecalcPages({cmd[TCommandId::acDoublePage].Checked, cmd[TCommandId::acCover].Checked,
                          cmd[TCommandId::actForwardOnePage].Checked,
                          cmd[TCommandId::acJapaneseMode].Checked});
    if (s.FCurrentImage == -1 && !s.FResuming) F.Navigator().DisplayPage(0, true);
    HideProgress();
  } catch (...) {
    s.FArchivesLoading = false;
    if (started) HideProgress();
    throw;
  }
  if (!Archives.empty()) {
    F.Settings().setOption(opt::lastopenfolder, FolderPart(Archives.back()));
  }
  F.TimerPageNum().start();
  s.FArchivesLoading = false;
  if (hadBook) F.Menus().UpdateContextMenu();
  F.PostRefreshCache();
}

void TBookLoader::LoadFilesExecute() {
  auto& s = F.State();
  s.FSelectingFile = true;
  TFinally clear{[&] { s.FSelectingFile = false; }};
  const std::string initial = F.Settings().getOption(opt::lastopenfolder, FInitialFolder);
  std::vector<std::string> files;
  if (OnOpenFilesDialog) {
    files = OnOpenFilesDialog();
  } else {
    QFileDialog dlg(&F);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    dlg.setDirectory(QString::fromStdString(initial.empty() ? FInitialFolder : initial));
    dlg.setNameFilter(QtFilter(FFilter));
    if (dlg.exec() != QDialog::Accepted) return;
    for (const QString& f : dlg.selectedFiles()) files.push_back(f.toStdString());
  }
  if (files.empty()) return;
  ProcessMessages();
  s.FSelectingFile = false;
  AutoLoadArchives(files, nullptr);
}

void TBookLoader::OpenFolderExecute() {
  const std::string initial = F.Settings().getOption(opt::lastopenfolder, FInitialFolder);
  std::string folder;
  if (OnOpenFolderDialog) {
    folder = OnOpenFolderDialog();
  } else {
    folder = QFileDialog::getExistingDirectory(
                 QApplication::activeWindow(), QString::fromStdString(F.Tr("Select a folder")),
                 QString::fromStdString(initial.empty() ? FInitialFolder : initial))
                 .toStdString();
  }
  if (folder.empty()) return;
  AutoLoadArchives({folder}, nullptr);
}

void TBookLoader::AcceptFiles(const std::vector<std::string>& Paths) {
  if (Paths.empty()) return;
  AutoLoadArchives(Paths, nullptr);
}

int TBookLoader::AskPassword(std::string& Password) {
  auto& s = F.State();
  if (s.FSelectingFile) return 1;
  TPasswordDlg& dlg = F.PasswordDlg();
  if (!s.FPasswordDefined) {
    const bool ok = OnPasswordPrompt ? OnPasswordPrompt() : dlg.exec() == QDialog::Accepted;
    if (!ok) return 1;
    s.FPasswordDefined = true;
  }
  Password = dlg.Password()->text().toStdString();
  return 0;
}

void TBookLoader::EnterPasswordScope() { ++F.State().FPasswordCount; }

void TBookLoader::LeavePasswordScope() {
  auto& s = F.State();
  if (s.FPasswordCount-- == 1) s.FPasswordDefined = false;
}

int TBookLoader::ProgressOverlay(bool Total, int64_t Value) {
  TViewLayer& layer = F.View().Layer(lyProgress);
  TBitmap32& B = layer.Bitmap;
  if (Total) {
    B.Clear(0);
    FProgressTotal = Value;
    B.Clear(0xBB000000u);
    QImage img(reinterpret_cast<uchar*>(B.Bits()), B.Width(), B.Height(), B.Width() * 4,
               QImage::Format_ARGB32);
    QPainter p(&img);
    p.setPen(QColor(255, 255, 255));
    const QString text = QString::fromStdString(F.Tr("Loading archive ..."));
    p.drawText(QRect(3, 2, B.Width() - 3, 13), Qt::AlignLeft | Qt::AlignTop, text);
    layer.Visible = true;
    const QRect r = F.View().VisibleRect();
    layer.Location = QPoint(r.left(), r.bottom() + 1 - B.Height());
  } else if (Value == FProgressTotal) {
    layer.Visible = false;
  } else if (FProgressTotal > 0) {
    const int64_t w = int64_t(B.Width() - 6) * Value / FProgressTotal;
    B.FillRect({3, 15, 3 + int32_t(w), B.Height() - 3}, 0xBBFFFFFFu);
  }
  F.View().LayerChanged();
  ProcessMessages();
  return 0;
}

void TBookLoader::HideProgress() {
  F.View().Layer(lyProgress).Visible = false;
  F.View().LayerChanged();
}

void TBookLoader::ProcessMessages() { F.Navigator().FinishAnimations(); }

void TBookLoader::PageArrived(int Image) {
  if (F.State().FCurrentImage == -1 && !F.State().FResuming) F.Navigator().DisplayPage(Image, true);
  else F.Display().ShowPageInfo();
}

void TBookLoader::ShowError(const std::string& Text) {
  if (OnErrorBox) return OnErrorBox(Text);
  QMessageBox::critical(&F, QStringLiteral("Brivell"), QString::fromStdString(Text));
}

bool TBookLoader::Closing() const { return F.State().FClosing; }

}  // namespace brivell
