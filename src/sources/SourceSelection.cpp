/*
 * Keeps one process-wide table of factories indexed by format code from 1 to fcPdf, which
 * CreateArchive consults to build a document source and which RegisterArchiveClass and
 * ResetArchiveClasses change. LoadPreviewImage resolves a shortcut, then either asks the archive
 * source for its first image or decodes a loose image file itself, while TPreviewScope holds the
 * password scope and undoes it and the progress overlay however the function leaves.
 */
#include "sources/SourceSelection.h"

#include <array>

#include "brivellutils/ImageDecode.h"
#include "sources/Folders.h"
#include "sources/FormatDetect.h"
#include "sources/RarArchive.h"
#include "sources/ShellLink.h"

namespace brivell {

namespace {

std::shared_ptr<TArchive> CreateRar(uint8_t, ILoadContext& Context, const std::string& FileName) {
  return std::make_shared<TRar5Archive>(Context, FileName);
}

// Slot 0 stays empty, since every other function rejects codes below 1. Codes fcZip through fcBz2
// all get CreateSevenArchive, which is handed the code it serves.
std::array<TArchiveFactory, fcPdf + 1> MakeDefaultTable() {
  std::array<TArchiveFactory, fcPdf + 1> table;
  table[fcRar] = CreateRar;
  for (uint8_t code = fcZip; code <= fcBz2; ++code) table[code] = CreateSevenArchive;
  return table;
}

std::array<TArchiveFactory, fcPdf + 1>& Table() {
  // Built on first use, so the table exists before any registration or lookup whatever the order
  // of static initialisation.
  static std::array<TArchiveFactory, fcPdf + 1> table = MakeDefaultTable();
  return table;
}

// Hides the progress overlay and leaves the password scope on every way out.
class TPreviewScope {
 public:
  explicit TPreviewScope(ILoadContext& Context) : FContext(Context) {
    FContext.EnterPasswordScope();
  }
  ~TPreviewScope() {
    FContext.LeavePasswordScope();
    FContext.HideProgress();
  }
  TPreviewScope(const TPreviewScope&) = delete;
  TPreviewScope& operator=(const TPreviewScope&) = delete;

 private:
  ILoadContext& FContext;
};

}  // namespace

void RegisterArchiveClass(uint8_t Code, TArchiveFactory Factory) {
  if (Code >= 1 && Code <= fcPdf) Table()[Code] = std::move(Factory);
}

void ResetArchiveClasses() {
  Table() = MakeDefaultTable();
}

std::shared_ptr<TArchive> CreateArchive(uint8_t Code, ILoadContext& Context,
                                        const std::string& FileName) {
  // An out-of-range code or an emptied slot gives null rather than calling an empty std::function,
  // which would throw.
  if (Code < 1 || Code > fcPdf || !Table()[Code]) return nullptr;
  return Table()[Code](Code, Context, FileName);
}

void LoadPreviewImage(TBitmap32& Bitmap, const std::string& FileName,
                      const TOnLoadingError& OnError, ILoadContext& Context) {
  const std::string path = ResolveShortcut(FileName);
  // Made after ResolveShortcut, so a shortcut that fails throws before the scope is entered and
  // nothing needs undoing.
  TPreviewScope scope(Context);
  if (DirectoryExists(path)) return;  // folders are not previewed
  const uint8_t code = DetectFormat(path, nullptr);
  const TImageType type = GetImageType(path);
  // A detected archive format wins over the extension: a ".jpg" that is really a zip is opened as
  // an archive.
  if (code != fcNone) {
    if (auto source = CreateArchive(code, Context, path)) source->GetFirstImage(Bitmap, OnError);
  } else if (type != TImageType::itUnk) {
    TMemoryStream data;
    data.LoadFromFile(path);
    if (type == TImageType::itWebP)
      DecodeWebP(Bitmap, data.Bytes());
    else
      DecodeImage(Bitmap, data.Bytes());
  }
}

}  // namespace brivell
