#include "sources/sevenzip/SevenArchive.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/Path.h"
#include "base/ScopeGuard.h"
#include "brivellutils/ImageDecode.h"
#include "sources/ComicInfo.h"
#include "sources/FormatDetect.h"
#include "sources/MultiVolumeStream.h"
#include "sources/PooledMemoryStream.h"
#include "sources/RarArchive.h"

namespace brivell {

using namespace sevenzip;

namespace {

std::string& LibraryNameSlot() {
  static std::string name = k7zLibraryName;
  return name;
}

// What one handler may extract in all: at least kMinExpansion, more for big files up to
// kMaxExpansionRatio times the file's size. Page images are compressed already, so a real
// book expands little; an archive that expands a hundredfold past a gigabyte is a bomb.
constexpr int64_t kMinExpansion = int64_t{1} << 30;
constexpr int64_t kMaxExpansionRatio = 100;

int64_t ExpansionBudget(const std::string& FileName) {
  int64_t size = FileSizeOf(FileName);
  if (size <= 0 || size > INT64_MAX / kMaxExpansionRatio)
    return size <= 0 ? kMinExpansion : INT64_MAX;
  return std::max(kMinExpansion, size * kMaxExpansionRatio);
}

// Pre-sizing an entry's bytes trusts the item's declared size only this far; past it the
// entry grows as the bytes arrive, so a header claiming gigabytes costs nothing up front.
constexpr int64_t kMaxPresize = int64_t{64} << 20;

// The library's input stream over a multi-volume set.
class T7zMultiVolumeInStream final : public IInStream {
 public:
  explicit T7zMultiVolumeInStream(std::unique_ptr<TMultiVolumeStream> Stream)
      : FStream(std::move(Stream)) {}

  HRESULT QueryInterface(const GUID& iid, void** outObject) override {
    *outObject = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_ISequentialInStream || iid == IID_IInStream))
      return E_NOINTERFACE;
    *outObject = static_cast<IInStream*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++FRefCount; }
  ULONG Release() override {
    ULONG n = --FRefCount;
    if (n == 0) delete this;
    return n;
  }
  HRESULT Read(void* data, uint32_t size, uint32_t* processedSize) override {
    uint32_t done = 0;
    HRESULT r = S_OK;
    try {
      // Past the last volume the stream reports 1 with what it read: that is the end of
      // the data, which the library expects as a short read; it then finds a set that is
      // cut short damaged by itself.
      FStream->Read(data, size, &done);
    } catch (...) {
      r = E_FAIL;
    }
    if (processedSize) *processedSize = done;
    return r;
  }
  HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t* newPosition) override {
    if (seekOrigin > 2) return STG_E_INVALIDFUNCTION;
    uint64_t pos = 0;
    int r;
    try {
      if (seekOrigin == 2) {
        // The handler learns the archive's size from the end of the stream, which for a
        // set of volumes is the end of the last one, not of the current one.
        int64_t target = SetSize() + offset;
        r = target < 0 ? 1 : FStream->Seek(target, TSeekOrigin::soBeginning, &pos);
      } else {
        r = FStream->Seek(offset, static_cast<TSeekOrigin>(seekOrigin), &pos);
      }
    } catch (...) {
      r = 1;
    }
    if (newPosition) *newPosition = pos;
    return r == 0 ? S_OK : S_FALSE;
  }

 private:
  ~T7zMultiVolumeInStream() = default;

  // Total size of the set. A seek from the start succeeds exactly up to the total, so the
  // total is found by bisection over such seeks (volumes stay open once reached).
  int64_t SetSize() {
    if (FSetSize >= 0) return FSetSize;
    uint64_t pos = 0;
    int64_t good = 0, bad = int64_t{1} << 20;
    while (bad < (int64_t{1} << 60) && FStream->Seek(bad, TSeekOrigin::soBeginning, &pos) == 0) {
      good = bad;
      bad *= 2;
    }
    while (bad - good > 1) {
      int64_t mid = good + (bad - good) / 2;
      if (FStream->Seek(mid, TSeekOrigin::soBeginning, &pos) == 0)
        good = mid;
      else
        bad = mid;
    }
    FSetSize = good;
    return FSetSize;
  }

  std::unique_ptr<TMultiVolumeStream> FStream;
  int64_t FSetSize = -1;
  std::atomic<ULONG> FRefCount{0};
};

