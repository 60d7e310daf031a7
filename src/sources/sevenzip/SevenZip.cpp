/*
 * Wraps the 7-Zip shared library for the sources: it loads the library with dlopen, creates format
 * handlers through its CreateObject export, and serves as the handler's callback object for
 * opening, passwords, progress and extraction. T7zStream adapts a program TStream to the library's
 * input and output stream interfaces, and enforces a per-entry size cap and a write budget shared
 * by one handler. Exceptions thrown inside callbacks are parked in the handler's FError slot and
 * an error code is returned to the library instead. After Open or Extract, CheckResult rethrows
 * the parked exception before turning a bare failure code into an E7zError. Each extraction uses
 * one target mode (one stream, a per-item callback, or a folder on disk), and TExtractScope clears
 * that mode afterwards.
 */
#include "sources/sevenzip/SevenZip.h"

#include "base/Format.h"
#include "base/Utf.h"
#include "sources/PooledMemoryStream.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace brivell::sevenzip {

namespace {

std::string ExecutableFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // The trailing slash lets the library name be appended directly; an empty result, when the link
  // can't be read, makes the plugin constructor skip this folder.
  return exe.parent_path().string() + "/";
}

}  // namespace

// ---------------------------------------------------------------------------------------
// BSTR and PROPVARIANT helpers

BSTR SysAllocString(const wchar_t* s) {
  size_t len = s ? std::wcslen(s) : 0;
  size_t bytes = len * sizeof(wchar_t);
  // The block holds a 32-bit byte count, then the text, then a null; the caller gets a pointer to
  // the text. For example, L"ab" with 4-byte wchar_t gives bytes = 8, a 16-byte block and block[0]
  // = 8.
  auto block = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(wchar_t)));
  if (!block) return nullptr;
  block[0] = static_cast<uint32_t>(bytes);
  auto text = reinterpret_cast<wchar_t*>(block + 1);
  if (len) std::memcpy(text, s, bytes);
  text[len] = L'\0';
  return text;
}

void SysFreeString(BSTR s) {
  // Steps back over the length prefix to reach the block that malloc returned.
  if (s) std::free(reinterpret_cast<uint32_t*>(s) - 1);
}

void PropVariantClear(PROPVARIANT& value) {
  // Only BSTR values own memory here; every other type is just reset to empty.
  if (value.vt == VT_BSTR) SysFreeString(value.bstrVal);
  value.vt = VT_EMPTY;
  value.uhVal = 0;
}

// ---------------------------------------------------------------------------------------
// Texts and conversions

std::string SysErrorMessage(HRESULT code) {
  switch (code) {
    case S_FALSE:
      return "Incorrect function.";
    case E_ABORT:
      return "Operation aborted.";
    case E_FAIL:
      return "Unspecified error.";
    case E_NOTIMPL:
      return "Not implemented.";
    case E_NOINTERFACE:
      return "No such interface supported.";
    case E_OUTOFMEMORY:
      return "Not enough memory resources are available to complete this operation.";
    case E_INVALIDARG:
      return "The parameter is incorrect.";
    case STG_E_INVALIDFUNCTION:
      return "Unable to perform requested operation.";
    default:
      break;
  }
  // Only codes missing from the switch reach this point.
  auto u = static_cast<uint32_t>(code);
  // The library wraps errno values in facility 0x800.
  if ((u & 0xFFFF0000u) == 0x88000000u) return std::strerror(int(u & 0xFFFF));
  // Any other code is shown as eight hex digits, which fits in the 48-byte buffer.
  char buf[48];
  std::snprintf(buf, sizeof buf, "Unknown error 0x%08X.", u);
  return buf;
}

void Check(HRESULT code) {
  // Every code other than S_OK throws, S_FALSE included.
  if (code != S_OK) throw E7zError(SysErrorMessage(code));
}

// wchar_t is UTF-32 here; the conversion rules are those of base/Utf.h.
std::string WideToUtf8(const wchar_t* s) {
  std::string r;
  if (!s) return r;
  // Each wchar_t is taken as one code point and encoded on its own.
  for (; *s; ++s) AppendUtf8(r, static_cast<char32_t>(*s));
  return r;
}

std::wstring Utf8ToWide(std::string_view s) {
  std::wstring r;
  r.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) r += static_cast<wchar_t>(DecodeUtf8(s, i));
  return r;
}

