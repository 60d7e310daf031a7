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
int32_t RoundPixels(double v) {
  return std::max(1, RoundHalfEven(v));
}

// The largest reply a BMP of Width x Height can need: at most 4 bytes a pixel (rows padded
// to 4 bytes) plus the headers, the bit masks and a 256-colour palette.
int64_t ReplyLimit(int32_t Width, int32_t Height) {
  return int64_t(Width) * Height * 4 + 2048;
}

// The renderer's own page form: a 32-bit BI_RGB BMP with only the 54 bytes of headers and
// rows from the top, Width x Height, in the byte order of TBitmap32 (B, G, R, then a padding
// byte: pages are opaque). Such a reply is read straight into the bitmap's rows.
constexpr size_t kPlainHeader = 54;

bool IsPlainBmp(const uint8_t* b, int64_t Length, int32_t& Width, int32_t& Height) {
  if (b[0] != 'B' || b[1] != 'M' || GetLE32(b + 10) != int32_t(kPlainHeader) ||
      GetLE32(b + 14) != 40 || (b[28] | b[29] << 8) != 32 || GetLE32(b + 30) != 0)
    return false;
  Width = GetLE32(b + 18);
  const int32_t h = GetLE32(b + 22);
  if (Width <= 0 || h >= 0 || h == INT32_MIN) return false;
  Height = -h;
  return int64_t(Width) * Height <= kMaxBitmapPixels &&
         Length == int64_t(kPlainHeader) + int64_t(Width) * Height * 4;
}

}  // namespace

std::string PdfRendererPath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  const std::string folder =
      n > 0 ? ExtractFilePath(std::string_view(buf, size_t(n))) : std::string();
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

void TPDFArchive::Render(int32_t PageNum, int32_t Width, int32_t Height, TBitmap32& Bitmap) {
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
  auto readAll = [&](void* Buffer, size_t Count) {
    if (FRenderer.Read(Buffer, Count, FOptions.TimeoutMs) < Count)
      BrokenExchange("The PDF renderer broke off a reply");
  };
  std::vector<uint8_t> reply(std::min<size_t>(size_t(length), kPlainHeader));
  readAll(reply.data(), reply.size());
  int32_t w = 0, h = 0;
  if (reply.size() == kPlainHeader && IsPlainBmp(reply.data(), length, w, h)) {
    TBitmap32 page;
    page.SetSizeForOverwrite(w, h);
    readAll(page.Bits(), size_t(w) * size_t(h) * 4);
    FFailedRestarts = 0;
    TColor32* p = page.Bits();
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) p[i] |= 0xFF000000u;
    Bitmap = std::move(page);
    return;
  }
  const size_t have = reply.size();
  reply.resize(size_t(length));
  if (reply.size() > have) readAll(reply.data() + have, reply.size() - have);
  FFailedRestarts = 0;
  // Any other BMP form goes through the general decoder; a zero-length reply fails there.
  DecodeImage(Bitmap, reply);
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
  return {RoundPixels(w * s), RoundPixels(h * s)};
}

void TPDFArchive::GetBitmap32(int32_t PageNum, TBitmap32& Bitmap, TExtractMode Mode,
                              TRotateOption Rotate) {
  const TImageSize size = RequestSize(GetSize(PageNum), Mode, Rotate);
  if (size.Width <= 0 || size.Height <= 0) throw EInvalidGraphic("Invalid stream format");
  Render(PageNum, size.Width, size.Height, Bitmap);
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
