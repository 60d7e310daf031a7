#pragma once
// TPageExport: getting pages out of the window. acSaveToFile (the current image through the
// save dialog, in the format of the chosen extension), acSaveToClipboard (the current
// spread's processed bitmap as an image), acPrint (all images, the current one or a range,
// one image per sheet, one job per copy) and acPrinterSetup. It sees the window only through
// IExportHost. User-interface thread only; errors end the command in the window's error box.

#include <QPrinter>
#include <functional>
#include <memory>
#include <string>

#include "main/FeatureHosts.h"
#include "reader/PageExport.h"

class QFileDialog;

namespace brivell {

class TPageExport {
 public:
  explicit TPageExport(IExportHost& Host);
  ~TPageExport();

  // acSaveToFile: the save dialog in "lastsavefolder", the current image's name proposed and
  // its type's filter selected; the chosen folder is stored, a name without an image
  // extension gets the selected filter's, and the image is written under it.
  void SaveToFileExecute();
  // The dialog's last step: writes the current image under FileName, after appending the
  // extension of FilterIndex (1..6) when FileName has no image extension. False (after the
  // error box) when it could not be written.
  bool SaveCurrentImage(const std::string& FileName, int FilterIndex);

  // acSaveToClipboard: the current spread as prepared (both pages, rotation and colour
  // correction applied) at full resolution on the clipboard, replacing its content.
  void SaveToClipboardExecute();

  // acPrint: the print dialog (pages numbered from 1, image n is page n + 1), then Print.
  void PrintExecute();
  // Prints on Printer: one job per copy of Printer's copy count (none below 1), a sheet per
  // image of Range (From and To are image indexes from 0), each image fitted and centred on
  // the printable area. Between the images of the all-pages and range cases pending events
  // run; closing the window there aborts the job. A printer that cannot start or finish a
  // job, a page that cannot be decoded, or a book that changes under the job end it with the
  // error box; an aborted job to a PDF file leaves no file. False when a job failed.
  bool Print(QPrinter& Printer, TPrintRange Range, int From, int To);

  // acPrinterSetup: the page setup dialog of the printer used by acPrint.
  void PrinterSetupExecute();

  QPrinter& Printer() { return *FPrinter; }
  // Called before each print job begins with the job's number from 1 (tests point each
  // job at a file of its own).
  std::function<void(QPrinter&, int)> BeforeJob;
  // Called after each printed image with its index.
  std::function<void(int)> AfterImage;

 private:
  std::string Tr(const std::string& Text) const { return F.Tr(Text); }
  bool PrintJob(QPrinter& Printer, TPrintRange Range, const std::vector<int>& Images);

  IExportHost& F;
  std::unique_ptr<QPrinter> FPrinter;
};

}  // namespace brivell