GUID ClassIdOfFormat(int code) {
  static constexpr uint8_t kIds[10] = {0, 0x03, 0x01, 0x07, 0xEE, 0x08, 0x04, 0x06, 0xEF, 0x02};
  // Codes outside 1..9 get the null class id, so entry 0 of the table is never used.
  if (code < 1 || code > 9) return kNullClassId;
  return MakeHandlerClassId(kIds[code]);
}

// ---------------------------------------------------------------------------------------
// T7zStream

T7zStream::T7zStream(TStream* Stream, TStreamOwnership Ownership, int64_t MaxSize)
    : FStream(Stream), FOwnership(Ownership), FMaxSize(MaxSize) {}

T7zStream::~T7zStream() {
  // Only owned streams are deleted; a reference leaves its TStream to whoever owns it.
  if (FOwnership == TStreamOwnership::soOwned) delete FStream;
}

TComPtr<T7zStream> T7zStream::Owning(std::unique_ptr<TStream> Stream, int64_t MaxSize) {
  // The unique_ptr gives up the stream only after the adapter exists, so a failing allocation
  // still frees the stream.
  TComPtr<T7zStream> r(new T7zStream(Stream.get(), TStreamOwnership::soOwned, MaxSize));
  Stream.release();
  return r;
}

TComPtr<T7zStream> T7zStream::Reference(TStream& Stream, int64_t MaxSize) {
  return TComPtr<T7zStream>(new T7zStream(&Stream, TStreamOwnership::soReference, MaxSize));
}

