#pragma once
// Page entries: one page of the book. TImageStream holds an image's encoded bytes in memory
// (archive entries, folder images, loose files); TImageDynamic refers to a rendering source
// and a page number. Also the book order (TImageArchiveComparer, SortBook).
//
// The book (TImageList) is changed on the loading thread only. Decode queries
// (SaveToBitmap32, SaveToBitmap32Frame, GetSize) may run on page-preparation threads: a
// TImageStream decodes straight from its byte block without moving any position, so
// decodes of the same entry may overlap as long as nobody changes its bytes or rotation.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brivellutils/Bitmap32.h"
#include "brivellutils/Frames.h"
#include "brivellutils/ImageDecode.h"
#include "sources/Archive.h"
#include "sources/PageEnums.h"
#include "sources/Streams.h"

namespace brivell {

class TImageArchive {
 public:
  TImageArchive() = default;
  virtual ~TImageArchive() = default;
  TImageArchive(const TImageArchive&) = delete;
  TImageArchive& operator=(const TImageArchive&) = delete;

  // Every frame of the image (an animation gives several), rotation applied. The list is
  // cleared first. Raises EInvalidGraphic (or another EBrivellError) when it cannot decode.
  virtual void SaveToBitmap32(TBitmap32Frames& Frames, TExtractMode Mode) = 0;
  // One still frame, rotation applied.
  virtual void SaveToBitmap32Frame(TBitmap32& Bitmap, TExtractMode Mode) = 0;
  // Natural size before rotation; (0, 0) when the type is unknown.
  virtual TImageSize GetSize() = 0;
  // The first frame for a thumbnail cell (emThumb), rotation applied: at the smallest size
  // the format gives cheaply that still covers the page fitted into 213 x 300. Returns the
  // page's own size after rotation (what the full decode would give). May run on a
  // preparation worker like the other decode queries. Raises what decoding raises.
  virtual TImageSize SaveToThumbnail(TBitmap32& Bitmap);
  // Writes the page as an image file whose format follows FileName's extension (PNG, JPEG,
  // GIF, BMP, TIFF, WebP, AVIF, JPEG XL). The file appears only once complete; an existing file of
  // that name is replaced then and kept on failure. Raises EBrivellError for an extension no
  // encoder handles (nothing written), EStreamError when the file cannot be written, and
  // what decoding the page raises.
  virtual void SaveToFile(const std::string& FileName) = 0;

  // Wider than tall after rotation.
  bool GetIsLandscape();

  const std::string& ArchiveName() const { return FArchiveName; }
  const std::string& Path() const { return FPath; }
  int32_t Volume() const { return FVolume; }
  int32_t IndexInArchive() const { return FIndexInArchive; }

  // The opened path it came from: archive or PDF path, folder path with a trailing "/",
  // or the image's own path for a loose image.
  std::string FArchiveName;
  // The entry's name: its path inside the archive as stored, the full path of a folder
  // image or loose image, or "pdf%d.png" for a rendered page.
  std::string FPath;
  int32_t FVolume = 0;          // 1-based position of the opened path in the load list
  int32_t FIndexInArchive = 0;  // position inside its source
  TRotateOption FRotate = TRotateOption::roNormal;
  int32_t FPage = -1;       // spread index in the page list, -1 until laid out
  int32_t FComicId = 0;     // history row of the book it belongs to
  bool FMergeRight = true;  // page-pairing flag of the page layout
};

using TImageList = std::vector<std::unique_ptr<TImageArchive>>;

// A page whose complete encoded image file is held in memory.
class TImageStream : public TImageArchive {
 public:
  TImageStream(const std::string& ArchiveName, const std::string& Path, int32_t ComicId,
               TImageType ImageType, int32_t Volume, int32_t Index);

  void SaveToBitmap32(TBitmap32Frames& Frames, TExtractMode Mode) override;
  void SaveToBitmap32Frame(TBitmap32& Bitmap, TExtractMode Mode) override;
  TImageSize GetSize() override;
  // JPEG through DCT scaling, a still WebP through libwebp's scaled decode.
  TImageSize SaveToThumbnail(TBitmap32& Bitmap) override;
  // Same type as stored: the bytes unchanged; otherwise the first frame re-encoded.
  void SaveToFile(const std::string& FileName) override;

  TImageType FImageType;  // the type found from the name when the entry was created
  TMemoryStream FStream;  // the encoded image exactly as stored
};

// A page rendered on demand by its TDynamicArchive, which it keeps alive.
class TImageDynamic : public TImageArchive {
 public:
  TImageDynamic(std::shared_ptr<TDynamicArchive> Archive, const std::string& ArchiveName,
                const std::string& Path, int32_t ComicId, int32_t Volume, int32_t Index);

  // Always exactly one frame.
  void SaveToBitmap32(TBitmap32Frames& Frames, TExtractMode Mode) override;
  void SaveToBitmap32Frame(TBitmap32& Bitmap, TExtractMode Mode) override;
  TImageSize GetSize() override;
  void SaveToFile(const std::string& FileName) override;

  std::shared_ptr<TDynamicArchive> FArchive;
};

// Turns a bitmap or every frame by a page rotation.
void ApplyRotation(TBitmap32& Bitmap, TRotateOption Rotate);
void ApplyRotation(TBitmap32Frames& Frames, TRotateOption Rotate);

// Book order: volume, then page number when both are rendered pages, else the natural order
// of FPath without extensions (plain order when Alphabetic).
int TImageArchiveComparer(const TImageArchive& a, const TImageArchive& b, bool Alphabetic);
// Storage order: volume, then FIndexInArchive.
int TImageIndexComparer(const TImageArchive& a, const TImageArchive& b);

// Sorts a book (or any entry list) in book order. Entries that compare equal end up in no
// promised order.
void SortBook(TImageList& List, bool Alphabetic);
void SortBook(std::vector<TImageArchive*>& List, bool Alphabetic);

}  // namespace brivell
