#pragma once
// The binding over the 7-Zip library (7z.so): loading the library, creating a format
// handler, opening an archive from a file or a stream, listing items, extracting items into
// program streams, and routing the library's password, progress and target-stream requests
// to program callbacks.
//
// Everything here runs on the thread that calls it; the library calls the callbacks
// synchronously from inside Open and Extract on that thread. No exception ever crosses the
// library: a callback that throws answers the library with a failure code, and the
// exception is raised again to the caller of the library operation when that returns.

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "base/Errors.h"
#include "sources/Streams.h"
#include "sources/sevenzip/SevenZipApi.h"

namespace brivell::sevenzip {

// Texts of the binding's errors; %s is the library name.
inline constexpr const char* kErrLoadingLibrary = "Error loading library %s";
inline constexpr const char* kErrNot7zLibrary = "%s is not a 7z library";
inline constexpr const char* kErrNotFormatLibrary = "%s is not a Format library";
// An item whose bytes pass the limit of an in-memory target.
inline constexpr const char* kErrEntryTooLarge = "Archive entry too large";
// The items of one handler together pass its expansion budget.
inline constexpr const char* kErrArchiveTooLarge = "Archive expands too much";

// The library's plain name; looked up beside the executable, then in Debian's folder.
inline constexpr const char* k7zLibraryName = "7z.so";
inline constexpr const char* k7zDebianFolder = "/usr/lib/p7zip/";

// The largest byte count an extraction target may receive unless told otherwise (the limit
// of a 32-bit stream size).
inline constexpr int64_t kMaxMemoryStreamSize = 0x7FFFFFFF;

// An error raised by the binding; carries the text the user sees.
class E7zError : public EBrivellError {
 public:
  using EBrivellError::EBrivellError;
};

// An extraction target would pass its size limit (an entry that inflates without bound).
class E7zEntryTooLarge : public E7zError {
 public:
  explicit E7zEntryTooLarge(const char* Text = kErrEntryTooLarge) : E7zError(Text) {}
};

// The text for a library result code, as the system words it.
std::string SysErrorMessage(HRESULT code);
// Raises E7zError(SysErrorMessage(code)) when code is not 0.
void Check(HRESULT code);

// Wide text of the library <-> UTF-8.
std::string WideToUtf8(const wchar_t* s);
std::wstring Utf8ToWide(std::string_view s);

// The handler class id of a format code (1 RAR ... 9 bzip2); the all-zero id otherwise.
GUID ClassIdOfFormat(int code);

// A counted reference to a library-style object (AddRef/Release).
template <class T>
class TComPtr {
 public:
  TComPtr() = default;
  BRIVELL_LIBRARY_CALL TComPtr(T* p)
      : FPtr(p) {  // NOLINT: implicit from a raw pointer takes a new reference
    if (FPtr) FPtr->AddRef();
  }
  TComPtr(const TComPtr& o) : TComPtr(o.FPtr) {}
  TComPtr(TComPtr&& o) noexcept : FPtr(o.FPtr) { o.FPtr = nullptr; }
  ~TComPtr() { Reset(); }
  TComPtr& operator=(TComPtr o) noexcept {
    std::swap(FPtr, o.FPtr);
    return *this;
  }
  // Takes over a reference the caller already owns (as the library's out parameters give).
  static TComPtr Attach(T* p) {
    TComPtr r;
    r.FPtr = p;
    return r;
  }
  BRIVELL_LIBRARY_CALL void Reset() {
    if (FPtr) {
      T* p = FPtr;
      FPtr = nullptr;
      p->Release();
    }
  }
  T* Get() const { return FPtr; }
  BRIVELL_LIBRARY_CALL T* operator->() const { return FPtr; }
  T& operator*() const { return *FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }

