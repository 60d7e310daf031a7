#pragma once
// Declarations of the published 7-Zip COM-style interfaces as the Linux build of the
// library (7z.so) lays them out: IUnknown has exactly three slots (no virtual destructor),
// HRESULT, ULONG and PROPID are 32-bit, wchar_t is 4 bytes, BSTR is a wchar_t* preceded by
// a 32-bit byte length and allocated with malloc, PROPVARIANT is 16 bytes.
//
// Every interface is an abstract class whose virtual functions are the interface's slots in
// order; the compiler's vtable then matches the library's. Interface structs have a
// protected non-virtual destructor: objects are only ever released through Release.

#include <cstdint>
#include <cstring>

// Marks functions that call into objects made by the library. Those objects carry the
// library's own type information, which the undefined-behaviour sanitizer's dynamic-type
// check cannot match with these declarations; the calls themselves follow the ABI.
#if defined(__GNUC__)
#define BRIVELL_LIBRARY_CALL __attribute__((no_sanitize("vptr")))
#else
#define BRIVELL_LIBRARY_CALL
#endif

namespace brivell::sevenzip {

using HRESULT = int32_t;
using ULONG = uint32_t;
using PROPID = uint32_t;
using VARTYPE = uint16_t;
using BSTR = wchar_t*;
using VARIANT_BOOL = int16_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
inline bool operator==(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// Interface ids: {23170F69-40C1-278A-0000-00gg00ss0000}, group gg and sub id ss.
constexpr GUID MakeIid(uint8_t group, uint8_t sub) {
  return GUID{0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, sub, 0, 0}};
}

// The standard IUnknown id {00000000-0000-0000-C000-000000000046}.
inline constexpr GUID IID_IUnknown{0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IProgress = MakeIid(0x00, 0x05);
inline constexpr GUID IID_ISequentialInStream = MakeIid(0x03, 0x01);
inline constexpr GUID IID_ISequentialOutStream = MakeIid(0x03, 0x02);
inline constexpr GUID IID_IInStream = MakeIid(0x03, 0x03);
inline constexpr GUID IID_IOutStream = MakeIid(0x03, 0x04);
inline constexpr GUID IID_IStreamGetSize = MakeIid(0x03, 0x06);
inline constexpr GUID IID_IOutStreamFlush = MakeIid(0x03, 0x07);
inline constexpr GUID IID_ICryptoGetTextPassword = MakeIid(0x05, 0x10);
inline constexpr GUID IID_IArchiveOpenCallback = MakeIid(0x06, 0x10);
inline constexpr GUID IID_IArchiveExtractCallback = MakeIid(0x06, 0x20);
inline constexpr GUID IID_IArchiveOpenVolumeCallback = MakeIid(0x06, 0x30);
inline constexpr GUID IID_IArchiveOpenSetSubArchiveName = MakeIid(0x06, 0x50);
inline constexpr GUID IID_IInArchive = MakeIid(0x06, 0x60);

// Handler class ids {23170F69-40C1-278A-1000-000110xx0000}.
constexpr GUID MakeHandlerClassId(uint8_t xx) {
  return GUID{0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, xx, 0x00, 0x00}};
}
inline constexpr GUID kNullClassId{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// PROPVARIANT tags used by the archive handlers.
enum : VARTYPE {
  VT_EMPTY = 0,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_BOOL = 11,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_FILETIME = 64,
};

struct FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};

struct PROPVARIANT {
  VARTYPE vt;
  uint16_t wReserved1;
  uint16_t wReserved2;
  uint16_t wReserved3;
  union {
    int8_t cVal;
    uint8_t bVal;
    int16_t iVal;
    uint16_t uiVal;
    int32_t lVal;
    uint32_t ulVal;
    int64_t hVal;
    uint64_t uhVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    FILETIME filetime;
  };
};
static_assert(sizeof(PROPVARIANT) == 16, "PROPVARIANT must match the library's 16 bytes");
static_assert(sizeof(wchar_t) == 4, "the library's wide characters are 4 bytes here");

// Item property ids.
enum : PROPID {
  kpidPath = 3,
  kpidName = 4,
  kpidIsDir = 6,
  kpidSize = 7,
};

// Extraction modes and per-item results.
enum : int32_t { kExtract = 0, kTest = 1, kSkip = 2 };

// BSTR helpers with the library's layout: a 32-bit byte length before the characters, the
// block from malloc, so that either side can free what the other allocated.
BSTR SysAllocString(const wchar_t* s);
void SysFreeString(BSTR s);
// Frees a BSTR held by the variant and resets it to VT_EMPTY.
void PropVariantClear(PROPVARIANT& value);

class IUnknown {
 public:
  virtual HRESULT QueryInterface(const GUID& iid, void** outObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

class ISequentialInStream : public IUnknown {
 public:
  virtual HRESULT Read(void* data, uint32_t size, uint32_t* processedSize) = 0;

 protected:
  ~ISequentialInStream() = default;
};

class IInStream : public ISequentialInStream {
 public:
  virtual HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t* newPosition) = 0;

 protected:
  ~IInStream() = default;
};

class IStreamGetSize : public IUnknown {
 public:
  virtual HRESULT GetSize(uint64_t* size) = 0;

