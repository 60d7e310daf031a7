#include "sources/RarArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "base/ScopeGuard.h"
#include "brivellutils/ImageDecode.h"
#include "sources/ComicInfo.h"
#include "sources/ImageArchive.h"
#include "sources/NaturalCompare.h"

namespace brivell {

namespace {

// Pre-sizing an entry's stream trusts the header only this far; past it the stream grows
// as data arrives, so a header claiming 100 GB costs nothing until the bytes exist.
constexpr int64_t kMaxPresize = int64_t{64} << 20;

enum class THeaderResult { hrEntry, hrEnd, hrDamaged };

size_t PathDepth(const std::string& Path) {
  return size_t(
      std::count_if(Path.begin(), Path.end(), [](char c) { return c == '/' || c == '\\'; }));
}

// One open RAR archive; closes itself on every way out.
class TRarReader {
 public:
  TRarReader() : FArchive(archive_read_new()) {}
  ~TRarReader() {
    if (FArchive) archive_read_free(FArchive);
  }
  TRarReader(const TRarReader&) = delete;
  TRarReader& operator=(const TRarReader&) = delete;

  bool Open(const std::string& FileName) {
    if (!FArchive) return false;
    archive_read_support_format_rar(FArchive);
    archive_read_support_format_rar5(FArchive);
    return archive_read_open_filename(FArchive, FileName.c_str(), 64 * 1024) == ARCHIVE_OK;
  }

  THeaderResult NextHeader() {
    const int rc = archive_read_next_header(FArchive, &FEntry);
    if (rc == ARCHIVE_OK || rc == ARCHIVE_WARN) return THeaderResult::hrEntry;
    if (rc == ARCHIVE_EOF) return THeaderResult::hrEnd;
    return THeaderResult::hrDamaged;
  }

  // The entry's name as UTF-8 when libarchive can convert it, else its raw bytes.
  std::string Name() const {
    if (const char* utf8 = archive_entry_pathname_utf8(FEntry)) return utf8;
    if (const char* raw = archive_entry_pathname(FEntry)) return raw;
    return {};
  }
  int64_t UnpackedSize() const {
    return archive_entry_size_is_set(FEntry) ? archive_entry_size(FEntry) : -1;
  }
  bool Encrypted() const { return archive_entry_is_data_encrypted(FEntry) != 0; }
  // Compressed bytes consumed from the file so far.
  int64_t BytesRead() const { return archive_filter_bytes(FArchive, -1); }

  bool Skip() { return archive_read_data_skip(FArchive) == ARCHIVE_OK; }

  // Decompresses the entry into Target's bytes (written where the archive places them).
  // False on damaged data or past Limit bytes (when not negative); raises EStreamError past
  // the stream's size limit.
  bool Extract(TMemoryStream& Target, int64_t Limit = -1) {
    const int64_t claimed = UnpackedSize();
    Target.SetSize(0);
    Target.SetPosition(0);
    if (claimed > 0) Target.Reserve(std::min(claimed, kMaxPresize));
    for (;;) {
      const void* buffer = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      const int rc = archive_read_data_block(FArchive, &buffer, &size, &offset);
      if (rc == ARCHIVE_EOF) break;
      if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return false;
      if (offset < 0) return false;
      if (Limit >= 0 && (offset > Limit || int64_t(size) > Limit - offset)) return false;
      Target.SetPosition(offset);
      Target.Write(buffer, int64_t(size));
    }
    Target.SetPosition(0);
    Target.Compact();
    Target.Finish();
    return true;
  }

