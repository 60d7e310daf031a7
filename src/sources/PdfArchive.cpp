#include "sources/PdfArchive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/Path.h"
#include "base/Rounding.h"
#include "base/Utf.h"
#include "brivellutils/ImageDecode.h"
#include "sources/FormatDetect.h"
#include "sources/ImageArchive.h"
#include "sources/SourceSelection.h"

namespace brivell {

namespace {

void PutLE32(std::vector<uint8_t>& Out, uint32_t v) {
  for (int i = 0; i < 4; ++i) Out.push_back(uint8_t(v >> (8 * i)));
}

int32_t GetLE32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

// The path in UTF-16LE (base/Utf.h): a byte that is not part of a valid sequence goes as the
// lone unit 0xDC00 + byte, which the renderer turns back into that byte, so every Linux path
// survives.
std::vector<uint8_t> PathToUtf16(const std::string& Path) {
  std::vector<uint8_t> out;
  for (const char16_t u : Utf8ToUtf16(Path)) {
    out.push_back(uint8_t(u));
    out.push_back(uint8_t(u >> 8));
  }
  return out;
}

// round() as the reader uses it, at least one pixel.
int32_t RoundEven(double v) { return std::max(1, RoundHalfEven(v)); }

// The largest reply a BMP of Width x Height can need: at most 4 bytes a pixel (rows padded
// to 4 bytes) plus the headers, the bit masks and a 256-colour palette.
int64_t ReplyLimit(int32_t Width, int32_t Height) {
  return int64_t(Width) * Height * 4 + 2048;
}

// The renderer's own page form, a 32-bit BI_RGB BMP with a 40-byte header, copied row by row
// (the fourth byte is padding: pages are opaque). False for anything else, which then goes
// through the general decoder.
bool DecodeRendererBmp(TBitmap32& Bitmap, const std::vector<uint8_t>& Bytes) {
  if (Bytes.size() < 54 || Bytes[0] != 'B' || Bytes[1] != 'M') return false;
  const uint8_t* b = Bytes.data();
  const int64_t offset = uint32_t(GetLE32(b + 10)), width = GetLE32(b + 18),
                height = GetLE32(b + 22);
  const int bpp = b[28] | b[29] << 8;
  if (GetLE32(b + 14) != 40 || bpp != 32 || GetLE32(b + 30) != 0 || width <= 0 || height == 0)
    return false;
  const int64_t rows = height < 0 ? -height : height;
  if (width * rows > kMaxBitmapPixels || offset < 54 ||
      offset + width * rows * 4 > int64_t(Bytes.size()))
    return false;
  Bitmap.SetSizeForOverwrite(int32_t(width), int32_t(rows));
  for (int64_t y = 0; y < rows; ++y) {
    const uint8_t* src = b + offset + (height < 0 ? y : rows - 1 - y) * width * 4;
    TColor32* dst = Bitmap.ScanLine(int32_t(y));
    for (int64_t x = 0; x < width; ++x, src += 4)
      dst[x] = 0xFF000000u | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
  }
  return true;
}

}  // namespace

std::string PdfRendererPath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  const std::string folder = n > 0 ? ExtractFilePath(std::string_view(buf, size_t(n))) : std::string();
  return (folder.empty() ? std::string("./") : folder) + "tavrin";
}