 private:
  T* FPtr = nullptr;
};

enum class TStreamOwnership : uint8_t { soReference, soOwned };

// Adapts a program stream to the library's stream interfaces. Owned streams are freed with
// the adapter. Writes that would take the stream past FMaxSize fail, so that an item that
// inflates without bound cannot exhaust memory.
class T7zStream final : public IInStream,
                        public IStreamGetSize,
                        public IOutStream,
                        public IOutStreamFlush {
 public:
  // The new adapter has no references yet; hold it in a TComPtr.
  T7zStream(TStream* Stream, TStreamOwnership Ownership, int64_t MaxSize = kMaxMemoryStreamSize);
  static TComPtr<T7zStream> Owning(std::unique_ptr<TStream> Stream,
                                   int64_t MaxSize = kMaxMemoryStreamSize);
  static TComPtr<T7zStream> Reference(TStream& Stream, int64_t MaxSize = kMaxMemoryStreamSize);

  // Where a failure of the program stream is kept for the caller of the library.
  void SetErrorSink(std::exception_ptr* Sink) { FErrorSink = Sink; }
  // Counts every written byte into *Used, and fails a write that would take it past Limit.
  void SetBudget(int64_t* Used, int64_t Limit) {
    FBudgetUsed = Used;
    FBudgetLimit = Limit;
  }
  TStream* Stream() const { return FStream; }

  HRESULT QueryInterface(const GUID& iid, void** outObject) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Read(void* data, uint32_t size, uint32_t* processedSize) override;
  HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t* newPosition) override;
  HRESULT GetSize(uint64_t* size) override;
  HRESULT Write(const void* data, uint32_t size, uint32_t* processedSize) override;
  HRESULT SetSize(uint64_t newSize) override;
  HRESULT Flush() override;

 private:
  ~T7zStream();
  HRESULT Fail();

  TStream* FStream;
  TStreamOwnership FOwnership;
  int64_t FMaxSize;
  std::exception_ptr* FErrorSink = nullptr;
  int64_t* FBudgetUsed = nullptr;
  int64_t FBudgetLimit = INT64_MAX;
  std::atomic<ULONG> FRefCount{0};
};

// A loaded library with its CreateObject export.
class T7zPlugin {
 public:
  // Loads LibraryName: a name with a "/" as given, a plain name beside the executable first,
  // then in k7zDebianFolder. Throws E7zError "Error loading library %s" or
  // "%s is not a 7z library".
  explicit T7zPlugin(const std::string& LibraryName);
  virtual ~T7zPlugin();
  T7zPlugin(const T7zPlugin&) = delete;
  T7zPlugin& operator=(const T7zPlugin&) = delete;

  // Creates a library object; raises the system's text for a negative result code.
  void CreateObject(const GUID& clsid, const GUID& iid, void** obj);

 protected:
  void* FHandle = nullptr;
  TCreateObjectFunc FCreateObject = nullptr;
  std::string FLibraryName;
};

// A format library: also requires GetHandlerProperty, and knows the handler class id.
class T7zArchive : public T7zPlugin {
 public:
  // Throws as T7zPlugin, and "%s is not a Format library".
  explicit T7zArchive(const std::string& LibraryName);
  const GUID& ClassId() const { return FClassId; }
  void SetClassId(const GUID& ClassId) { FClassId = ClassId; }

 protected:
  TGetHandlerPropertyFunc FGetHandlerProperty = nullptr;
  GUID FClassId = kNullClassId;
};

// Result codes of the program callbacks: 0 go on / supplied, 1 refuse / stop.
using T7zPasswordCallback = int32_t (*)(void* Sender, std::string& Password);
using T7zProgressCallback = int32_t (*)(void* Sender, bool Total, int64_t Value);
using T7zGetStreamCallBack = int32_t (*)(void* Sender, uint32_t Index, TStream*& OutStream);

class T7zInArchive;
using T7zInArchivePtr = TComPtr<T7zInArchive>;