 private:
  struct archive* FArchive;
  struct archive_entry* FEntry = nullptr;
};

}  // namespace

TRar5Archive::TRar5Archive(ILoadContext& Context, const std::string& FileName)
    : TArchive(Context, FileName) {}

void TRar5Archive::LoadPicturesStream(int32_t Volume, const TOnLoadingError& OnError) {
  TPasswordScope scope(FContext);
  TImageList list;
  TRarReader reader;
  if (!reader.Open(FFileName)) {
    ReportLoadingError(FContext, OnError, FFileName);
    return;
  }
  FContext.ProgressOverlay(nullptr, true, FileSizeOf(FFileName));

  int32_t index = 0;
  bool first = true;
  // ComicInfo.xml nearest the top of the archive's folders; reported once the pages are in.
  std::optional<TComicInfo> comicInfo;
  size_t comicInfoDepth = 0;
  for (;;) {
    const THeaderResult header = reader.NextHeader();
    if (header == THeaderResult::hrEnd) break;
    if (header == THeaderResult::hrDamaged) {
      // A first header that cannot be read means the archive cannot be opened; a damaged
      // header later ends the archive with the pages read so far.
      if (first) {
        ReportLoadingError(FContext, OnError, FFileName);
        return;
      }
      break;
    }
    first = false;
    const std::string name = reader.Name();
    const TImageType type = GetImageType(name);
    bool ok = true;
    if (type != TImageType::itUnk) {
      auto entry = std::make_unique<TImageStream>(FFileName, name, FId, type, Volume, index);
      FStream = entry.get();
      if (reader.Encrypted()) {
        // Asked once per open operation; libarchive cannot decrypt, so either answer fails.
        std::string password;
        FContext.AskPassword(password);
        ok = false;
      } else {
        ok = reader.Extract(entry->FStream);
      }
      FStream = nullptr;
      list.push_back(std::move(entry));
      ++index;
    } else if (IsComicInfoName(name) && !reader.Encrypted() &&
               (!comicInfo || PathDepth(name) < comicInfoDepth)) {
      TMemoryStream xml;
      ok = reader.Extract(xml, kMaxComicInfoBytes);
      if (ok) {
        comicInfo = ParseComicInfo(xml.Bytes());
        comicInfoDepth = PathDepth(name);
      }
      ok = true;  // a ComicInfo.xml that cannot be read is ignored
    } else {
      ok = reader.Skip();
    }
    if (!ok) {
      ReportLoadingError(FContext, OnError, FFileName);
      return;
    }
    FContext.ProgressOverlay(nullptr, false, reader.BytesRead());
    if (FContext.Closing()) return;
  }
  SortBook(list, FContext.AlphabeticSort());
  for (auto& entry : list) FContext.AppendImage(std::move(entry));
  if (comicInfo) FContext.ComicInfoRead(*comicInfo);
}

bool TRar5Archive::GetFirstImage(TBitmap32& Bitmap, const TOnLoadingError& OnError) {
  TPasswordScope scope(FContext);
  TImageStream scratch("", "", 0, TImageType::itUnk, 0, 0);
  FStream = &scratch;
  TScopeExit reset{[this] { FStream = nullptr; }};

  TRarReader reader;
  if (!reader.Open(FFileName)) {
    ReportLoadingError(FContext, OnError, FFileName, true);
    return false;
  }
  const bool alphabetic = FContext.AlphabeticSort();
  bool first = true;
  for (;;) {
    const THeaderResult header = reader.NextHeader();
    if (header == THeaderResult::hrEnd) break;
    if (header == THeaderResult::hrDamaged) {
      if (first) {
        ReportLoadingError(FContext, OnError, FFileName, true);
        return false;
      }
      break;
    }
    first = false;
    const std::string name = reader.Name();
    bool ok;
    if (GetImageType(name) != TImageType::itUnk &&
        (scratch.FStream.Size() == 0 ||
         NaturalCompare(name, scratch.FPath, true, alphabetic) < 0)) {
      scratch.FStream.Clear();
      scratch.FPath = name;
      if (reader.Encrypted()) {
        std::string password;
        FContext.AskPassword(password);
        ok = false;
      } else {
        ok = reader.Extract(scratch.FStream);
      }
    } else {
      ok = reader.Skip();
    }
    if (!ok) {
      ReportLoadingError(FContext, OnError, FFileName, true);
      return false;
    }
  }
  if (scratch.FStream.Size() == 0) return false;
  scratch.SaveToBitmap32Frame(Bitmap, TExtractMode::emIdeal);
  return true;
}

}  // namespace brivell