int32_t AskPasswordCallback(void* Sender, std::string& Password) {
  return static_cast<ILoadContext*>(Sender)->AskPassword(Password);
}

int32_t ProgressCallback(void* Sender, bool Total, int64_t Value) {
  return static_cast<ILoadContext*>(Sender)->ProgressOverlay(nullptr, Total, Value);
}

// The file name without its last extension ("book.cbt.gz" gives "book.cbt").
std::string WithoutLastExtension(const std::string& FileName) {
  const size_t dot = ExtractFileName(FileName).rfind('.');
  if (dot == std::string_view::npos) return FileName;
  return FileName.substr(0, FileName.size() - ExtractFileName(FileName).size() + dot);
}

}  // namespace

void SetSevenZipLibraryName(const std::string& Name) {
  LibraryNameSlot() = Name;
}

const std::string& SevenZipLibraryName() {
  return LibraryNameSlot();
}

// ---------------------------------------------------------------------------------------
// TSevenArchive

TSevenArchive::TSevenArchive(ILoadContext& Context, const std::string& FileName, uint8_t Format)
    : TArchive(Context, FileName), FFormat(Format), FPlugin(ClassIdOfFormat(Format)) {}

T7zInArchivePtr TSevenArchive::NewHandler(uint8_t Format) {
  T7zInArchivePtr handler = CreateInArchive(ClassIdOfFormat(Format), SevenZipLibraryName());
  handler->SetPasswordCallback(&FContext, AskPasswordCallback);
  handler->SetProgressCallback(&FContext, ProgressCallback);
  // A page's bytes are held in one block of at most TMemoryStream::kMaxSize.
  handler->SetTargetLimit(TMemoryStream::kMaxSize);
  handler->SetTotalLimit(ExpansionBudget(FFileName));
  return handler;
}

void TSevenArchive::OpenArchive(T7zInArchive& Handler) {
  if (FFormat == fc7z) {
    auto volumes = std::make_unique<TMultiVolumeStream>(FFileName, FContext.AlphabeticSort());
    TComPtr<IInStream> stream(new T7zMultiVolumeInStream(std::move(volumes)));
    Handler.OpenStream(stream.Get());
  } else {
    Handler.OpenFile(FFileName);
  }
}

