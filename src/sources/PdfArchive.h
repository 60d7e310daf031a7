#pragma once
// TPDFArchive: PDF books, rendered page by page by the renderer program `tavrin` beside the
// executable, one renderer per opened PDF, spoken to over its standard input and output.
//
// Wire format (integers little-endian, 32-bit, signed):
//   Open    reader -> renderer  length L, then L bytes: the path in UTF-16LE, no terminator
//   sizes   renderer -> reader  (width, height) per page in page order, ended by a record
//                               with a 0 in it or by the end of the output
//   Render  reader -> renderer  page (from 0), width, height
//   page    renderer -> reader  length L, then L bytes: a BMP file of that size (L = 0: none)
//
// A renderer that dies, closes its output, stays silent past the timeout or answers with a
// length no BMP of the requested size can have fails that one page (EPdfRenderer) and is
// killed and reaped; the next request starts a fresh renderer, unless the last
// kMaxRestarts restarts in a row produced no page, in which case requests fail at once.
//
// Threads: GetBitmap32, GetBitmap and GetFirstImage may be called from any thread; every
// exchange runs under FCriticalSection. GetSize reads the page list without the lock (it
// does not change after creation). The source is created and loaded on the loading thread.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sources/Archive.h"
#include "sources/ChildProcess.h"

namespace brivell {

// A renderer that broke an exchange, or a reply that is not a page.
class EPdfRenderer : public EBrivellError {
 public:
  using EBrivellError::EBrivellError;
};

// The renderer beside the running executable.
std::string PdfRendererPath();
// True when the renderer program exists beside the executable (PDF support is present).
bool PdfRendererPresent();
// Registers TPDFArchive for format code 10 with the renderer beside the executable.
void RegisterPdfArchive();

struct TPdfRendererOptions {
  std::string Program = PdfRendererPath();
  // How long the reader waits for the renderer to take or give the next bytes.
  int TimeoutMs = 30000;
};

class TPDFArchive : public TDynamicArchive {
 public:
  static constexpr int kMaxRestarts = 2;
  // At most this many pages are taken from the size list.
  static constexpr int32_t kMaxPages = 1000000;

  // Starts the renderer, sends Open and reads the page sizes. Raises EChildProcess when the
  // renderer cannot be started, EPdfRenderer when it stops answering or sends garbage.
  TPDFArchive(ILoadContext& Context, const std::string& FileName, TPdfRendererOptions Options = {});
  // Closes the pipes (the renderer sees the end of its input) and reaps the renderer.
  ~TPDFArchive() override;

  void LoadPicturesStream(int32_t Volume, const TOnLoadingError& OnError) override;
  // Page 0 at natural size; true. Render errors go to the caller.
  bool GetFirstImage(TBitmap32& Bitmap, const TOnLoadingError& OnError) override;
  // Page PageNum at natural size.
  void GetBitmap(int32_t PageNum, TBitmap32& Bitmap) override;
  // Page PageNum at the size Mode asks for (emThumb: fitted into 213 x 300; emScale: the fit
  // scale of the running preparation when it enlarges; emIdeal, emPrint: natural), then
  // turned by Rotate. Raises EInvalidGraphic for a page the renderer cannot give and
  // EPdfRenderer for a broken exchange.
  void GetBitmap32(int32_t PageNum, TBitmap32& Bitmap, TExtractMode Mode,
                   TRotateOption Rotate) override;
  // Natural size of page Index; (0, 0) out of range.
  TImageSize GetSize(int32_t Index) override;

  int32_t PageCount() const { return int32_t(FPageList.size()); }
  // The size GetBitmap32 asks the renderer for (before Rotate), from the page's natural size.
  static TImageSize RequestSize(TImageSize Natural, TExtractMode Mode, TRotateOption Rotate);
  // The renderer's process id, -1 while none runs (tests).
  int32_t RendererPid();

 private:
  void StartRenderer();
  // Sends Open and reads the size records into Sizes. False when the renderer broke off.
  bool OpenDocument(std::vector<TImageSize>& Sizes);
  // One Render exchange, its reply decoded into Bitmap.
  void Render(int32_t PageNum, int32_t Width, int32_t Height, TBitmap32& Bitmap);
  [[noreturn]] void BrokenExchange(const std::string& What);

  TPdfRendererOptions FOptions;
  std::vector<TImageSize> FPageList;  // natural sizes in page order, fixed after creation
  std::recursive_mutex FCriticalSection;
  TChildProcess FRenderer;
  int FFailedRestarts = 0;  // restarts since the last page that came back
};

}  // namespace brivell
