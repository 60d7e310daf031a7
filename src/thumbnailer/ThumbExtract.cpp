#include "thumbnailer/ThumbExtract.h"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "sources/FormatDetect.h"
#include "sources/NaturalCompare.h"
#include "sources/Streams.h"
#include "sources/sevenzip/SevenZip.h"

namespace brivell::thumb {

namespace {

// The image extensions a 7-Zip entry must have to count as a page.
bool IsPageExtension(const std::string& Ext) {
  static constexpr const char* kExtensions[] = {".jpg",  ".jpeg", ".png",  ".gif",
                                                ".bmp",  ".webp", ".tiff", ".tif",
                                                ".avif", ".jxl",  ".heic", ".heif"};
  return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                     [&](const char* e) { return Ext == e; });
}

// The part of an inner path after its last folder separator.
std::string_view FilePart(std::string_view Path) {
  const size_t slash = Path.find_last_of("/\\");
  return slash == std::string_view::npos ? Path : Path.substr(slash + 1);
}

// Decodes one page's bytes: WebP with the WebP decoder, anything else with the still-image
// decoder (first frame), reduced where the format allows it. Raises what the decoders raise;
// Bitmap keeps what was decoded.
void DecodePage(TByteSpan Bytes, bool WebP, TImageSize Fit, TBitmap32& Bitmap,
                TImageSize& FullSize) {
  FullSize = DecodeImageReduced(Bitmap, Bytes, WebP, Fit, kMaxThumbPixels);
}

// ---------------------------------------------------------------------------------------
// RAR through libarchive

// libarchive, loaded on the first RAR file only: its chain of libraries (XML, ICU, crypto,
// compressors) costs a file manager's thumbnailer more start-up time than most thumbnails.
struct TLibArchive {
  decltype(&archive_read_new) ReadNew = nullptr;
  decltype(&archive_read_free) ReadFree = nullptr;
  decltype(&archive_read_support_format_rar) SupportRar = nullptr;
  decltype(&archive_read_support_format_rar5) SupportRar5 = nullptr;
  decltype(&archive_read_open_filename) OpenFilename = nullptr;
  decltype(&archive_read_next_header) NextHeader = nullptr;
  decltype(&archive_read_data_skip) DataSkip = nullptr;
  decltype(&archive_read_data_block) DataBlock = nullptr;
  decltype(&archive_entry_pathname_utf8) PathnameUtf8 = nullptr;
  decltype(&archive_entry_pathname) Pathname = nullptr;
  decltype(&archive_entry_is_data_encrypted) IsDataEncrypted = nullptr;

  // The loaded library, or nullptr when it cannot be loaded. The handle stays open for the
  // life of the process.
  static const TLibArchive* Get() {
    static const TLibArchive* const library = Load();
    return library;
  }