void TSevenArchive::LoadPicturesStream(int32_t Volume, const TOnLoadingError& OnError) {
  TPasswordScope scope(FContext);
  FVolume = Volume;
  FIndex = 0;
  FImgList.clear();
  FCurrent = nullptr;
  // Entries never moved into the book are freed on every way out.
  TScopeExit listGuard{[this] {
    FImgList.clear();
    FCurrent = nullptr;
    FHandler = nullptr;
  }};

  T7zInArchivePtr handler = NewHandler(FFormat);
  try {
    OpenArchive(*handler);
  } catch (const EBrivellError&) {
    ReportLoadingError(FContext, OnError, FFileName);
    handler->Close();
    return;
  }

  handler = OpenPayload(handler);
  if (!handler) {
    LoadForeignPayload(Volume, OnError);
    return;
  }
  handler->SetPasswordCallback(&FContext, AskPasswordCallback);
  handler->SetProgressCallback(&FContext, ProgressCallback);
  handler->SetTargetLimit(TMemoryStream::kMaxSize);
  handler->SetTotalLimit(ExpansionBudget(FFileName));

  FOrdered = GetImageList(FImgList, *handler);
  std::vector<uint32_t> indices;
  indices.reserve(FImgList.size() + 1);
  for (const auto& entry : FImgList) indices.push_back(uint32_t(entry->FIndexInArchive));
  // ComicInfo.xml comes out in the same pass as the pages (a solid block is decoded once):
  // at its place when the pages go in storage order, else last.
  FComicInfo.Clear();
  FComicInfoAsked = false;
  FStoppedEarly = false;
  FComicInfoIndex = FindComicInfo(*handler);
  if (FComicInfoIndex >= 0) {
    const auto at = std::is_sorted(indices.begin(), indices.end())
                        ? std::lower_bound(indices.begin(), indices.end(), FComicInfoIndex)
                        : indices.end();
    indices.insert(at, uint32_t(FComicInfoIndex));
  }

  try {
    FHandler = handler.Get();
    handler->ExtractItems(indices.data(), uint32_t(indices.size()), false, this, ExtractCallback);
    if (FCurrent) FCurrent->FStream.Finish();
  } catch (const E7zEntryTooLarge&) {
    // The entry that passed the limit keeps no bytes: it would only hold memory and fail.
    if (FCurrent) FCurrent->FStream.Clear();
    handler->Close();
    throw;
  } catch (...) {
    handler->Close();
    if (FContext.Closing()) return;
    if (!FStoppedEarly) throw;
  }
  handler->Close();
  if (FComicInfoIndex >= 0 && FComicInfo.ByteCount() > 0)
    FContext.ComicInfoRead(ParseComicInfo(FComicInfo.Bytes()));
  if (FStoppedEarly) return;
  // A handler that could not decode a block at all (a 7z block under a wrong or refused
  // password) never asks for its items: the file failed, though the library says nothing.
  bool missing =
      std::any_of(FImgList.begin(), FImgList.end(), [](const auto& e) { return e != nullptr; });
  if (missing && !FContext.Closing()) ReportLoadingError(FContext, OnError, FFileName);
}

int64_t TSevenArchive::FindComicInfo(T7zInArchive& From) {
  int64_t best = -1;
  size_t bestDepth = 0;
  const uint32_t count = From.NumberOfItems();
  for (uint32_t i = 0; i < count && i <= uint32_t(INT32_MAX); ++i) {
    if (From.ItemIsFolder(i)) continue;
    const std::string name = From.ItemPath(i);
    if (!IsComicInfoName(name)) continue;
    const int64_t size = From.ItemSize(i);
    if (size < 0 || size > int64_t(kMaxComicInfoBytes)) continue;
    const size_t depth = size_t(
        std::count_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; }));
    if (best < 0 || depth < bestDepth) best = i, bestDepth = depth;
  }
  return best;
}

int32_t TSevenArchive::ExtractCallback(void* Sender, uint32_t Index, TStream*& OutStream) {
  return static_cast<TSevenArchive*>(Sender)->GetTarget(Index, OutStream);
}