bool PdfRendererPresent() {
  struct stat st;
  return stat(PdfRendererPath().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(PdfRendererPath().c_str(), X_OK) == 0;
}

void RegisterPdfArchive() {
  RegisterArchiveClass(fcPdf, [](uint8_t, ILoadContext& Context, const std::string& FileName) {
    return std::make_shared<TPDFArchive>(Context, FileName);
  });
}

TPDFArchive::TPDFArchive(ILoadContext& Context, const std::string& FileName,
                         TPdfRendererOptions Options)
    : TDynamicArchive(Context, FileName), FOptions(std::move(Options)) {
  std::lock_guard<std::recursive_mutex> lock(FCriticalSection);
  StartRenderer();
  if (!OpenDocument(FPageList))
    BrokenExchange("The PDF renderer did not list the pages of " + FFileName);
}

TPDFArchive::~TPDFArchive() {
  std::lock_guard<std::recursive_mutex> lock(FCriticalSection);
  FRenderer.Stop(500);
}

void TPDFArchive::StartRenderer() {
  FRenderer.Start(FOptions.Program);
}

bool TPDFArchive::OpenDocument(std::vector<TImageSize>& Sizes) {
  std::lock_guard<std::recursive_mutex> lock(FCriticalSection);
  Sizes.clear();
  const std::vector<uint8_t> path = PathToUtf16(FFileName);
  std::vector<uint8_t> open;
  PutLE32(open, uint32_t(path.size()));
  open.insert(open.end(), path.begin(), path.end());
  if (!FRenderer.Write(open.data(), open.size(), FOptions.TimeoutMs)) return false;
  for (;;) {
    uint8_t rec[8];
    bool timedOut = false;
    const size_t got = FRenderer.Read(rec, sizeof rec, FOptions.TimeoutMs, &timedOut);
    if (got < sizeof rec) return !timedOut;  // the end of the output ends the list
    const int32_t w = GetLE32(rec), h = GetLE32(rec + 4);
    if (w == 0 || h == 0) return true;
    if (w < 0 || h < 0 || int32_t(Sizes.size()) >= kMaxPages) return false;
    Sizes.push_back({w, h});
  }
}

void TPDFArchive::BrokenExchange(const std::string& What) {
  FRenderer.Kill();
  throw EPdfRenderer(What);
}

std::vector<uint8_t> TPDFArchive::Render(int32_t PageNum, int32_t Width, int32_t Height) {
  std::lock_guard<std::recursive_mutex> lock(FCriticalSection);
  if (!FRenderer.Running()) {
    if (FFailedRestarts >= kMaxRestarts) throw EPdfRenderer("The PDF renderer stopped working");
    ++FFailedRestarts;
    StartRenderer();
    std::vector<TImageSize> sizes;
    if (!OpenDocument(sizes) || sizes != FPageList)
      BrokenExchange("The PDF renderer did not list the pages of " + FFileName);
  }
  std::vector<uint8_t> request;
  PutLE32(request, uint32_t(PageNum));
  PutLE32(request, uint32_t(Width));
  PutLE32(request, uint32_t(Height));
  if (!FRenderer.Write(request.data(), request.size(), FOptions.TimeoutMs))
    BrokenExchange("The PDF renderer is gone");
  uint8_t head[4];
  if (FRenderer.Read(head, 4, FOptions.TimeoutMs) < 4)
    BrokenExchange("The PDF renderer did not answer");
  const int32_t length = GetLE32(head);
  if (length < 0 || length > ReplyLimit(Width, Height))
    BrokenExchange("The PDF renderer sent a reply of " + std::to_string(length) + " bytes");
  std::vector<uint8_t> reply(static_cast<size_t>(length));
  if (FRenderer.Read(reply.data(), reply.size(), FOptions.TimeoutMs) < reply.size())
    BrokenExchange("The PDF renderer broke off a reply");
  FFailedRestarts = 0;
  return reply;
}

TImageSize TPDFArchive::RequestSize(TImageSize Natural, TExtractMode Mode, TRotateOption Rotate) {
  const int32_t w = Natural.Width, h = Natural.Height;
  if (w <= 0 || h <= 0) return Natural;
  // Scales are worked out on the page as it is shown, turned by its rotation.
  const bool turned = Rotate == TRotateOption::roLeft || Rotate == TRotateOption::roRight;
  const int32_t shownW = turned ? h : w, shownH = turned ? w : h;
  double s = 1;
  switch (Mode) {
    case TExtractMode::emThumb:
      s = std::min(213.0 / shownW, 300.0 / shownH);
      break;
    case TExtractMode::emScale:
      s = TFitScaleScope::Current(shownW, shownH);
      if (!(s > 1)) return Natural;
      break;
    default:
      return Natural;
  }
  return {RoundEven(w * s), RoundEven(h * s)};
}

void TPDFArchive::GetBitmap32(int32_t PageNum, TBitmap32& Bitmap, TExtractMode Mode,
                              TRotateOption Rotate) {
  const TImageSize size = RequestSize(GetSize(PageNum), Mode, Rotate);
  if (size.Width <= 0 || size.Height <= 0) throw EInvalidGraphic("Invalid stream format");
  const std::vector<uint8_t> reply = Render(PageNum, size.Width, size.Height);
  if (!DecodeRendererBmp(Bitmap, reply)) DecodeImage(Bitmap, reply);
  ApplyRotation(Bitmap, Rotate);
}

void TPDFArchive::GetBitmap(int32_t PageNum, TBitmap32& Bitmap) {
  GetBitmap32(PageNum, Bitmap, TExtractMode::emIdeal, TRotateOption::roNormal);
}

TImageSize TPDFArchive::GetSize(int32_t Index) {
  if (Index < 0 || size_t(Index) >= FPageList.size()) return {0, 0};
  return FPageList[size_t(Index)];
}

bool TPDFArchive::GetFirstImage(TBitmap32& Bitmap, const TOnLoadingError&) {
  TPasswordScope scope(FContext);
  if (FPageList.empty()) return false;
  GetBitmap32(0, Bitmap, TExtractMode::emIdeal, TRotateOption::roNormal);
  return true;
}

void TPDFArchive::LoadPicturesStream(int32_t Volume, const TOnLoadingError&) {
  TPasswordScope scope(FContext);
  const auto n = int32_t(FPageList.size());
  if (n == 0) return;  // no pages and no message
  const auto self = std::static_pointer_cast<TDynamicArchive>(shared_from_this());
  FContext.ProgressOverlay(nullptr, true, n);
  for (int32_t i = 0; i < n; ++i) {
    if (FContext.Closing()) break;
    char name[32];
    std::snprintf(name, sizeof name, "pdf%d.png", int(i));
    FContext.AppendImage(std::make_unique<TImageDynamic>(self, FFileName, name, FId, Volume, i));
    // The first page is shown while the other entries are still being made (the window
    // declines in double-page mode or when it resumes elsewhere).
    if (Volume == 1 && i == 0) FContext.ShowFirstPageEarly();
    FContext.RefreshPageInfo();
    FContext.ProgressOverlay(nullptr, false, i);
  }
}

int32_t TPDFArchive::RendererPid() {
  std::lock_guard<std::recursive_mutex> lock(FCriticalSection);
  return FRenderer.Running() ? int32_t(FRenderer.Pid()) : -1;
}

}  // namespace brivell