 private:
  static const TLibArchive* Load() {
    void* handle = nullptr;
    for (const char* name : {"libarchive.so.13", "libarchive.so"})
      if ((handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
    if (!handle) return nullptr;
    static TLibArchive lib;
    bool ok = true;
    auto bind = [&](auto& Slot, const char* Name) {
      Slot = reinterpret_cast<std::remove_reference_t<decltype(Slot)>>(::dlsym(handle, Name));
      ok = ok && Slot;
    };
    bind(lib.ReadNew, "archive_read_new");
    bind(lib.ReadFree, "archive_read_free");
    bind(lib.SupportRar, "archive_read_support_format_rar");
    bind(lib.SupportRar5, "archive_read_support_format_rar5");
    bind(lib.OpenFilename, "archive_read_open_filename");
    bind(lib.NextHeader, "archive_read_next_header");
    bind(lib.DataSkip, "archive_read_data_skip");
    bind(lib.DataBlock, "archive_read_data_block");
    bind(lib.PathnameUtf8, "archive_entry_pathname_utf8");
    bind(lib.Pathname, "archive_entry_pathname");
    bind(lib.IsDataEncrypted, "archive_entry_is_data_encrypted");
    return ok ? &lib : nullptr;
  }
};

// One open RAR archive, freed on every way out.
class TRarThumbReader {
 public:
  explicit TRarThumbReader(const TLibArchive& Lib) : FLib(Lib), FArchive(Lib.ReadNew()) {}
  ~TRarThumbReader() {
    if (FArchive) FLib.ReadFree(FArchive);
  }
  TRarThumbReader(const TRarThumbReader&) = delete;
  TRarThumbReader& operator=(const TRarThumbReader&) = delete;

  bool Open(const std::string& FileName) {
    if (!FArchive) return false;
    FLib.SupportRar(FArchive);
    FLib.SupportRar5(FArchive);
    return FLib.OpenFilename(FArchive, FileName.c_str(), 64 * 1024) == ARCHIVE_OK;
  }

  // False at the end of the archive and at a header that cannot be read.
  bool NextHeader() {
    const int rc = FLib.NextHeader(FArchive, &FEntry);
    return rc == ARCHIVE_OK || rc == ARCHIVE_WARN;
  }

  std::string Name() const {
    if (const char* utf8 = FLib.PathnameUtf8(FEntry)) return utf8;
    if (const char* raw = FLib.Pathname(FEntry)) return raw;
    return {};
  }

  bool Skip() { return FLib.DataSkip(FArchive) == ARCHIVE_OK; }

  // Decompresses the entry into Target. False on damaged or encrypted data and when the entry
  // would pass kMaxThumbEntryBytes.
  bool Extract(TMemoryStream& Target) {
    if (FLib.IsDataEncrypted(FEntry)) return false;  // a password request aborts
    Target.Clear();
    for (;;) {
      const void* buffer = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      const int rc = FLib.DataBlock(FArchive, &buffer, &size, &offset);
      if (rc == ARCHIVE_EOF) return true;
      if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return false;
      if (offset < 0 || offset > kMaxThumbEntryBytes ||
          int64_t(size) > kMaxThumbEntryBytes - offset)
        return false;
      Target.SetPosition(offset);
      Target.Write(buffer, int64_t(size));
    }
  }

 private:
  const TLibArchive& FLib;
  struct archive* FArchive;
  struct archive_entry* FEntry = nullptr;
};

void ExtractFromRar(const std::string& FileName, TBitmap32& Bitmap, TImageSize Fit,
                    TImageSize& FullSize) {
  const TLibArchive* lib = TLibArchive::Get();
  if (!lib) return;
  TRarThumbReader reader(*lib);
  if (!reader.Open(FileName)) return;
  TMemoryStream stream;
  std::string best;
  TImageType bestType = TImageType::itUnk;
  while (reader.NextHeader()) {
    const std::string name = reader.Name();
    const TImageType type = GetImageType(name);
    bool ok;
    if (type != TImageType::itUnk &&
        (stream.Size() == 0 || NaturalCompare(name, best, true, false) < 0)) {
      best = name;
      bestType = type;
      ok = reader.Extract(stream);
    } else {
      ok = reader.Skip();
    }
    if (!ok) return;
  }
  if (stream.Size() == 0) return;
  DecodePage(stream.Bytes(), bestType == TImageType::itWebP, Fit, Bitmap, FullSize);
}

// ---------------------------------------------------------------------------------------
// 7-Zip formats through the 7-Zip library

int32_t RefusePassword(void*, std::string&) {
  return 1;
}

void ExtractFromSevenZip(const sevenzip::GUID& ClassId, const std::string& FileName,
                         TBitmap32& Bitmap, TImageSize Fit, TImageSize& FullSize) {
  sevenzip::T7zInArchivePtr handler = sevenzip::CreateInArchive(ClassId, sevenzip::k7zLibraryName);
  struct TCloser {
    sevenzip::T7zInArchive& Handler;
    ~TCloser() {
      try {
        Handler.Close();
      } catch (...) {
      }
    }
  } closer{*handler};
  handler->SetPasswordCallback(nullptr, RefusePassword);
  handler->SetTargetLimit(kMaxThumbEntryBytes);
  handler->SetTotalLimit(kMaxThumbEntryBytes);
  handler->OpenFile(FileName);

  std::vector<std::pair<std::string, uint32_t>> pages;
  const uint32_t count = handler->NumberOfItems();
  for (uint32_t i = 0; i < count; ++i) {
    if (handler->ItemIsFolder(i)) continue;
    std::string path = handler->ItemPath(i);
    const std::string_view name = FilePart(path);
    if (name.empty() || name.front() == '.') continue;
    if (!IsPageExtension(LowerExtension(path))) continue;
    pages.emplace_back(std::move(path), i);
  }
  if (pages.empty()) return;
  const auto first = std::min_element(pages.begin(), pages.end(), [](const auto& a, const auto& b) {
    return NaturalCompare(a.first, b.first, false, false) < 0;
  });
  TMemoryStream stream;
  const int64_t declared = handler->ItemSize(first->second);
  if (declared > 0) stream.Reserve(std::min(declared, kMaxThumbEntryBytes));
  handler->ExtractItem(first->second, stream, false);
  // The library reports damaged data only in its operation result; fewer bytes than the
  // entry declares mean the archive is cut short or corrupt.
  if (declared >= 0 && stream.Size() < declared) return;
  try {
    DecodePage(stream.Bytes(), LowerExtension(first->first) == ".webp", Fit, Bitmap, FullSize);
  } catch (const std::exception&) {
    // A page that fails part-way keeps what was decoded (damaged rows are black).
    FullSize = {Bitmap.Width(), Bitmap.Height()};
  }
}

}  // namespace

TThumbHandler ChooseThumbHandler(const std::string& FileName) {
  using sevenzip::ClassIdOfFormat;
  const std::string ext = LowerExtension(FileName);
  if (ext == ".tar" || ext == ".cbt")
    return {TThumbHandlerKind::hkSevenZip, ClassIdOfFormat(fcTar)};
  if (ext == ".arj") return {TThumbHandlerKind::hkSevenZip, ClassIdOfFormat(fcArj)};
  if (ext == ".lzh") return {TThumbHandlerKind::hkSevenZip, ClassIdOfFormat(fcLzh)};

  uint8_t magic[4] = {};
  int64_t got = 0;
  try {
    TFileStream file(FileName, TFileMode::fmOpenRead);
    while (got < 4) {
      const int64_t n = file.Read(magic + got, 4 - got);
      if (n <= 0) break;
      got += n;
    }
  } catch (const std::exception&) {
    return {};
  }
  if (got >= 4 && std::memcmp(magic, "Rar!", 4) == 0) return {TThumbHandlerKind::hkRar, {}};
  if (got >= 4 && std::memcmp(magic, "MSCF", 4) == 0)
    return {TThumbHandlerKind::hkSevenZip, ClassIdOfFormat(fcCab)};
  if (got >= 2 && magic[0] == 'P' && magic[1] == 'K')
    return {TThumbHandlerKind::hkSevenZip, ClassIdOfFormat(fcZip)};
  if (got >= 2 && magic[0] == '7' && magic[1] == 'z')
    return {TThumbHandlerKind::hkSevenZip, ClassIdOfFormat(fc7z)};
  if (ext == ".cbr" || ext == ".rar") return {TThumbHandlerKind::hkRar, {}};
  if (ext == ".cbz" || ext == ".zip")
    return {TThumbHandlerKind::hkSevenZip, ClassIdOfFormat(fcZip)};
  return {};
}

void ExtractFirstImage(const std::string& FileName, TBitmap32& Bitmap, TImageSize Fit,
                       TImageSize* FullSize) {
  TImageSize full;
  try {
    Bitmap = TBitmap32();
    const TThumbHandler handler = ChooseThumbHandler(FileName);
    switch (handler.Kind) {
      case TThumbHandlerKind::hkNone:
        break;
      case TThumbHandlerKind::hkRar:
        ExtractFromRar(FileName, Bitmap, Fit, full);
        break;
      case TThumbHandlerKind::hkSevenZip:
        ExtractFromSevenZip(handler.ClassId, FileName, Bitmap, Fit, full);
        break;
    }
  } catch (...) {
    // Any failure, out-of-memory included, means no thumbnail.
    Bitmap = TBitmap32();
    full = {};
  }
  if (Bitmap.Empty()) full = {};
  if (FullSize) *FullSize = full;
}

TImageSize FittedSize(TImageSize Full, int32_t MaxWidth, int32_t MaxHeight) {
  if (Full.Width <= 0 || Full.Height <= 0 || MaxWidth <= 0 || MaxHeight <= 0) return {};
  // The ratio is a single-precision value; the products are taken in double precision.
  const float x = float(std::min(double(MaxHeight) / Full.Height, double(MaxWidth) / Full.Width));
  const double w = std::floor(Full.Width * double(x));
  const double h = std::floor(Full.Height * double(x));
  if (w < 1 || h < 1 || w * h > double(kMaxBitmapPixels)) return {};
  return {int32_t(w), int32_t(h)};
}

bool ScaleToFit(TBitmap32& Bitmap, int32_t MaxWidth, int32_t MaxHeight, TImageSize FullSize) {
  try {
    if (Bitmap.Empty()) return false;
    if (FullSize.Width <= 0 || FullSize.Height <= 0) FullSize = {Bitmap.Width(), Bitmap.Height()};
    const TImageSize target = FittedSize(FullSize, MaxWidth, MaxHeight);
    if (target.Width <= 0) {
      Bitmap = TBitmap32();
      return false;
    }
    TBitmap32 scaled(target.Width, target.Height);
    Bitmap.DrawMode = TDrawMode::dmOpaque;
    Bitmap.Resampler = std::make_shared<TDraftResampler>();
    Bitmap.DrawTo(scaled, scaled.BoundsRect(), Bitmap.BoundsRect());
    Bitmap = std::move(scaled);
    return true;
  } catch (...) {
    Bitmap = TBitmap32();
    return false;
  }
}

}  // namespace brivell::thumb
