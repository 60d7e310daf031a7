#pragma once
// Source selection: the class table that turns a format code (FormatDetect.h) into a
// document source, and the open dialog's preview of a file's first page.
//
// The table starts as:
//   1 (RAR)        TRar5Archive (RarArchive.h)
//   2..9 (7-Zip)   CreateSevenArchive, defined by the 7-Zip sources in
//                  sources/sevenzip/SevenArchiveFactory.cpp. While that file does not exist
//                  the build compiles SevenZipAbsent.cpp instead, which answers "no source".
//   10 (PDF)       none until a PDF source is registered with RegisterArchiveClass
// RegisterArchiveClass replaces any slot at run time (the PDF source when its renderer is
// present; fakes in tests). Table changes belong to start-up, before any load runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "brivellutils/Bitmap32.h"
#include "sources/Archive.h"
#include "sources/LoadContext.h"

namespace brivell {

using TArchiveFactory = std::function<std::shared_ptr<TArchive>(uint8_t Code, ILoadContext& Context,
                                                                const std::string& FileName)>;

// The 7-Zip seam: a source for codes 2..9 (zip, 7z, tar, cab, arj, lzh, gz, bz2), or null
// when none can be made. Creating the source looks up its history row (TArchive).
std::shared_ptr<TArchive> CreateSevenArchive(uint8_t Code, ILoadContext& Context,
                                             const std::string& FileName);

// Replaces the factory of one code (1..10); an empty factory means "no source".
void RegisterArchiveClass(uint8_t Code, TArchiveFactory Factory);
// Puts the table back as it starts.
void ResetArchiveClasses();

// The source for a non-zero format code, or null when no source class serves it.
std::shared_ptr<TArchive> CreateArchive(uint8_t Code, ILoadContext& Context,
                                        const std::string& FileName);

// The first page of FileName for the open dialog's preview: a shortcut is resolved, an
// archive gives its GetFirstImage, a loose image its first frame unrotated; anything else
// (folders included) leaves Bitmap as it is. Runs inside a password scope and hides the
// progress overlay on every way out. Errors that the source does not report to OnError go
// on to the caller.
void LoadPreviewImage(TBitmap32& Bitmap, const std::string& FileName,
                      const TOnLoadingError& OnError, ILoadContext& Context);

}  // namespace brivell