HRESULT T7zStream::QueryInterface(const GUID& iid, void** outObject) {
  *outObject = nullptr;
  // One object answers for both the input and the output interfaces; each successful query adds a
  // reference that the caller must release.
  if (iid == IID_IUnknown || iid == IID_ISequentialInStream || iid == IID_IInStream)
    *outObject = static_cast<IInStream*>(this);
  else if (iid == IID_IStreamGetSize)
    *outObject = static_cast<IStreamGetSize*>(this);
  else if (iid == IID_ISequentialOutStream || iid == IID_IOutStream)
    *outObject = static_cast<IOutStream*>(this);
  else if (iid == IID_IOutStreamFlush)
    *outObject = static_cast<IOutStreamFlush*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG T7zStream::AddRef() {
  return ++FRefCount;
}

ULONG T7zStream::Release() {
  ULONG n = --FRefCount;
  if (n == 0) delete this;
  return n;
}

HRESULT T7zStream::Fail() {
  // Only the first exception is kept, so the root cause survives later failures; current_exception
  // is valid because Fail is called only from catch blocks.
  if (FErrorSink && !*FErrorSink) *FErrorSink = std::current_exception();
  return E_FAIL;
}

HRESULT T7zStream::Read(void* data, uint32_t size, uint32_t* processedSize) {
  if (processedSize) *processedSize = 0;
  try {
    int64_t n = FStream->Read(data, size);
    // Short reads from the program stream are passed on as they are in processedSize.
    if (processedSize) *processedSize = uint32_t(n);
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT T7zStream::Seek(int64_t offset, uint32_t seekOrigin, uint64_t* newPosition) {
  // Origins 0..2 are cast straight to TSeekOrigin, so this relies on TSeekOrigin using the same
  // begin, current, end order.
  if (seekOrigin > 2) return STG_E_INVALIDFUNCTION;
  try {
    int64_t p = FStream->Seek(offset, static_cast<TSeekOrigin>(seekOrigin));
    if (newPosition) *newPosition = uint64_t(p);
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT T7zStream::GetSize(uint64_t* size) {
  try {
    *size = uint64_t(FStream->Size());
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT T7zStream::Write(const void* data, uint32_t size, uint32_t* processedSize) {
  if (processedSize) *processedSize = 0;
  try {
    // Per-entry cap: writing 100 bytes at position 950 with FMaxSize 1000 throws, since 1050 >
    // 1000; Fail then keeps the exception and returns E_FAIL.
    if (FStream->Position() + int64_t(size) > FMaxSize) throw E7zEntryTooLarge();
    // The test is written as used > limit - size so that no sum can overflow. With used 900, limit
    // 1000 and size 200 it fails, because 900 > 800.
    if (FBudgetUsed && *FBudgetUsed > FBudgetLimit - int64_t(size))
      throw E7zEntryTooLarge(kErrArchiveTooLarge);
    int64_t n = FStream->Write(data, size);
    // The budget grows by the bytes actually written, not by the bytes requested.
    if (FBudgetUsed) *FBudgetUsed += n;
    if (processedSize) *processedSize = uint32_t(n);
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT T7zStream::SetSize(uint64_t newSize) {
  try {
    if (newSize > uint64_t(FMaxSize)) throw E7zEntryTooLarge();
    // Only the two in-memory stream kinds can be resized; any other stream gets E_NOTIMPL without
    // touching the error sink.
    if (auto memory = dynamic_cast<TMemoryStream*>(FStream))
      memory->SetSize(int64_t(newSize));
    else if (auto pooled = dynamic_cast<TPooledMemoryStream*>(FStream))
      pooled->SetSize(int64_t(newSize));
    else
      return E_NOTIMPL;
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT T7zStream::Flush() {
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// T7zPlugin, T7zArchive

T7zPlugin::T7zPlugin(const std::string& LibraryName) : FLibraryName(LibraryName) {
  // A name containing a slash is loaded as given. A bare name is looked for first beside the
  // executable and then in k7zDebianFolder, and paths that don't exist are skipped.
  if (LibraryName.find('/') != std::string::npos) {
    FHandle = ::dlopen(LibraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
  } else {
    for (const std::string& folder : {ExecutableFolder(), std::string(k7zDebianFolder)}) {
      if (folder.empty()) continue;
      std::string path = folder + LibraryName;
      if (::access(path.c_str(), F_OK) != 0) continue;
      FHandle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (FHandle) break;
    }
  }
  // The error is raised when no candidate was found or none of them loaded.
  if (!FHandle) throw E7zError(FormatText(kErrLoadingLibrary, LibraryName));
  FCreateObject = reinterpret_cast<TCreateObjectFunc>(::dlsym(FHandle, "CreateObject"));
  // The handle is closed here because a constructor that throws gets no destructor call for its
  // own object.
  if (!FCreateObject) {
    ::dlclose(FHandle);
    FHandle = nullptr;
    throw E7zError(FormatText(kErrNot7zLibrary, LibraryName));
  }
}

T7zPlugin::~T7zPlugin() {
  if (FHandle) ::dlclose(FHandle);
}

void T7zPlugin::CreateObject(const GUID& clsid, const GUID& iid, void** obj) {
  *obj = nullptr;
  HRESULT r = FCreateObject(&clsid, &iid, obj);
  // Only negative results count as failures, so S_FALSE passes.
  if (r < 0) throw E7zError(SysErrorMessage(r));
}

T7zArchive::T7zArchive(const std::string& LibraryName) : T7zPlugin(LibraryName) {
  FGetHandlerProperty =
      reinterpret_cast<TGetHandlerPropertyFunc>(::dlsym(FHandle, "GetHandlerProperty"));
  // ~T7zPlugin still runs for the base that was already built, so FHandle is cleared to keep it
  // from closing the handle a second time.
  if (!FGetHandlerProperty) {
    ::dlclose(FHandle);
    FHandle = nullptr;
    throw E7zError(FormatText(kErrNotFormatLibrary, LibraryName));
  }
}

// ---------------------------------------------------------------------------------------
// T7zInArchive

T7zInArchive::T7zInArchive(const std::string& LibraryName) : T7zArchive(LibraryName) {}

BRIVELL_LIBRARY_CALL T7zInArchive::~T7zInArchive() {
  // The library's handler goes before the library itself is unloaded.
  if (FInArchive) FInArchive->Close();
  FInArchive.Reset();
}

T7zInArchivePtr CreateInArchive(const GUID& ClassId, const std::string& LibraryName) {
  // Only the class id is stored; the library handler itself is created on the first InArchive
  // call.
  T7zInArchivePtr r(new T7zInArchive(LibraryName));
  r->SetClassId(ClassId);
  return r;
}

HRESULT T7zInArchive::QueryInterface(const GUID& iid, void** outObject) {
  *outObject = nullptr;
  // The handler object acts as every callback the library asks for during open and extract.
  if (iid == IID_IUnknown || iid == IID_IArchiveOpenCallback)
    *outObject = static_cast<IArchiveOpenCallback*>(this);
  else if (iid == IID_IArchiveExtractCallback || iid == IID_IProgress)
    *outObject = static_cast<IArchiveExtractCallback*>(this);
  else if (iid == IID_ICryptoGetTextPassword)
    *outObject = static_cast<ICryptoGetTextPassword*>(this);
  else if (iid == IID_IArchiveOpenVolumeCallback)
    *outObject = static_cast<IArchiveOpenVolumeCallback*>(this);
  else if (iid == IID_IArchiveOpenSetSubArchiveName)
    *outObject = static_cast<IArchiveOpenSetSubArchiveName*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG T7zInArchive::AddRef() {
  return ++FRefCount;
}

ULONG T7zInArchive::Release() {
  ULONG n = --FRefCount;
  if (n == 0) delete this;
  return n;
}

HRESULT T7zInArchive::CaptureError() {
  // As in T7zStream::Fail, the first exception wins; E_ABORT tells the library to stop.
  if (!FError) FError = std::current_exception();
  return E_ABORT;
}

void T7zInArchive::CheckResult(HRESULT code) {
  // A parked exception takes priority over the returned code, which is only the library's reaction
  // to it; the slot is cleared first so the exception is not rethrown twice.
  if (FError) {
    std::exception_ptr e = FError;
    FError = nullptr;
    std::rethrow_exception(e);
  }
  Check(code);
}

BRIVELL_LIBRARY_CALL IInArchive* T7zInArchive::InArchive() {
  // The handler is created on first use and kept until Close, so an open after Close gets a fresh
  // handler.
  if (!FInArchive) {
    void* obj = nullptr;
    CreateObject(FClassId, IID_IInArchive, &obj);
    if (!obj) throw E7zError(SysErrorMessage(E_NOINTERFACE));
    FInArchive = TComPtr<IInArchive>::Attach(static_cast<IInArchive*>(obj));
  }
  return FInArchive.Get();
}

void T7zInArchive::OpenFile(const std::string& FileName) {
  // The adapter owns the file stream and deletes it when its last reference is released.
  auto stream = T7zStream::Owning(std::make_unique<TFileStream>(FileName, TFileMode::fmOpenRead));
  OpenStream(stream.Get());
}

BRIVELL_LIBRARY_CALL void T7zInArchive::OpenStream(IInStream* Stream) {
  IInArchive* arc = InArchive();
  // A program stream reports its failures through this handler's error slot.
  if (auto adapter = dynamic_cast<T7zStream*>(Stream)) adapter->SetErrorSink(&FError);
  // Clearing the slot first stops an exception left from earlier work from surfacing as this
  // open's failure.
  FError = nullptr;
  // Limits how far into the stream the library searches for the start of an archive: 1 << 20
  // bytes, or 1 MiB.
  const uint64_t maxCheckStart = 1 << 20;
  HRESULT r = arc->Open(Stream, &maxCheckStart, static_cast<IArchiveOpenCallback*>(this));
  CheckResult(r);
}

BRIVELL_LIBRARY_CALL void T7zInArchive::Close() {
  // Password and sub-archive state are reset so that the next open starts clean.
  FPasswordIsDefined = false;
  FPassword.clear();
  FSubArchiveMode = false;
  FSubArchiveName.clear();
  if (FInArchive) {
    FInArchive->Close();
    FInArchive.Reset();
  }
}

BRIVELL_LIBRARY_CALL uint32_t T7zInArchive::NumberOfItems() {
  uint32_t n = 0;
  CheckResult(InArchive()->GetNumberOfItems(&n));
  return n;
}

namespace {

// Frees any BSTR the property call allocated, on every return path.
struct TPropHolder {
  PROPVARIANT v{};
  ~TPropHolder() { PropVariantClear(v); }
};

}  // namespace

BRIVELL_LIBRARY_CALL std::string T7zInArchive::ItemPath(uint32_t Index) {
  TPropHolder p;
  // The call's result is ignored; if no BSTR is written, the zero-initialised variant yields an
  // empty path.
  InArchive()->GetProperty(Index, kpidPath, &p.v);
  return p.v.vt == VT_BSTR ? WideToUtf8(p.v.bstrVal) : std::string();
}

BRIVELL_LIBRARY_CALL std::string T7zInArchive::ItemName(uint32_t Index) {
  TPropHolder p;
  InArchive()->GetProperty(Index, kpidName, &p.v);
  return p.v.vt == VT_BSTR ? WideToUtf8(p.v.bstrVal) : std::string();
}

BRIVELL_LIBRARY_CALL int64_t T7zInArchive::ItemSize(uint32_t Index) {
  TPropHolder p;
  InArchive()->GetProperty(Index, kpidSize, &p.v);
  switch (p.v.vt) {
    case VT_UI1:
      return p.v.bVal;
    case VT_UI2:
      return p.v.uiVal;
    case VT_UI4:
      return p.v.ulVal;
    case VT_I4:
      return p.v.lVal;
    case VT_I8:
      return p.v.hVal;
    case VT_UI8:
      // Unsigned sizes above INT64_MAX are clamped to it; a missing size or an unknown type gives
      // -1.
      return p.v.uhVal > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(p.v.uhVal);
    default:
      return -1;
  }
}

BRIVELL_LIBRARY_CALL bool T7zInArchive::ItemIsFolder(uint32_t Index) {
  TPropHolder p;
  InArchive()->GetProperty(Index, kpidIsDir, &p.v);
  // Only a true VT_BOOL counts as a folder; a missing value or any other type counts as not a
  // folder.
  return p.v.vt == VT_BOOL && p.v.boolVal != 0;
}

BRIVELL_LIBRARY_CALL void T7zInArchive::Extract(const uint32_t* Items, uint32_t Count, bool Test) {
  IInArchive* arc = InArchive();
  FError = nullptr;
  // In test mode GetStream hands out no streams, so items are decoded but nothing is written.
  HRESULT r = arc->Extract(Items, Count, Test ? 1 : 0, static_cast<IArchiveExtractCallback*>(this));
  CheckResult(r);
}

namespace {

// Clears the per-operation targets on every way out of an extraction.
struct TExtractScope {
  // These are references to the handler's own fields, so the destructor resets the real targets
  // even when Extract throws.
  TStream*& Stream;
  void*& Sender;
  T7zGetStreamCallBack& Callback;
  std::string& Path;
  ~TExtractScope() {
    Stream = nullptr;
    Sender = nullptr;
    Callback = nullptr;
    Path.clear();
  }
};

}  // namespace

void T7zInArchive::ExtractItem(uint32_t Index, TStream& Stream, bool Test) {
  TExtractScope scope{FStream, FExtractSender, FExtractCallBack, FExtractPath};
  // Every item extracted by this call writes into the same Stream.
  FStream = &Stream;
  Extract(&Index, 1, Test);
}

void T7zInArchive::ExtractItems(const uint32_t* Items, uint32_t Count, bool Test, void* Sender,
                                T7zGetStreamCallBack Callback) {
  TExtractScope scope{FStream, FExtractSender, FExtractCallBack, FExtractPath};
  FExtractSender = Sender;
  FExtractCallBack = Callback;
  Extract(Items, Count, Test);
}

void T7zInArchive::ExtractAll(bool Test, void* Sender, T7zGetStreamCallBack Callback) {
  TExtractScope scope{FStream, FExtractSender, FExtractCallBack, FExtractPath};
  FExtractSender = Sender;
  FExtractCallBack = Callback;
  // A null item list with count 0xFFFFFFFF asks for every item.
  Extract(nullptr, 0xFFFFFFFFu, Test);
}

void T7zInArchive::ExtractTo(const std::string& Path) {
  TExtractScope scope{FStream, FExtractSender, FExtractCallBack, FExtractPath};
  // Adds the trailing slash when it is missing, so "out" becomes "out/".
  FExtractPath = Path.empty() || Path.back() == '/' ? Path : Path + "/";
  Extract(nullptr, 0xFFFFFFFFu, false);
}

void T7zInArchive::SetPasswordCallback(void* Sender, T7zPasswordCallback Callback) {
  FPasswordSender = Sender;
  FPasswordCallback = Callback;
}

void T7zInArchive::SetPassword(const std::string& Password) {
  FPassword = Password;
  // An empty password counts as none, which leaves the callback to be asked later.
  FPasswordIsDefined = !Password.empty();
}

void T7zInArchive::SetProgressCallback(void* Sender, T7zProgressCallback Callback) {
  FProgressSender = Sender;
  FProgressCallback = Callback;
}

// Progress during open is ignored.
HRESULT T7zInArchive::SetTotal(const uint64_t*, const uint64_t*) {
  return S_OK;
}

HRESULT T7zInArchive::SetCompleted(const uint64_t*, const uint64_t*) {
  return S_OK;
}

HRESULT T7zInArchive::SetTotal(uint64_t total) {
  if (!FProgressCallback) return S_OK;
  try {
    // The callback's result goes back to the library as its HRESULT, so the callback can stop the
    // work by returning an error code.
    return FProgressCallback(FProgressSender, true, int64_t(total));
  } catch (...) {
    return CaptureError();
  }
}

HRESULT T7zInArchive::SetCompleted(const uint64_t* completeValue) {
  if (!FProgressCallback || !completeValue) return S_OK;
  try {
    return FProgressCallback(FProgressSender, false, int64_t(*completeValue));
  } catch (...) {
    return CaptureError();
  }
}

namespace {

// The item path as a relative path under the target folder; refuses names that would leave
// it (absolute paths, "..", empty).
std::filesystem::path SafeRelativePath(const std::string& ItemPath) {
  std::filesystem::path rel;
  size_t start = 0;
  // The <= bound also handles the part after the last separator. "a/../b" throws at "..", while
  // "/x/./y" becomes "x/y" because empty and "." parts are dropped, and that also strips a leading
  // root.
  while (start <= ItemPath.size()) {
    size_t end = ItemPath.find_first_of("/\\", start);
    if (end == std::string::npos) end = ItemPath.size();
    std::string part = ItemPath.substr(start, end - start);
    if (part == "..") throw E7zError("Unsafe path in archive: " + ItemPath);
    if (!part.empty() && part != ".") rel /= part;
    start = end + 1;
  }
  // A path made only of separators or "." would name the target folder itself.
  if (rel.empty()) throw E7zError("Unsafe path in archive: " + ItemPath);
  return rel;
}

}  // namespace

HRESULT T7zInArchive::GetStream(uint32_t index, ISequentialOutStream** outStream,
                                int32_t askExtractMode) {
  *outStream = nullptr;
  // Test and skip requests get no stream, so the library only decodes.
  if (askExtractMode != kExtract) return S_OK;
  try {
    TComPtr<T7zStream> adapter;
    // Target priority: the single stream first, then the callback, then the folder.
    if (FStream) {
      adapter = T7zStream::Reference(*FStream, FTargetLimit);
    } else if (FExtractCallBack) {
      TStream* target = nullptr;
      int32_t r = FExtractCallBack(FExtractSender, index, target);
      // A nonzero callback result is passed back to the library unchanged.
      if (r != 0) return r;
      // The callback may leave target null to skip this item.
      if (target) adapter = T7zStream::Reference(*target, FTargetLimit);
    } else if (!FExtractPath.empty()) {
      // Folders produce no file; their directories are created as parents of the files inside
      // them.
      if (ItemIsFolder(index)) return S_OK;
      std::filesystem::path file =
          std::filesystem::path(FExtractPath) / SafeRelativePath(ItemPath(index));
      std::filesystem::create_directories(file.parent_path());
      adapter = T7zStream::Owning(std::make_unique<TFileStream>(file.string(), TFileMode::fmCreate),
                                  INT64_MAX);
    }
    if (!adapter) return S_OK;
    adapter->SetErrorSink(&FError);
    // Every adapter of this extraction adds to the same FTotalWritten.
    adapter->SetBudget(&FTotalWritten, FTotalLimit);
    // This extra reference belongs to the library; the local one is dropped when adapter goes out
    // of scope.
    adapter->AddRef();
    *outStream = static_cast<IOutStream*>(adapter.Get());
    return S_OK;
  } catch (...) {
    return CaptureError();
  }
}

HRESULT T7zInArchive::PrepareOperation(int32_t) {
  return S_OK;
}

HRESULT T7zInArchive::SetOperationResult(int32_t) {
  return S_OK;
}

HRESULT T7zInArchive::CryptoGetTextPassword(BSTR* password) {
  *password = nullptr;
  try {
    if (!FPasswordIsDefined) {
      // With no password and no callback, the library gets S_FALSE.
      if (!FPasswordCallback) return S_FALSE;
      std::string pw;
      int32_t r = FPasswordCallback(FPasswordSender, pw);
      if (r != 0) return r;
      // The answer is kept for the rest of this open, until Close clears it.
      FPassword = pw;
      FPasswordIsDefined = true;
    }
    std::wstring w = Utf8ToWide(FPassword);
    *password = SysAllocString(w.c_str());
    // Only a failed allocation turns into E_OUTOFMEMORY here.
    return *password ? S_OK : E_OUTOFMEMORY;
  } catch (...) {
    return CaptureError();
  }
}

HRESULT T7zInArchive::GetProperty(PROPID, PROPVARIANT*) {
  // Volume properties asked for by the library get no answer.
  return S_OK;
}

HRESULT T7zInArchive::GetStream(const wchar_t*, IInStream** inStream) {
  // No other volume is ever supplied, so the library sees only the stream that was opened.
  if (inStream) *inStream = nullptr;
  return S_OK;
}

HRESULT T7zInArchive::SetSubArchiveName(const wchar_t* name) {
  FSubArchiveName = WideToUtf8(name);
  // Close resets both the name and the mode.
  FSubArchiveMode = true;
  return S_OK;
}

}  // namespace brivell::sevenzip