int32_t TSevenArchive::GetTarget(uint32_t Index, TStream*& OutStream) {
  if (FContext.Closing()) return 1;
  // The previous item is complete.
  if (FCurrent) FCurrent->FStream.Finish();
  // The library asks for the next target only once the previous item is complete, so a
  // book holding one entry holds one whole page: show it now when the orders agree.
  if (FContext.ImageCount() == 1 && FOrdered) {
    FContext.ShowFirstPageEarly();
    FContext.ProcessMessages();
  }
  FContext.RefreshPageInfo();

  // Targets are asked for in list order, so the entry is almost always the next one.
  auto it = FImgList.end();
  if (int64_t(Index) == FComicInfoIndex) {
    FComicInfoAsked = true;
    FCurrent = nullptr;
    OutStream = &FComicInfo;
    return 0;
  }
  if (size_t(FIndex) < FImgList.size() && FImgList[size_t(FIndex)] &&
      FImgList[size_t(FIndex)]->FIndexInArchive == int32_t(Index))
    it = FImgList.begin() + FIndex;
  else
    it = std::find_if(FImgList.begin(), FImgList.end(),
                      [&](const auto& e) { return e && e->FIndexInArchive == int32_t(Index); });
  // Pages come in book order: once the book holds what its caller needs (and the book's
  // ComicInfo.xml, which may set the reading direction, is in), the rest stays unread.
  if (it != FImgList.end() && FOrdered && (FComicInfoIndex < 0 || FComicInfoAsked) &&
      FContext.EnoughPages()) {
    FStoppedEarly = true;
    FContext.PagesLeftUnread(size_t(std::count_if(FImgList.begin(), FImgList.end(),
                                                  [](const auto& e) { return e != nullptr; })));
    // An abort, not a refusal: a refused item is only skipped, and the library would still
    // decode a solid block to its end.
    return E_ABORT;
  }
  int32_t result = 1;
  if (it != FImgList.end()) {
    auto* entry = static_cast<TImageStream*>(it->get());
    FCurrent = nullptr;
    // Room for the declared size is made only now, for the one entry being written.
    int64_t declared = FHandler ? FHandler->ItemSize(Index) : -1;
    if (declared > 0) entry->FStream.Reserve(std::min(declared, kMaxPresize));
    // The library writes the item's bytes straight into the page entry.
    FContext.AppendImage(std::move(*it));
    FCurrent = entry;
    OutStream = &entry->FStream;
    result = 0;
  }
  ++FIndex;
  return result;
}

void TSevenArchive::ListImages(TImageList& Pages, T7zInArchive& From) {
  uint32_t count = From.NumberOfItems();
  for (uint32_t i = 0; i < count && i <= uint32_t(INT32_MAX); ++i) {
    if (From.ItemIsFolder(i)) continue;
    std::string name = From.ItemPath(i);
    TImageType type = GetImageType(name);
    if (type == TImageType::itUnk) continue;
    Pages.push_back(
        std::make_unique<TImageStream>(FFileName, name, FId, type, FVolume, int32_t(i)));
  }
  SortBook(Pages, FContext.AlphabeticSort());
}

bool TSevenArchive::GetImageList(TImageList& Pages, T7zInArchive& From) {
  TPasswordScope scope(FContext);
  ListImages(Pages, From);
  bool ordered = true;
  for (size_t k = 1; k < Pages.size() && ordered; ++k)
    ordered = Pages[k]->FIndexInArchive >= Pages[k - 1]->FIndexInArchive;
  // Solid archives are extracted in storage order so that each block is decoded once.
  if (!ordered)
    std::sort(Pages.begin(), Pages.end(),
              [](const auto& a, const auto& b) { return TImageIndexComparer(*a, *b) < 0; });
  return ordered;
}

T7zInArchivePtr TSevenArchive::OpenPayload(T7zInArchivePtr Handler) {
  return Handler;
}

void TSevenArchive::LoadForeignPayload(int32_t, const TOnLoadingError&) {}

bool TSevenArchive::FirstImageOfForeignPayload(TBitmap32&, const TOnLoadingError&) {
  return false;
}

bool TSevenArchive::GetFirstImage(TBitmap32& Bitmap, const TOnLoadingError& OnError) {
  TPasswordScope scope(FContext);
  FVolume = 0;
  T7zInArchivePtr handler = NewHandler(FFormat);
  try {
    OpenArchive(*handler);
  } catch (const EBrivellError&) {
    ReportLoadingError(FContext, OnError, FFileName, true);
    handler->Close();
    return false;
  }
  handler = OpenPayload(handler);
  if (!handler) return FirstImageOfForeignPayload(Bitmap, OnError);
  handler->SetPasswordCallback(&FContext, AskPasswordCallback);
  handler->SetTargetLimit(TMemoryStream::kMaxSize);
  handler->SetTotalLimit(ExpansionBudget(FFileName));
  TImageList list;
  GetImageList(list, *handler);
  SortBook(list, FContext.AlphabeticSort());
  bool found = false;
  if (!list.empty()) {
    auto& first = static_cast<TImageStream&>(*list.front());
    handler->ExtractItem(uint32_t(first.FIndexInArchive), first.FStream, false);
    first.FStream.SetPosition(0);
    first.SaveToBitmap32Frame(Bitmap, TExtractMode::emIdeal);
    found = true;
  }
  handler->Close();
  return found;
}