// One handler over one archive. Created by CreateInArchive, used on one thread.
class T7zInArchive final : public T7zArchive,
                           public IArchiveOpenCallback,
                           public IArchiveExtractCallback,
                           public ICryptoGetTextPassword,
                           public IArchiveOpenVolumeCallback,
                           public IArchiveOpenSetSubArchiveName {
 public:
  explicit T7zInArchive(const std::string& LibraryName);

  // Opens FileName for reading and the archive in it. Throws on any non-zero result.
  void OpenFile(const std::string& FileName);
  // Opens the archive in Stream (the handler keeps a reference until Close).
  void OpenStream(IInStream* Stream);
  // Forgets the password and sub-archive mode, closes and releases the library handler.
  void Close();
  uint32_t NumberOfItems();
  std::string ItemPath(uint32_t Index);
  std::string ItemName(uint32_t Index);
  // The item's size; -1 when the handler does not know it.
  int64_t ItemSize(uint32_t Index);
  bool ItemIsFolder(uint32_t Index);
  // The library handler, created on first use.
  IInArchive* InArchive();

  // Extracts one item into Stream (held by reference for the call).
  void ExtractItem(uint32_t Index, TStream& Stream, bool Test);
  // Extracts the given items in one pass; each target stream is asked of Callback.
  void ExtractItems(const uint32_t* Items, uint32_t Count, bool Test, void* Sender,
                    T7zGetStreamCallBack Callback);
  void ExtractAll(bool Test, void* Sender, T7zGetStreamCallBack Callback);
  // Extracts every item into files under Path. Item paths that would leave Path (absolute
  // names, ".." parts) are refused with an error.
  void ExtractTo(const std::string& Path);

  void SetPasswordCallback(void* Sender, T7zPasswordCallback Callback);
  void SetPassword(const std::string& Password);
  void SetProgressCallback(void* Sender, T7zProgressCallback Callback);
  // The most bytes one extraction target may receive; past it the extraction fails with
  // E7zEntryTooLarge. kMaxMemoryStreamSize unless set.
  void SetTargetLimit(int64_t Limit) { FTargetLimit = Limit; }
  // The most bytes all extraction targets of this handler may receive together; past it
  // the extraction fails with E7zEntryTooLarge (kErrArchiveTooLarge). Unlimited unless set.
  // Setting it starts the count afresh.
  void SetTotalLimit(int64_t Limit) {
    FTotalLimit = Limit;
    FTotalWritten = 0;
  }

  bool SubArchiveMode() const { return FSubArchiveMode; }
  const std::string& SubArchiveName() const { return FSubArchiveName; }

  // IUnknown
  HRESULT QueryInterface(const GUID& iid, void** outObject) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // IArchiveOpenCallback
  HRESULT SetTotal(const uint64_t* files, const uint64_t* bytes) override;
  HRESULT SetCompleted(const uint64_t* files, const uint64_t* bytes) override;
  // IProgress
  HRESULT SetTotal(uint64_t total) override;
  HRESULT SetCompleted(const uint64_t* completeValue) override;
  // IArchiveExtractCallback
  HRESULT GetStream(uint32_t index, ISequentialOutStream** outStream,
                    int32_t askExtractMode) override;
  HRESULT PrepareOperation(int32_t askExtractMode) override;
  HRESULT SetOperationResult(int32_t opRes) override;
  // ICryptoGetTextPassword
  HRESULT CryptoGetTextPassword(BSTR* password) override;
  // IArchiveOpenVolumeCallback
  HRESULT GetProperty(PROPID propID, PROPVARIANT* value) override;
  HRESULT GetStream(const wchar_t* name, IInStream** inStream) override;
  // IArchiveOpenSetSubArchiveName
  HRESULT SetSubArchiveName(const wchar_t* name) override;

 private:
  ~T7zInArchive() override;
  // Raises the kept callback error, or the text of a non-zero code.
  void CheckResult(HRESULT code);
  void Extract(const uint32_t* Items, uint32_t Count, bool Test);
  HRESULT CaptureError();

  TComPtr<IInArchive> FInArchive;
  void* FPasswordSender = nullptr;
  T7zPasswordCallback FPasswordCallback = nullptr;
  void* FProgressSender = nullptr;
  T7zProgressCallback FProgressCallback = nullptr;
  TStream* FStream = nullptr;
  bool FPasswordIsDefined = false;
  std::string FPassword;
  bool FSubArchiveMode = false;
  std::string FSubArchiveName;
  void* FExtractSender = nullptr;
  T7zGetStreamCallBack FExtractCallBack = nullptr;
  std::string FExtractPath;
  int64_t FTargetLimit = kMaxMemoryStreamSize;
  int64_t FTotalLimit = INT64_MAX;
  int64_t FTotalWritten = 0;
  std::exception_ptr FError;
  std::atomic<ULONG> FRefCount{0};
};

// Loads the library and sets the class id; the library's handler is created at the first
// open. Throws the library texts above when the library cannot be used.
T7zInArchivePtr CreateInArchive(const GUID& ClassId, const std::string& LibraryName);

}  // namespace brivell::sevenzip
