#pragma once
// TCBThumb: the thumbnail object of a comic archive. One object serves one file and one
// request; it keeps the operations and result codes of the shell's thumbnail interfaces
// (initialise with a file, the legacy location and extraction calls, the newer thumbnail
// call, the date stamp) as a plain class, so that the freedesktop thumbnailer program and
// tests drive the same rules. No state is shared between objects; an object is used by one
// thread at a time. No member raises.

#include <cstdint>
#include <ctime>
#include <string>

#include "brivellutils/Bitmap32.h"
#include "sources/sevenzip/SevenZipApi.h"

namespace brivell::thumb {

using sevenzip::E_FAIL;
using sevenzip::E_NOTIMPL;
using sevenzip::HRESULT;
using sevenzip::S_FALSE;
using sevenzip::S_OK;
inline constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000Au);

// Flags of the legacy location request.
inline constexpr uint32_t IEIFLAG_ASYNC = 0x0001;
inline constexpr uint32_t IEIFLAG_CACHE = 0x0002;
inline constexpr uint32_t IEIFLAG_REFRESH = 0x0400;

// How the caller should treat the alpha of a returned thumbnail.
enum class TThumbAlpha : uint8_t { WTSAT_UNKNOWN = 0, WTSAT_RGB = 1, WTSAT_ARGB = 2 };

struct TSize {
  int32_t cx = 0;
  int32_t cy = 0;
  bool operator==(const TSize&) const = default;
};

// The thumbnail size of the legacy interface when the caller gives none.
inline constexpr TSize kDefaultThumbSize{100, 100};

class TCBThumb {
 public:
  // Remembers Path and whether it is locked (FileLocked). S_OK; 1 if anything raised.
  HRESULT Initialize(const std::string& Path, uint32_t Mode);
  // The same as Initialize.
  HRESULT Load(const std::string& Path, uint32_t Mode);
  // The rest of the persistence interface does nothing.
  HRESULT GetClassID() const { return E_NOTIMPL; }
  HRESULT IsDirty() const { return E_NOTIMPL; }
  HRESULT Save() const { return E_NOTIMPL; }
  HRESULT SaveCompleted() const { return E_NOTIMPL; }
  HRESULT GetCurFile() const { return E_NOTIMPL; }

  // Legacy location request. Priority (when given) becomes 0. With Flags given: an
  // IEIFLAG_ASYNC request answers E_PENDING, and IEIFLAG_CACHE and IEIFLAG_REFRESH are set in
  // *Flags. A file that was locked when given answers E_FAIL; otherwise the thumbnail size
  // becomes RequestedSize, or 100 x 100 without one. The path is not reported.
  HRESULT GetLocation(int32_t* Priority, const TSize* RequestedSize, uint32_t ColorDepth,
                      uint32_t* Flags);
  // Legacy extraction: the first page fitted into the location's size, with automatic levels
  // (alpha not kept). S_OK with Bitmap filled; 1 with Bitmap empty when anything failed.
  HRESULT Extract(TBitmap32& Bitmap);
  // The first page fitted into Cx x Cx in its own colours; Alpha = WTSAT_RGB. S_OK; S_FALSE
  // with Bitmap empty when anything failed, an empty page included.
  HRESULT GetThumbnail(uint32_t Cx, TBitmap32& Bitmap, TThumbAlpha& Alpha);
  // The file's last-write time. S_OK; 1 when the file is not found.
  HRESULT GetDateStamp(timespec& Time) const;

  // True when the file cannot be opened for reading while others read it: missing,
  // unreadable, not a regular file, or exclusively locked (flock) by a writer. Tested by
  // opening the file and closing it at once.
  bool FileLocked() const;

  const std::string& FileName() const { return FFileName; }
  bool FileError() const { return FFileError; }
  TSize Size() const { return FSize; }

 private:
  std::string FFileName;
  bool FFileError = false;
  TSize FSize = kDefaultThumbSize;
};

}  // namespace brivell::thumb
