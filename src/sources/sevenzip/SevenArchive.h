#pragma once
// The 7-Zip document sources: zip, 7z, tar, cab, arj, lzh, gzip and bzip2 files read through
// the 7-Zip library. A source lists the archive's images, creates one in-memory page entry
// per image and fills the entries in one extraction pass, moving each entry into the book
// as the library starts writing it; the first page can be shown while the rest is still
// being extracted.
//
// Sources live for one load or one preview and run on the loading thread; the library
// calls back synchronously on that thread.

#include <cstdint>
#include <string>

#include "sources/Archive.h"
#include "sources/ImageArchive.h"
#include "sources/sevenzip/SevenZip.h"

namespace brivell {

// The library every 7-Zip source loads (default sevenzip::k7zLibraryName). Tests point it
// elsewhere to see a missing library fail the file; set it before any load runs.
void SetSevenZipLibraryName(const std::string& Name);
const std::string& SevenZipLibraryName();

class TSevenArchive : public TArchive {
 public:
  // Format is the format code (2..9) whose handler reads the file.
  TSevenArchive(ILoadContext& Context, const std::string& FileName, uint8_t Format);

  // Lists, then extracts every image in one pass into page entries appended to the book.
  // A file that cannot be opened is reported (OnError or the error box) and adds nothing;
  // a library that cannot be loaded, or a failure after the open, raises to the loader
  // (entries already moved into the book stay there). Closing the window stops the
  // extraction without an error.
  void LoadPicturesStream(int32_t Volume, const TOnLoadingError& OnError) override;
  // Decodes the first page in book order without touching the book. A file that cannot be
  // opened is reported as a warning; other errors raise.
  bool GetFirstImage(TBitmap32& Bitmap, const TOnLoadingError& OnError) override;

 protected:
  // The handler whose items are listed and extracted: Handler itself here. Null when the
  // payload is read by another source (LoadForeignPayload, FirstImageOfForeignPayload).
  virtual sevenzip::T7zInArchivePtr OpenPayload(sevenzip::T7zInArchivePtr Handler);
  virtual void LoadForeignPayload(int32_t Volume, const TOnLoadingError& OnError);
  virtual bool FirstImageOfForeignPayload(TBitmap32& Bitmap, const TOnLoadingError& OnError);
  // Fills Pages with one entry per image item of From, in extraction order; true when the
  // archive stores its images in book order (then Pages is in book order, else in storage
  // order).
  virtual bool GetImageList(TImageList& Pages, sevenzip::T7zInArchive& From);

  // Appends one entry per image item of From (folders and other names left out), sorted
  // in book order.
  void ListImages(TImageList& Pages, sevenzip::T7zInArchive& From);
  // The item of ComicInfo.xml nearest the top of the archive's folders (at most
  // kMaxComicInfoBytes as declared); -1 without one.
  static int64_t FindComicInfo(sevenzip::T7zInArchive& From);
  // A new handler for Format with the password and progress callbacks set.
  sevenzip::T7zInArchivePtr NewHandler(uint8_t Format);
  // Opens FFileName with Handler: 7z through a multi-volume stream, the rest as one file.
  void OpenArchive(sevenzip::T7zInArchive& Handler);

  uint8_t FFormat;
  sevenzip::GUID FPlugin;
  TImageList FImgList;                         // entries listed but not yet moved into the book
  int32_t FIndex = 0;                          // extraction targets requested so far
  int32_t FVolume = 0;                         // volume number of the current load
  bool FOrdered = false;                       // the archive stores its images in book order
  TImageStream* FCurrent = nullptr;            // the entry the library is writing
  sevenzip::T7zInArchive* FHandler = nullptr;  // the handler extracting right now
  int64_t FComicInfoIndex = -1;                // the item holding ComicInfo.xml, if any
  TMemoryStream FComicInfo;                    // its bytes, written with the pages

 private:
  static int32_t ExtractCallback(void* Sender, uint32_t Index, TStream*& OutStream);
  int32_t GetTarget(uint32_t Index, TStream*& OutStream);
};

// Zip entries are always extracted in book order.
class TZipSevenArchive : public TSevenArchive {
 public:
  TZipSevenArchive(ILoadContext& Context, const std::string& FileName);

 protected:
  bool GetImageList(TImageList& Pages, sevenzip::T7zInArchive& From) override;
};

class T7zSevenArchive : public TSevenArchive {
 public:
  T7zSevenArchive(ILoadContext& Context, const std::string& FileName);
};

class TTarSevenArchive : public TSevenArchive {
 public:
  TTarSevenArchive(ILoadContext& Context, const std::string& FileName);
};

class TCabSevenArchive : public TSevenArchive {
 public:
  TCabSevenArchive(ILoadContext& Context, const std::string& FileName);
};

class TArjSevenArchive : public TSevenArchive {
 public:
  TArjSevenArchive(ILoadContext& Context, const std::string& FileName);
};

class TLzhSevenArchive : public TSevenArchive {
 public:
  TLzhSevenArchive(ILoadContext& Context, const std::string& FileName);
};

// A single compressed payload (gzip, bzip2): decompressed into memory, then read again by
// the handler of whatever format it holds; a payload that is no archive is the one item.
// The library has no RAR decoder here, so a RAR payload goes to the RAR source instead,
// through an in-memory file.
class TRecursiveArchive : public TSevenArchive {
 public:
  using TSevenArchive::TSevenArchive;

  // Block size of the in-memory payload.
  static constexpr int32_t kPayloadBlockSize = 65536;

 protected:
  sevenzip::T7zInArchivePtr OpenPayload(sevenzip::T7zInArchivePtr Handler) override;
  void LoadForeignPayload(int32_t Volume, const TOnLoadingError& OnError) override;
  bool FirstImageOfForeignPayload(TBitmap32& Bitmap, const TOnLoadingError& OnError) override;

 private:
  std::unique_ptr<TStream> FRarPayload;  // a RAR payload waiting for the RAR source
};

class TGzSevenArchive : public TRecursiveArchive {
 public:
  TGzSevenArchive(ILoadContext& Context, const std::string& FileName);
};

class TBz2SevenArchive : public TRecursiveArchive {
 public:
  TBz2SevenArchive(ILoadContext& Context, const std::string& FileName);
};

}  // namespace brivell