// ---------------------------------------------------------------------------------------
// Zip

TZipSevenArchive::TZipSevenArchive(ILoadContext& Context, const std::string& FileName)
    : TSevenArchive(Context, FileName, fcZip) {}

bool TZipSevenArchive::GetImageList(TImageList& Pages, T7zInArchive& From) {
  TPasswordScope scope(FContext);
  ListImages(Pages, From);
  return true;
}

// ---------------------------------------------------------------------------------------
// Constructor-only formats

T7zSevenArchive::T7zSevenArchive(ILoadContext& Context, const std::string& FileName)
    : TSevenArchive(Context, FileName, fc7z) {}
TTarSevenArchive::TTarSevenArchive(ILoadContext& Context, const std::string& FileName)
    : TSevenArchive(Context, FileName, fcTar) {}
TCabSevenArchive::TCabSevenArchive(ILoadContext& Context, const std::string& FileName)
    : TSevenArchive(Context, FileName, fcCab) {}
TArjSevenArchive::TArjSevenArchive(ILoadContext& Context, const std::string& FileName)
    : TSevenArchive(Context, FileName, fcArj) {}
TLzhSevenArchive::TLzhSevenArchive(ILoadContext& Context, const std::string& FileName)
    : TSevenArchive(Context, FileName, fcLzh) {}
TGzSevenArchive::TGzSevenArchive(ILoadContext& Context, const std::string& FileName)
    : TRecursiveArchive(Context, FileName, fcGz) {}
TBz2SevenArchive::TBz2SevenArchive(ILoadContext& Context, const std::string& FileName)
    : TRecursiveArchive(Context, FileName, fcBz2) {}

// ---------------------------------------------------------------------------------------
// TRecursiveArchive

T7zInArchivePtr TRecursiveArchive::OpenPayload(T7zInArchivePtr Handler) {
  auto buffer = std::make_unique<TPooledMemoryStream>(kPayloadBlockSize);
  Handler->SetTargetLimit(kMaxMemoryStreamSize);
  Handler->ExtractItem(0, *buffer, false);
  buffer->SetPosition(0);
  uint8_t code = DetectFormat(WithoutLastExtension(FFileName), buffer.get());
  if (code == fcNone) return Handler;
  if (code == fcRar) {
    FRarPayload = std::move(buffer);
    return nullptr;
  }
  T7zInArchivePtr inner = CreateInArchive(ClassIdOfFormat(code), SevenZipLibraryName());
  inner->SetPasswordCallback(&FContext, AskPasswordCallback);
  inner->SetTotalLimit(ExpansionBudget(FFileName));
  inner->OpenStream(T7zStream::Owning(std::move(buffer)).Get());
  return inner;
}