 protected:
  ~IStreamGetSize() = default;
};

class ISequentialOutStream : public IUnknown {
 public:
  virtual HRESULT Write(const void* data, uint32_t size, uint32_t* processedSize) = 0;

 protected:
  ~ISequentialOutStream() = default;
};

class IOutStream : public ISequentialOutStream {
 public:
  virtual HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t* newPosition) = 0;
  virtual HRESULT SetSize(uint64_t newSize) = 0;

 protected:
  ~IOutStream() = default;
};

class IOutStreamFlush : public IUnknown {
 public:
  virtual HRESULT Flush() = 0;

 protected:
  ~IOutStreamFlush() = default;
};

class IProgress : public IUnknown {
 public:
  virtual HRESULT SetTotal(uint64_t total) = 0;
  virtual HRESULT SetCompleted(const uint64_t* completeValue) = 0;

 protected:
  ~IProgress() = default;
};

class IArchiveOpenCallback : public IUnknown {
 public:
  virtual HRESULT SetTotal(const uint64_t* files, const uint64_t* bytes) = 0;
  virtual HRESULT SetCompleted(const uint64_t* files, const uint64_t* bytes) = 0;

 protected:
  ~IArchiveOpenCallback() = default;
};

class IArchiveExtractCallback : public IProgress {
 public:
  virtual HRESULT GetStream(uint32_t index, ISequentialOutStream** outStream,
                            int32_t askExtractMode) = 0;
  virtual HRESULT PrepareOperation(int32_t askExtractMode) = 0;
  virtual HRESULT SetOperationResult(int32_t opRes) = 0;

 protected:
  ~IArchiveExtractCallback() = default;
};

class IArchiveOpenVolumeCallback : public IUnknown {
 public:
  virtual HRESULT GetProperty(PROPID propID, PROPVARIANT* value) = 0;
  virtual HRESULT GetStream(const wchar_t* name, IInStream** inStream) = 0;

 protected:
  ~IArchiveOpenVolumeCallback() = default;
};

class IArchiveOpenSetSubArchiveName : public IUnknown {
 public:
  virtual HRESULT SetSubArchiveName(const wchar_t* name) = 0;

 protected:
  ~IArchiveOpenSetSubArchiveName() = default;
};

class ICryptoGetTextPassword : public IUnknown {
 public:
  virtual HRESULT CryptoGetTextPassword(BSTR* password) = 0;

 protected:
  ~ICryptoGetTextPassword() = default;
};

class IInArchive : public IUnknown {
 public:
  virtual HRESULT Open(IInStream* stream, const uint64_t* maxCheckStartPosition,
                       IArchiveOpenCallback* openCallback) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT GetNumberOfItems(uint32_t* numItems) = 0;
  virtual HRESULT GetProperty(uint32_t index, PROPID propID, PROPVARIANT* value) = 0;
  virtual HRESULT Extract(const uint32_t* indices, uint32_t numItems, int32_t testMode,
                          IArchiveExtractCallback* extractCallback) = 0;
  virtual HRESULT GetArchiveProperty(PROPID propID, PROPVARIANT* value) = 0;
  virtual HRESULT GetNumberOfProperties(uint32_t* numProps) = 0;
  virtual HRESULT GetPropertyInfo(uint32_t index, BSTR* name, PROPID* propID, VARTYPE* varType) = 0;
  virtual HRESULT GetNumberOfArchiveProperties(uint32_t* numProps) = 0;
  virtual HRESULT GetArchivePropertyInfo(uint32_t index, BSTR* name, PROPID* propID,
                                         VARTYPE* varType) = 0;

 protected:
  ~IInArchive() = default;
};

// Exports of the library.
using TCreateObjectFunc = HRESULT (*)(const GUID* clsid, const GUID* iid, void** outObject);
using TGetHandlerPropertyFunc = HRESULT (*)(PROPID propID, PROPVARIANT* value);

}  // namespace brivell::sevenzip
