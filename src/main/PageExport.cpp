/*
 * Implements the window's export commands: saving the current image through a non-native save
 * dialog, copying the current spread's processed bitmap to the clipboard, and printing on a
 * printer owned for the object's whole life. Everything reaches the book and window through the
 * host F, which supplies images, paths and bitmaps, shows errors, reports closing and runs pending
 * animations. Printing flows PrintExecute, then Print, then PrintJob. The dialog sets a range on
 * the printer, Print turns the copy count into repeated single-copy jobs, and PrintJob draws one
 * image per sheet and reports how the job ended.
 */
#include "main/PageExport.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QStringList>
#include <algorithm>
#include <exception>
#include <mutex>

#include "base/Format.h"
#include "base/Path.h"
#include "config/Config.h"
#include "main/ImageViewer.h"

namespace brivell {

namespace {

// Qt's view of a file name held as bytes; names that are not UTF-8 round-trip.
QString FileQString(const std::string& Name) {
  return QFile::decodeName(QByteArray::fromStdString(Name));
}

// The inverse of FileQString, so a name chosen in a dialog reaches the book as the same bytes Qt
// would use to open it.
std::string FileStdString(const QString& Name) {
  return QFile::encodeName(Name).toStdString();
}

// SaveToFileExecute later looks the selected filter up among these strings, so the dialog and the
// lookup must be built from the same text.
QString FilterText(const TSaveFilter& Filter, const std::string& Caption) {
  return QString::fromStdString(Caption) + QStringLiteral(" (") +
         QString::fromLatin1(Filter.Patterns) + QLatin1Char(')');
}

// Where a job goes, for messages: the output file or the printer's name.
std::string PrinterTarget(const QPrinter& Printer) {
  // An output file name takes precedence over the printer name, so a job printed to PDF is named
  // by its file.
  return FileStdString(!Printer.outputFileName().isEmpty() ? Printer.outputFileName()
                                                           : Printer.printerName());
}

}  // namespace

TPageExport::TPageExport(IExportHost& Host)
    : F(Host), FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

TPageExport::~TPageExport() = default;

// --- save to file ---

void TPageExport::SaveToFileExecute() {
  IBookPipeline& book = F.Book();
  const int image = book.CurrentImage();
  // A negative index means there is no current image, so the dialog never opens.
  if (image < 0) return;
  const std::string entry = book.ImagePath(image);

  QFileDialog dialog(&F.Window(), QString::fromStdString(Tr("Save to file")));
  dialog.setObjectName("SaveDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const TSaveFilter& f : SaveFilters()) filters << FilterText(f, Tr(f.Caption));
  dialog.setNameFilters(filters);
  const int type = int(GetImageType(entry));
  // Image types count filters from 1. A type outside 1..filter count, such as 0, leaves the
  // dialog's default filter selected.
  if (type >= 1 && type <= filters.size()) dialog.selectNameFilter(filters[type - 1]);
  // An empty setting leaves the dialog at its own starting folder.
  const std::string folder = F.Settings().getOption(opt::lastsavefolder, std::string());
  if (!folder.empty()) dialog.setDirectory(FileQString(folder));
  dialog.selectFile(FileQString(ProposedSaveName(entry)));
  // Cancelling, or accepting with no file, ends the command without storing the folder.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;

  const std::string chosen = FileStdString(dialog.selectedFiles().first());
  // Failing to store the folder shows the error but still saves the image.
  try {
    F.Settings().setOption(opt::lastsavefolder, ExtractFilePath(chosen));
  } catch (const std::exception& e) {
    F.ShowError(e.what());
  }
  // The selected filter's position plus one gives the 1-based index SaveCurrentImage expects;
  // indexOf yields -1 for a filter not in the list, which becomes 0.
  SaveCurrentImage(chosen, int(filters.indexOf(dialog.selectedNameFilter())) + 1);
}

bool TPageExport::SaveCurrentImage(const std::string& FileName, int FilterIndex) {
  IBookPipeline& book = F.Book();
  // Checked again because this method can be called without the dialog.
  if (book.CurrentImage() < 0) return false;
  try {
    // Write failures arrive as exceptions and end in the error box with false.
    book.SaveImageToFile(book.CurrentImage(), WithSaveExtension(FileName, FilterIndex));
    return true;
  } catch (const std::exception& e) {
    F.ShowError(e.what());
    return false;
  }
}

// --- clipboard ---

void TPageExport::SaveToClipboardExecute() {
  IBookPipeline& book = F.Book();
  const int spread = book.SpreadOfImage(book.CurrentImage());
  // A negative spread means there is nothing to copy.
  if (spread < 0) return;
  try {
    // The lock is held from preparing through the copy, so the bitmap read below is the one
    // prepared here for callers taking the same lock.
    std::lock_guard<std::recursive_mutex> lock(book.SpreadLock(spread));
    // Prepares at the view's size only when nothing is processed yet; PrepareNaturalSize then
    // brings the spread to its natural size.
    if (!book.CurrentProcessed(spread))
      book.PrepareSpread(spread, false, F.View().width(), F.View().height());
    book.PrepareNaturalSize(spread);
    const TBitmap32* bitmap = book.CurrentProcessed(spread);
    if (!bitmap || bitmap->Empty()) return;
    // The processed pages are opaque; the copy owns its pixels, as the clipboard keeps them.
    const QImage image(reinterpret_cast<const uchar*>(bitmap->Bits()), bitmap->Width(),
                       bitmap->Height(), QImage::Format_ARGB32);
    // image only wraps the bitmap's memory; convertToFormat returns an image with its own pixels,
    // so the clipboard does not point into the spread's bitmap.
    QApplication::clipboard()->setImage(image.convertToFormat(QImage::Format_RGB32));
  } catch (const std::exception& e) {
    F.ShowError(e.what());
  }
}

// --- printing ---

void TPageExport::PrintExecute() {
  const int count = F.Book().ImageCount();
  // With no images the print dialog never opens.
  if (count <= 0) return;
  QPrinter& printer = *FPrinter;
  QPrintDialog dialog(&printer, &F.Window());
  dialog.setObjectName("PrintDialog");
  dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  // Qt numbers pages from 1: page n is image n - 1.
  dialog.setMinMax(1, count);
  // The default range covers the whole book: 12 images give pages 1 to 12.
  printer.setFromTo(1, count);
  if (dialog.exec() != QDialog::Accepted) return;
  TPrintRange range = TPrintRange::prAllPages;
  if (printer.printRange() == QPrinter::Selection) range = TPrintRange::prSelection;
  if (printer.printRange() == QPrinter::PageRange) range = TPrintRange::prPageRange;
  // Pages become image indexes from 0, so pages 3 to 5 become images 2 to 4.
  Print(printer, range, printer.fromPage() - 1, printer.toPage() - 1);
}

bool TPageExport::Print(QPrinter& Printer, TPrintRange Range, int From, int To) {
  IBookPipeline& book = F.Book();
  const std::vector<int> images =
      PrintImageIndexes(Range, From, To, book.CurrentImage(), book.ImageCount());
  const int copies = Printer.copyCount();
  // Nothing to print, or a copy count below 1, counts as success with no error box.
  if (images.empty() || copies < 1) return true;
  // Each copy is a job of its own, so the printer must not multiply them again.
  Printer.setCopyCount(1);
  // Both the printing flag and the copy count are restored on return and before a rethrow, so an
  // exception never leaves the window printing or the printer at one copy.
  F.SetPrinting(true);
  bool ok = true;
  try {
    // Stops after the first failed job or once the window closes: with 3 copies and job 2 failing,
    // job 3 never runs and false is returned.
    for (int job = 1; job <= copies && ok && !F.Closing(); ++job) {
      if (BeforeJob) BeforeJob(Printer, job);
      ok = PrintJob(Printer, Range, images);
    }
  } catch (...) {
    F.SetPrinting(false);
    Printer.setCopyCount(copies);
    throw;
  }
  F.SetPrinting(false);
  Printer.setCopyCount(copies);
  return ok;
}

bool TPageExport::PrintJob(QPrinter& Printer, TPrintRange Range, const std::vector<int>& Images) {
  IBookPipeline& book = F.Book();
  // The pages as the job started: a book replaced under the job ends it.
  std::vector<std::string> paths;
  for (int i : Images) paths.push_back(book.ImagePath(i));
  // Only PDF output with a file name counts as a file to delete when the job fails.
  const bool toFile =
      Printer.outputFormat() == QPrinter::PdfFormat && !Printer.outputFileName().isEmpty();
  QPainter painter;
  if (!painter.begin(&Printer)) {
    F.ShowError(FormatText(Tr("Cannot print to %s: the printer could not start the job."),
                           PrinterTarget(Printer)));
    return false;
  }
  std::string error;
  bool aborted = false;
  try {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The painter's coordinates start at the printable area's corner, so only its size is kept.
    const QRect page = Printer.pageRect(QPrinter::DevicePixel).toRect();
    const TRect printable{0, 0, page.width(), page.height()};
    for (size_t k = 0; k < Images.size(); ++k) {
      const int image = Images[k];
      // An index past the count, or a different path at the same index, means the book changed
      // since the job started.
      if (image >= book.ImageCount() || book.ImagePath(image) != paths[k]) {
        error = Tr("The book changed while printing; printing stopped.");
        break;
      }
      // The first image goes on the sheet begin opened; each later image needs a new one.
      if (k > 0 && !Printer.newPage()) {
        error = FormatText(Tr("Cannot print to %s: the printer could not start a new sheet."),
                           PrinterTarget(Printer));
        break;
      }
      TBitmap32 bitmap;
      const TRect target = book.PrintBitmap(image, printable, bitmap);
      // An empty bitmap or target leaves the sheet blank, yet AfterImage still reports the image.
      if (!bitmap.Empty() && !target.Empty()) {
        const QImage picture(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(),
                             bitmap.Height(), QImage::Format_ARGB32);
        painter.drawImage(QRect(target.Left, target.Top, target.Width(), target.Height()), picture);
      }
      if (AfterImage) AfterImage(image);
      if (Range != TPrintRange::prSelection) {
        // FinishAnimations runs pending events that may close the window, so closing is checked
        // both before and after it.
        if (F.Closing()) {
          aborted = true;
          break;
        }
        F.FinishAnimations();
        if (F.Closing()) {
          aborted = true;
          break;
        }
      }
    }
  } catch (const std::exception& e) {
    // An exception while decoding or drawing becomes the job's error, so the cleanup below still
    // runs.
    error = e.what();
  }
  if (!error.empty() || aborted) {
    // Aborting before ending the painter discards the partial output.
    Printer.abort();
    painter.end();
    // An unfinished document is no print: nothing is left claiming to be one.
    if (toFile) QFile::remove(Printer.outputFileName());
    if (!error.empty()) F.ShowError(error);
    return false;
  }
  // Ending the painter finishes the document and can itself fail, as can the printer's final
  // state.
  if (!painter.end() || Printer.printerState() == QPrinter::Error) {
    if (toFile) QFile::remove(Printer.outputFileName());
    F.ShowError(FormatText(Tr("Cannot print to %s: the printer could not finish the job."),
                           PrinterTarget(Printer)));
    return false;
  }
  return true;
}

void TPageExport::PrinterSetupExecute() {
  QPageSetupDialog dialog(FPrinter.get(), &F.Window());
  dialog.setObjectName("PrinterSetupDialog");
  dialog.exec();
  if (FPrinter->printerState() == QPrinter::Error)
    F.ShowError(FormatText(Tr("Cannot use the printer %s."), PrinterTarget(*FPrinter)));
}

}  // namespace brivell