namespace {

// A payload held in an anonymous in-memory file, reachable by a path for readers that only
// open files by name.
class TMemoryFile {
 public:
  explicit TMemoryFile(TStream& Payload) {
    FHandle = ::memfd_create("brivell-payload", MFD_CLOEXEC);
    if (FHandle < 0) throw E7zError(std::strerror(errno));
    Payload.SetPosition(0);
    std::vector<uint8_t> chunk(1 << 20);
    for (;;) {
      int64_t n = Payload.Read(chunk.data(), int64_t(chunk.size()));
      if (n <= 0) break;
      for (int64_t done = 0; done < n;) {
        ssize_t w = ::write(FHandle, chunk.data() + done, size_t(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          int err = errno;
          ::close(FHandle);
          throw E7zError(std::strerror(err));
        }
        done += w;
      }
    }
  }
  ~TMemoryFile() { ::close(FHandle); }
  TMemoryFile(const TMemoryFile&) = delete;
  TMemoryFile& operator=(const TMemoryFile&) = delete;
  std::string Path() const { return "/proc/self/fd/" + std::to_string(FHandle); }

 private:
  int FHandle = -1;
};

// Passes a source's calls on to the real context, speaking of the outer file: the pages and
// the history row belong to the compressed file, not to the in-memory payload.
class TPayloadContext final : public ILoadContext {
 public:
  TPayloadContext(ILoadContext& Outer, std::string PayloadPath, std::string FileName, int32_t Id)
      : FOuter(Outer),
        FPayloadPath(std::move(PayloadPath)),
        FFileName(std::move(FileName)),
        FId(Id) {}
  void EnterPasswordScope() override { FOuter.EnterPasswordScope(); }
  void LeavePasswordScope() override { FOuter.LeavePasswordScope(); }
  int AskPassword(std::string& Password) override { return FOuter.AskPassword(Password); }
  int ProgressOverlay(const void* Sender, bool Total, int64_t Value) override {
    return FOuter.ProgressOverlay(Sender, Total, Value);
  }
  void HideProgress() override { FOuter.HideProgress(); }
  void ProcessMessages() override { FOuter.ProcessMessages(); }
  bool Closing() const override { return FOuter.Closing(); }
  bool AlphabeticSort() const override { return FOuter.AlphabeticSort(); }
  void AppendImage(std::unique_ptr<TImageArchive> Entry) override {
    Entry->FArchiveName = FFileName;
    Entry->FComicId = FId;
    FOuter.AppendImage(std::move(Entry));
  }
  size_t ImageCount() const override { return FOuter.ImageCount(); }
  void ShowFirstPageEarly() override { FOuter.ShowFirstPageEarly(); }
  void RefreshPageInfo() override { FOuter.RefreshPageInfo(); }
  void ComicInfoRead(const TComicInfo& Info) override { FOuter.ComicInfoRead(Info); }
  bool EnoughPages() const override { return FOuter.EnoughPages(); }
  void PagesLeftUnread(size_t Count) override { FOuter.PagesLeftUnread(Count); }
  int32_t OpenComic(const std::string&) override { return FId; }
  void ShowLoadingError(const std::string& FileName, bool Warning) override {
    FOuter.ShowLoadingError(FileName == FPayloadPath ? FFileName : FileName, Warning);
  }
  // The error handler of the outer load, given the outer file's name.
  TOnLoadingError Wrap(const TOnLoadingError& OnError) const {
    if (!OnError) return {};
    return [OnError, this](const std::string& Path) {
      OnError(Path == FPayloadPath ? FFileName : Path);
    };
  }

 private:
  ILoadContext& FOuter;
  std::string FPayloadPath;
  std::string FFileName;
  int32_t FId;
};

}  // namespace

void TRecursiveArchive::LoadForeignPayload(int32_t Volume, const TOnLoadingError& OnError) {
  auto payload = std::move(FRarPayload);
  if (!payload) return;
  TMemoryFile file(*payload);
  payload.reset();
  TPayloadContext context(FContext, file.Path(), FFileName, FId);
  auto rar = std::make_shared<TRar5Archive>(context, file.Path());
  rar->LoadPicturesStream(Volume, context.Wrap(OnError));
}

bool TRecursiveArchive::FirstImageOfForeignPayload(TBitmap32& Bitmap,
                                                   const TOnLoadingError& OnError) {
  auto payload = std::move(FRarPayload);
  if (!payload) return false;
  TMemoryFile file(*payload);
  payload.reset();
  TPayloadContext context(FContext, file.Path(), FFileName, FId);
  auto rar = std::make_shared<TRar5Archive>(context, file.Path());
  return rar->GetFirstImage(Bitmap, context.Wrap(OnError));
}

}  // namespace brivell
