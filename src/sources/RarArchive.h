#pragma once
// TRar5Archive: RAR 4 and RAR 5 archives read through libarchive. Image entries are read in
// storage order straight into in-memory page entries; nothing is written to disk.
//
// Runs on the loading thread. libarchive cannot decrypt RAR: an encrypted image entry asks
// for the password once (through the context) and then fails the file like a wrong one.

#include <cstdint>
#include <string>

#include "sources/Archive.h"

namespace brivell {

class TImageStream;

class TRar5Archive : public TArchive {
 public:
  TRar5Archive(ILoadContext& Context, const std::string& FileName);

  // Appends the archive's images, each with FIndexInArchive = its ordinal among the image
  // entries in storage order, all at once at the end in book order. On any processing
  // failure the file is reported and adds no page; when the window closes, the load stops
  // after the current entry without a report.
  void LoadPicturesStream(int32_t Volume, const TOnLoadingError& OnError) override;
  // Decodes the image whose name sorts first (natural order, extensions kept).
  bool GetFirstImage(TBitmap32& Bitmap, const TOnLoadingError& OnError) override;

 private:
  TImageStream* FStream = nullptr;  // the page entry receiving data right now
};

}  // namespace brivell
